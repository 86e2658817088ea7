#pragma once
// The application as far as the logs need it: the logs folder (directory
// 0x4D4896BA), none while its path is empty. Owned by the test; the count
// is not used.

#include <cstdint>
#include <map>
#include <string>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBString.h"

namespace simfake {

class cLogsApplication final : public cIQHDirectories, public cIJBApplication {
public:
    std::string logs;
    // Further folders by directory id.
    std::map<uint32_t, std::string> folders;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIQHDirectories))
            return false;
        *out = static_cast<cIQHDirectories*>(this);
        AddRef();
        return true;
    }
    // Owned by the fixture; the count is not used.
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    uint32_t refs = 1;
    bool SetDirectory(uint32_t, JBWord, const char*, bool, JBWord) override { return false; }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord, JBWord, JBWord) override {
        if (out && folders.count(id)) {
            out->SetCStr(folders[id].c_str());
            return true;
        }
        if (!out || id != 0x4D4896BA || logs.empty())
            return false;
        out->SetCStr(logs.c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t, JBDirectoryList*, JBWord, JBWord, JBWord) override { return false; }
    bool HasDirectory(uint32_t id) override { return id == 0x4D4896BA && !logs.empty(); }
    cIJBUnknown* GetOwner() override { return static_cast<cIQHDirectories*>(this); }
    bool RegisterService(cIJBSystemService*) override { return false; }
    const char* GetName() override { return "ReportTest"; }
    bool LoadLocalePackages() override { return true; }
    bool PostAppInit() override { return true; }
    bool Run() override { return true; }
    bool AppShutdown() override { return true; }
    cIJBFrameWork* GetFrameWork() override { return nullptr; }
    void PostStartDirectors() override {}
    void StartDirectors() override {}
    bool CreateFrameWorkServices() override { return true; }
    bool LoadResourceConfig() override { return true; }
};

}  // namespace simfake
