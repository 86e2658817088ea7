#pragma once
// The relationship values of one owner towards other parties: one array of
// 32-bit values per other party, by that party's id. Every object instance
// and every stored person owns a store; each array is a resource of its own
// in the owner's package, loaded only when it is first touched.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSegment;
class cXKIStream;
class cXKOStream;

constexpr uint32_t kJBIID_cIQHRelationshipStore = 0xCC364C23;
constexpr uint32_t kQHCLSID_cQHRelationshipStore = 0xCC364C2A;
constexpr uint32_t kQHCLSID_cQHRelationshipArray = 0xCC364C18;
// The array group of stores read from records older than version 3.
constexpr uint32_t kQHRelationshipLegacyGroup = 0xAC3A7122;
// The largest size SetArraySize accepts: relationship variables are 16-bit.
constexpr int32_t kQHRelationshipMaxArraySize = 65535;

class cIQHRelationshipStore : public cIJBUnknown {
public:
    // Both set the owner id first: it is part of every array's key.
    virtual bool Save(cXKOStream& stream, int16_t ownerId) = 0;
    virtual bool Load(cXKIStream& stream, int16_t ownerId) = 0;
    // The number of values; 0 when there is no array for the id.
    virtual int32_t GetArraySize(int32_t arrayId) = 0;
    // Creates the entry when missing; new values are 0. False for a size
    // outside 0..65535 or when the array cannot be made; nothing changes then.
    virtual bool SetArraySize(int16_t ownerId, int32_t arrayId, int32_t size) = 0;
    // Removes the array (and its resource when the store has an array key);
    // answers the entries left, 0 when the id was not there.
    virtual int32_t DeleteArray(int32_t arrayId) = 0;
    virtual void Clear(bool removeResources) = 0;
    // 0 when the array or the index does not exist.
    virtual int32_t GetArrayValue(int32_t arrayId, int32_t index) = 0;
    // False when the array or the index does not exist; an existing array
    // marks the store changed either way.
    virtual bool SetArrayValue(int32_t arrayId, int32_t index, int32_t value) = 0;
    virtual int32_t GetArrayCount() = 0;
    // Ascending ids; -1 when the store is empty, the id is the last or absent.
    virtual int32_t FirstArrayId() = 0;
    virtual int32_t NextArrayId(int32_t arrayId) = 0;
    // The segment arrays are loaded from; held with a reference.
    virtual void SetResourceSource(cIJBPersistDBSegment* segment) = 0;
    // The changed state the owner's save logic reads and resets.
    virtual bool IsDirty() = 0;
    virtual void SetDirty(bool dirty) = 0;

protected:
    ~cIQHRelationshipStore() = default;
};
