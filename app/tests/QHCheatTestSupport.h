#pragma once
// A small running game for the cheat tests: a framework with the log system
// (its records kept), the application properties, the cheat manager and an
// application whose directory table the test fills, all in a temporary
// folder.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/shell/h/QHAppProperties.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "commandparser/h/JBCommandParser.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBLogReporter.h"
#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBException.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/RecordingLogReporter.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace qhcheattest {

using LogLine = sRecordedLogLine;

// Folders by directory id, each id with a list of paths (the first is the
// answer of GetDirectory).
class cMapDirectories final : public cJBUnknownImplOf<cIQHDirectories> {
public:
    bool SetDirectory(uint32_t id, JBWord, const char* path, bool, JBWord) override {
        if (path)
            folders[id].push_back(path);
        else
            folders.erase(id);
        return true;
    }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord, JBWord, JBWord) override {
        if (!out)
            return false;
        out->SetCStr("");
        auto it = folders.find(id);
        if (it == folders.end() || it->second.empty())
            return false;
        out->SetCStr(it->second.front().c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, JBWord, JBWord) override {
        auto it = folders.find(id);
        if (!out || it == folders.end())
            return false;
        out->insert(out->end(), it->second.begin(), it->second.end());
        return true;
    }
    bool HasDirectory(uint32_t id) override { return folders.count(id) != 0; }

    std::map<uint32_t, std::vector<std::string>> folders;
};

class cDirectoryApplication final : public cTestApplication {
public:
    explicit cDirectoryApplication(cMapDirectories* directories) : mDirectories(directories) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHDirectories) {
            mDirectories->AddRef();
            *out = static_cast<cIQHDirectories*>(mDirectories.Get());
            return true;
        }
        return cTestApplication::QueryInterface(iid, out);
    }

private:
    cJBRefPtr<cMapDirectories> mDirectories;
};

// The running game. Services start with StartServicesHigh and stop with the
// framework's shut-down; Restart does both again on a new framework.
class CheatWorld : public ::testing::Test, public k2gtest::TempFolder {
protected:
    CheatWorld() : k2gtest::TempFolder("k2g-cheats") {}

    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    // Extra services a test wants started with the others.
    virtual void RegisterMore(cJBFrameWork&) {}

    void Start() {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        mApp = cJBRefPtr<cDirectoryApplication>(new cDirectoryApplication(mDirectories.Get()));
        cIJBApplication* app = nullptr;
        ASSERT_TRUE(mApp->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&app)));
        mFrameWork->SetApplication(app);
        app->Release();

        void* log = nullptr;
        ASSERT_TRUE(CreateLogSystem(kJBIID_cIJBSystemService, &log));
        Adopt(static_cast<cIJBSystemService*>(log));
        Adopt(QHCreatePropertiesService());
        Adopt(QHCreateCheatSystem());
        RegisterMore(*mFrameWork);
        mFrameWork->StartServicesHigh();

        mReporter = cJBRefPtr<cRecordingLogReporter>(new cRecordingLogReporter);
        GetLogSystem()->AddReporter("test", mReporter.Get());
        GetLogSystem()->SetReporterLevel("test", kJBLogNoGroup, kJBLogAll);
    }
    void Stop() {
        // The framework's shut-down releases a global application; this one
        // is the test's.
        mFrameWork->SetApplication(nullptr);
        FrameWorkShutDown();
        mApp.Reset();
        delete mFrameWork;
        mFrameWork = nullptr;
        SetGlobalFrameWork(nullptr);
        mReporter.Reset();
    }
    void Restart() {
        Stop();
        Start();
    }
    void Adopt(cIJBSystemService* service) {
        auto held = cJBRefPtr<cIJBSystemService>::Adopt(service);
        ASSERT_TRUE(mFrameWork->RegisterService(held.Get()));
    }

    cIQHCheatSystem& Cheats() { return *GetCheatManager(); }
    cIJBCommandParser& Parser() { return *Cheats().GetCommandParser(); }

    // The error of a line run on the cheat manager's parser, or "" when it
    // ran through.
    std::string Line(const std::string& line) {
        try {
            Parser().ExecuteLine(line.c_str());
        } catch (const cIJBExceptionBase& e) {
            return e.GetMessage();
        }
        return "";
    }
    // The texts of the records of one group, taken out of the record list.
    std::vector<std::string> Take(const char* group) {
        std::vector<std::string> texts;
        std::vector<LogLine> rest;
        for (LogLine& line : mReporter->lines) {
            if (line.group == group)
                texts.push_back(line.text);
            else
                rest.push_back(line);
        }
        mReporter->lines.swap(rest);
        return texts;
    }

    cJBFrameWork* mFrameWork = nullptr;
    cJBRefPtr<cMapDirectories> mDirectories{new cMapDirectories};
    cJBRefPtr<cDirectoryApplication> mApp;
    cJBRefPtr<cRecordingLogReporter> mReporter;
};

}  // namespace qhcheattest
