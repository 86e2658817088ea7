#pragma once
// Helpers of the neighbourhood code that creates and fills user
// neighbourhoods: two tests of the relationship between two neighbours, a
// test of an object's type, and the remapping of the ids an imported
// object's data holds once its neighbours have new ids.
//
// The people and their relationship stores are the simulator's (declared
// in their own headers); the objects and id remappers belong to the
// simulator and the neighbourhood; this header declares the slots the
// helpers call, in their slot order. Slots nobody here calls are spare
// placeholders with empty bodies, so that doubles implement only what is
// called; the owning subsystems replace them with their own operations.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

#include "persist/game/h/QHPersonDescription.h"
#include "persist/game/h/QHRelationshipStore.h"

// The relationship tables of a neighbour's set the tests read.
constexpr int32_t kQHRelationshipFlagsTable = 1;
constexpr int32_t kQHRelationshipTable3 = 3;
constexpr int32_t kQHFriendFlags = 0x10 | 0x20;

// An object of a lot as the import code sees it: its type id.
class cIQHImportObject : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual uint32_t GetTypeId() = 0;  // slot 6

protected:
    ~cIQHImportObject() = default;
};

// An object's record of numbered 16-bit fields with a version.
class cIQHImportData : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual int32_t GetVersion() = 0;  // slot 16
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual int16_t GetField(int32_t index) = 0;               // slot 19
    virtual void SetField(int32_t index, int16_t value) = 0;  // slot 20

protected:
    ~cIQHImportData() = default;
};

// Maps the ids of an import to the ids that replaced them; each answers
// whether it knows the id.
class cIQHImportRemapper : public cIJBUnknown {
public:
    virtual void Spare3() {}
    virtual void Spare4() {}
    virtual void Spare5() {}
    virtual void Spare6() {}
    virtual void Spare7() {}
    virtual void Spare8() {}
    virtual void Spare9() {}
    virtual void Spare10() {}
    virtual void Spare11() {}
    virtual void Spare12() {}
    virtual void Spare13() {}
    virtual void Spare14() {}
    virtual void Spare15() {}
    virtual void Spare16() {}
    virtual void Spare17() {}
    virtual void Spare18() {}
    virtual void Spare19() {}
    virtual void Spare20() {}
    virtual void Spare21() {}
    virtual void Spare22() {}
    virtual void Spare23() {}
    virtual void Spare24() {}
    virtual void Spare25() {}
    virtual void Spare26() {}
    virtual void Spare27() {}
    virtual void Spare28() {}
    virtual void Spare29() {}
    virtual void Spare30() {}
    virtual void Spare31() {}
    virtual bool MapNeighbourId(int16_t id, int16_t& out) = 0;  // slot 32
    virtual void Spare33() {}
    virtual void Spare34() {}
    virtual void Spare35() {}
    virtual bool MapObjectId(uint32_t id, uint32_t& out) = 0;  // slot 36

protected:
    ~cIQHImportRemapper() = default;
};

// Both have an entry for the other, neither entry holds a value in table 3,
// and each has a friend flag (0x10 or 0x20) for the other in table 1.
bool AreMutualFriendsOnly(cIQHPersonDescription* a, cIQHPersonDescription* b);
// Both have an entry for the other, and either the friend flags hold both
// ways or either entry holds a value in table 3.
bool AreMutualFriendsOrTable3(cIQHPersonDescription* a, cIQHPersonDescription* b);
// The three object types the import handles in its own way.
bool IsSpecialObjectType(cIQHImportObject* object);
// From data version 12 on: field 4 (a neighbour id) and fields 6:5 (a 32-bit
// id, high word in 6); from version 13 field 13 too.
void RemapImportedIds(cIQHImportRemapper* remapper, cIQHImportData* data);
