#include "app/shell/h/QHStandIns.h"

#include "app/shell/h/QHProgramDirectors.h"
#include "commandparser/cheats/h/QHCheatSystem.h"
#include "framework/diagnostics/h/JBLog.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatDebug.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"

namespace {

constexpr uint32_t kMsgStartGame = 0xEBF16AAC;

// ---------------------------------------------------------------- controller

class cQHGameStateController final : public cJBUnknownImplOf<cIQHNeighborhoodManager>,
                                     public cIJBMessageTarget {
public:
    cQHGameStateController() { mMessageIds = {kMsgStartGame, kQHMsgQuitRequest}; }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (JBAnswerInterface(static_cast<cIQHNeighborhoodManager*>(this), iid, out,
                              {kJBIID_cIJBUnknown, kJBIID_cIQHNeighborhoodManager}))
            return true;
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBMessageTarget});
    }
    uint32_t AddRef() override { return cJBUnknownImplOf::AddRef(); }
    uint32_t Release() override { return cJBUnknownImplOf::Release(); }

    bool Init() override {
        if (!mSubscribed)
            mSubscribed = MessageIdsSubscribe(mMessageIds, this);
        mRequestData = -1;
        return true;
    }
    bool Shutdown() override {
        // The server holds a reference on a subscriber: leaving it
        // subscribed would keep the controller alive past its owner.
        if (mSubscribed)
            MessageIdsUnsubscribe(mMessageIds, this);
        mSubscribed = false;
        return true;
    }
    uint32_t GetState() override { return mState; }
    uint32_t GetCurrentLotGroup() override { return 0; }
    int32_t GetCurrentLotId() override { return -1; }
    cIQHFamily* GetCurrentLotFamily() override { return nullptr; }
    cIQHFamily* GetCurrentLotFamilyAlias() override { return nullptr; }
    int32_t GetRequestData() override { return mRequestData; }
    bool IsCurrentLotKindOne() override { return false; }
    bool IsCharacterCreationLot() override { return false; }
    bool GetIgnoreWindowClose() override { return mIgnoreWindowClose; }
    void SetIgnoreWindowClose(bool ignore) override { mIgnoreWindowClose = ignore; }
    bool CanChangeView() override { return mViewLock > 0; }
    bool CanSave() override {
        // No neighbourhood and no lot: only the lock decides.
        return mSaveLock > 0 && !IsCharacterCreationLot() &&
               !(IsCurrentLotKindOne() && mRememberedLot.valid && !mRememberedLot.sameLot);
    }
    bool HasRememberedLot() override { return mRememberedLot.valid; }
    int32_t GetRememberedLotId() override { return mRememberedLot.lotId; }
    void GetRememberedLot(sQHRememberedLot& out) override { out = mRememberedLot; }
    void SetRememberedLot(const sQHRememberedLot& record) override { mRememberedLot = record; }
    void GetCurrentFamilyName(cIJBString& out) override { out.SetCStr("*undefined*"); }
    bool RegisterCache(uint32_t, cIJBUnknown*) override { return false; }
    cIJBUnknown* GetCache(uint32_t) override { return nullptr; }

    bool DoMessage(cIJBMessage* message) override {
        if (!message || mState == kQHStateShutDown)
            return false;
        const uint32_t type = message->GetType();
        if (type == kQHMsgQuitRequest) {
            EndGame();
            return true;
        }
        if (type == kMsgStartGame) {
            const uint32_t flags = message->HasData1() ? static_cast<uint32_t>(message->GetData1()) : 0;
            if (flags & kQHRequestQuitAtChooser) {
                EndGame();
            } else {
                // The neighbourhood manager sets up the common cheats and
                // runs the start-up scripts once, on its way to the
                // chooser; an install-only run never gets there.
                if (!mCheatsSetUp) {
                    mCheatsSetUp = true;
                    RunCheatSetupHook();
                }
                mState = kQHStateChooser;
            }
            return true;
        }
        return false;
    }

    ~cQHGameStateController() override { Shutdown(); }

private:
    void EndGame() {
        mState = kQHStateShuttingDown;
        if (cIJBFrameWork* framework = ::GetFrameWork())
            framework->Quit(0);
        mState = kQHStateShutDown;
    }

    JBMessageIdSet mMessageIds;
    bool mSubscribed = false;
    bool mCheatsSetUp = false;
    uint32_t mState = kQHStateStartup;
    int32_t mRequestData = -1;
    bool mIgnoreWindowClose = false;
    int32_t mViewLock = 1;
    int32_t mSaveLock = 1;
    sQHRememberedLot mRememberedLot;
};

// ---------------------------------------------------------------- services

// A service with nothing to do yet: the plain base under the real id.
class cQHEmptyService final : public cJBSystemService {
public:
    cQHEmptyService(uint32_t serviceId, int32_t priority) : cJBSystemService(serviceId, priority) {}
};

cIJBSystemService* NewEmptyService(uint32_t serviceId, int32_t priority) {
    auto* service = new cQHEmptyService(serviceId, priority);
    service->AddRef();
    return service;
}

}  // namespace

// ---------------------------------------------------------------- loading screen

namespace {

// The loading screen of a run without a display: it shows at once, so the
// start-up scripts may run on the next delivery, and a step held for it is
// passed on straight away. It never holds the window close.
class cQHLoadingScreen final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool DoMessage(cIJBMessage* message) override {
        cIJBMessageServer* server = ::GetMessageServer();
        if (!message || !server)
            return false;
        if (message->GetType() == kQHMsgLoadingScreenUp) {
            cJBRefPtr<cIJBMessage> shown = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kQHMsgScriptsAllowed));
            server->Post(shown.Get(), false);
            return true;
        }
        if (message->GetType() == kQHMsgLoadingScreenRelay) {
            cJBRefPtr<cIJBMessage> carried;
            if (cIJBUnknown* slot = message->GetInterface())
                slot->QueryInterface(kJBIID_cIJBMessage, reinterpret_cast<void**>(carried.ReceiveInto()));
            if (carried)
                server->Post(carried.Get(), false);
            return true;
        }
        return false;
    }
};

// The user-interface services: for now only the loading screen, subscribed
// while the service runs.
class cQHUIServices final : public cJBSystemService {
public:
    cQHUIServices() : cJBSystemService(kJBSID_UIServices, kQHUIServicesPriority) {}
    bool Init() override {
        if (!mSubscribed)
            mSubscribed = MessageIdsSubscribe(kIds, mScreen.Get());
        return cJBSystemService::Init();
    }
    bool Shutdown() override {
        if (mSubscribed)
            MessageIdsUnsubscribe(kIds, mScreen.Get());
        mSubscribed = false;
        return cJBSystemService::Shutdown();
    }

private:
    ~cQHUIServices() override {
        if (mSubscribed)
            MessageIdsUnsubscribe(kIds, mScreen.Get());
    }
    inline static const JBMessageIdSet kIds = {kQHMsgLoadingScreenUp, kQHMsgLoadingScreenRelay};
    cJBRefPtr<cQHLoadingScreen> mScreen{new cQHLoadingScreen};
    bool mSubscribed = false;
};

cIJBSystemService* NewUIServices() {
    auto* service = new cQHUIServices;
    service->AddRef();
    return service;
}

}  // namespace

namespace {

// ---------------------------------------------------------------- audio

class cQHAudioCOMDirector final : public cJBCOMDirector {
public:
    uint32_t GetDirectorID() override { return kQHDirectorID_Audio; }
    bool OnStart(cIJBCOM*) override {
        // There is no sound output to ask for stereo support; the game runs
        // silent, as it does on a machine without a sound card.
        static constexpr const char* kText = "No sound hardware is present.\n";
        cIJBLogSystem* log = GetLogSystem();
        cJBRefPtr<cIJBSystemService> service;
        // The directors start before the services do: until the log system
        // runs, the line goes to the debugger output so it is not lost.
        if (log && log->QueryInterface(kJBIID_cIJBSystemService, service.ReceiveInto()) && service &&
            service->IsServiceRunning())
            log->LogText(__FILE__, __LINE__, "QHAudio", kJBLogError, kText);
        else
            plat::DebuggerOutput(kText);
        return false;
    }
};

}  // namespace

cIJBUnknown* QHNewGameStateController() {
    return static_cast<cIQHNeighborhoodManager*>(new cQHGameStateController);
}

cIJBSystemService* QHCreateWorldDatabase() { return NewEmptyService(kJBSID_WorldDatabase, kQHWorldDatabasePriority); }
cIJBSystemService* QHCreateDialupService() { return NewEmptyService(kQHSID_DialupService, kQHNetServicePriority); }
cIJBSystemService* QHCreateSSLManager() { return NewEmptyService(kQHSID_SSLManager, kQHNetServicePriority); }
cIJBSystemService* QHCreateUIServices() { return NewUIServices(); }

cJBCOMDirector* GetAudioCOMDirector() {
    static cQHAudioCOMDirector director;
    return &director;
}
