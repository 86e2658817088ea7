#pragma once
// The lot store as objects use it: the persistence service reads and writes
// an object's record in a lot's store context, and keeps the object's data
// tables beside it under a key of the object's id. The persistence system
// implements cIQHObjectStore and registers it; without one an object is
// neither read from nor written to a store.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/kernel/h/JBUnknown.h"

class cIQHMultiTilePartList;
class cIQHObjectInstance;
class cIQHObjectType;

// The key of an object's data tables: (this type, the store's group, the
// object id, kQHDataTablesHighInstance).
constexpr uint32_t kQHTypeObjectDataTables = 0x3053CF74;
constexpr uint32_t kQHDataTablesHighInstance = 0x099C7F5A;
// The persistable interface through which the store reads a record.
constexpr uint32_t kJBIID_cIQHPersistable = 0xE4FDA3D4;
// Save tag of the adapter that reads a portal stored before version 132.
constexpr uint32_t kQHSaveTagPortal = 0x444F4F52;  // "DOOR"
constexpr int32_t kQHPortalRecordVersion = 132;

class cXKIStream;
class cXKOStream;

// What the store reads and writes: an object record with its save tag.
class cIQHPersistable : public cIJBUnknown {
public:
    virtual bool Save(cXKOStream& stream) = 0;
    virtual bool Load(cXKIStream& stream) = 0;
    virtual uint32_t GetSaveTag() = 0;

protected:
    ~cIQHPersistable() = default;
};

class cIQHObjectStore {
public:
    // Reads (writes) the record of the object id in the store context.
    virtual bool ReadObject(cIQHPersistable* persistable, cIJBUnknown* context, int16_t id, int32_t version) = 0;
    virtual bool WriteObject(cIQHPersistable* persistable, cIJBUnknown* context, int16_t id) = 0;
    virtual uint32_t GetGroupId(cIJBUnknown* context) = 0;
    // The stored resource of the key through iid; false when there is none.
    virtual bool OpenResource(const cJBResourceKey& key, uint32_t iid, void** out) = 0;
    // Writes the resource under the key it carries.
    virtual bool StoreResource(cIJBUnknown* resource) = 0;
    virtual bool RemoveResource(const cJBResourceKey& key) = 0;

protected:
    ~cIQHObjectStore() = default;
};

// Not held; null: no store.
void QHSetObjectStore(cIQHObjectStore* store);
cIQHObjectStore* QHGetObjectStore();

// A new portal adapter for object, with one reference; it holds the
// object's part list (none when the object has no part list, and then its
// Load fails without reading). Its Load reads the part's record, tells the
// stream's context, and skips the list of 32-bit values that old portals
// stored after it.
cIQHPersistable* QHNewPortalAdapter(cIQHObjectInstance* object);

// True when record is the special resource record the object catalog
// reports, whose saved objects carry a trailer; null (no catalog): never.
void QHSetSpecialRecordQuery(bool (*query)(cIQHObjectType* record));
