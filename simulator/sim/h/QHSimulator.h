#pragma once
// The simulator object: the clock, the 56 global simulator variables that
// behaviour trees read and write, funds and ledgers, and the per-frame
// simulation step that runs the objects. The application service hands out
// the current one; the behaviour machine takes it once per tree stack.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cXKIStream;
class cXKOStream;

constexpr uint32_t kQHCLSID_cQHSimulator = 0x53494D49;  // "SIMI"
constexpr uint32_t kJBIID_cIQHSimulator = 0x7A3E555D;

// The number of global simulator variables.
constexpr int32_t kQHSimulatorGlobalCount = 56;

// Bits of the tick flags.
constexpr uint8_t kQHTickFirstOfFrame = 0x01;
constexpr uint8_t kQHTickTimeAdvances = 0x02;
constexpr uint8_t kQHTickPaused = 0x04;

// Global variables with a meaning the behaviour machine relies on.
constexpr int32_t kQHGlobalSerial = 36;
// Bit 0 raises the per-tick node limit of every tree stack.
constexpr int32_t kQHGlobalDebugLimits = 51;

class cIQHSimulator : public cIJBUnknown {
public:
    virtual bool Write(cXKOStream& stream) = 0;
    virtual bool Read(cXKIStream& stream) = 0;
    virtual uint32_t GetClassId() = 0;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
    virtual void Reset() = 0;
    virtual bool ResetAndReadOptions() = 0;
    // The number of loop passes of this frame.
    virtual int32_t Simulate() = 0;
    virtual bool RunObjects() = 0;
    // True when the scheduler pass did not complete.
    virtual bool Tick() = 0;
    virtual void NotifyFunds(int32_t funds) = 0;
    virtual uint8_t GetTickFlags() = 0;
    // Out of range: 0 and nothing written; GetGlobalRef gives null.
    virtual int32_t GetSimulatorGlobal(int32_t index) = 0;
    virtual void SetSimulatorGlobal(int32_t index, int32_t value) = 0;
    virtual int16_t* GetGlobalRef(int32_t index) = 0;
    virtual uint32_t GetTickCount() = 0;
    virtual void ReadStartupOptions() = 0;
    virtual void SetSpeed(int32_t speed, bool notify) = 0;
    virtual int32_t GetSpeed() = 0;
    // Kept for the router, which reads it during walking steps; the tree
    // stacks keep 1 here while trees run.
    virtual int32_t GetAuxValue() = 0;
    virtual void SetAuxValue(int32_t value) = 0;
    virtual void Pause(bool notify) = 0;
    virtual void Unpause(bool notify) = 0;
    virtual bool IsPaused() = 0;
    virtual int32_t GetGlobal19() = 0;
    virtual void SetGlobalPair(int32_t a, int32_t b) = 0;
    virtual int32_t GetFunds() = 0;
    virtual void SetFunds(int32_t funds) = 0;
    virtual void SetWorthA(int32_t value) = 0;
    virtual void SetWorthB(int32_t value) = 0;
    virtual int32_t GetWorthA() = 0;
    virtual int32_t GetWorthB() = 0;
    virtual int32_t GetWorthAB() = 0;
    virtual int32_t GetRatedCount() = 0;
    virtual void SetRatedCount(int32_t count) = 0;
    virtual int32_t GetBaseWorth() = 0;
    virtual void SetBaseWorth(int32_t value) = 0;
    virtual int32_t GetLotWorth(bool includeContents) = 0;
    virtual void SetDateTime(int32_t hour, int32_t minute, int32_t weekday, int32_t day, int32_t month,
                             int32_t year) = 0;
    virtual void ClearLedgers() = 0;
    // 1..65535, then 1 again.
    virtual int32_t NextSerial() = 0;
    virtual void Spend(int32_t category, int32_t amount) = 0;
    virtual void CopyTodayLedger(cIJBUnknown* target) = 0;
    virtual void CopyHistoryLedger(int32_t index, cIJBUnknown* target) = 0;
    virtual void SumRecentLedgers(cIJBUnknown* target) = 0;
    virtual int32_t GetTimeOfDay() = 0;
    virtual void SetTimeOfDay(int32_t value) = 0;
    virtual int32_t TimeOfDayFromHour() = 0;
    virtual int32_t DaysSince(int32_t year, int32_t month, int32_t day) = 0;
    virtual void ShiftFrameClock(int32_t ms) = 0;
    // The behaviour debugger, when one is attached (no reference added).
    virtual cIJBUnknown* GetAttachment() = 0;
    virtual void SetAttachment(cIJBUnknown* attachment) = 0;

protected:
    virtual ~cIQHSimulator() = default;
};
