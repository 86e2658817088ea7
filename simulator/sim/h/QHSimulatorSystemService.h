#pragma once
// The simulator's system service: run-wide switches and tunables, the
// simulation random generator, direction tables, error and report texts,
// the tuning holders, the support components made by class id, a queue that
// opens resources in the background under a per-tick time budget and caches
// the objects made from them, and the translation of neighbourhood messages
// into behaviour-tree notifications.

#include <cstdint>
#include <list>
#include <set>
#include <unordered_map>

#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/system/h/XKRandom.h"
#include "framework/text/h/JBString.h"
#include "simulator/sim/h/QHSimulatorSystem.h"

// Where the background queue opens its resources: the game persistence
// system, or a test's stand-in.
class cIQHBackgroundSource {
public:
    virtual void Request(const cJBResourceKey& key, uint32_t priority) = 0;
    virtual bool IsAvailable(const cJBResourceKey& key) = 0;
    // Still being opened.
    virtual bool IsQueued(const cJBResourceKey& key) = 0;

protected:
    ~cIQHBackgroundSource() = default;
};

// The keys a run of the resource queue keeps pending at most.
constexpr uint32_t kQHMaxPendingResources = 1000;

class cQHSimulatorSystem final : public cJBSystemService, public cIQHSimulatorSystem, public cIJBMessageTarget {
public:
    cQHSimulatorSystem();
    ~cQHSimulatorSystem() override;

    // Service and receiver.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }
    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tickCount) override;
    bool OnIdle(int32_t idlePass) override;
    bool DoMessage(cIJBMessage* message) override;

    // cIQHSimulatorSystem.
    cIQHPersonQuery* GetPersonQuery() override { return mPersonQuery; }
    bool GetTunable(uint32_t id, float* out) override;
    bool SetTunable(uint32_t id, float value) override;
    cIQHActiveController* GetActiveController() override { return mActiveController; }
    void SetActiveController(cIQHActiveController* controller) override;
    bool IsFreeWillOn() override { return mFreeWill; }
    void SetFreeWill(bool on) override;
    bool GetSecondFlag() override { return mSecondFlag; }
    void SetSecondFlag(bool on) override;
    bool IsInterruptOn() override { return mInterrupt; }
    void SetInterrupt(bool on) override { mInterrupt = on; }
    bool GetFlagF() override { return mFlagF; }
    void SetFlagF(bool on) override { mFlagF = on; }
    bool ShowFullObjectErrors() override { return mFullObjectErrors && mErrorDialogSuppression == 0; }
    void SetFullObjectErrors(bool on) override { mFullObjectErrors = on; }
    void SuppressErrorDialogs() override { ++mErrorDialogSuppression; }
    void ReleaseErrorDialogs() override;
    bool GetFlagC() override { return mFlagC; }
    void SetFlagC(bool on) override { mFlagC = on; }
    cIJBString* GetErrorText() override { return &mErrorText; }
    void CopyErrorTextTo(cIJBString& target) override { target.AssignString(mErrorText); }
    void SetErrorText(const cIJBString& text) override { mErrorText.AssignString(text); }
    cIJBString* GetReportText() override { return &mReportText; }
    void AppendReportText(const char* text) override;
    void SetReportText(const cIJBString& text) override { mReportText.AssignString(text); }
    int32_t GetDirectionTableA(int32_t direction) override;
    int32_t GetDirectionTableB(int32_t direction) override;
    bool LookupText137(int32_t value, cIJBString& out) override;
    bool LookupText137Entry91(cIJBString& out) override;
    bool LookupText137Entry92(cIJBString& out) override;
    bool LookupAgeText(int32_t flag, cIJBString& out) override;
    bool LookupGroupText(int32_t kind, cIJBString& out) override;
    bool LookupAgeText2(int32_t flag, cIJBString& out) override;
    bool LookupGroupText2(int32_t kind, cIJBString& out) override;
    bool GetFlagE() override { return mFlagE; }
    void SetFlagE(bool on) override { mFlagE = on; }
    bool GetMoveFlag() override { return mMoveFlag; }
    void SetMoveFlag(bool on) override { mMoveFlag = on; }
    bool GetFlagD() override { return mFlagD; }
    void SetFlagD(bool on) override { mFlagD = on; }
    int32_t GetCountValue() override { return mCountValue; }
    void SetCountValue(int32_t value) override { mCountValue = value; }
    float GetScaleValue() override { return mScaleValue; }
    void SetScaleValue(float value) override { mScaleValue = value; }
    int32_t GetValueG() override { return mValueG; }
    void SetValueG(int32_t value) override { mValueG = value; }
    int32_t GetValueH() override { return mValueH; }
    void SetValueH(int32_t value) override { mValueH = value; }
    bool IsShowAllMenusOn() override { return mShowAllMenus; }
    void SetShowAllMenus(bool on) override { mShowAllMenus = on; }
    cXKRandom* GetRandom() override { return &mRandom; }
    JBWord BehaviourSupportCall1(JBWord a, JBWord b, JBWord c) override;
    JBWord BehaviourSupportCall2(JBWord a, JBWord b, JBWord c) override;
    JBWord BehaviourSupportCall3(JBWord a, JBWord b, JBWord c) override;
    JBWord BehaviourSupportCall4(JBWord a, JBWord b, JBWord c) override;
    JBWord BehaviourSupportCall5(JBWord a, JBWord b, JBWord c) override;
    JBWord BehaviourSupportCall6(JBWord a, JBWord b, JBWord c) override;
    void CreateObjectAtScreenCenter(cIQHObjectDefinition* definition) override;
    cIJBUnknown* GetVMSupport() override { return mVMSupport; }
    cIQHLotTuning* GetLotTuning() override { return mLotTuning; }
    cIQHTuningHolder* GetAutonomyTuning() override { return mAutonomyTuning; }
    cIJBUnknown* GetPersistenceSupport() override { return mPersistenceSupport; }
    cIQHObjectScriptRuntime* GetObjectScriptRuntime() override { return nullptr; }
    bool GetFlagI() override { return mFlagI; }
    void SetFlagI(bool on) override { mFlagI = on; }
    bool Reserved69() override { return false; }
    bool GetTreeResource(cIJBUnknown* owner, uint32_t type, int32_t index, uint32_t iid, void** out) override;
    bool GetResourceObject(const cJBResourceKey& key, uint32_t iid, void** out) override;
    void RequestResources(cIJBUnknown* filter) override;
    int32_t AgeGroupFromDays(int32_t days) override;
    void* GetStaticRecord() override;

    // ---- Not slots.
    // Appends one key to the incoming requests.
    void QueueResource(const cJBResourceKey& key) { mIncoming.push_back(key); }
    std::size_t IncomingCount() const { return mIncoming.size(); }
    uint32_t PendingCount() const { return mPendingCount; }
    // Null restores the game persistence system.
    void SetBackgroundSource(cIQHBackgroundSource* source) { mSource = source; }

private:
    struct sKeyHash {
        std::size_t operator()(const cJBResourceKey& key) const noexcept {
            // The high instance word takes part in equality only.
            return static_cast<std::size_t>(key.type + key.group + key.instance);
        }
    };
    bool LookupTable(int32_t table, int32_t entry, cIJBString& out);
    cIQHBackgroundSource* Source();
    void ResumePending(std::list<cJBResourceKey>::iterator from);
    void ReleaseComponents();

    std::set<uint32_t> mMessageIds;
    cIQHPersonQuery* mPersonQuery = nullptr;             // held
    cIJBUnknown* mBehaviourSupport = nullptr;            // held
    cIQHActiveController* mActiveController = nullptr;   // held
    cIQHLotTuning* mLotTuning = nullptr;                 // owned
    cIQHTuningHolder* mAutonomyTuning = nullptr;         // owned
    bool mMoveFlag = false;
    bool mFlagC = false;
    bool mFlagD = false;
    bool mFlagE = false;
    bool mShowAllMenus = false;
    float mTunables[6] = {0.002f, 0.02f, 0.1f, 0.002f, 0.02f, 0.1f};
    bool mFreeWill = true;
    bool mSecondFlag = true;
    bool mInterrupt = false;
    bool mFlagF = true;
    bool mFullObjectErrors = false;
    uint32_t mErrorDialogSuppression = 0;
    cXKString mErrorText;
    cXKString mReportText;
    int32_t mCountValue = 25;
    float mScaleValue = 0.0f;
    int32_t mValueG = 0;
    int32_t mValueH = 0;
    cXKRandom mRandom{0};
    cIJBUnknown* mVMSupport = nullptr;                   // held
    cIJBUnknown* mPersistenceSupport = nullptr;          // held
    std::unordered_map<cJBResourceKey, cJBRefPtr<cIJBUnknown>, sKeyHash> mObjectCache;
    std::list<cJBResourceKey> mIncoming;
    std::list<cJBResourceKey> mPending;
    uint32_t mPendingCount = 0;
    bool mFlagI = false;
    cIQHBackgroundSource* mSource = nullptr;             // not held
    bool mStarted = false;
};
