#pragma once
// A family's history: snapshots of its household (members, money, house,
// friends, play settings), oldest first, at most 256. The family saves it
// with its names as the resource {FAMh, neighbourhood group, family id, 0}.

#include <cstdint>
#include <string>
#include <vector>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cIJBString;

constexpr uint32_t kQHCLSID_cQHFamilyHistory = 0x46414D68;  // FAMh
constexpr uint32_t kJBIID_cIQHFamilyHistory = 0x7AB5BCBC;
constexpr int32_t kQHFamilyHistoryMaxRecords = 256;

// One snapshot; a new one is all zero, false and empty.
struct sQHFamilyHistoryRecord {
    int16_t lot = 0;
    int16_t members = 0;
    int16_t adultMales = 0;
    int16_t adultFemales = 0;
    int16_t kidMales = 0;
    int16_t kidFemales = 0;
    int16_t workers = 0;
    int16_t objects = 0;
    int32_t objectsValue = 0;
    int32_t architectureValue = 0;
    int16_t houseSquareFeet = 0;
    int16_t houseSize = 0;
    int32_t income = 0;
    int32_t bills = 0;
    int32_t food = 0;
    int32_t maintenance = 0;
    int32_t objectSpending = 0;
    int32_t misc = 0;
    int32_t architecture = 0;
    int32_t funds = 0;
    int16_t maxAspiration = 0;
    int16_t minAspiration = 0;
    bool agingOn = false;
    bool freeWillOn = false;
    bool onCommunityLot = false;
    std::vector<std::string> cheatsUsed;
    int16_t friends = 0;
};

class cIQHFamilyHistory : public cIJBStreamable {
public:
    // Appends a copy; the oldest goes first when 256 are held.
    virtual void AddRecord(const sQHFamilyHistoryRecord& record) = 0;
    // Appends copies, oldest first.
    virtual void CopyRecords(std::vector<sQHFamilyHistoryRecord>& out) = 0;
    // The history as a tab-separated table in a text file.
    virtual void WriteTable(const cIJBString& path) = 0;
    // No reference added.
    virtual cIJBPersistResource* GetResource() = 0;

protected:
    virtual ~cIQHFamilyHistory() = default;
};
