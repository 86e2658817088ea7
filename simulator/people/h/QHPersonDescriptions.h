#pragma once
// Persons as the simulator keeps them: the stored person description
// (interface in persist/game/h/QHPersonDescription.h), the table of data
// words that travel between a description and the live person, the filtered
// and sorted person query, and the entry record the object package loader
// reports.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHPersonGroup;
class cIQHPersonRecord;

constexpr uint32_t kQHCLSID_cQHPersonQuery = 0x9B7EF292;
constexpr uint32_t kJBIID_cIQHPersonQuery = 0x9B7EF291;

// The record types GetRatioA and GetRatioB look for among a person's
// typed records.
constexpr uint32_t kQHRatioRecordA = 0xCF505AB0;
constexpr uint32_t kQHRatioRecordB = 0x8FCD5705;

// The data words mirrored between a description and the live person, in
// walking order: each entry holds the word index (low half) and a version
// tag (high half). Built once, never changed.
const std::vector<uint32_t>& GetPersonDataMirrorTable();
// Positions 1 to count - 1 answer their entry; position 0 and positions out
// of range answer false with zeros.
bool GetMirrorEntry(int32_t position, int32_t& wordIndex, int32_t& tag);
int32_t GetMirrorCount();

// Filter bits of the person query.
constexpr int32_t kQHQueryFlagAOrB = 0;
constexpr int32_t kQHQueryFlagAOrNotB = 1;
constexpr int32_t kQHQueryKind2 = 2;
constexpr int32_t kQHQueryGroupFlagged = 4;
constexpr int32_t kQHQueryNotKind2 = 5;
constexpr int32_t kQHQueryNotKind17 = 6;

// The persons of the application's person list that pass the filter bits,
// the group filter and a case-insensitive wildcard pattern on the name the
// mode picks (0 name string, 1 household text name, 2 alternative name),
// sorted by that mode's order. Records carry no added reference.
class cIQHPersonQuery : public cIJBUnknown {
public:
    virtual void SetFilterBit(int32_t bit) = 0;  // bit modulo 32
    virtual void ClearFilterBit(int32_t bit) = 0;
    virtual bool TestFilterBit(int32_t bit) = 0;
    // No bits and the pattern "*"; mode and group filter stay.
    virtual void Reset() = 0;
    virtual void SetMode(int32_t mode) = 0;
    virtual void SetGroupFilter(cIQHPersonGroup* group) = 0;
    virtual void SetPattern(const cIJBString& pattern) = 0;
    // Rebuilds first when a setting changed.
    virtual int32_t GetCount() = 0;
    virtual int32_t GetCountAsIs() = 0;
    virtual cIQHPersonRecord* GetAt(int32_t position) = 0;
    // A record with inner flag A alone; else its household and its members.
    virtual void AddPerson(cIQHPersonRecord* record) = 0;
    virtual void RemovePerson(cIQHPersonRecord* record) = 0;
    virtual void RemoveEntry(cIQHPersonRecord* record) = 0;
    virtual void ClearResults() = 0;
    // -1 when no result has the record id.
    virtual int32_t IndexOf(uint32_t recordId) = 0;

protected:
    ~cIQHPersonQuery() = default;
};

// Each answers a new object with count 0.
cIJBUnknown* QHCreatePersonDescription();
cIJBUnknown* QHCreatePersonQuery();
cIJBUnknown* QHCreatePackageObjectEntry();
