#pragma once
// Free functions beside the object module for the owned-business panels,
// the neighbour views and the object module itself. They keep no state and
// reach the game's components through the component table and the object
// module; every one answers its "nothing" value when a component is
// missing. The neighbourhood manager's state and mode flag are
// QHGetGameState and QHGetModeFlag (QHVMServices.h).

#include <cstdint>
#include <vector>

class cIJBUnknown;
class cIQHNeighborItem;
class cIQHObjectEffects;
class cIQHObjectInstance;
class cIQHPersonDescription;
class cIQHFamily;

// The definition data field 203 value that marks content of the add-on
// whose bit is 3 of the installed-content mask.
constexpr uint32_t kQHSpecialObjectMark = 0xD07B9CE9;
// The keys a neighbour's items are stored under, in the order they are
// listed.
constexpr uint32_t kQHNeighborItemKeys[7] = {0x505FDC28, 0x705FDC8F, 0x905FDBB5, 0x505FDBC6,
                                            0xB05FDC1B, 0x105FDC52, 0xD05FDB91};

// A listed item and whether its record's kind differs from the default.
struct sQHNeighborItemEntry {
    cIQHNeighborItem* item = nullptr;
    bool kindDiffers = false;
};

// The global constants (type BCON, group 0x7FD46CD0) of the instance in the
// interface iid, through the simulator system; false without them.
bool QHReadGlobalConstants(uint32_t instance, uint32_t iid, void** out);

// The first object of the object table whose definition field 42 is 1.
cIQHObjectInstance* QHFindBusinessObject();
// Entry i of the business object's constants 351 times 0.01, for every
// entry; false (out emptied) without the object or the table.
bool QHReadBusinessPercentages(std::vector<float>& out);

// The neighbour table's record of the id, creating none; no reference.
cIQHPersonDescription* QHGetNeighbor(int16_t neighbourId);
// The person on the lot whose definition is the neighbour's; null when the
// neighbour is not on the lot.
cIJBUnknown* QHFindLotPersonOfNeighbor(cIQHPersonDescription* neighbour);
// The family numbered by the neighbour's person data word 61; no reference.
cIQHFamily* QHGetNeighborLinkedRecord(int16_t neighbourId);

// Appends the neighbour's items under the seven keys, in their order: the
// ones that are not the record's end marker and pass their validity test
// (and, with onlyActive, report themselves active).
void QHCollectNeighborItems(int16_t neighbourId, std::vector<sQHNeighborItemEntry>& out, bool onlyActive);
// The same for the neighbour the object reports (its object data word of
// the neighbour id).
void QHCollectObjectNeighborItems(cIQHObjectInstance* object, std::vector<sQHNeighborItemEntry>& out,
                                  bool onlyActive);

// Whether the object's definition field 203 is kQHSpecialObjectMark.
bool QHIsSpecialObjectDefinition(cIQHObjectInstance* object);
// For such an object, whether its add-on is installed; false otherwise.
bool QHIsSpecialObjectEnabled(cIQHObjectInstance* object);
// QHIsSpecialObjectDefinition for any interface of an object.
bool QHIsFlaggedSpecialObject(cIJBUnknown* object);

// The object's effects extension, with a reference for the caller; null
// when it has none.
cIQHObjectEffects* QHGetAttachedExtension(cIQHObjectInstance* object);
