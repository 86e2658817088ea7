#pragma once
// Small records and routines of the object instance that its neighbours
// use: the ranked item reference the object module builds for a person's
// ranked items, the message sent when a kind-5 object appears on or leaves
// a tile, and a few tile and offset helpers of multi-tile objects.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHLocationHelpers.h"

class cIQHObjectInstance;
struct cJBVector3;

constexpr uint32_t kJBIID_cIQHRankedItem = 0x507354DE;
// Sent at once when a kind-5 object is created (flag set) or removed; the
// message's interface argument is a cQHKind5TileRecord.
constexpr uint32_t kQHMessageKind5Placed = 0x6C7063AF;
constexpr uint32_t kQHMessageKind5Removed = 0x2C706877;

// An entry of the application's item catalog: two tests of a 16-bit value.
class cIQHItemCatalogEntry : public cIJBUnknown {
public:
    virtual bool TestA(int16_t value) = 0;
    virtual bool TestB(int16_t value) = 0;

protected:
    ~cIQHItemCatalogEntry() = default;
};

class cIQHItemCatalog {
public:
    // The entry of an item id with a reference for the caller, or false.
    virtual bool GetEntry(int32_t itemId, cIQHItemCatalogEntry** out) = 0;

protected:
    ~cIQHItemCatalog() = default;
};

// What a ranked item reference is made from: one of a person's item
// records.
class cIQHRankedItemSource {
public:
    virtual int32_t GetItemId() = 0;
    virtual uint16_t GetValue(int32_t selector) = 0;

protected:
    ~cIQHRankedItemSource() = default;
};

// A ranked item reference: an item id with a level 0..3 and the item's
// catalog entry.
class cIQHRankedItem : public cIJBUnknown {
public:
    virtual int32_t GetItemId() = 0;
    virtual int16_t GetLevel() = 0;
    // The catalog entry's tests; false without an entry.
    virtual bool TestEntryA(int16_t value) = 0;
    virtual bool TestEntryB(int16_t value) = 0;
    virtual bool IsValid() = 0;
    // Same item id and same level.
    virtual bool Equals(cIQHRankedItem* other) = 0;
    virtual bool NotEquals(cIQHRankedItem* other) = 0;
    // No reference added.
    virtual cIQHItemCatalogEntry* GetEntry() = 0;
    // Fills the reference from a source: level 3 from a value of 999, else
    // bonus + 2 from 666, bonus + 1 from 333, else bonus. A missing source,
    // an id that is not listed or an item without a catalog entry gives
    // item 0 at level 0.
    virtual void SetRankedItem(cIQHRankedItemSource* source, int16_t bonus) = 0;

protected:
    ~cIQHRankedItem() = default;
};

// What the records need of the rest of the game; every member may be null.
struct sQHAuxRecordServices {
    cIQHItemCatalog* (*itemCatalog)() = nullptr;
    // The world database's test that a kind-5 object may stand at the
    // position (x, y in tiles, 0-based level); null: there is no world.
    bool (*isKind5PositionValid)(const cJBVector3& position) = nullptr;
};
void QHSetAuxRecordServices(const sQHAuxRecordServices& services);

// A new reference with one reference for the caller, or null when the
// source is missing or its item is not listed.
cIQHRankedItem* MakeRankedItemReference(cIQHRankedItemSource* source, int16_t bonus);

// The record a kind-5 message carries.
class cQHKind5TileRecord final : public cJBUnknownImplOf<cIJBUnknown> {
public:
    uint8_t flag = 0;
    int32_t tileCount = 1;
    int32_t tileX = 0;
    int32_t tileY = 0;
    int32_t level = 0;  // 1-based
    uint8_t quarterMask = 15;
    int16_t objectId = -1;
};

// Tells the lot that a kind-5 object stands (flag 1) or no longer stands
// (flag 0) at a position; nothing for other objects or invalid positions.
void SendKind5TileMessage(cIQHObjectInstance* object, const cJBVector3& position, uint8_t flag);

// Turns a tile offset by a straight direction (direction & 7: 0, 2, 4, 6);
// diagonal directions give (0, 0).
void RotateTileOffset(int32_t direction, int32_t& x, int32_t& y);
// (x + dx, y + dy, level + dlevel).
void OffsetLocationVector(cQHLotPosition& out, const cQHLotPosition& location, float dy, float dx,
                          int32_t dlevel);
// Packed tiles (bytes y, x and the 1-based level) that differ in any byte.
bool PackedTileNotEqual(uint32_t a, uint32_t b);
