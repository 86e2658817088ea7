// The debug window primitive against a recording cheat manager: every
// command type, testing cheats off, no editor link, and the quoting of
// names that come from packages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "commandparser/cheats/h/QHCheatSystem.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/tests/PersistObjectFolderTestSupport.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace debugwindowtests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;

class cRecordingCheats final : public cIQHCheatSystem, public cJBSystemService {
public:
    cRecordingCheats() : cJBSystemService(kJBSID_CheatManager, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == 0x4A490E00) {
            *out = static_cast<cIQHCheatSystem*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    cIJBCommandParser* GetCommandParser() override { return nullptr; }
    bool AddCheat(cIJBCommand*) override { return false; }
    bool RemoveCheat(const char*) override { return false; }
    bool RemoveCheatObject(cIJBCommand*) override { return false; }
    bool ExecuteCheat(const char* line) override {
        lines.emplace_back(line);
        return true;
    }
    bool GetCheatNames(const char*, QHCheatNameList*) override { return false; }
    std::vector<std::string> lines;
};

class cLink final : public cIJBUnknown {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
};

class DebugWindow : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 0, .locals = 0});
        type = NewObjectType(vm, {}, nullptr);
        type.type->SetName("Lamp \"A\"#1 $x");
        app = new k2gfolder::cFakeAppService;
        app->cheats = true;
        ASSERT_TRUE(vm.host.frameWork->RegisterService(app));
        cheats = new cRecordingCheats;
        ASSERT_TRUE(vm.host.frameWork->RegisterService(cheats));
        me = New(1);
        other = New(2);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 0, 1));
        me->GetTopFrame()->SetStackObjectId(2);
    }
    void TearDown() override {
        vm.simulator.attachment = nullptr;
        objects.clear();
        vm.Stop();
    }
    void EditorOn() {
        vm.simulator.attachment = &link;
        vm.simulator.globals[33] = 8;
    }
    cTestObject* New(int16_t id) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    std::vector<std::string> Run(uint8_t type, uint8_t entry = 0, uint8_t flags = 0) {
        uint8_t b[16] = {};
        // Parameters 0-3: literal constants (owner 7) 10, 11, 12 and 255.
        const uint8_t values[4] = {10, 11, 12, 255};
        for (int n = 0; n < 4; ++n) {
            b[3 * n] = 7;
            b[3 * n + 1] = values[n];
        }
        b[12] = entry;
        b[13] = type;
        b[14] = flags;
        cheats->lines.clear();
        EXPECT_EQ(cQHPrimitives::DebugWindow(*me, me->GetTopFrame(), b), kPrimitiveTrue);
        return cheats->lines;
    }

    cVMHost vm;
    sObjectType type;
    std::vector<cJBRefPtr<cTestObject>> objects;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
    k2gfolder::cFakeAppService* app = nullptr;
    cRecordingCheats* cheats = nullptr;
    cLink link;
};

using Lines = std::vector<std::string>;

TEST_F(DebugWindow, CheatsOffOrNoEditorLink) {
    app->cheats = false;
    EditorOn();
    for (uint8_t type = 0; type < 9; ++type)
        EXPECT_TRUE(Run(type).empty()) << int(type);
    app->cheats = true;
    vm.simulator.attachment = nullptr;
    EXPECT_TRUE(Run(2).empty());
    EXPECT_TRUE(Run(4).empty());
    // Only the happiness dump runs without the editor; the name is quoted
    // safely: " becomes ', # a blank and $ doubles.
    EXPECT_EQ(Run(7), Lines{"dumpHappy \"Lamp 'A' 1 $$x\"\n"});
    // Bit 3 of global 33 is the editor's switch.
    vm.simulator.attachment = &link;
    vm.simulator.globals[33] = 4;
    EXPECT_TRUE(Run(4).empty());
}

TEST_F(DebugWindow, EveryType) {
    EditorOn();
    const std::string label = "\"Lamp 'A' 1 $$x, ID 2\"";
    EXPECT_EQ(Run(2), Lines{"displayAnimBillboard on  " + label + "\n"});
    EXPECT_TRUE(other->GetStateFlags() & 0x8000);
    EXPECT_EQ(Run(2), Lines{"displayAnimBillboard off  " + label + "\n"});
    EXPECT_FALSE(other->GetStateFlags() & 0x8000);
    EXPECT_TRUE(Run(3).empty());
    EXPECT_EQ(Run(4), Lines{"showbones 2\n"});
    EXPECT_TRUE(Run(5).empty());
    EXPECT_TRUE(other->GetStateFlags() & 0x4000);
    Run(5);
    EXPECT_FALSE(other->GetStateFlags() & 0x4000);
    // Without a logging system type 1 does nothing; type 0 only evaluates.
    EXPECT_TRUE(Run(1).empty());
    EXPECT_TRUE(Run(0).empty());
    // Type 6 without a text runs an empty command.
    EXPECT_EQ(Run(6, 0, 2), Lines{"\n"});
    // Without a stack object the label is empty.
    me->GetTopFrame()->SetStackObjectId(0);
    EXPECT_TRUE(Run(4).empty());
    EXPECT_EQ(Run(7), Lines{"dumpHappy \"Lamp 'A' 1 $$x\"\n"});
}

}  // namespace debugwindowtests
