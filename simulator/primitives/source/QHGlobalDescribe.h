#pragma once
// Describe routines of the global call, material change and object effect
// primitives.

#include <cstdint>

class cIJBString;
class cIQHObjectType;
class cIQHTreeFinder;

// Appends the node's operand text; false when the opcode has no routine
// here.
bool QHDescribeGlobalPrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                               cIJBString& out, int16_t treeId);
