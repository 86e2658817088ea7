#pragma once
// The application's persons as the simulator reads them: the person list
// (one record per person, with its household, names and tuning), the typed
// records attached to a person, the neighbour table of stored person
// descriptions and the neighbourhood's family tree. The shell and the
// neighbourhood implement them and hand them down through the behaviour
// machine's component table; tests install fakes.

#include <cstdint>
#include <vector>

#include "framework/kernel/h/JBUnknown.h"

class cIJBString;
class cIQHFamilyTree;
class cIQHPersonDescription;
class cXKTextOStream;

// The tuning table the pair rating reads, and its kind.
constexpr int32_t kQHPersonTuningTable = 277;
constexpr uint32_t kQHPersonTuningKind = 0x5B267C89;

// A record's inner state: two flags and 16-bit values by index.
class cIQHPersonInnerRecord : public cIJBUnknown {
public:
    virtual bool IsFlagA() = 0;
    virtual bool IsFlagB() = 0;
    virtual int16_t GetValue(int32_t index) = 0;

protected:
    ~cIQHPersonInnerRecord() = default;
};

// The group a record belongs to; compared by identity.
class cIQHPersonGroup : public cIJBUnknown {
public:
    virtual bool IsGroupFlagged() = 0;

protected:
    ~cIQHPersonGroup() = default;
};

// Hands out tuning tables of 16-bit values.
class cIQHPersonTuningProvider : public cIJBUnknown {
public:
    // Replaces out by the table's values; false when there is no such table.
    virtual bool GetTuningTable(int32_t tableId, uint32_t kind, std::vector<int16_t>& out) = 0;

protected:
    ~cIQHPersonTuningProvider() = default;
};

// One person (or household) record of the person list. Objects handed out
// carry no added reference; null when absent.
class cIQHPersonRecord : public cIJBUnknown {
public:
    virtual uint32_t GetOwnerId() = 0;
    virtual cIQHPersonInnerRecord* GetInnerRecord() = 0;
    virtual cIQHPersonGroup* GetGroupObject() = 0;
    virtual const char* GetTextName() = 0;  // never null
    virtual void GetNameString(cIJBString& out) = 0;
    virtual void GetAltNameString(cIJBString& out) = 0;
    virtual cIQHPersonRecord* GetHousehold() = 0;
    // For person records the same value as the owner id: the identity of
    // the person's definition.
    virtual uint32_t GetRecordId() = 0;
    virtual cIQHPersonTuningProvider* GetTuningProvider() = 0;
    virtual void GetGivenName(cIJBString& out) = 0;
    virtual void GetFamilyName(cIJBString& out) = 0;

protected:
    ~cIQHPersonRecord() = default;
};

class cIQHPersonList : public cIJBUnknown {
public:
    virtual int32_t GetCount() = 0;
    virtual cIQHPersonRecord* GetAt(int32_t position) = 0;
    virtual cIQHPersonRecord* FindByOwnerId(uint32_t ownerId) = 0;
    virtual cIQHPersonRecord* GetFirstMember(cIQHPersonRecord* household) = 0;
    // The member at the count 0, 1, 2...; null past the last.
    virtual cIQHPersonRecord* GetMemberAt(cIQHPersonRecord* household, int32_t count) = 0;

protected:
    ~cIQHPersonList() = default;
};

// A typed record attached to a person: a type code and 16-bit values.
class cIQHPersonTypedRecord : public cIJBUnknown {
public:
    virtual uint32_t GetTypeCode() = 0;
    virtual int32_t GetValueCount() = 0;
    virtual int16_t GetValue(int32_t index) = 0;

protected:
    ~cIQHPersonTypedRecord() = default;
};

class cIQHPersonRecords : public cIJBUnknown {
public:
    // Appends the person's records in order; no references added.
    virtual void GetRecords(int16_t personId, std::vector<cIQHPersonTypedRecord*>& out) = 0;

protected:
    ~cIQHPersonRecords() = default;
};

