// A started game persistence system for the benchmarks, over a user data
// folder (with Groups.cache) and one objects folder. The framework is global:
// one game at a time, which the benchmarks that keep one share through
// GameHolder.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/glue/h/JBWinProc.h"
#include "framework/io/h/XKDirectory.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "persist/framework/h/JBDBSegmentPackedFile.h"
#include "persist/game/source/QHPersistSystemClass.h"
#include "platform/h/PlatFile.h"

namespace k2gbench {

// The directory service: the user data folder (with Groups.cache) and one
// objects folder.
class cFolders final : public cJBUnknownImplOf<cIQHDirectories> {
public:
    std::string user;
    std::string objects;
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIQHDirectories*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIQHDirectories});
    }
    bool SetDirectory(uint32_t, JBWord, const char*, bool, JBWord) override { return false; }
    bool GetDirectory(uint32_t id, cIJBString* out, JBWord, JBWord, JBWord) override {
        const std::string path = Path(id);
        if (!out || path.empty())
            return false;
        out->SetCStr(path.c_str());
        return true;
    }
    bool GetDirectoryList(uint32_t id, JBDirectoryList* out, JBWord, JBWord, JBWord) override {
        if (!out)
            return false;
        out->clear();
        if (!Path(id).empty())
            out->push_back(Path(id));
        return !out->empty();
    }
    bool HasDirectory(uint32_t) override { return false; }

private:
    std::string Path(uint32_t id) const {
        switch (id) {
        case kQHDirUserData:
            return user;
        case kQHDirGroupsCache:
            return user.empty() ? std::string() : user + "Groups.cache";
        case kQHDirObjects:
            return objects;
        default:
            return std::string();
        }
    }
};

class cApp final : public cJBApplication {
public:
    explicit cApp(cFolders* folders) : cJBApplication(0x7E57A002, "bench"), mFolders(folders) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIQHDirectories)
            return mFolders->QueryInterface(iid, out);
        return cJBApplication::QueryInterface(iid, out);
    }
    void StartDirectors() override {
        if (extra)
            GetProgramDirector()->AddDirector(extra);
        GetProgramDirector()->AddDirector(GetPersistenceDirector());
        GetPersistenceDirector()->OnStart(GetCOM());
    }
    // A director of the benchmark's own classes, or null.
    cJBCOMDirector* extra = nullptr;

private:
    cJBRefPtr<cFolders> mFolders;
};

// A started game persistence system over the folders given.
class cGame {
public:
    // extra: a director of the benchmark's own classes, or null.
    cGame(const std::string& user, const std::string& objects, cJBCOMDirector* extra = nullptr) {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        cJBRefPtr<cFolders> folders(new cFolders);
        folders->user = user;
        folders->objects = objects;
        cJBRefPtr<cApp> app(new cApp(folders.Get()));
        app->extra = extra;
        cIJBApplication* iface = nullptr;
        app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface));
        SetGlobalApp(iface);
        iface->Release();
        FrameWorkStartUp(cJBCommandLine("bench"), false);
        system = dynamic_cast<cQHPersistSystem*>(GetPersistSystem());
    }
    ~cGame() {
        FrameWorkShutDown();
        delete mFrameWork;
        SetGlobalFrameWork(nullptr);
    }
    cGame(const cGame&) = delete;
    cGame& operator=(const cGame&) = delete;
    cQHPersistSystem* system = nullptr;

private:
    cJBFrameWork* mFrameWork;
};

// The game a benchmark keeps between runs; reset it before making another.
inline std::unique_ptr<cGame>& GameHolder() {
    static std::unique_ptr<cGame> game;
    return game;
}

// A package of the records given (key and bytes).
inline void WritePackageRecords(const std::string& path,
                                const std::vector<std::pair<cJBResourceKey, std::string>>& records) {
    plat::CloseFile(plat::CreateFile(path, plat::kGenericWrite, 0, plat::kCreateAlways));
    cJBRefPtr<cJBDBSegmentPackedFile> package(new cJBDBSegmentPackedFile);
    package->Init();
    package->SetPath(cXKString(path.c_str()));
    package->Open(true, true);
    for (const auto& [key, bytes] : records)
        package->WriteRecord(key, bytes.data(), static_cast<uint32_t>(bytes.size()));
    package->Flush();
    package->Close();
    package->Shutdown();
}

// A package whose records each hold the same six bytes.
inline void WritePackage(const std::string& path, const std::vector<cJBResourceKey>& keys) {
    std::vector<std::pair<cJBResourceKey, std::string>> records;
    for (const cJBResourceKey& key : keys)
        records.emplace_back(key, "record");
    WritePackageRecords(path, records);
}

// An empty folder of that name in the temporary folder.
inline std::string Fresh(const char* name) {
    const std::string path = plat::GetTempPath() + name + "/";
    RemoveDirectoryTree(cXKString(path.c_str()), true);
    EnsureDirectory(cXKString(path.c_str()));
    return path;
}

}  // namespace k2gbench
