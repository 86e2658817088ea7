#pragma once
// The lot description as the game makes it (interface cIQHLotDescription in
// persist/game/h/QHNeighbourhoodObjects.h): a lot's size in tiles, kind,
// road sides, base facing, flags, name, description and the terrain heights
// at its tile corners, with its record (version 6; older versions read).

#include <cstdint>

class cIJBUnknown;

constexpr uint16_t kQHLotDescriptionVersion = 6;
// Set by every setter; clearing it alone is how the changed state resets.
constexpr uint32_t kQHLotChangedFlag = 0x20;

// A new, empty description with no reference yet.
cIJBUnknown* QHCreateLotDescription();
