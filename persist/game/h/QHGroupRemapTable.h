#pragma once
// The group remap table: a key mapper that stores records copied out of one
// package under other groups. Import, export and installation code fills one
// with group pairs and hands its key mapper to CopySegmentRecords.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIQHPersistDBKeyMapper;

constexpr uint32_t kJBIID_cIQHGroupRemapTable = 0x0DBF32CA;

class cIQHGroupRemapTable : public cIJBUnknown {
public:
    // The table's key mapper; no reference added.
    virtual cIQHPersistDBKeyMapper* GetKeyMapper() = 0;
    // Replaces an earlier mapping of from.
    virtual void SetGroupMapping(uint32_t from, uint32_t to) = 0;
    // The group of every key without a mapping; 0 leaves those keys alone.
    virtual void SetDefaultGroup(uint32_t group) = 0;

protected:
    ~cIQHGroupRemapTable() = default;
};

// A new table (count 0), for the persistence director's class table.
cIJBUnknown* QHCreateGroupRemapTable();
