#pragma once
// Cursor resources: a Windows cursor (or icon) file of 32 x 32 pixels in two
// colours, stored as a resource and turned into the framework's cursor
// object, shown either as a system cursor made from its masks or as a
// software cursor drawn from an image.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

class cIJBPersistDBSerialRecord;
class cXKCursor;

constexpr uint32_t kJBResourceTypeCursor = 0x686AA4B0;
constexpr uint32_t kJBCLSID_cXKCursorResourceFactory = 0xC8696797;
constexpr uint32_t kJBIID_cIJBCursorResource = 0x88696706;
constexpr uint32_t kJBIID_cIJBCursorLoader = 0x08696779;

// Ids the cursor object answers are answered by it, then this interface's,
// then the resource part's.
class cIJBCursorResource : public cIJBUnknown {
public:
    virtual bool SetCursor(cXKCursor* cursor) = 0;
    // The cursor object's answer for its own id.
    virtual bool GetCursor(cXKCursor** out) = 0;
    virtual bool QueryCursor(uint32_t iid, void** out) = 0;
    // Reads the first image of a cursor file into the cursor: its masks for
    // a system cursor, an image with a magenta colour key for a software one.
    virtual bool ReadCursorFile(cIJBPersistDBSerialRecord* stream) = 0;

protected:
    ~cIJBCursorResource() = default;
};

// The factory's loader: a cursor straight from a stream.
class cIJBCursorLoader : public cIJBUnknown {
public:
    virtual bool LoadCursor(cXKCursor** out, cIJBPersistDBSerialRecord* stream) = 0;

protected:
    ~cIJBCursorLoader() = default;
};

// The factory's creator (count 0), answered through its factory interface.
cIJBUnknown* JBCreateCursorResourceFactory();
