#pragma once
// The primitive describer (class 0xDB241995, interface cIQHPrimitiveDescriber
// of the object folder's headers), the operand text every describe routine
// shares, and the codecs of constant and temp references.

#include <cstdint>

class cIJBString;
class cIJBUnknown;
class cIQHObjectType;

// The class factory: a new describer with a count of 0.
cIJBUnknown* QHCreatePrimitiveDescriber();
// Forgets the process-wide me and stack-object definitions.
void QHClearDescriberObjects();

// A constant reference: scope in bits 13-14 (private, semi-global, global),
// tree offset in bits 7-12 and 15, item in bits 0-6.
bool QHDecodeConstantRef13(int16_t value, int16_t& treeId, int32_t& index);
bool QHEncodeConstantRef13(int16_t treeId, int32_t index, int16_t& value);
// A temp reference: scope by range of 8192, tree offset in bits 3-12, temp
// in bits 0-2.
bool QHDecodeTempRef10(int16_t value, int16_t& treeId, int32_t& temp);
bool QHEncodeTempRef10(int16_t treeId, int32_t temp, int16_t& value);
// The text list that names the flags of a variable, 0 for none.
uint16_t QHMapDataField(int32_t owner, int32_t index);
// Appends "<owner name> <label>" of an operand, with the fallbacks of the
// missing texts.
void QHFormatDataReference(cIQHObjectType* context, int32_t owner, int16_t index, cIJBString& out, int16_t treeId,
                           bool omitOwner);
