#pragma once
// The inventory and its token as the game makes them (interfaces in
// persist/game/h/QHInventory.h and QHInventoryToken.h). A singular token may
// carry the saved state of a real object: an object package and its copied
// resources, stored under the inventory's owner group with the token's
// instance id, ids taken from the owner group's instance counter (the one
// object packages use, so the two never hand out the same id).

#include <cstdint>
#include <vector>

class cIJBUnknown;
class cIJBPersistDBSegment;
class cJBCOMDirector;

// The types stored per instance id as a token's instance data.
constexpr uint32_t kQHInstanceDataTypes[3] = {0x4F6FD33D, 0xAF74F8CD, 0xAF74F8E0};

// A save version that stores everything a token has; a stream without a
// version context reads as this one.
constexpr int32_t kQHInventorySaveVersion = 197;
constexpr uint32_t kQHInventoryRecordVersion = 190;

// New objects with no reference yet.
cIJBUnknown* QHCreateInventoryToken();
cIJBUnknown* QHCreateInventory();
void QHRegisterInventoryClasses(cJBCOMDirector& director);

// Takes increment ids from the owner group's counter in writer and answers
// the last one taken; 0 takes none and answers the next free id (a new
// counter starts at 1000). 0 when the counter cannot be read or written.
int32_t QHAllocateTokenIds(int32_t increment, uint32_t ownerGroup, cIJBPersistDBSegment* writer);
// Removes every instance-data record of the owner group whose instance is
// not in usedIds; answers how many went.
int32_t QHRemoveOrphanInstanceData(const std::vector<int32_t>& usedIds, uint32_t ownerGroup,
                                   cIJBPersistDBSegment* writer);

// Where an owner group's records live: by default the first segment of the
// group that the persistence system knows (a writable one preferred). The
// lookup answers a segment with a reference for the caller, or null. A null
// lookup restores the default.
using QHOwnerSegmentLookup = cIJBPersistDBSegment* (*)(uint32_t group);
void QHSetOwnerSegmentLookup(QHOwnerSegmentLookup lookup);
