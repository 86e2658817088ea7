#pragma once
// The lot placement the neighbourhood keeps per lot (interface cIQHLot in
// persist/game/h/QHNeighbourhoodObjects.h): position, facing, elevation,
// the lot id (value A), the resident person id (value B), a description
// text and the lot description it holds. Its record is version 14; older
// versions down to 7 are read.

#include <cstdint>

class cIJBUnknown;

constexpr uint16_t kQHNeighborhoodLotVersion = 14;
// The elevation before it is known (the lowest float).
constexpr uint32_t kQHUnknownElevationBits = 0xFF7FFFFF;

// A new placement holding a new, empty description; no reference yet.
cIJBUnknown* QHCreateNeighborhoodLot();
