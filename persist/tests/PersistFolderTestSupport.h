#pragma once
// Helpers of the folder segment tests: a temporary folder with files, a
// folder segment that keeps its messages, a small framework holding the
// name map, the log system and a resource manager, and time stamps.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/io/h/JBPath.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBFrameworkServices.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "persist/framework/h/JBPersistResource.h"
#include "framework/system/h/XKCallbackThread.h"
#include "framework/tests/RecordingLogReporter.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"
#include "framework/text/h/JBLocalizedString.h"
#include "persist/framework/h/JBPersistDirectors.h"
#include "persist/framework/h/JBDBSegmentDirectoryFiles.h"
#include "persist/framework/h/JBPersistService.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "persist/tests/PersistTestSupport.h"
#include "platform/h/PlatClock.h"
#include "testsupport/K2GTestSupport.h"

namespace k2gpersist {

constexpr uint32_t kWav = 0x2026E5A1;
constexpr uint32_t kXml = 0x0D0C0B0A;

// A framework folder segment that keeps the texts it logs.
class cLoggingFolder final : public cJBDBSegmentDirectoryFiles {
public:
    std::vector<std::string> errors;
    void LogError(const char* text) override { errors.push_back(text); }
    uint32_t Count() {
        AddRef();
        return Release();
    }
};

// Sets a path's modification time seconds before now, so that a listing
// cached under it counts as settled.
inline void SetAge(const std::string& path, int64_t seconds) {
    ASSERT_TRUE(SetFileTimeByPath(cXKString(path), kJBFileTimeModification, plat::WallSeconds() - seconds));
}

inline std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

inline std::vector<cJBResourceKey> Keys(cIJBPersistDBSegment& segment) {
    JBResourceKeyList keys;
    segment.GetRecordKeys(keys, nullptr);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Starts a framework whose program director holds the database's classes and
// extra (when given), with the persistence service registered; the caller
// shuts it down and deletes it.
inline cJBFrameWork* StartPersistFrameWork(cJBCOMDirector* extra = nullptr) {
    auto* framework = new cJBFrameWork;
    SetGlobalFrameWork(framework);
    cJBRefPtr<cTestApplication> app(new cTestApplication);
    app->registerPathsService = false;
    app->onCall = [extra](cTestApplication&, const std::string& hook) {
        if (hook == "StartDirectors") {
            GetProgramDirector()->AddDirector(GetPersistDirectorB());
            if (extra)
                GetProgramDirector()->AddDirector(extra);
            GetPersistDirectorB()->OnStart(GetCOM());
        }
    };
    cIJBApplication* iface = nullptr;
    EXPECT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
    SetGlobalApp(iface);
    iface->Release();
    EXPECT_TRUE(FrameWorkStartUp(cJBCommandLine("game.exe"), false));
    return framework;
}

// The game's persistence system with the calls the segments make recorded
// instead of run, and saves going to the first segment.
class cTestPersistSystem final : public cQHPersistSystem {
public:
    bool ReindexSegment(cIJBPersistDBSegment* segment) override {
        reindexed.push_back(segment);
        return true;
    }
    bool NoteRecordWritten(cIJBPersistDBSegment* segment, const cJBResourceKey& key, bool known) override {
        written.push_back({segment, key, known});
        return true;
    }
    bool SaveResourceToSegment(cIJBPersistResource* resource, cIJBPersistDBSegment* segment) override {
        cJBResourceKey key;
        resource->GetKey(key);
        return SaveResource(resource, key, segment ? segment : GetSegmentByIndex(0));
    }
    bool FindBestSegmentInGroup(const cJBResourceKey&, uint32_t iid, void** out) override {
        cIJBPersistDBSegment* first = GetSegmentByIndex(0);
        return first && first->QueryInterface(iid, out);
    }

    struct Written {
        cIJBPersistDBSegment* segment;
        cJBResourceKey key;
        bool known;
    };
    std::vector<cIJBPersistDBSegment*> reindexed;
    std::vector<Written> written;

private:
    ~cTestPersistSystem() override = default;
};

// A framework with the name map, the log system (every line recorded), the
// callback service and a resource manager that stands in for the game's
// persistence system, for one test.
class cFrameWorkHost {
public:
    cFrameWorkHost() {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        void* log = nullptr;
        EXPECT_TRUE(CreateLogSystem(kJBIID_cIJBSystemService, &log));
        auto logService = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(log));
        mFrameWork->RegisterService(logService.Get());
        mMap = cJBRefPtr<cIJBSystemService>::Adopt(JBCreateStringMapService());
        mFrameWork->RegisterService(mMap.Get());
        manager = cJBRefPtr<cTestPersistSystem>(new cTestPersistSystem);
        mFrameWork->RegisterService(manager.Get());
        mCallbacks = cJBRefPtr<cIJBSystemService>(static_cast<cIJBSystemService*>(JBNewCallbackService()));
        mFrameWork->RegisterService(mCallbacks.Get());
        mFrameWork->StartServicesHigh();
        reporter = cJBRefPtr<cRecordingLogReporter>(new cRecordingLogReporter);
        GetLogSystem()->AddReporter("test", reporter.Get());
        GetLogSystem()->SetReporterLevel("test", kJBLogNoGroup, kJBLogAll);
    }
    ~cFrameWorkHost() {
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cFrameWorkHost(const cFrameWorkHost&) = delete;
    cFrameWorkHost& operator=(const cFrameWorkHost&) = delete;

    // Adds a "CN_DBSDF" entry as the resource configuration stores it.
    void AddFolderConfiguration(const char* group, const char* value) {
        cJBRefPtr<cIJBStringMap> map;
        ASSERT_TRUE(mMap->QueryInterface(kJBIID_cIJBStringMap, map.ReceiveInto()));
        cXKString entry;
        map->FormatEntry(kJBDirectoryFilesScheme, cXKString(group), cXKString(value), entry);
        map->AddEntry(entry);
    }
    // The callback service's thread, on which the timers made while the host
    // runs fire.
    cXKCallbackThread* CallbackThread() {
        cJBRefPtr<cIJBCallbackService> service;
        mCallbacks->QueryInterface(kJBIID_cIJBCallbackService, service.ReceiveInto());
        return service ? service->GetCallbackThread() : nullptr;
    }
    std::vector<std::string> Logged(const char* group) const {
        std::vector<std::string> out;
        for (const sRecordedLogLine& line : reporter->lines)
            if (line.group == group)
                out.push_back(line.text);
        return out;
    }

    cJBRefPtr<cTestPersistSystem> manager;
    cJBRefPtr<cRecordingLogReporter> reporter;

private:
    cJBFrameWork* mFrameWork;
    cJBRefPtr<cIJBSystemService> mMap;
    cJBRefPtr<cIJBSystemService> mCallbacks;
};

}  // namespace k2gpersist
