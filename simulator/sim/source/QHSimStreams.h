#pragma once
// Stream helpers the simulation's record readers share: how many bytes a
// stream still holds, so that a stored count is checked before anything
// grows, and texts stored as a 32-bit length and bytes.

#include <cstdint>

class cIJBString;
class cXKIStream;
class cXKOStream;

// The bytes left in the stream when it can tell (a memory stream or a
// record of the resource database); false when it cannot.
bool QHBytesLeft(cXKIStream& stream, uint64_t& left);
// True when count items of at least itemBytes each can still be in the
// stream (always true when the stream cannot tell).
bool QHCountFits(cXKIStream& stream, uint64_t count, uint64_t itemBytes);

// A text stored as a 32-bit length and its bytes. The length is checked
// against the bytes left; where the stream cannot tell, the text grows only
// as its bytes arrive.
bool QHReadCountedText(cXKIStream& stream, cIJBString& out);
bool QHWriteCountedText(cXKOStream& stream, const cIJBString& text);

// A text in the framework stream's own form (a base-128 length, low group
// first, then the bytes), written and read byte by byte so that a record
// stream's own string form never replaces it. The length is checked against
// the bytes left.
bool QHReadStreamText(cXKIStream& stream, cIJBString& out);
bool QHWriteStreamText(cXKOStream& stream, const cIJBString& text);
