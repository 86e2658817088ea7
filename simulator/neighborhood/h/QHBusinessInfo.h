#pragma once
// The record of a business run on a lot (key {0x104F6A6E, the
// neighbourhood's group, the lot id, 0}): its rank and other values, its
// customers and employees by neighbour id, and its profit and loss as a
// short queue of accounting periods, the oldest of which absorbs what falls
// off the queue. The record holds values only; the game's scripts give them
// meaning.

#include <cstdint>
#include <vector>

#include "persist/framework/h/JBPersistResource.h"

class cIJBString;
class cIQHFundsHistoryEntry;

constexpr uint32_t kQHCLSID_cQHBusinessInfo = 0x104F6A6E;
constexpr uint32_t kQHTypeBusinessInfo = 0x104F6A6E;
constexpr uint32_t kJBIID_cIQHBusinessInfo = 0x104F6A72;
// The saveable-resource form the resource cache asks.
constexpr uint32_t kJBIID_cIQHSaveableResource = 0x456B8543;
constexpr uint32_t kQHBusinessInfoVersion = 4;
// The most periods the queue keeps after a new one starts.
constexpr int32_t kQHBusinessPeriodLimit = 7;
// Every entry selects all periods in the statistics.
constexpr uint32_t kQHAllPeriods = 0xFFFFFFFF;

// The value block, handed out as one record.
struct sQHBusinessValues {
    int32_t rank = 0;
    int32_t highestRank = 0;
    int32_t remoteIncomeDecay = 0;
    float wholesaleMultiplier = 1.0f;
    uint32_t flags = 0;
};

// The two used lists are rings of the ten most recent entries.
struct sQHCustomerData {
    int32_t loyalty = 0;
    int32_t usedObjects[10] = {};
    int32_t usedServices[10] = {};
    int32_t nextObjectSlot = 0;
    int32_t nextServiceSlot = 0;
    int32_t loyaltyStars = 0;
};

struct sQHEmployeeData {
    int32_t wageLevel = 0;
    int32_t fairWage = 0;
};

// An accounting period: its money (one reference held by the record) and
// its length in hours.
struct sQHBusinessPeriod {
    cIQHFundsHistoryEntry* record = nullptr;
    uint32_t hours = 0;
};

// Its first operations are the resource key's; the name and dirty flag
// follow, so that one table serves the key, saveable and business forms.
class cIQHBusinessInfo : public cIJBPersistResource {
public:
    virtual bool GetName(cIJBString& out) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    virtual uint8_t IsDirty() = 0;
    virtual void SetDirty(uint8_t dirty) = 0;
    // A caller that changes a value calls SetDirty(1) itself.
    virtual sQHBusinessValues* GetValues() = 0;
    virtual sQHBusinessValues* GetValuesForEdit() = 0;
    // Null when there is no period.
    virtual sQHBusinessPeriod* GetCurrentPeriod() = 0;
    // Counted from the newest (0); null outside the queue.
    virtual sQHBusinessPeriod* GetPeriod(int32_t index) = 0;
    virtual sQHBusinessPeriod* GetPeriodAt(int32_t index) = 0;
    virtual int32_t GetPeriodCount() = 0;
    virtual void StartNewPeriod() = 0;
    // Appends the ids in ascending order.
    virtual void GetCustomerIds(std::vector<int16_t>& out) = 0;
    virtual sQHCustomerData* GetCustomer(int16_t id) = 0;
    virtual sQHCustomerData* FindCustomer(int16_t id) = 0;
    virtual bool IsCustomer(int16_t id) = 0;
    // The existing record unchanged, or a new one; marks the record dirty.
    virtual sQHCustomerData* AddCustomer(int16_t id) = 0;
    virtual bool RemoveCustomer(int16_t id) = 0;
    virtual void GetEmployeeIds(std::vector<int16_t>& out) = 0;
    virtual sQHEmployeeData* GetEmployee(int16_t id) = 0;
    virtual sQHEmployeeData* FindEmployee(int16_t id) = 0;
    virtual bool IsEmployee(int16_t id) = 0;
    virtual sQHEmployeeData* AddEmployee(int16_t id) = 0;
    virtual bool RemoveEmployee(int16_t id) = 0;
    // Over the newest periods (kQHAllPeriods: every one). Kinds: 0 income,
    // 1 expenses, 2 income minus expenses.
    virtual int32_t GetMinimum(int32_t kind, uint32_t periods) = 0;
    virtual int32_t GetMaximum(int32_t kind, uint32_t periods) = 0;
    virtual int32_t GetTotal(int32_t kind, uint32_t periods) = 0;
    virtual int32_t GetTotalHours(uint32_t periods) = 0;
    // Drops the customers and employees whose ids are not listed.
    virtual void PruneToIds(const std::vector<uint32_t>& ids) = 0;

protected:
    ~cIQHBusinessInfo() override = default;
};

// A new record with no reference yet.
cIJBUnknown* QHCreateBusinessInfo();
