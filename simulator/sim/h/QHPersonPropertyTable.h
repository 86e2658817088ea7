#pragma once
// A neighbourhood's table of person property sets, keyed by person id. The
// table's own record lists the keys; each set is a property-set resource of
// its own in the table's group, with the key as instance. The table takes
// part in moving persons between neighbourhoods (cIQHExchangeParticipant).

#include <cstdint>

#include "framework/io/h/XKStream.h"

class cIJBPersistResource;
class cXKPropertyHolderBase;

constexpr uint32_t kJBIID_cIQHPersonPropertyTable = 0xEC2391BF;
constexpr uint32_t kQHCLSID_cQHPersonPropertyTable = 0x2C310F46;
constexpr uint32_t kQHCLSID_cQHPersonPropertyTableFactory = 0xCC3113E4;
constexpr uint32_t kQHTypePersonPropertyTable = 0x2C310F46;
// "No key": FirstKey of an empty table, NextKey past the last.
constexpr uint32_t kQHPersonPropertyNoKey = 0xFFFFFFFF;

// Its streamable part is the primary interface: Write, Read and the type
// code (GetClassId, 0x2C310F46) are its first slots.
class cIQHPersonPropertyTable : public cIJBStreamable {
public:
    virtual bool Clear() = 0;  // true; also clears the changed flag
    // Saves into the segment the persistence system picks for the key, then
    // flushes that segment.
    virtual bool Save() = 0;
    // Holds the set; true when it replaced one.
    virtual bool Set(uint32_t key, cXKPropertyHolderBase* set) = 0;
    virtual bool Remove(uint32_t key) = 0;
    virtual bool IsChanged() = 0;
    virtual void SetChanged(bool changed) = 0;
    virtual cXKPropertyHolderBase* Get(uint32_t key) = 0;  // no reference added
    virtual uint32_t GetCount() = 0;
    // Ascending; kQHPersonPropertyNoKey at the end or for an absent key.
    virtual uint32_t FirstKey() = 0;
    virtual uint32_t NextKey(uint32_t key) = 0;
    // A new empty set, not stored; one reference for the caller; null
    // without the persistence system.
    virtual cXKPropertyHolderBase* NewPropertySet() = 0;
    // The stored set of the key (else a new one), now held under the key in
    // place of any other; no reference added; null without the persistence
    // system.
    virtual cXKPropertyHolderBase* GetOrCreate(uint32_t key) = 0;
    virtual uint32_t GetRefCount() = 0;
    virtual bool ReadFrom(cIJBUnknown* object) = 0;
    virtual bool WriteTo(cIJBUnknown* object) = 0;
    virtual cIJBPersistResource* GetResourceInterface() = 0;

protected:
    ~cIQHPersonPropertyTable() = default;
};
