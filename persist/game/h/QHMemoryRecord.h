#pragma once
// A database record whose bytes live in a growing memory buffer instead of a
// segment: the copy the game takes of a record it opens by key, and the
// buffer in which a record is built (through the output stream) before a
// resource file writes it into a segment.
//
// Records written through resource files begin with a name field (normally
// 64 zero-padded bytes); positions and sizes seen through the record
// interface count from its end.

#include <cstdint>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/text/h/JBString.h"

constexpr uint32_t kQHCLSID_cQHMemoryRecord = 0x2B70A71B;
constexpr uint32_t kQHIID_cIQHMemoryRecord = 0x3B2271C0;
// The size of the name field at the start of a record written by a resource
// file.
constexpr uint32_t kQHRecordNameFieldSize = 64;

class cIQHMemoryRecord : public cIJBUnknown {
public:
    virtual cXKOStream* GetOutputStream() = 0;  // no reference added
    virtual cXKIStream* GetInputStream() = 0;
    virtual cIJBMemoryBuffer* GetBufferInterface() = 0;
    virtual cIJBPersistDBRecord* GetRecord() = 0;
    // Only while the buffer is empty.
    virtual bool SetByteOrder(bool native) = 0;
    // Frees the buffer; size, position and capacity become 0.
    virtual void Clear() = 0;
    virtual uint8_t* GetPayload() = 0;
    virtual uint32_t GetPayloadSize() = 0;
    virtual uint8_t* GetData() = 0;
    virtual uint32_t GetNameFieldSize() = 0;
    virtual void SetNameFieldSize(uint32_t n) = 0;
    // The data size becomes name field + n, the buffer growing as needed.
    virtual void SetPayloadSize(uint32_t n) = 0;
    virtual uint32_t GetPayloadLength() = 0;
    // Read position = name field + position; refused past the data.
    virtual bool SetPosition(uint32_t position) = 0;
    virtual uint32_t GetPosition() = 0;
    // Appends.
    virtual bool Write(const void* bytes, uint32_t n) = 0;
    virtual bool Fill(uint8_t byte, uint32_t n) = 0;
    // The zero-terminated text at the read position; the position moves past
    // its terminator, rounded up to an even offset. A text whose terminator
    // is missing fails, sets the error flag and leaves out and the position.
    virtual bool ReadPaddedString(cIJBString& out) = 0;
    // False when the buffer cannot grow.
    virtual bool SetPayloadSizeChecked(uint32_t n) = 0;
    virtual void SetName(const cIJBString& name) = 0;
    // The name set, or the text at the start of the name field; false when
    // there is neither.
    virtual bool GetName(cIJBString& out) = 0;
    virtual const cJBResourceKey* GetKey() = 0;
    virtual bool SetKey(const cJBResourceKey& key) = 0;
    virtual void SetStatusByte(uint8_t status) = 0;
    virtual uint8_t GetStatusByte() = 0;

protected:
    ~cIQHMemoryRecord() = default;
};

// A new memory record (count 0), answering its record interface.
cIJBUnknown* QHCreateMemoryRecord();
// A memory record holding a copy of source's bytes under its key, the name
// field covering at most the first 64 bytes, position 0; source is
// committed (handed back to its segment) and drops its data. One reference
// in out.
bool QHCopySerialRecord(cIJBPersistDBSerialRecord& source, cIQHMemoryRecord** out);
