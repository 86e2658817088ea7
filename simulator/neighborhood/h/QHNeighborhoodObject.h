#pragma once
// The neighbourhood object (interface cIQHNeighborhood in
// persist/game/h/QHNeighborhood.h), its NGBH record (version 194; older
// versions read with their field gates) and its owner records.

#include <cstdint>

class cIJBUnknown;

// A new neighbourhood with no reference yet.
cIJBUnknown* QHCreateNeighborhood();
