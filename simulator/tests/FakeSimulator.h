#pragma once
// A simulator for the behaviour machine's tests: the 56 globals, settable
// tick flags and tick count, the auxiliary value (the tree-running flag),
// serials and the attachment (the debugger link). Every other operation
// gives its missing answer. Counted but never deleted: tests own it.

#include <cstdint>
#include <utility>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"
#include "simulator/sim/h/QHBudget.h"
#include "simulator/sim/h/QHSimulator.h"

namespace simfake {

class cFakeSimulator final : public cIQHSimulator {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIQHSimulator && iid != kJBIID_cIJBUnknown))
            return false;
        *out = static_cast<cIQHSimulator*>(this);
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return refs ? --refs : 0; }
    uint32_t GetClassId() override { return kQHCLSID_cQHSimulator; }
    uint8_t GetTickFlags() override { return tickFlags; }
    int32_t GetSimulatorGlobal(int32_t index) override {
        return index >= 0 && index < kQHSimulatorGlobalCount ? globals[index] : 0;
    }
    void SetSimulatorGlobal(int32_t index, int32_t value) override {
        if (index >= 0 && index < kQHSimulatorGlobalCount)
            globals[index] = static_cast<int16_t>(value);
    }
    int16_t* GetGlobalRef(int32_t index) override {
        return index >= 0 && index < kQHSimulatorGlobalCount ? &globals[index] : nullptr;
    }
    uint32_t GetTickCount() override { return tickCount; }
    int32_t GetAuxValue() override { return aux; }
    void SetAuxValue(int32_t value) override {
        aux = value;
        ++auxWrites;
    }
    int32_t NextSerial() override {
        if (globals[kQHGlobalSerial] == 0)
            globals[kQHGlobalSerial] = 1;
        const int32_t serial = static_cast<uint16_t>(globals[kQHGlobalSerial]);
        globals[kQHGlobalSerial] = static_cast<int16_t>(serial == 0xFFFF ? 1 : serial + 1);
        return serial;
    }
    cIJBUnknown* GetAttachment() override { return attachment; }
    void SetAttachment(cIJBUnknown* value) override { attachment = value; }

    bool Write(cXKOStream&) override { return false; }
    bool Read(cXKIStream&) override { return false; }
    bool Init() override { return false; }
    void Shutdown() override {}
    void Reset() override {}
    bool ResetAndReadOptions() override { return false; }
    int32_t Simulate() override { return 0; }
    bool RunObjects() override { return false; }
    bool Tick() override { return false; }
    void NotifyFunds(int32_t) override {}
    void ReadStartupOptions() override {}
    void SetSpeed(int32_t value, bool) override { speed = value; }
    int32_t GetSpeed() override { return speed; }
    void Pause(bool) override {}
    void Unpause(bool) override {}
    bool IsPaused() override { return false; }
    int32_t GetGlobal19() override { return 0; }
    void SetGlobalPair(int32_t, int32_t) override {}
    int32_t GetFunds() override { return funds; }
    void SetFunds(int32_t value) override { funds = value; }
    // What the worth setters were last given: A, B, rated count, base.
    int32_t setWorth[4] = {-1, -1, -1, -1};
    void SetWorthA(int32_t v) override { setWorth[0] = v; }
    void SetWorthB(int32_t v) override { setWorth[1] = v; }
    int32_t GetWorthA() override { return 0; }
    int32_t GetWorthB() override { return 0; }
    int32_t GetWorthAB() override { return worthAB; }
    int32_t GetRatedCount() override { return ratedCount; }
    void SetRatedCount(int32_t v) override { setWorth[2] = v; }
    int32_t GetBaseWorth() override { return 0; }
    void SetBaseWorth(int32_t v) override { setWorth[3] = v; }
    int32_t GetLotWorth(bool) override { return 0; }
    void SetDateTime(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void ClearLedgers() override {}
    // The funds drop by the amount; each call is recorded as (type, amount).
    void Spend(int32_t category, int32_t amount) override {
        funds -= amount;
        spent.push_back({category, amount});
    }
    void CopyTodayLedger(cIJBUnknown* target) override {
        cIQHBudget* ledger = nullptr;
        if (target && target->QueryInterface(kJBIID_cIQHBudget, reinterpret_cast<void**>(&ledger)) && ledger) {
            for (int32_t i = 0; i < kQHBudgetCategories; ++i)
                ledger->Set(i, today[i]);
            ledger->Release();
        }
    }
    void CopyHistoryLedger(int32_t, cIJBUnknown*) override {}
    void SumRecentLedgers(cIJBUnknown*) override {}
    int32_t GetTimeOfDay() override { return 0; }
    void SetTimeOfDay(int32_t) override {}
    int32_t TimeOfDayFromHour() override { return 0; }
    int32_t DaysSince(int32_t, int32_t, int32_t) override { return 0; }
    void ShiftFrameClock(int32_t) override {}

    int16_t globals[kQHSimulatorGlobalCount] = {};
    uint8_t tickFlags = kQHTickFirstOfFrame | kQHTickTimeAdvances;
    uint32_t tickCount = 0;
    int32_t aux = 0;
    int32_t auxWrites = 0;
    cIJBUnknown* attachment = nullptr;
    uint32_t refs = 0;
    int32_t funds = 0;
    int32_t worthAB = 0;
    int32_t ratedCount = 0;
    int32_t today[kQHBudgetCategories] = {};
    int32_t speed = 0;
    std::vector<std::pair<int32_t, int32_t>> spent;
};

}  // namespace simfake
