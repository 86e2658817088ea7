#pragma once
// The small tables beside an object's trees: behaviour constants (BCON),
// the object function table (OBJf) that names the tree of each entry point,
// and the attribute array table (TATT) that stores registered arrays of
// values. The constants' and the array's interfaces are declared with the
// object folder.

#include <cstdint>

#include "persist/game/h/QHBehaviourResources.h"

class cIJBUnknown;

constexpr uint32_t kQHCLSID_cQHBehaviorConstants = 0x42434F4E;
constexpr uint32_t kQHCLSID_cQHObjectFunctionTable = 0x4F424A66;
constexpr uint32_t kQHCLSID_cQHAttributeArrayTable = 0x54415454;
constexpr uint32_t kJBIID_cIQHObjectFunctionTable = 0xBB6523C7;
constexpr uint32_t kJBIID_cIQHFunctionEntry = 0x5A7716F5;
constexpr uint32_t kJBIID_cIQHAttributeArrayTable = 0xAC98034E;
constexpr uint32_t kJBIID_cIQHAttributeArrayTableB = 0x2C97CC10;
constexpr uint32_t kQHTypeOBJf = 0x4F424A66;
constexpr uint32_t kQHTypeTATT = 0x54415454;

// The version written into TATT records.
constexpr int32_t kQHTableRecordVersion = 81;

// One entry point: the action tree and the guard tree that must allow it.
class cIQHFunctionEntry : public cIJBStreamable {
public:
    virtual int16_t GetActionTree() = 0;
    virtual void SetActionTree(int16_t tree) = 0;
    virtual int16_t GetGuardTree() = 0;
    virtual void SetGuardTree(int16_t tree) = 0;
    virtual void CopyFrom(cIQHFunctionEntry* other) = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHFunctionEntry() = default;
};

class cIQHObjectFunctionTable : public cIJBStreamable {
public:
    virtual void Reserved6(JBWord argument) = 0;
    virtual uint32_t GetCount() = 0;
    // 0 outside the list.
    virtual int16_t GetActionTree(int32_t index) = 0;
    virtual int16_t GetGuardTree(int32_t index) = 0;
    virtual void CopyFrom(cIQHObjectFunctionTable* other) = 0;
    // Grows the list to index + 1 entries; null for a negative index. No
    // reference is added.
    virtual cIQHFunctionEntry* EntryAt(int32_t index) = 0;

protected:
    virtual ~cIQHObjectFunctionTable() = default;
};

class cIQHAttributeArrayTable : public cIJBStreamable {
public:
    virtual cIJBPersistResource* GetResourcePart() = 0;
    // No reference added; null when absent.
    virtual cIQHAttributeArray* GetArray(int32_t id) = 0;
    // Inserts the array under its id, or replaces the one held there.
    virtual void AddArray(cIQHAttributeArray* array) = 0;
    virtual void MergeFrom(cIJBUnknown* other) = 0;
    virtual bool SaveToDatabase() = 0;
    virtual void Clear() = 0;
    virtual void Destroy() = 0;

protected:
    virtual ~cIQHAttributeArrayTable() = default;
};

// New objects with a count of 0.
cIJBUnknown* QHCreateBehaviorConstants();
cIJBUnknown* QHCreateObjectFunctionTable();
cIJBUnknown* QHCreateAttributeArrayTable();
cIJBUnknown* QHCreateAttributeArray();
