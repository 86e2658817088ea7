// A started game persistence system for the benchmarks, over a user data
// folder (with Groups.cache) and one objects folder. The framework is global:
// one game at a time, which the benchmarks that keep one share through
// GameHolder.
#pragma once

#include <memory>
#include <string>

#include "framework/glue/h/JBWinProc.h"
#include "framework/kernel/h/JBApplication.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBCommandLine.h"
#include "persist/game/source/QHPersistSystemClass.h"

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
        GetProgramDirector()->AddDirector(GetPersistenceDirector());
        GetPersistenceDirector()->OnStart(GetCOM());
    }

private:
    cJBRefPtr<cFolders> mFolders;
};

// A started game persistence system over the folders given.
class cGame {
public:
    cGame(const std::string& user, const std::string& objects) {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        cJBRefPtr<cFolders> folders(new cFolders);
        folders->user = user;
        folders->objects = objects;
        cJBRefPtr<cApp> app(new cApp(folders.Get()));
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

}  // namespace k2gbench
