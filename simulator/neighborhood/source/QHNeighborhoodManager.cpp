#include "simulator/neighborhood/h/QHNeighborhoodManager.h"

#include <strings.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBLog.h"
#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBAppService.h"
#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBPersistSegment.h"
#include "framework/kernel/h/JBPersistSystem.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHFamily.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHVersionContext.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/sim/h/QHTuning.h"

namespace {

// ---------------------------------------------------------------- ids

// Steps and replies of the chains (the manager posts them to itself or
// receives them from its workers).
enum : uint32_t {
    kMsgLeaveTownView = 0xAD750CAA,
    kMsgCinematicA = 0x4C8E7905,
    kMsgCinematicB = 0x2EF0D374,
    kMsgMoveIn = 0xEC1AAC03,
    kMsgAnnounceView = 0xCCA3D89F,
    kStepLeavingLot = 0x2D0D20AD,
    kMsgCreateNeighborhood = 0x6C968570,
    kMsgRescanPackages = 0xACE5BFBE,
    kReplyLeftLot = 0xED51D9B3,
    kReplyLotLoadedStay = 0x0CA62789,
    kReplyStartupLot = 0x8CB0BD47,
    kReplyChooserLotNeighborhood = 0x8D0441F9,
    kReplyChooserLot = 0xADADD4E2,
    kReplyLotLoadedFallback = 0x0CA62E86,
    kStepOtherLotSameNeighborhood = 0x0D03D6E0,
    kStepReloadLot = 0x4DA3D8D9,
    kReplySavedBeforeLot = 0x0D51ECC5,
    kMsgAllLotsPass = 0xCCA60B55,
    kStepPassLot = 0x4CA60FD7,
    kReplyPassLotLoaded = 0x4D03C425,
    kReplyPassLotLeft = 0x4D0444AF,
    kMsgMoveInB = 0x4CCE5A9A,
    kMsgMoveInC = 0xAD054F0E,
    kMsgMoveInD = 0xAD5181C1,
    kStepNeighborhoodThenLot = 0x4CDEB4E5,
    kStepLoadNeighborhoodWithReply = 0x8D0D69CA,
    kReplyNeighborhoodThenLot = 0x4D0D7373,
    kReplyStartupChooser = 0x2CB0B7ED,
    kReplyStartupNeighborhood = 0x6CB0B925,
    kStepLoadStartupNeighborhood = 0xED0D4F32,
    kReplyStartupNeighborhoodLoaded = 0xED0D4F39,
    kReplyChooserNeighborhood = 0x8DA27B63,
    kRelayLotLoaded = 0xAD0BAD87,
    kStepLotLeft = 0x8D03C06D,
    kReplyLotLeftForChooser = 0xCD03D191,
    kReplyChooserAfterSave = 0x6D517F83,
    kReplyNeighborhoodLeftForChooser = 0x0D51AF08,
    kStepLotToOwnNeighborhood = 0x0D03D4D5,
    kStepLotToOtherNeighborhood = 0x0D03D4DA,
    kReplyNeighborhoodLoaded = 0x0D0D7136,
    kReplyPreviousNeighborhoodLoaded = 0x6D0D7287,
    kReplySavedBeforeSwitch = 0xED51B0E4,
    kReplyLotLeftForQuit = 0x6D03D837,
    kReplySavedForQuit = 0x8D51C35B,
    kMsgCreateSubNeighborhood = 0xADC99DDF,
    kMsgAfterCreation = 0x6DC9A87C,
    kMsgImportOrScan = 0xEEB870E1,
    kReplyCreated = 0x4EB8713A,
    kMsgForgetRememberedLot = 0x8D338B1C,
    kMsgDependentRemoved = 198,
    kReplyStartupQuit = 0x8EB07EB9,
    kStepLotToLotOtherNeighborhood = 0x2F31D85A,
    kMsgAfterLeaveLot = 0x6CCE5438,
};

// Notifications.
enum : uint32_t {
    kNoteNeighborhoodChanging = 0x0CE5F8D7,
    kNoteOtherLotLoading = 0x6CA3D06F,
    kNoteCreationLotLoading = 0x8CB55714,
    kNoteCreationLotSaved = 0x8CB67B84,
    kNoteReturningToChooser = 0x8DAFC5F2,
    kNoteQuitting = 0x4C45E476,
    kNoteChooserEntered = 0xCBF18176,
    kNoteViewEnteringAlt = 0x4CB33CA7,
    kNoteViewEntering = 0xC96153B4,
    kNoteLotAnnouncement = 0x296153BB,
    kNoteLotPicked = 0xCBCCDECE,
    kNoteLotLeft = 180,
    kNoteLotLeftSaved = 181,
    kNoteViewName = 182,
    kNoteView183 = 183,
    kNoteView184 = 184,
    kNoteViewLeft = 185,
    kNoteViewEntered = 186,
    kNoteLotReloaded = 190,
    kNote215 = 215,
    kNoteCreationLotLoads = 217,
    kNoteCreationLeftSaved = 218,
    kNoteCreationLeftUnsaved = 219,
    kNoteShutdown206 = 206,
    kNoteShutdown210 = 210,
    kNoteShutdown203 = 203,
    kNoteShutdown208 = 208,
    kNoteShutdown201 = 201,
};

// Request flags the manager reads.
enum : uint32_t {
    kFlagAsk = 0x1,
    kFlagReload = 0x2,
    kFlagPassOn = 0x4,
    kFlagFallback = 0x40,
    kFlagAlternate = 0x100,
    kFlagThreeButtons = 0x200,
    kFlagSaveWorker = 0x800,
    kFlagSave = 0x1000,
    kFlagNote215 = 0x2000,
    kFlagWritePackages = 0x4000,
    kFlagQuitAtChooser = 0x8000,
    kFlagChangesNeighborhood = 0x10000,
    kFlagFromManager = 0x20000,
    kFlagResetLocks = 0x40000,
};

// What a message must carry (the needs of the message table).
enum : uint32_t {
    kNeedData1 = 1,
    kNeedData2 = 2,
    kNeedData3 = 4,
    kNeedData4 = 8,
    kNeedString = 16,
    kNeedInterface = 32,
    kNeedObject = 64,
};

constexpr uint32_t kOwnerRecordType = 0x0ABA73AF;
constexpr uint32_t kOwnerRecordVersion = 197;
constexpr uint32_t kDialogCancel = 0x53018147;
constexpr uint32_t kDialogNo = 0x53018149;
constexpr uint32_t kDialogSave = 0x5301814C;

// The 60 subscribed ids, in the order of the message table.
const uint32_t kSubscribed[] = {
    kQHMsgRequestChooser, kQHMsgRequestLot, kQHMsgRequestLotPicked, kMsgLeaveTownView, kMsgCinematicA,
    kMsgCinematicB, kQHMsgRequestNeighborhood, kQHMsgRequestQuit, kMsgMoveIn, kMsgAnnounceView,
    kStepLeavingLot, kMsgCreateNeighborhood, kMsgRescanPackages, kReplyLeftLot, kReplyLotLoadedStay,
    kReplyStartupLot, kReplyChooserLotNeighborhood, kReplyChooserLot, kReplyLotLoadedFallback,
    kStepOtherLotSameNeighborhood, kStepReloadLot, kReplySavedBeforeLot, kMsgAllLotsPass, kStepPassLot,
    kReplyPassLotLoaded, kReplyPassLotLeft, kMsgMoveInB, kMsgMoveInC, kMsgMoveInD, kStepNeighborhoodThenLot,
    kStepLoadNeighborhoodWithReply, kReplyNeighborhoodThenLot, kReplyStartupChooser, kReplyStartupNeighborhood,
    kStepLoadStartupNeighborhood, kReplyStartupNeighborhoodLoaded, kReplyChooserNeighborhood, kRelayLotLoaded,
    kStepLotLeft, kReplyLotLeftForChooser, kReplyChooserAfterSave, kReplyNeighborhoodLeftForChooser,
    kStepLotToOwnNeighborhood, kStepLotToOtherNeighborhood, kReplyNeighborhoodLoaded,
    kReplyPreviousNeighborhoodLoaded, kReplySavedBeforeSwitch, kReplyLotLeftForQuit, kReplySavedForQuit,
    kMsgCreateSubNeighborhood, kMsgAfterCreation, kMsgImportOrScan, kReplyCreated, kQHMsgRememberLot,
    kMsgForgetRememberedLot, kQHMsgViewLock, kQHMsgSaveLock, kMsgDependentRemoved, kReplyStartupQuit,
    kStepLotToLotOtherNeighborhood,
};
static_assert(std::size(kSubscribed) == 60);

const uint32_t kWorkerClasses[] = {kQHCLSID_cQHStartupLoader, kQHCLSID_cQHLotLoader, kQHCLSID_cQHLotSaveWorker,
                                   kQHCLSID_cQHNeighborhoodPackageLoader, kQHCLSID_cQHViewTransitionWorker};

using MessageRef = cJBRefPtr<cIJBMessage>;

QHNeighborhoodWorkerFactory gWorkerFactory = nullptr;

MessageRef NewMessage(uint32_t type) { return MessageRef::Adopt(JBNewMessage(type)); }

bool HasWords(cIJBMessage* m, uint32_t needs) {
    return (!(needs & kNeedData1) || m->HasData1()) && (!(needs & kNeedData2) || m->HasData2()) &&
           (!(needs & kNeedData3) || m->HasData3()) && (!(needs & kNeedData4) || m->HasData4()) &&
           (!(needs & kNeedString) || m->HasString()) && (!(needs & kNeedInterface) || m->HasInterface()) &&
           (!(needs & kNeedObject) || m->HasObject());
}

uint32_t Flags(cIJBMessage* m) { return static_cast<uint32_t>(m->GetData1()); }
bool Ok(cIJBMessage* m) { return m->HasData2() && m->GetData2() == 1; }

void Post(cIJBMessage* message) {
    if (cIJBMessageServer* server = GetMessageServer(); server && message)
        server->Post(message, false);
}

void Send(cIJBMessage* message) {
    if (cIJBMessageServer* server = GetMessageServer(); server && message)
        server->Send(message);
}

// The string slot's text; empty when there is none.
std::string StringOf(cIJBMessage* m) {
    cJBRefPtr<cIJBString> text;
    if (!m->HasString() || !m->GetString(kJBIID_cIJBString, text.ReceiveInto()) || !text)
        return {};
    return text->CStr();
}

void SetText(cIJBMessage* m, const std::string& text) {
    cJBRefPtr<cXKString> s(new cXKString);
    s->SetCStr(text.c_str());
    m->SetString(s.Get());
}

template <class I>
cJBRefPtr<I> Query(cIJBUnknown* from, uint32_t iid) {
    cJBRefPtr<I> out;
    if (from)
        from->QueryInterface(iid, reinterpret_cast<void**>(out.ReceiveInto()));
    return out;
}

cJBRefPtr<cIQHDescribedRecord> DescriptorOf(cIJBMessage* m) {
    return m->HasInterface() ? Query<cIQHDescribedRecord>(m->GetInterface(), kJBIID_cIQHDescribedRecord)
                             : cJBRefPtr<cIQHDescribedRecord>();
}

cJBRefPtr<cIJBMessage> MessageOf(cIJBMessage* m) {
    return m->HasInterface() ? Query<cIJBMessage>(m->GetInterface(), kJBIID_cIJBMessage) : MessageRef();
}

cJBRefPtr<cIQHLot> LotOf(cIJBMessage* m) {
    return m->HasInterface() ? Query<cIQHLot>(m->GetInterface(), kJBIID_cIQHLot) : cJBRefPtr<cIQHLot>();
}

bool SameText(const char* a, const char* b) { return strcasecmp(a ? a : "", b ? b : "") == 0; }

// The application's property set; null without a properties service.
cJBRefPtr<cXKPropertyHolderBase> AppProperties() {
    cJBRefPtr<cXKPropertyHolderBase> holder;
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->FindService(kJBSID_AppProperties, kJBIID_cXKPropertyHolderBase, holder.ReceiveInto());
    return holder;
}

void SetBoolProperty(const char* name, bool value) {
    if (auto properties = AppProperties())
        properties->SetProperty(name, AnyBoolean(value));
}

void SetIntProperty(const char* name, int32_t value) {
    if (auto properties = AppProperties())
        properties->SetProperty(name, AnySint32(value));
}


cIQHNeighborhoodDirectory* Directory() {
    cIJBUnknown* entry = QHGetComponentEntry(eQHComponentEntry::kNeighborhoodDirectory);
    auto directory = Query<cIQHNeighborhoodDirectory>(entry, kJBIID_cIQHNeighborhoodDirectory);
    return directory.Get();  // the entry keeps it alive
}

cIQHNeighborhood* CurrentNeighborhoodObject() {
    cIJBUnknown* entry = QHGetComponentEntry(eQHComponentEntry::kCurrentNeighborhood);
    auto object = Query<cIQHNeighborhood>(entry, kJBIID_cIQHNeighborhood);
    return object.Get();
}

cIQHFamilyDirectory* FamilyRegistry() {
    cIJBUnknown* entry = QHGetComponentEntry(eQHComponentEntry::kFamilyRegistry);
    if (!entry)
        if (cIQHAppService* app = GetAppService())
            entry = app->GetFamilyTable();
    auto registry = Query<cIQHFamilyDirectory>(entry, kJBIID_cIQHFamilyDirectory);
    return registry.Get();
}

void Log(const char* text) {
    if (cIJBLogSystem* log = GetLogSystem())
        log->LogText(__FILE__, __LINE__, "QHNeighborhoodManager", kJBLogInfo, text);
}

// ---------------------------------------------------------------- the manager

class cQHNeighborhoodManager final : public cIQHNeighborhoodManager,
                                     public cIJBMessageTarget,
                                     public cJBHeapObject {
public:
    cQHNeighborhoodManager() : mMessageIds(std::begin(kSubscribed), std::end(kSubscribed)) {}
    cQHNeighborhoodManager(const cQHNeighborhoodManager&) = delete;
    cQHNeighborhoodManager& operator=(const cQHNeighborhoodManager&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIQHNeighborhoodManager)
            *out = static_cast<cIQHNeighborhoodManager*>(this);
        else if (iid == kJBIID_cIJBMessageTarget)
            *out = static_cast<cIJBMessageTarget*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    bool Init() override;
    bool Shutdown() override;
    uint32_t GetState() override { return mState; }
    cIQHDescribedRecord* GetCurrentNeighborhood() override { return mCurrentNeighborhood.Get(); }
    cIQHDescribedRecord* GetRequestedNeighborhood() override { return mRequestedNeighborhood.Get(); }
    cIQHLot* GetCurrentLot() override { return mCurrentLot.Get(); }
    cIQHLot* GetLoadedLot() override { return mCurrentLot.Get(); }
    uint32_t GetCurrentLotGroup() override {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!mCurrentLot || mCurrentLot->GetId() == -1 || !system)
            return 0;
        return system->GetLocalGroupId(mCurrentLot->GetName());
    }
    int32_t GetCurrentLotId() override { return mCurrentLot ? mCurrentLot->GetId() : -1; }
    cIQHLot* GetPendingLot() override { return mPendingLot.Get(); }
    cIQHFamily* GetCurrentLotFamily() override {
        if (!mCurrentLot)
            return nullptr;
        cIQHFamilyDirectory* registry = FamilyRegistry();
        if (!registry)
            return nullptr;
        return registry->FindFamilyByLot(mRememberedLot.valid ? mRememberedLot.lotId : mCurrentLot->GetId());
    }
    cIQHFamily* GetCurrentLotFamilyAlias() override { return GetCurrentLotFamily(); }
    int32_t GetRequestData() override { return mRequestData; }
    cIQHDescribedRecord* GetPreviousNeighborhood() override { return mPreviousNeighborhood.Get(); }
    bool IsCurrentLotKindOne() override { return mCurrentLot && mCurrentLot->GetLotKind() == 1; }
    bool IsCharacterCreationLot() override {
        return mCurrentLot && QHIsCharacterCreationLotName(mCurrentLot->GetLotName());
    }
    bool GetIgnoreWindowClose() override { return mIgnoreWindowClose; }
    void SetIgnoreWindowClose(bool ignore) override { mIgnoreWindowClose = ignore; }
    bool CanChangeView() override { return mViewLock > 0; }
    bool CanSave() override {
        return mSaveLock > 0 && !IsTutorial() && !IsCharacterCreationLot() &&
               !(IsCurrentLotKindOne() && mRememberedLot.valid && !mRememberedLot.sameLot);
    }
    bool HasRememberedLot() override { return mRememberedLot.valid; }
    int32_t GetRememberedLotId() override { return mRememberedLot.lotId; }
    void GetRememberedLot(sQHRememberedLot& out) override { out = mRememberedLot; }
    void SetRememberedLot(const sQHRememberedLot& record) override { mRememberedLot = record; }
    void GetCurrentFamilyName(cIJBString& out) override {
        cIQHFamily* family = GetCurrentLotFamily();
        if (family)
            out.AssignString(family->GetName());
        else
            out.SetCStr("*undefined*");
    }
    void SetCurrentNeighborhood(cIQHDescribedRecord* descriptor) override {
        mPreviousNeighborhood = mCurrentNeighborhood;
        mCurrentNeighborhood = descriptor ? cJBRefPtr<cIQHDescribedRecord>(descriptor) : mEmptyNeighborhood;
        mRequestedNeighborhood = mCurrentNeighborhood;
    }
    bool RegisterCache(uint32_t id, cIJBUnknown* cache) override {
        cIQHPersistSystem* system = GetPersistSystem();
        if (!system)
            return false;
        system->RegisterObject(id, cache);
        return true;
    }
    cIJBUnknown* GetCache(uint32_t id) override {
        cIQHPersistSystem* system = GetPersistSystem();
        return system ? system->GetRegisteredObject(id) : nullptr;
    }

    bool IsNeighborhoodViewActive() override {
        return mState == kQHStateNeighborhood || mState == kQHStateNeighborhoodAlt;
    }
    void SaveCurrentNeighborhood(uint32_t flags) override {
        // The view-transition worker saves the neighbourhood's records; no
        // answer is awaited.
        PostViewTransition(flags & 0x40 ? 2 : 0, nullptr, 0);
    }
    cIQHFamilyDirectory* GetFamilyDirectory() override { return FamilyRegistry(); }
    bool GetModeFlag() override { return mCreatingLotTemplate; }

    bool DoMessage(cIJBMessage* message) override;

private:
    ~cQHNeighborhoodManager() override { Shutdown(); }

    bool IsTutorial() {
        return mCurrentNeighborhood && SameText(mCurrentNeighborhood->GetFurtherA().CStr(), "Tutorial");
    }
    bool IsEmpty(cIQHDescribedRecord* d) { return !d || d == mEmptyNeighborhood.Get(); }
    bool SameNeighborhood(cIQHDescribedRecord* a, cIQHDescribedRecord* b) {
        if (a == b)
            return true;
        return a && b && a->GetValueA() != -1 && a->GetValueA() == b->GetValueA();
    }

    void BeginRequest() {
        mPreviousState = mState;
        mPendingLot = mEmptyLot;
    }
    void RestoreState() { mState = mPreviousState; }

    void SendNotification(uint32_t type, JBWord data1 = 0, bool withData1 = false) {
        if (type == 0)
            return;
        MessageRef m = NewMessage(type);
        if (withData1)
            m->SetData1(data1);
        Send(m.Get());
    }
    MessageRef Step(uint32_t type, uint32_t flags) {
        MessageRef m = NewMessage(type);
        m->SetData1(flags);
        ExpectMessage(m.Get());
        return m;
    }
    // Steps and replies are taken only when this manager prepared them (the
    // very message object, or an answer of the type the start-up loader was
    // asked for): a reply out of its chain, from a stale or foreign sender,
    // would otherwise move the state machine where no chain leads on. The
    // addresses are only compared, never followed.
    void ExpectMessage(cIJBMessage* m) { ++mExpectedMessages[m]; }
    void Expect(uint32_t type) { ++mExpectedTypes[type]; }
    template <class K>
    static bool Take(std::map<K, int32_t>& from, K key) {
        auto it = from.find(key);
        if (it == from.end())
            return false;
        if (--it->second == 0)
            from.erase(it);
        return true;
    }
    bool TakeExpected(cIJBMessage* m, uint32_t type) {
        return Take<const void*>(mExpectedMessages, m) || Take<uint32_t>(mExpectedTypes, type);
    }
    void PostViewTransition(uint32_t mode, cIJBMessage* reply, uint32_t notification);
    void PostLoadNeighborhoodByName(uint32_t flags, uint32_t replyType, const std::string& name);
    void PostLoadNeighborhood(uint32_t flags, cIQHDescribedRecord* descriptor, cIJBMessage* reply,
                              uint32_t mode = 3);
    bool LoadLot(uint32_t flags, bool notify, cIQHLot* lot, JBWord data2, JBWord data3, cIJBMessage* reply);
    bool LoadLotByName(uint32_t flags, bool notify, const std::string& name, JBWord data2, JBWord data3,
                       cIJBMessage* reply);
    void LeaveLot(uint32_t flags, uint32_t notification, cIJBMessage* next);
    void CompleteLeaveLot(uint32_t flags, bool ok, cIJBMessage* next);
    void FinishLeaveLot(uint32_t flags, bool ok, bool saved, cIJBMessage* next);
    void LotLoaded(uint32_t flags, bool ok, bool prepared, cIJBMessage* reply);
    void RequestNeighborhood(uint32_t flags, cIQHDescribedRecord* descriptor, const std::string& name);
    void RequestLot(uint32_t flags, const std::string& spec, int32_t extra, cIQHDescribedRecord* descriptor);
    void LeaveToChooser(uint32_t flags);
    void Quit(uint32_t flags);
    bool AskBeforeLeaving(uint32_t flags, uint32_t& result);
    void EnterNeighborhoodView(bool alternate, bool notify, bool keepToolbarMode);
    void LeaveNeighborhoodView();
    void EnterChooser(uint32_t flag);
    void UnloadComponents(uint32_t bits);
    void ShutdownGame();
    void ShowLoadError();
    void PostQuit(uint32_t flags) {
        MessageRef m = Step(kQHMsgRequestQuit, flags);
        Post(m.Get());
    }
    void FailedLoadQuit() {
        mLoadFailed = true;
        PostQuit(0);
    }
    void PostNextPassLot();
    void WriteOwnerRecord();
    cIQHDescribedRecord* FindNeighborhood(const std::string& name) {
        cIQHNeighborhoodDirectory* directory = Directory();
        if (!directory || name.empty())
            return nullptr;
        if (cIQHDescribedRecord* found = directory->FindByName(name.c_str()))
            return found;
        return directory->FindByDisplayName(name.c_str());
    }
    cIQHDescribedRecord* FirstNeighborhood() {
        cIQHNeighborhoodDirectory* directory = Directory();
        return directory ? directory->GetFirst() : nullptr;
    }
    bool HandleRequest(cIJBMessage* m, uint32_t type);
    bool HandleChainStep(cIJBMessage* m, uint32_t type);

    uint32_t mRefCount = 0;
    JBMessageIdSet mMessageIds;
    bool mSubscribed = false;
    uint32_t mState = kQHStateStartup;
    cJBRefPtr<cIQHLot> mCurrentLot;
    cJBRefPtr<cIQHLot> mPendingLot;
    cJBRefPtr<cIQHDescribedRecord> mCurrentNeighborhood;
    cJBRefPtr<cIQHDescribedRecord> mPreviousNeighborhood;
    cJBRefPtr<cIQHDescribedRecord> mRequestedNeighborhood;
    bool mCreatingLotTemplate = false;
    std::vector<cJBRefPtr<cIJBMessageTarget>> mWorkers;
    cJBRefPtr<cIQHLot> mPreviousLot;
    uint32_t mPreviousState = kQHStateStartup;
    cJBRefPtr<cIQHDescribedRecord> mEmptyNeighborhood;
    cJBRefPtr<cIQHLot> mEmptyLot;
    int32_t mRequestData = -1;
    int32_t mSavedToolbarMode = 0;
    sQHRememberedLot mRememberedLot;
    bool mIgnoreWindowClose = false;
    bool mQuitting = false;
    bool mClearRememberedLotOnLeave = false;
    int32_t mViewLock = 1;
    int32_t mSaveLock = 1;
    bool mLoadFailed = false;
    // The lots the all-lots pass has still to visit.
    std::vector<int32_t> mPassLots;
    // A start-up run is under way: the start-up loader takes one at a time,
    // so a second start request would only start a second chain.
    bool mStartupRunning = false;
    // Steps and replies prepared and not yet received.
    std::map<const void*, int32_t> mExpectedMessages;
    std::map<uint32_t, int32_t> mExpectedTypes;
};

bool cQHNeighborhoodManager::Init() {
    if (!mSubscribed)
        mSubscribed = MessageIdsSubscribe(mMessageIds, this);
    if (!mEmptyLot) {
        mEmptyLot = cJBRefPtr<cIQHLot>::Adopt(JBNewThroughCOM<cIQHLot>(kQHCLSID_cQHLot, kJBIID_cIQHLot));
        if (mEmptyLot)
            mEmptyLot->SetId(-1);
    }
    mCurrentLot = mPendingLot = mEmptyLot;
    mRequestData = -1;
    if (!mEmptyNeighborhood) {
        mEmptyNeighborhood = cJBRefPtr<cIQHDescribedRecord>::Adopt(
            JBNewThroughCOM<cIQHDescribedRecord>(kQHCLSID_cQHDescribedRecord, kJBIID_cIQHDescribedRecord));
        if (mEmptyNeighborhood) {
            mEmptyNeighborhood->SetValueA(-1);
            mEmptyNeighborhood->SetFlag(0);
        }
    }
    mCurrentNeighborhood = mPreviousNeighborhood = mRequestedNeighborhood = mEmptyNeighborhood;
    mCreatingLotTemplate = false;
    // The property's change notice needs the shell's listener registry,
    // which this library cannot reach: the value is read where it is used.
    if (mWorkers.empty()) {
        for (uint32_t classId : kWorkerClasses) {
            cJBRefPtr<cIJBMessageTarget> worker = cJBRefPtr<cIJBMessageTarget>::Adopt(
                gWorkerFactory ? gWorkerFactory(classId)
                               : JBNewThroughCOM<cIJBMessageTarget>(classId, kJBIID_cIJBMessageTarget));
            if (!worker) {
                Log("Init: a worker class is missing; its requests stay unanswered.\n");
                continue;
            }
            QHStartWorker(worker.Get());
            mWorkers.push_back(worker);
        }
    }
    // The graphics system's window-close event has no source here: the
    // event relay message (kQHMsgEventRelay) is answered when it arrives.
    for (uint32_t id : {kQHLotResourceCache, kQHSharedResourceCache}) {
        if (GetCache(id))
            continue;
        cJBRefPtr<cIJBUnknown> cache = cJBRefPtr<cIJBUnknown>::Adopt(
            JBNewThroughCOM<cIJBUnknown>(kQHCLSID_cQHResourceTracker, kJBIID_cIQHResourceTracker));
        if (cache)
            RegisterCache(id, cache.Get());
    }
    return true;
}

bool cQHNeighborhoodManager::Shutdown() {
    for (auto it = mWorkers.rbegin(); it != mWorkers.rend(); ++it)
        QHStopWorker(it->Get());
    mWorkers.clear();
    if (mSubscribed)
        MessageIdsUnsubscribe(mMessageIds, this);
    mSubscribed = false;
    if (cIJBMessageServer* server = GetMessageServer())
        server->CancelPostsTo(this);
    mCurrentLot = mPendingLot = mPreviousLot = mEmptyLot = nullptr;
    mCurrentNeighborhood = mPreviousNeighborhood = mRequestedNeighborhood = mEmptyNeighborhood = nullptr;
    mPassLots.clear();
    mExpectedMessages.clear();
    mExpectedTypes.clear();
    return true;
}

// ---------------------------------------------------------------- operations

void cQHNeighborhoodManager::PostViewTransition(uint32_t mode, cIJBMessage* reply, uint32_t notification) {
    if (notification != 0) {
        // Headless runs have no main toolbar: its mode reads 0.
        mSavedToolbarMode = 0;
        SendNotification(notification);
    }
    MessageRef request = Step(kQHMsgViewTransition, mode);
    request->SetInterface(mCurrentNeighborhood.Get());
    if (reply)
        request->SetData4Owned(reply);
    Post(request.Get());
}

void cQHNeighborhoodManager::PostLoadNeighborhoodByName(uint32_t flags, uint32_t replyType,
                                                        const std::string& name) {
    mStartupRunning = true;
    MessageRef request = Step(kQHMsgStartupRequest, flags);
    request->SetData2(replyType);
    Expect(replyType);  // the start-up loader answers with a message of this type
    SetText(request.Get(), name);
    Post(request.Get());
}

void cQHNeighborhoodManager::PostLoadNeighborhood(uint32_t flags, cIQHDescribedRecord* descriptor,
                                                  cIJBMessage* reply, uint32_t mode) {
    MessageRef request = Step(kQHMsgPackageLoaderRequest, flags);
    request->SetData2(mode);
    request->SetInterface(descriptor);
    if (reply)
        request->SetData4Owned(reply);
    Post(request.Get());
}

bool cQHNeighborhoodManager::LoadLot(uint32_t flags, bool notify, cIQHLot* lot, JBWord data2, JBWord data3,
                                     cIJBMessage* reply) {
    MessageRef relay = Step(kRelayLotLoaded, flags);
    relay->SetData3(0);
    if (!lot) {
        if (reply) {
            reply->SetData2(0);
            reply->SetData3(0);
            reply->SetInterface(nullptr);
        }
        relay->SetData2(0);
        relay->SetInterface(reply);
        Post(relay.Get());
        return false;
    }
    mPendingLot = lot;
    mState = kQHStateLoadingLot;
    const bool creation = QHIsCharacterCreationLotName(lot->GetLotName());
    if (notify)
        SendNotification(creation ? kNoteCreationLotLoading : kNoteOtherLotLoading);
    if (creation) {
        MessageRef note = NewMessage(kNoteCreationLotLoads);
        Post(note.Get());
    }
    mPreviousLot = mCurrentLot;
    mCurrentLot = lot;
    mCreatingLotTemplate = false;
    AnyBoolean templ(false);
    if (auto properties = AppProperties(); properties && properties->CopyPropertyTo("creatingLotTemplate", templ))
        mCreatingLotTemplate = templ.Get();
    MessageRef request = Step(kQHMsgLotLoaderRequest, flags | (mCreatingLotTemplate ? 0x80u : 0u));
    request->SetData2(data2);
    request->SetData3(data3);
    request->SetInterface(lot);
    relay->SetInterface(reply);
    request->SetData4Owned(relay.Get());
    Post(request.Get());
    return true;
}

bool cQHNeighborhoodManager::LoadLotByName(uint32_t flags, bool notify, const std::string& name, JBWord data2,
                                           JBWord data3, cIJBMessage* reply) {
    if (name.empty()) {
        if (reply) {
            reply->SetData2(0);
            reply->SetData3(0);
            Post(reply);
        }
        return false;
    }
    cJBRefPtr<cIQHLot> lot;
    if (QHIsCharacterCreationLotName(name.c_str())) {
        lot = cJBRefPtr<cIQHLot>::Adopt(JBNewThroughCOM<cIQHLot>(kQHCLSID_cQHLot, kJBIID_cIQHLot));
        if (lot) {
            if (cIQHLotDescription* description = lot->GetDescription())
                description->SetName(name.c_str());
            lot->SetId(0);
        }
        data2 = static_cast<JBWord>(-1);
    } else if (cIQHNeighborhood* neighborhood = CurrentNeighborhoodObject()) {
        lot = neighborhood->FindLotByName(name.c_str());
        if (lot && mRememberedLot.valid && lot->GetId() != mRememberedLot.lotId)
            data3 = 1;
    }
    return LoadLot(flags, notify, lot.Get(), data2, data3, reply);
}

void cQHNeighborhoodManager::LeaveLot(uint32_t flags, uint32_t notification, cIJBMessage* next) {
    mRequestData = -1;
    mState = kQHStateLeavingLot;
    if (flags & kFlagSaveWorker) {
        MessageRef inner = Step(kStepLotLeft, flags);
        inner->SetInterface(next);
        MessageRef request = Step(kQHMsgLotSaveRequest, flags);
        request->SetData2(notification);
        request->SetInterface(inner.Get());
        Post(request.Get());
        return;
    }
    const bool creation = IsCharacterCreationLot();
    bool saved = false;
    if (flags & kFlagSave) {
        saved = true;
        if (creation) {
            if (notification != 0)
                SendNotification(kNoteCreationLotSaved);
            SendNotification(kNoteCreationLeftSaved);
        } else {
            SendNotification(notification);
        }
        if (mCurrentLot)
            if (cIQHLotDescription* description = mCurrentLot->GetDescription())
                description->ClearFlags(0x20);
    } else {
        SendNotification(notification);
        if (creation)
            SendNotification(kNoteCreationLeftUnsaved);
    }
    MessageRef inner = Step(kStepLotLeft, flags);
    inner->SetData2(1);
    inner->SetInterface(next);
    MessageRef step = Step(kStepLeavingLot, flags);
    step->SetData2(1);
    step->SetData3(saved ? 1 : 0);
    step->SetInterface(inner.Get());
    Post(step.Get());
}

void cQHNeighborhoodManager::FinishLeaveLot(uint32_t flags, bool ok, bool saved, cIJBMessage* next) {
    if (ok && mState == kQHStateLeavingLot)
        SendNotification(kNoteLotLeft);
    if (!saved) {
        UnloadComponents(2);
        if (!mQuitting && mRequestedNeighborhood && mCurrentNeighborhood &&
            SameText(mRequestedNeighborhood->GetFurtherA().CStr(), mCurrentNeighborhood->GetFurtherA().CStr())) {
            // The neighbourhood is refreshed before the chain goes on.
            PostLoadNeighborhood(0, mCurrentNeighborhood.Get(), next, 2);
            return;
        }
    }
    (void)flags;
    if (next)
        Post(next);
}

void cQHNeighborhoodManager::CompleteLeaveLot(uint32_t flags, bool ok, cIJBMessage* next) {
    if (ok) {
        if (flags & kFlagNote215)
            SendNotification(kNote215);
        if (mClearRememberedLotOnLeave) {
            mRememberedLot = sQHRememberedLot{};
            mClearRememberedLotOnLeave = false;
        }
        if (cIQHObjectManager* objects = QHGetObjectManager())
            objects->ClearObjects();
        SendNotification(kNoteLotLeftSaved, flags & kFlagSaveWorker ? 1 : 0, true);
    }
    if (next) {
        next->SetData2(ok ? 1 : 0);
        Post(next);
    }
    if (ok) {
        mPreviousLot = mCurrentLot;
        mCurrentLot = mPendingLot = mEmptyLot;
    }
}

void cQHNeighborhoodManager::LotLoaded(uint32_t flags, bool ok, bool prepared, cIJBMessage* reply) {
    if (ok) {
        mViewLock = mSaveLock = 1;
        if (prepared) {
            // Headless: no main toolbar to mark as changed.
            MessageRef request = Step(kQHMsgLotSaveRequest, flags | kFlagSaveWorker);
            request->SetData2(0);
            if (reply)
                reply->SetInterface(mCurrentLot.Get());
            request->SetInterface(reply);
            Post(request.Get());
            if (cIQHSimulator* simulator = QHGetSimulator(); simulator && simulator->IsPaused())
                simulator->Pause(true);
            return;
        }
    }
    if (reply) {
        reply->SetData2(ok ? 1 : 0);
        reply->SetInterface(mCurrentLot.Get());
        Post(reply);
    }
}

void cQHNeighborhoodManager::EnterNeighborhoodView(bool alternate, bool notify, bool keepToolbarMode) {
    mState = kQHStateEnteringNeighborhood;
    SetBoolProperty("ignoreImageDataSizeReductionOnLoad", true);
    SetIntProperty("systemSpecifiedPreferredLOD", 90);
    if (notify)
        SendNotification(alternate ? kNoteViewEnteringAlt : kNoteViewEntering);
    if (cIQHSimulator* simulator = QHGetSimulator(); simulator && QHGetObjectManager()) {
        simulator->Reset();
        simulator->SetSimulatorGlobal(40, mCurrentNeighborhood ? mCurrentNeighborhood->GetValueA() : -1);
        simulator->SetSimulatorGlobal(54, mCurrentNeighborhood ? static_cast<int32_t>(mCurrentNeighborhood->GetKind()) : 0);
        simulator->SetSimulatorGlobal(10, -1);
        QHGetObjectManager()->ClearObjects();
    }
    MessageRef note = NewMessage(kNoteViewName);
    note->SetData1(alternate ? 1 : 0);
    SetText(note.Get(), mCurrentNeighborhood ? mCurrentNeighborhood->GetFurtherA().CStr() : "");
    Send(note.Get());
    note->SetType(kNoteView184);
    Send(note.Get());
    note->SetType(kNoteView183);
    Send(note.Get());
    mState = alternate ? kQHStateNeighborhoodAlt : kQHStateNeighborhood;
    MessageRef entered = NewMessage(kNoteViewEntered);
    if (!alternate) {
        entered->SetData2(static_cast<JBWord>(mSavedToolbarMode));
        if (keepToolbarMode)
            entered->SetData4(1);
    }
    Send(entered.Get());
}

void cQHNeighborhoodManager::LeaveNeighborhoodView() {
    mState = kQHStateLeavingNeighborhood;
    SetBoolProperty("ignoreImageDataSizeReductionOnLoad", false);
    SetIntProperty("systemSpecifiedPreferredLOD", -1);
    SendNotification(kNoteViewLeft);
}

void cQHNeighborhoodManager::EnterChooser(uint32_t flag) {
    mState = kQHStateEnteringChooser;
    SendNotification(kNoteChooserEntered, flag, true);
    mState = kQHStateChooser;
}

void cQHNeighborhoodManager::UnloadComponents(uint32_t bits) {
    using E = eQHComponentEntry;
    if (QHGetComponentEntry(E::kLotRegistry)) {
        if (cIQHNeighborhood* current = CurrentNeighborhoodObject())
            if (auto registry = Query<cIQHLotRegistry>(current->GetLotRegistry(), kJBIID_cIQHLotRegistry))
                registry->Close();
        QHSetComponentEntry(E::kLotRegistry, nullptr);
        QHSetComponentEntry(E::kCurrentNeighborhood, nullptr);
    }
    // Whatever a component's own shut-down is, the entry lets it go.
    if (bits & 1)
        for (E entry : {E::kNeighborhoodTerrain, E::kTerrainPaintGrids, E::kInteractionAttributes})
            QHSetComponentEntry(entry, nullptr);
    if (bits & 2) {
        for (E entry : {E::kNeighbourRegistry, E::kResource2C310F46, E::kFamilyRegistry})
            QHSetComponentEntry(entry, nullptr);
    }
    if (cIQHPersistSystem* system = GetPersistSystem())
        system->PurgeGameCaches();
}

void cQHNeighborhoodManager::WriteOwnerRecord() {
    cIJBUnknown* entry = QHGetComponentEntry(eQHComponentEntry::kGlobalOwnerRecord);
    auto record = Query<cIJBStreamable>(entry, kJBIID_cIJBStreamable);
    cIQHPersistSystem* system = GetPersistSystem();
    if (!record || !system)
        return;
    const cJBResourceKey key{kOwnerRecordType, system->GetLocalGroupId("NeighborhoodManager"), 1, 0};
    cJBRefPtr<cIJBPersistDBSegment> segment;
    cIJBPersistResourceManager* resources = system->GetResourceManager();
    cIJBPersistDBSegment* found = nullptr;
    if (resources && resources->FindSegmentWithRecord(key, &found) && found) {
        segment = cJBRefPtr<cIJBPersistDBSegment>::Adopt(found);
    } else {
        if (!system->FindBestSegmentInGroup(key, kJBIID_cIJBPersistDBSegment, segment.ReceiveInto()) ||
            !segment) {
            Log("ShutdownGame: no package takes the owner record; it is not written.\n");
            return;
        }
    }
    cIJBPersistDBRecord* raw = nullptr;
    if ((!segment->OpenRecord(key, &raw, 2) || !raw) && (!segment->OpenRecordCreate(key, &raw) || !raw)) {
        Log("ShutdownGame: the owner record cannot be opened; it is not written.\n");
        return;
    }
    cJBRefPtr<cIJBPersistDBRecord> held = cJBRefPtr<cIJBPersistDBRecord>::Adopt(raw);
    auto serial = Query<cIJBPersistDBSerialRecord>(raw, kJBIID_cIJBPersistDBSerialRecord);
    cXKOStream* out = serial ? serial->GetOutputStream() : nullptr;
    bool written = false;
    if (out) {
        written = out->WriteUInt32(kOwnerRecordVersion);
        cQHVersionScope version(*out, static_cast<int32_t>(kOwnerRecordVersion));
        written = record->Write(*out) && written;
    }
    if (written) {
        segment->CloseRecord(raw);
        segment->Flush();
    } else {
        segment->AbortRecord(raw);
        Log("ShutdownGame: the owner record could not be written.\n");
    }
}

void cQHNeighborhoodManager::ShutdownGame() {
    using E = eQHComponentEntry;
    SetBoolProperty("inShutdown", true);
    mState = kQHStateShuttingDown;
    cIQHAppService* app = GetAppService();
    if (app)
        SendNotification(kNoteShutdown206);
    WriteOwnerRecord();
    QHSetComponentEntry(E::kGlobalOwnerRecord, nullptr);
    // The application's own members (the want simulator, the object
    // manager, the simulator, the routing world and the object definitions)
    // are shut down by the application service that holds them; the entries
    // of the neighbourhood code go here, in their places between the
    // notifications.
    SendNotification(kNoteShutdown210);
    QHSetComponentEntry(E::kEventTexts, nullptr);
    for (E entry : {E::kHouseTable, E::kNeighborhoodCameraOptions})
        QHSetComponentEntry(entry, nullptr);
    SendNotification(kNoteShutdown203);
    SendNotification(kNoteShutdown208);
    SendNotification(kNoteShutdown201);
    QHSetComponentEntry(E::kLotCatalog, nullptr);
    QHSetComponentEntry(E::kInteractionAttributes, nullptr);
    QHSetComponentEntry(E::kNeighborhoodDirectory, nullptr);
    if (cIJBFrameWork* framework = GetFrameWork())
        framework->Quit(mLoadFailed ? kQHExitLoadFailed : 0);
    mState = kQHStateShutDown;
}

void cQHNeighborhoodManager::ShowLoadError() {
    // The window manager's box is the shell's; headless runs print it.
    if (cIJBLogSystem* log = GetLogSystem())
        log->LogText(__FILE__, __LINE__, "QHNeighborhoodManager", kJBLogError,
                     "Could not load the neighbourhood.\n");
}

bool cQHNeighborhoodManager::AskBeforeLeaving(uint32_t flags, uint32_t& result) {
    const uint32_t state = mState;
    const uint32_t previous = mPreviousState;
    const int32_t viewLock = mViewLock;
    mViewLock = 0;
    mState = kQHStateAsking;
    result = flags;
    // Without a main toolbar no question can be shown: the answer is to go
    // on, without saving unless the request asked for it.
    bool goOn = true;
    const bool save = (flags & (kFlagSaveWorker | kFlagSave)) != 0;
    (void)kDialogCancel;
    (void)kDialogNo;
    (void)kDialogSave;
    if (save) {
        result |= kFlagSave;
        if (flags & kFlagThreeButtons)
            result |= kFlagSaveWorker;
    } else {
        result &= ~(kFlagSave | kFlagSaveWorker);
    }
    mState = state;
    mPreviousState = previous;
    mViewLock = viewLock;
    return goOn;
}

// ---------------------------------------------------------------- requests

void cQHNeighborhoodManager::RequestNeighborhood(uint32_t flags, cIQHDescribedRecord* descriptor,
                                                 const std::string& name) {
    BeginRequest();
    switch (mState) {
    case kQHStateLot: {
        if (!(flags & kFlagAlternate) && mRememberedLot.valid)
            mClearRememberedLotOnLeave = true;
        MessageRef step;
        if (descriptor && !SameNeighborhood(descriptor, mCurrentNeighborhood.Get())) {
            if (flags & (kFlagSaveWorker | kFlagSave))
                flags |= kFlagChangesNeighborhood;
            step = Step(kStepLotToOtherNeighborhood, flags);
            step->SetInterface(descriptor);
            mRequestedNeighborhood = descriptor;
        } else {
            step = Step(kStepLotToOwnNeighborhood, flags);
            mRequestedNeighborhood = mCurrentNeighborhood;
        }
        LeaveLot(flags, kNoteNeighborhoodChanging, step.Get());
        return;
    }
    case kQHStateNeighborhood: {
        cIQHDescribedRecord* target = (flags & kFlagReload) ? mCurrentNeighborhood.Get() : descriptor;
        if (!target || (!(flags & kFlagReload) && SameNeighborhood(target, mCurrentNeighborhood.Get()))) {
            RestoreState();
            return;
        }
        mPreviousNeighborhood = mCurrentNeighborhood;
        mRequestedNeighborhood = target;
        MessageRef step = Step(kReplySavedBeforeSwitch, flags);
        step->SetInterface(target);
        PostViewTransition(3, step.Get(), flags & kFlagFromManager ? 0u : uint32_t{kNoteNeighborhoodChanging});
        return;
    }
    case kQHStateStartup: {
        if (mStartupRunning) {
            Log("RequestNeighborhood: a start-up run is under way; the request is ignored.\n");
            RestoreState();
            return;
        }
        cXKString chosen;
        QHChooseStartingNeighborhood(name.c_str(), chosen, &flags);
        PostLoadNeighborhoodByName(flags, kReplyStartupNeighborhood, chosen.CStr());
        return;
    }
    case kQHStateChooser:
        if (descriptor) {
            mRequestedNeighborhood = descriptor;
            SendNotification(kNoteNeighborhoodChanging);
            MessageRef reply = Step(kReplyChooserNeighborhood, flags);
            PostLoadNeighborhood(0, descriptor, reply.Get());
            return;
        }
        RestoreState();
        return;
    default:
        RestoreState();
        return;
    }
}

void cQHNeighborhoodManager::RequestLot(uint32_t flags, const std::string& spec, int32_t extra,
                                        cIQHDescribedRecord* descriptor) {
    BeginRequest();
    mRequestData = extra;
    mViewLock = mSaveLock = 1;
    mRememberedLot.sameLot = false;
    cJBRefPtr<cIQHDescribedRecord> target(descriptor ? descriptor : mCurrentNeighborhood.Get());
    std::string lotName = spec;
    if (mState != kQHStateStartup) {
        const size_t semicolon = spec.find(';');
        if (semicolon != std::string::npos && semicolon + 1 < spec.size()) {
            if (cIQHDescribedRecord* named = FindNeighborhood(spec.substr(0, semicolon)))
                target = named;
            lotName = spec.substr(semicolon + 1);
        } else if (semicolon != std::string::npos) {
            lotName = spec.substr(0, semicolon);
        }
        if (SameNeighborhood(target.Get(), mCurrentNeighborhood.Get()) &&
            !QHIsCharacterCreationLotName(lotName.c_str())) {
            cIQHNeighborhood* neighborhood = CurrentNeighborhoodObject();
            cIQHLot* found = nullptr;
            if (neighborhood && lotName.size() > 1 && lotName[0] == '*')
                found = neighborhood->GetLot(std::atoi(lotName.c_str() + 1));
            else if (neighborhood)
                found = neighborhood->FindLotByName(lotName.c_str());
            if (found) {
                mPendingLot = found;
                lotName = found->GetLotName();
            }
        }
    }
    switch (mState) {
    case kQHStateLot: {
        if (!SameNeighborhood(target.Get(), mCurrentNeighborhood.Get()) || IsEmpty(target.Get())) {
            if (flags & (kFlagSaveWorker | kFlagSave))
                flags |= kFlagChangesNeighborhood;
            MessageRef step = Step(kStepLotToLotOtherNeighborhood, flags);
            step->SetData3(static_cast<JBWord>(extra));
            step->SetData4(0);
            SetText(step.Get(), lotName);
            step->SetInterface(target.Get());
            mRequestedNeighborhood = target;
            LeaveLot(flags, kNoteNeighborhoodChanging, step.Get());
            return;
        }
        const bool reload = (flags & kFlagReload) != 0;
        if (!reload && SameText(lotName.c_str(), mCurrentLot ? mCurrentLot->GetLotName() : "")) {
            RestoreState();
            return;
        }
        mPreviousLot = mCurrentLot;
        MessageRef step = Step(reload ? kStepReloadLot : kStepOtherLotSameNeighborhood, flags);
        if (reload)
            SendNotification(kNoteLotReloaded);
        step->SetData3(static_cast<JBWord>(extra));
        SetText(step.Get(), lotName);
        LeaveLot(flags, kNoteOtherLotLoading, step.Get());
        return;
    }
    case kQHStateNeighborhood:
    case kQHStateNeighborhoodAlt: {
        if (IsEmpty(target.Get()))
            break;
        MessageRef step = Step(kReplySavedBeforeLot, flags);
        step->SetData3(static_cast<JBWord>(extra));
        step->SetData4(mState == kQHStateNeighborhoodAlt ? 1 : 0);
        SetText(step.Get(), lotName);
        step->SetInterface(target.Get());
        uint32_t notification = kNoteNeighborhoodChanging;
        if (SameNeighborhood(target.Get(), mCurrentNeighborhood.Get())) {
            notification = QHIsCharacterCreationLotName(lotName.c_str()) ? kNoteCreationLotLoading
                                                                         : kNoteOtherLotLoading;
        } else {
            mRequestedNeighborhood = target;
        }
        PostViewTransition(1, step.Get(), notification);
        return;
    }
    case kQHStateStartup: {
        if (mStartupRunning) {
            Log("RequestLot: a start-up run is under way; the request is ignored.\n");
            break;
        }
        // No directory yet: the first token names the neighbourhood.
        const size_t semicolon = spec.find(';');
        const std::string rest = semicolon == std::string::npos ? std::string() : spec.substr(semicolon + 1);
        cXKString chosen;
        QHChooseStartingNeighborhood(spec.substr(0, semicolon).c_str(), chosen, &flags);
        PostLoadNeighborhoodByName(flags, kReplyStartupLot, std::string(chosen.CStr()) + ";" + rest);
        return;
    }
    case kQHStateChooser: {
        if (IsEmpty(target.Get()))
            break;
        mRequestedNeighborhood = target;
        SendNotification(kNoteNeighborhoodChanging);
        MessageRef reply = Step(kReplyChooserLotNeighborhood, flags);
        reply->SetData3(static_cast<JBWord>(extra));
        SetText(reply.Get(), lotName);
        PostLoadNeighborhood(flags, target.Get(), reply.Get());
        return;
    }
    default:
        break;
    }
    RestoreState();
}

void cQHNeighborhoodManager::LeaveToChooser(uint32_t flags) {
    switch (mState) {
    case kQHStateNeighborhood: {
        MessageRef step = Step(kReplyNeighborhoodLeftForChooser, flags);
        SendNotification(kNoteReturningToChooser);
        PostViewTransition(3, step.Get(), 0);
        return;
    }
    case kQHStateStartup:
        if (mStartupRunning) {
            Log("LeaveToChooser: a start-up run is under way; the request is ignored.\n");
            return;
        }
        PostLoadNeighborhoodByName(flags, flags & kFlagQuitAtChooser ? kReplyStartupQuit : kReplyStartupChooser, "");
        return;
    case kQHStateLot: {
        BeginRequest();
        MessageRef step = Step(kReplyLotLeftForChooser, flags);
        step->SetData3(0);
        step->SetInterface(mCurrentLot.Get());
        SetText(step.Get(), "");
        LeaveLot(flags, kNoteReturningToChooser, step.Get());
        return;
    }
    default:
        return;
    }
}

void cQHNeighborhoodManager::Quit(uint32_t flags) {
    BeginRequest();
    uint32_t result = flags;
    switch (mState) {
    case kQHStateLot: {
        const bool canSave = CanSave();
        if (!canSave)
            flags &= ~kFlagSaveWorker;
        if (!AskBeforeLeaving(flags, result)) {
            RestoreState();
            return;
        }
        result &= ~kFlagAsk;
        if (!canSave)
            result &= ~kFlagSave;
        if (result & (kFlagSaveWorker | kFlagSave))
            result |= kFlagChangesNeighborhood;
        MessageRef step = Step(kReplyLotLeftForQuit, result);
        step->SetData3(0);
        step->SetInterface(mCurrentLot.Get());
        SetText(step.Get(), "");
        mQuitting = true;
        LeaveLot(result, kNoteQuitting, step.Get());
        return;
    }
    case kQHStateNeighborhood: {
        if (!AskBeforeLeaving(flags | 0x3000, result)) {
            RestoreState();
            return;
        }
        MessageRef step = Step(kReplySavedForQuit, result);
        mQuitting = true;
        PostViewTransition(3, step.Get(), kNoteQuitting);
        return;
    }
    case kQHStateChooser:
        if (!AskBeforeLeaving(flags | 0x3000, result)) {
            RestoreState();
            return;
        }
        SendNotification(kNoteQuitting);
        [[fallthrough]];
    case kQHStateStartup:
        mQuitting = true;
        ShutdownGame();
        return;
    default:
        // The quit of a failed load comes while a chain has left the views
        // behind; nothing is loaded to save, so the game ends here.
        if (mLoadFailed && !mQuitting) {
            mQuitting = true;
            ShutdownGame();
            return;
        }
        RestoreState();
        return;
    }
}

void cQHNeighborhoodManager::PostNextPassLot() {
    cIQHNeighborhood* neighborhood = CurrentNeighborhoodObject();
    while (!mPassLots.empty()) {
        const int32_t id = mPassLots.front();
        mPassLots.erase(mPassLots.begin());
        cIQHLot* lot = neighborhood ? neighborhood->GetLot(id) : nullptr;
        if (!lot)
            continue;
        MessageRef step = Step(kStepPassLot, 0);
        step->SetInterface(lot);
        Post(step.Get());
        return;
    }
    // Nothing (more) awaits the pass: back to the view the pass left.
    EnterNeighborhoodView(false, true, false);
}

// ---------------------------------------------------------------- messages

bool cQHNeighborhoodManager::HandleRequest(cIJBMessage* m, uint32_t type) {
    switch (type) {
    case kQHMsgRequestNeighborhood: {
        if (!HasWords(m, kNeedData1))
            return false;
        const uint32_t flags = Flags(m);
        if (flags & kFlagResetLocks)
            mViewLock = mSaveLock = 1;
        auto descriptor = DescriptorOf(m);
        const bool accepted = mState == kQHStateLot || descriptor || (m->HasString() && mState == kQHStateStartup);
        if (!accepted || mViewLock < 1)
            return false;
        RequestNeighborhood(flags, descriptor.Get(), StringOf(m));
        return false;
    }
    case kQHMsgRequestLotPicked:
    case kQHMsgRequestLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedString))
            return false;
        if (type == kQHMsgRequestLotPicked)
            SendNotification(kNoteLotPicked, 1, true);
        const uint32_t flags = Flags(m);
        if (flags & kFlagResetLocks)
            mViewLock = mSaveLock = 1;
        if (mViewLock < 1)
            return false;
        auto descriptor = DescriptorOf(m);
        RequestLot(flags, StringOf(m), static_cast<int32_t>(m->GetData2()), descriptor.Get());
        return false;
    }
    case kQHMsgRequestChooser: {
        if (!HasWords(m, kNeedData1))
            return false;
        if (Flags(m) & kFlagResetLocks)
            mViewLock = mSaveLock = 1;
        if (mViewLock > 0)
            LeaveToChooser(Flags(m));
        return false;
    }
    case kQHMsgRequestQuit:
        if (!HasWords(m, kNeedData1))
            return false;
        if (mViewLock < 1)
            return true;
        Quit(Flags(m));
        return false;
    case kQHMsgViewLock:
        if (HasWords(m, kNeedData1))
            mViewLock += m->GetData1() != 0 ? 1 : -1;
        return false;
    case kQHMsgSaveLock:
        if (HasWords(m, kNeedData1))
            mSaveLock += m->GetData1() != 0 ? 1 : -1;
        return false;
    case kQHMsgCreatingLotTemplateChanged:
        // The notice's data2 points at the property's value; the value is
        // read from the property set itself instead, so no word of a
        // message is ever taken for a pointer.
        if (HasWords(m, kNeedData2)) {
            AnyBoolean flag(false);
            if (auto properties = AppProperties(); properties && properties->CopyPropertyTo("creatingLotTemplate", flag))
                mCreatingLotTemplate = flag.Get();
        }
        return false;
    case kQHMsgEventRelay:
        if (HasWords(m, kNeedData1) && m->GetData1() == kQHEventWindowClose && CanChangeView() &&
            !mIgnoreWindowClose)
            PostQuit(0x1801);
        return false;
    case kMsgAnnounceView:
        if (!HasWords(m, kNeedData1))
            return false;
        if ((mState == kQHStateLot || mState == kQHStateLoadingLot) && mCreatingLotTemplate)
            SendNotification(kNoteLotAnnouncement);
        else if (mState == kQHStateEnteringNeighborhood || mState == kQHStateNeighborhoodAlt ||
                 mState == kQHStateNeighborhood)
            SendNotification(m->GetData1() != 0 ? kNoteViewEnteringAlt : kNoteViewEntering);
        return false;
    case kQHMsgRememberLot:
        if (mState == kQHStateLot && mCurrentLot && mCurrentLot->GetId() != -1 &&
            !IsEmpty(mCurrentNeighborhood.Get())) {
            mRememberedLot = sQHRememberedLot{};
            mRememberedLot.valid = true;
            mRememberedLot.neighborhoodId = mCurrentNeighborhood->GetValueA();
            mRememberedLot.lotId = mCurrentLot->GetId();
        }
        return false;
    case kMsgAllLotsPass:
        if (mState != kQHStateNeighborhood)
            return false;
        LeaveNeighborhoodView();
        mPassLots.clear();
        if (cIQHNeighborhood* neighborhood = CurrentNeighborhoodObject())
            for (cIQHLot* lot = neighborhood->GetFirstLot(); lot; lot = neighborhood->GetNextLot())
                mPassLots.push_back(lot->GetId());
        PostNextPassLot();
        return false;
    default:
        return HandleChainStep(m, type);
    }
}

bool cQHNeighborhoodManager::HandleChainStep(cIJBMessage* m, uint32_t type) {
    switch (type) {
    case kMsgLeaveTownView:
    case kMsgCinematicA:
    case kMsgCinematicB:
    case kMsgMoveIn:
    case kMsgCreateNeighborhood:
    case kMsgRescanPackages:
    case kMsgMoveInB:
    case kMsgMoveInC:
    case kMsgMoveInD:
    case kMsgCreateSubNeighborhood:
    case kMsgAfterCreation:
    case kMsgImportOrScan:
    case kReplyCreated:
    case kMsgForgetRememberedLot:
    case kMsgDependentRemoved:
        // Creation, import, household moves and the cinematic are handled
        // by the code that builds them; until then they are ignored.
        return false;
    default:
        break;
    }
    if (!TakeExpected(m, type)) {
        Log("DoMessage: a step or reply that no request prepared is ignored.\n");
        return false;
    }
    if (type == kReplyStartupNeighborhood || type == kReplyStartupLot || type == kReplyStartupChooser ||
        type == kReplyStartupQuit)
        mStartupRunning = false;
    switch (type) {
    case kStepPassLot: {
        if (!HasWords(m, kNeedData1 | kNeedInterface))
            return false;
        auto lot = LotOf(m);
        MessageRef reply = Step(kReplyPassLotLoaded, Flags(m));
        LoadLot(Flags(m), false, lot.Get(), static_cast<JBWord>(-1), 0, reply.Get());
        return false;
    }
    case kReplyPassLotLoaded:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            mState = kQHStateLot;
            MessageRef step = Step(kReplyPassLotLeft, 0x1800);
            step->SetData3(0);
            step->SetInterface(mCurrentLot.Get());
            SetText(step.Get(), "");
            LeaveLot(0x1800, 0, step.Get());
        } else {
            mCurrentLot = mEmptyLot;
            EnterNeighborhoodView(false, true, false);
        }
        return false;
    case kReplyPassLotLeft:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m))
            PostNextPassLot();
        else
            EnterNeighborhoodView(false, true, false);  // a stable state, not the leaving one
        return false;
    case kReplyStartupNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedString))
            return false;
        if (!Ok(m)) {
            FailedLoadQuit();
            return false;
        }
        uint32_t flags = Flags(m);
        cIQHDescribedRecord* found = FindNeighborhood(StringOf(m));
        if (!found) {
            flags |= kFlagFallback;
            found = FirstNeighborhood();
        }
        if (!found) {
            ShowLoadError();
            FailedLoadQuit();
            return false;
        }
        MessageRef step = Step(kStepLoadStartupNeighborhood, flags);
        step->SetInterface(found);
        Post(step.Get());
        SendNotification(kNoteNeighborhoodChanging);
        return false;
    }
    case kStepLoadStartupNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedInterface))
            return false;
        auto descriptor = DescriptorOf(m);
        if (!descriptor)
            return false;
        mRequestedNeighborhood = descriptor;
        MessageRef reply = Step(kReplyStartupNeighborhoodLoaded, Flags(m));
        PostLoadNeighborhood(Flags(m), descriptor.Get(), reply.Get());
        return false;
    }
    case kReplyStartupNeighborhoodLoaded: {
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        const uint32_t flags = Flags(m);
        if (Ok(m)) {
            EnterNeighborhoodView(false, true, false);
        } else if (flags & kFlagFallback) {
            ShowLoadError();
            FailedLoadQuit();
        } else {
            cIQHDescribedRecord* first = FirstNeighborhood();
            if (!first) {
                ShowLoadError();
                FailedLoadQuit();
                return false;
            }
            MessageRef step = Step(kStepLoadStartupNeighborhood, flags | kFlagFallback);
            step->SetInterface(first);
            Post(step.Get());
        }
        return false;
    }
    case kReplyStartupChooser:
        if (HasWords(m, kNeedData1 | kNeedData2) && Ok(m))
            EnterChooser(0);
        return false;
    case kReplyStartupQuit:
        PostQuit(0);
        return false;
    case kReplyStartupLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedString))
            return false;
        if (!Ok(m)) {
            FailedLoadQuit();
            return false;
        }
        const std::string text = StringOf(m);
        const size_t semicolon = text.find(';');
        const std::string name = text.substr(0, semicolon);
        const std::string lot = semicolon == std::string::npos ? std::string() : text.substr(semicolon + 1);
        if (cIQHDescribedRecord* found = FindNeighborhood(name)) {
            MessageRef step = Step(kStepNeighborhoodThenLot, Flags(m));
            step->SetData2(static_cast<JBWord>(mRequestData));
            SetText(step.Get(), lot);
            step->SetInterface(found);
            Post(step.Get());
            SendNotification(kNoteNeighborhoodChanging);
        } else {
            MessageRef chooser = Step(kQHMsgRequestChooser, 0);
            Post(chooser.Get());
        }
        return false;
    }
    case kStepLeavingLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3))
            return false;
        MessageRef step = Step(kReplyLeftLot, 0);
        step->SetData2(m->GetData2());
        step->SetInterface(m);
        if (Ok(m) && m->GetData3() == 1)
            PostViewTransition(Flags(m) & kFlagChangesNeighborhood ? 3 : 2, step.Get(), 0);
        else
            Post(step.Get());
        return false;
    }
    case kReplyLeftLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedInterface))
            return false;
        MessageRef leaving = MessageOf(m);
        if (!leaving)
            return false;
        MessageRef inner = MessageOf(leaving.Get());
        // A failed save does not stop the leave.
        FinishLeaveLot(Flags(leaving.Get()), true, leaving->GetData3() == 1, inner.Get());
        MessageRef after = NewMessage(kMsgAfterLeaveLot);
        Post(after.Get());
        return false;
    }
    case kStepLotLeft: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedInterface))
            return false;
        MessageRef next = MessageOf(m);
        CompleteLeaveLot(Flags(m), Ok(m), next.Get());
        return false;
    }
    case kStepLotToOtherNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedInterface))
            return false;
        auto descriptor = DescriptorOf(m);
        if (!Ok(m) || !descriptor) {
            RestoreState();
            return false;
        }
        mRequestedNeighborhood = descriptor;
        SendNotification(kNoteNeighborhoodChanging);
        mPreviousNeighborhood = mCurrentNeighborhood;
        UnloadComponents(3);
        MessageRef reply = Step(kReplyNeighborhoodLoaded, Flags(m));
        PostLoadNeighborhood(Flags(m), descriptor.Get(), reply.Get());
        return false;
    }
    case kStepLotToOwnNeighborhood:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m))
            EnterNeighborhoodView(Flags(m) & kFlagAlternate, true, Flags(m) & kFlagPassOn);
        else
            RestoreState();
        return false;
    case kReplyNeighborhoodLoaded:
    case kReplyPreviousNeighborhoodLoaded:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            EnterNeighborhoodView(Flags(m) & kFlagAlternate, true, Flags(m) & kFlagPassOn);
        } else if (type == kReplyNeighborhoodLoaded) {
            MessageRef reply = Step(kReplyPreviousNeighborhoodLoaded, Flags(m));
            PostLoadNeighborhood(Flags(m), mPreviousNeighborhood.Get(), reply.Get());
        } else {
            ShowLoadError();
            FailedLoadQuit();
        }
        return false;
    case kReplySavedBeforeSwitch: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedInterface) || !Ok(m))
            return false;
        auto descriptor = DescriptorOf(m);
        LeaveNeighborhoodView();
        UnloadComponents(3);
        MessageRef reply = Step(kReplyNeighborhoodLoaded, Flags(m));
        PostLoadNeighborhood(Flags(m), descriptor.Get(), reply.Get());
        return false;
    }
    case kReplyChooserNeighborhood:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            EnterNeighborhoodView(false, true, false);
        } else {
            MessageRef chooser = Step(kQHMsgRequestChooser, 0);
            Post(chooser.Get());
        }
        return false;
    case kReplySavedBeforeLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3 | kNeedData4 | kNeedString | kNeedInterface))
            return false;
        // Whatever the save answered, the lot is entered.
        LeaveNeighborhoodView();
        auto target = DescriptorOf(m);
        const std::string name = StringOf(m);
        if (SameNeighborhood(target.Get(), mCurrentNeighborhood.Get())) {
            MessageRef reply = Step(kReplyLotLoadedStay, Flags(m));
            LoadLotByName(Flags(m), false, name, m->GetData3(), m->GetData4(), reply.Get());
        } else {
            UnloadComponents(3);
            MessageRef step = Step(kStepNeighborhoodThenLot, Flags(m));
            step->SetData2(m->GetData3());
            SetText(step.Get(), name);
            step->SetInterface(target.Get());
            Post(step.Get());
        }
        return false;
    }
    case kStepOtherLotSameNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3 | kNeedString))
            return false;
        if (!Ok(m)) {
            RestoreState();
            return false;
        }
        MessageRef reply = Step(kReplyLotLoadedFallback, Flags(m));
        if (!LoadLotByName(Flags(m), false, StringOf(m), m->GetData3(), 0, reply.Get()))
            RestoreState();
        return false;
    }
    case kStepReloadLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3))
            return false;
        if (!Ok(m)) {
            RestoreState();
            return false;
        }
        MessageRef step = Step(kStepOtherLotSameNeighborhood, Flags(m));
        step->SetData3(m->GetData3());
        SetText(step.Get(), StringOf(m));
        UnloadComponents(2);
        PostLoadNeighborhood(0, mCurrentNeighborhood.Get(), step.Get(), 2);
        return false;
    }
    case kReplyLotLoadedStay:
    case kReplyChooserLot:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            mState = kQHStateLot;
        } else {
            mCurrentLot = mEmptyLot;
            if (type == kReplyChooserLot)
                EnterChooser(0);  // a stable state, not the loading one
            else
                EnterNeighborhoodView(false, true, false);
        }
        return false;
    case kReplyLotLoadedFallback:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            mState = kQHStateLot;
        } else if (mCurrentLot.Get() != mEmptyLot.Get()) {
            mCurrentLot = mEmptyLot;
            ExpectMessage(m);  // this message comes back as the answer
            LoadLot(Flags(m), false, mEmptyLot.Get(), static_cast<JBWord>(-1), 0, m);
        } else {
            // The empty lot did not load either: back to the view.
            EnterNeighborhoodView(false, true, false);
        }
        return false;
    case kStepLotToLotOtherNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3 | kNeedData4 | kNeedString | kNeedInterface))
            return false;
        if (!Ok(m)) {
            EnterNeighborhoodView(false, true, false);
            return false;
        }
        SendNotification(kNoteNeighborhoodChanging);
        LeaveNeighborhoodView();
        UnloadComponents(3);
        MessageRef step = Step(kStepNeighborhoodThenLot, Flags(m));
        step->SetData2(m->GetData3());
        SetText(step.Get(), StringOf(m));
        step->SetInterface(m->GetInterface());
        Post(step.Get());
        return false;
    }
    case kStepNeighborhoodThenLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedString | kNeedInterface))
            return false;
        MessageRef reply = Step(kReplyNeighborhoodThenLot, Flags(m));
        reply->SetData3(m->GetData2());
        SetText(reply.Get(), StringOf(m));
        MessageRef step = Step(kStepLoadNeighborhoodWithReply, Flags(m));
        step->SetInterface(m->GetInterface());
        step->SetData4Owned(reply.Get());
        Post(step.Get());
        return false;
    }
    case kStepLoadNeighborhoodWithReply: {
        if (!HasWords(m, kNeedData1 | kNeedData4 | kNeedInterface))
            return false;
        MessageRef reply = MessageRef::Adopt(JBTakeData4Message(m));
        auto descriptor = DescriptorOf(m);
        if (!reply || !descriptor)
            return false;
        reply->SetData2(0);
        mRequestedNeighborhood = descriptor;
        PostLoadNeighborhood(Flags(m), descriptor.Get(), reply.Get());
        return false;
    }
    case kReplyNeighborhoodThenLot: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3 | kNeedString))
            return false;
        if (!Ok(m)) {
            ShowLoadError();
            FailedLoadQuit();
        } else if (Flags(m) & kFlagFallback) {
            EnterNeighborhoodView(false, true, false);
        } else {
            MessageRef reply = Step(kReplyLotLoadedStay, Flags(m));
            LoadLotByName(Flags(m), true, StringOf(m), m->GetData3(), 0, reply.Get());
        }
        return false;
    }
    case kReplyChooserLotNeighborhood: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3 | kNeedString))
            return false;
        if (!Ok(m)) {
            mCurrentLot = mEmptyLot;
            EnterChooser(0);
            return false;
        }
        MessageRef reply = Step(kReplyChooserLot, Flags(m));
        LoadLotByName(Flags(m), true, StringOf(m), m->GetData3(), 0, reply.Get());
        return false;
    }
    case kRelayLotLoaded: {
        if (!HasWords(m, kNeedData1 | kNeedData2 | kNeedData3))
            return false;
        MessageRef reply = MessageOf(m);
        LotLoaded(Flags(m), Ok(m), m->GetData3() == 1, reply.Get());
        return false;
    }
    case kReplyLotLeftForChooser:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            MessageRef step = Step(kReplyChooserAfterSave, Flags(m));
            PostViewTransition(3, step.Get(), 0);
        } else {
            RestoreState();
        }
        return false;
    case kReplyChooserAfterSave:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            UnloadComponents(3);
            SetCurrentNeighborhood(nullptr);
            EnterChooser(Flags(m) & kFlagPassOn);
        } else {
            RestoreState();
        }
        return false;
    case kReplyNeighborhoodLeftForChooser:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            LeaveNeighborhoodView();
            UnloadComponents(3);
            SetCurrentNeighborhood(nullptr);
            EnterChooser(0);
        } else {
            RestoreState();
        }
        return false;
    case kReplyLotLeftForQuit:
    case kReplySavedForQuit:
        if (!HasWords(m, kNeedData1 | kNeedData2))
            return false;
        if (Ok(m)) {
            if (type == kReplySavedForQuit)
                LeaveNeighborhoodView();
            UnloadComponents(3);
            ShutdownGame();
        } else {
            RestoreState();
        }
        return false;
    default:
        // Creation, import, household moves and the cinematic are handled
        // by the code that builds them; until then they are ignored.
        return false;
    }
}

bool cQHNeighborhoodManager::DoMessage(cIJBMessage* message) {
    if (!message || mState == kQHStateShutDown)
        return false;
    // Keep this object alive across the handlers, which may release the
    // last outside reference (the application service's shut-down).
    cJBRefPtr<cIQHNeighborhoodManager> self(this);
    MessageRef held(message);
    return HandleRequest(message, message->GetType());
}

}  // namespace

bool QHIsCharacterCreationLotName(const char* name) {
    return name && (strcasecmp(name, "BDK!") == 0 || strcasecmp(name, "YABDK!") == 0);
}

void QHSetNeighborhoodWorkerFactory(QHNeighborhoodWorkerFactory factory) { gWorkerFactory = factory; }

cIJBUnknown* QHCreateNeighborhoodManager() {
    return static_cast<cIQHNeighborhoodManager*>(new cQHNeighborhoodManager);
}
