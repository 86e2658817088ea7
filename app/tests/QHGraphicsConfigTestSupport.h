#pragma once
// A machine with two graphics adapters for the graphics configuration tests:
// graphics queries answered from memory, machine facts of our choosing, and
// the running game of the cheat tests (log system, application properties,
// cheat manager, directory table) with the component object able to make
// command parsers.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/graphicsconfig/h/QHGraphicsConfig.h"
#include "app/graphicsconfig/h/QHGraphicsQueries.h"
#include "app/shell/h/QHProgramDirectors.h"
#include "app/shell/h/QHUserDirectories.h"
#include "app/tests/QHCheatTestSupport.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBString.h"

namespace qhgfxtest {

struct FakeAdapter {
    std::string texts[kQHDriverTextCount];
    sQHDisplayMode mode;
    std::map<uint32_t, uint32_t> intCaps;
    std::map<uint32_t, bool> boolCaps;
    std::string monitor;
    float aspect = 0.0f;
    cJBRefPtr<cJBPropertySetString> properties{new cJBPropertySetString};
    int closes = 0;
};

// Adapter 0 is a known card of vendor 0x10de, adapter 1 one of 0x8086.
class FakeGraphics final : public cIQHGraphicsQueries {
public:
    FakeGraphics() {
        adapters.resize(2);
        FakeAdapter& a = adapters[0];
        a.texts[0] = "nvd3dum";
        a.texts[1] = "7.15.11.7693";
        a.texts[2] = "nv4_disp.dll";
        a.texts[3] = "6.14.10.7693";
        a.texts[4] = "GeForce Test 100";
        a.texts[5] = "Vendor: 10de, Device: 0f00, Board: 12345678, Chipset: 00a1";
        a.mode = {1280, 1024, 32, 60.0f};
        a.intCaps = {{0, 512u << 20}, {1, 4}, {2, 8}, {3, 16}, {4, 3}, {5, 0}, {8, 3}, {9, 0}};
        a.boolCaps = {{0, true}, {2, true}, {4, true}, {6, true}};
        a.monitor = "Wide Monitor";
        a.aspect = 1.6f;
        FakeAdapter& b = adapters[1];
        b.texts[0] = "igdumd32";
        b.texts[1] = "8.15.10.1930";
        b.texts[2] = "igxprd32.dll";
        b.texts[3] = "6.14.10.4926";
        b.texts[4] = "Mobile;Express Chipset";
        b.texts[5] = "Vendor: 8086, Device: 2a42, Board: 00000000, Chipset: 0007";
        b.mode = {1024, 768, 16, 75.0f};
        b.intCaps = {{0, 64u << 20}, {2, 4}, {3, 8}, {4, 0}, {8, 2}, {9, 0}};
        b.boolCaps = {{0, false}, {6, true}};
        b.monitor = "Square Monitor";
        b.aspect = 1.3f;
    }

    FakeAdapter* Find(void* device) {
        for (FakeAdapter& a : adapters)
            if (device == &a)
                return &a;
        return nullptr;
    }

    uint32_t GetAdapterCount() override { return static_cast<uint32_t>(adapters.size()); }
    void* GetAdapterDevice(uint32_t index) override { return index < adapters.size() ? &adapters[index] : nullptr; }
    void GetDriverDescription(void* device, cIJBString* const texts[kQHDriverTextCount]) override {
        for (uint32_t i = 0; i < kQHDriverTextCount; ++i)
            texts[i]->SetCStr(Find(device)->texts[i].c_str());
    }
    void GetCurrentMode(void* device, sQHDisplayMode& mode) override { mode = Find(device)->mode; }
    uint32_t GetIntCap(void* device, uint32_t index) override {
        auto& caps = Find(device)->intCaps;
        auto it = caps.find(index);
        return it == caps.end() ? 0 : it->second;
    }
    bool GetBoolCap(void* device, uint32_t index) override {
        auto& caps = Find(device)->boolCaps;
        auto it = caps.find(index);
        return it != caps.end() && it->second;
    }
    void GetMonitor(void* device, cIJBString& name, float& aspect) override {
        name.SetCStr(Find(device)->monitor.c_str());
        aspect = Find(device)->aspect;
    }
    cXKPropertyHolderBase* GetDeviceProperties(void* device) override { return Find(device)->properties.Get(); }
    void CloseDevice(void* device) override { ++Find(device)->closes; }
    void* GetCurrentDevice() override { return current < 0 ? nullptr : &adapters[static_cast<size_t>(current)]; }
    bool ChangeCurrentDeviceFlags(uint32_t bits, bool on) override {
        if (current < 0)
            return false;
        ++applies;
        if (applyFails)
            return false;
        flags = on ? flags | bits : flags & ~bits;
        return true;
    }

    std::vector<FakeAdapter> adapters;
    int current = -1;
    uint32_t flags = 0;
    int applies = 0;
    bool applyFails = false;
};

// A 2 GHz processor of another vendor with 2 GiB, unless a test says else.
inline sQHMachineFacts& Facts() {
    static sQHMachineFacts facts;
    return facts;
}
inline void ResetFacts() {
    sQHMachineFacts& f = Facts();
    f = sQHMachineFacts();
    f.userName = "tester";
    f.appName = "Kyns2Game";
    f.version = "0.1.0.0";
    f.osVersion = "Linux 6.1";
    f.computerName = "testbox";
    f.cpuVendor = "AuthenticAMD";
    f.cpuBrandIndex = 0;
    f.cpuFeatures = (1u << 23) | 1u;
    f.measuredMHz = 2000;
    f.registryMHz = 0;
    f.memoryMB = 2048;
    f.freeMemoryMB = 1024;
}
inline void ReadFakeFacts(sQHMachineFacts& facts) { facts = Facts(); }

// The names in a folder, sorted.
inline std::vector<std::string> FolderNamesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The running game with the fake graphics installed and the graphics rules
// script in a temporary game folder.
class GraphicsWorld : public qhcheattest::CheatWorld {
protected:
    void SetUp() override {
        GetProgramDirector()->AddDirector(GetAppFWCOMDirector());
        ResetFacts();
        QHSetMachineFactsReader(&ReadFakeFacts);
        QHSetGraphicsQueries(&graphics);
        mDirectories->folders[kDirGraphicsRules] = {P("game/Config/Graphics Rules.kygr")};
        mDirectories->folders[kDirLogs] = {P("logs/")};
        std::filesystem::create_directories(P("logs"));
        CheatWorld::SetUp();
    }
    void TearDown() override {
        CheatWorld::TearDown();
        QHSetGraphicsQueries(nullptr);
        QHSetMachineFactsReader(nullptr);
    }

    void Script(const std::string& text) { Put("game/Config/Graphics Rules.kygr", text); }
    void AddSwitch(const char* text) {
        cIJBCommandLine* line = mFrameWork->GetCommandLine();
        line->InsertArg(text, line->GetArgCount());
    }
    cXKPropertyHolderBase& AppProperties() {
        cXKPropertyHolderBase* set = nullptr;
        EXPECT_TRUE(mFrameWork->FindService(kQHServiceID_Properties, kJBIID_cXKPropertyHolderBase,
                                            reinterpret_cast<void**>(&set)));
        set->Release();  // the framework keeps it
        return *set;
    }

    FakeGraphics graphics;
};

}  // namespace qhgfxtest
