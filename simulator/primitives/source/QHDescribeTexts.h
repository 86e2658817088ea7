#pragma once
// Describe routines of the primitives that other components execute
// (animation, look-at, light, ray, person and handler-table primitives) and
// of the dialog, UI control, interaction string and debug window primitives.

#include <cstdint>

class cIJBString;
class cIQHObjectType;
class cIQHTreeFinder;

// Appends the bracketed text of the node's operands; false when the opcode
// has no routine here.
bool QHDescribeMorePrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                             cIJBString& out, int16_t treeId);
// The same for the object primitives (QHObjectPrimitiveTexts.cpp).
bool QHDescribeObjectPrimitive(cIQHObjectType* context, cIQHTreeFinder* namer, uint16_t opcode, const uint8_t* bytes,
                               cIJBString& out, int16_t treeId);
