#pragma once
// Describe routines of the people, money, message, inventory, script and
// sound primitives.

#include <cstdint>

class cIJBString;
class cIQHObjectType;
class cIQHTreeFinder;

// Appends the node's operand text; false when the opcode has no routine
// here.
bool QHDescribePeoplePrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode,
                               const uint8_t* bytes, cIJBString& out, int16_t treeId);
// The filter words of a singular token search: "visible " / "hidden ",
// "memory " / "non-memory ", "shopping " / "non-shopping " for the flags the
// mask of byte 9 selects. The string is emptied first.
void QHFormatTokenFlags(const uint8_t* bytes, cIJBString& out);
