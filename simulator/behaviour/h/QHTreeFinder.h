#pragma once
// The tree finder maps 16-bit tree ids to the trees of its three sources;
// its interface is declared with the object folder. This header makes one
// and gives the id scopes.

#include <cstdint>

class cIJBUnknown;

// Scopes of tree ids.
constexpr int32_t kQHScopePrimitives = 0;
constexpr int32_t kQHScopeGlobal = 1;
constexpr int32_t kQHScopePrivate = 2;
constexpr int32_t kQHScopeSemiGlobal = 3;

int32_t QHScopeOfTreeId(int16_t treeId);

// A new finder (count 0) without sources.
cIJBUnknown* QHCreateTreeFinder();

// Empties the program-wide breakpoint list (and forgets its file).
void QHClearBreakpoints();
// The number of breakpoint records held.
uint32_t QHBreakpointCount();
