#pragma once
// The simulator of a loaded lot: the clock and scheduler that turn animation
// time into simulation ticks of 42 ms and run every awake object's behaviour
// step once per tick, in id order; the 56 simulator globals; the household
// money with its day ledgers; and the saved record that carries all of it.

#include <cstdint>
#include <set>

#include "framework/kernel/h/JBMessage.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/XKTimer.h"
#include "simulator/sim/h/QHSimulator.h"

class cIQHBudget;
class cIQHObjectManager;

constexpr uint32_t kJBIID_cIQHStreamable = 0xE4FDA3D4;
// The version Write stores.
constexpr uint32_t kQHSimulatorRecordVersion = 197;

// Messages the simulator posts.
constexpr uint32_t kQHMessageSpeedChanged = 134;
constexpr uint32_t kQHMessageMinuteEnded = 136;
constexpr uint32_t kQHMessageDayEnded = 137;
constexpr uint32_t kQHMessageTimeOfDay = 141;
constexpr uint32_t kQHMessageHourEnded = 0xD08962D0;
constexpr uint32_t kQHMessageFundsChanged = 0x5AB4FE71;
// Messages it receives.
constexpr uint32_t kQHMessageObjectGone = 130;
constexpr uint32_t kQHMessageSpeedRequest = 0x4B46AEBF;
constexpr uint32_t kQHMessagePauseRequest = 0xCBCCDECE;
constexpr uint32_t kQHMessageBusinessStale = 0xF0597BEC;
constexpr uint32_t kQHMessageBusinessDropped = 0xF0597BF3;

// Simulation time per tick, in milliseconds of animation-clock time.
constexpr int32_t kQHTickMs = 42;

class QHSimulator final : public cIJBMessageTarget, public cIQHSimulator, public cJBHeapObject {
public:
    QHSimulator();
    ~QHSimulator() override;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    // The message receiver.
    bool DoMessage(cIJBMessage* message) override;

    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override { return kQHCLSID_cQHSimulator; }
    bool Init() override;
    void Shutdown() override;
    void Reset() override;
    bool ResetAndReadOptions() override;
    int32_t Simulate() override;
    bool RunObjects() override;
    bool Tick() override;
    void NotifyFunds(int32_t n) override;
    uint8_t GetTickFlags() override { return mTickFlags; }
    int32_t GetSimulatorGlobal(int32_t index) override;
    void SetSimulatorGlobal(int32_t index, int32_t value) override;
    int16_t* GetGlobalRef(int32_t index) override;
    uint32_t GetTickCount() override { return static_cast<uint32_t>(mTickCount); }
    void ReadStartupOptions() override;
    void SetSpeed(int32_t speed, bool notify) override;
    int32_t GetSpeed() override { return mGlobals[16]; }
    int32_t GetAuxValue() override { return mAuxValue; }
    void SetAuxValue(int32_t value) override { mAuxValue = value; }
    void Pause(bool notify) override;
    void Unpause(bool notify) override;
    bool IsPaused() override { return mGlobals[17] != 0; }
    int32_t GetGlobal19() override { return mGlobals[19]; }
    void SetGlobalPair(int32_t a, int32_t b) override;
    int32_t GetFunds() override;
    void SetFunds(int32_t funds) override;
    void SetWorthA(int32_t value) override;
    void SetWorthB(int32_t value) override;
    int32_t GetWorthA() override { return mWorthA; }
    int32_t GetWorthB() override { return mWorthB; }
    int32_t GetWorthAB() override;
    int32_t GetRatedCount() override { return mRatedCount; }
    void SetRatedCount(int32_t count) override { mRatedCount = count; }
    int32_t GetBaseWorth() override { return mBaseWorth; }
    void SetBaseWorth(int32_t value) override;
    int32_t GetLotWorth(bool includeContents) override;
    void SetDateTime(int32_t hour, int32_t minute, int32_t weekday, int32_t day, int32_t month,
                     int32_t year) override;
    void ClearLedgers() override;
    int32_t NextSerial() override;
    void Spend(int32_t category, int32_t amount) override;
    void CopyTodayLedger(cIJBUnknown* target) override;
    void CopyHistoryLedger(int32_t index, cIJBUnknown* target) override;
    void SumRecentLedgers(cIJBUnknown* target) override;
    int32_t GetTimeOfDay() override { return mGlobals[4]; }
    void SetTimeOfDay(int32_t value) override;
    int32_t TimeOfDayFromHour() override;
    int32_t DaysSince(int32_t year, int32_t month, int32_t day) override;
    void ShiftFrameClock(int32_t ms) override;
    cIJBUnknown* GetAttachment() override { return mAttachment; }
    void SetAttachment(cIJBUnknown* attachment) override;

    // ---- Not slots: for the driver, tests and the fuzz target.
    uint32_t GetRandomState() const { return mRandomState; }
    int32_t GetCursor() const { return mCursor; }
    uint32_t GetHistoryIndex() const { return mHistoryIndex; }
    uint32_t GetHistory(int32_t i) const { return mHistory[i]; }
    bool IsPassComplete() const { return mPassComplete; }
    int32_t GetAccumulated() const { return mAccumulated; }
    int32_t GetPendingFundsChange() const { return mPendingFunds; }
    // Today's ledger (index -1) or day ledger 0..4; no reference added.
    cIQHBudget* GetLedger(int32_t index) const;
    // Tick flags are set by Simulate; a caller that drives Tick alone sets
    // them first.
    void SetTickFlags(uint8_t flags) { mTickFlags = flags; }

private:
    bool IsCurrent();
    void ApplySpeedToClock();
    void Post(uint32_t id, int32_t data);
    void Sample(uint32_t now);
    void RefreshFundsGlobals(int32_t visible);
    void ShiftLedgers();
    void AdvanceClock(cIQHObjectManager* module, uint32_t& message);
    bool ReadRecord(cXKIStream& stream, uint32_t version);
    void AfterRead(bool current);
    void MarkBusinessStale();

    uint32_t mRefCount = 0;
    std::set<uint32_t> mMessageIds;
    int16_t mGlobals[kQHSimulatorGlobalCount] = {};
    int32_t mFunds = 0;
    int32_t mPendingFunds = 0;
    int32_t mTickCount = 0;
    int32_t mBaseWorth = 4500;
    int32_t mWorthA = 0;
    int32_t mWorthB = 0;
    int32_t mRatedCount = 0;
    uint32_t mRandomState = 0;
    int32_t mAuxValue = 0;
    cIJBUnknown* mAttachment = nullptr;  // held
    uint32_t mLastClock = 0;
    int32_t mAccumulated = 0;
    cXKTimer mFrameTimer{cXKTimer::kModeMilliseconds};
    bool mHourChanged = false;
    bool mPassComplete = true;
    uint8_t mTickFlags = 0;
    uint32_t mHistory[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    uint32_t mHistoryIndex = 0;
    cIQHBudget* mDayLedgers[5] = {};  // held; 0 yesterday
    cIQHBudget* mToday = nullptr;     // held
    int32_t mCursor = 0;
    bool mBusinessStale = true;
    cIJBUnknown* mBusiness = nullptr;  // held
};

// A new simulator with a count of 0, as the director's factory makes it.
cIJBUnknown* QHCreateSimulator();
