#pragma once
// Token streams: a resource stored as a flat list of numbered, typed
// elements inside one record, in a binary form ("TKB1") or a text form
// ("TKT1") that people can read and edit. Each element has a 32-bit id, a
// type code, an item count and a name (kept by the text form only); the
// elements are visited in ascending id order, so both forms are written in
// one order whatever order the values were set in.
//
// The token-stream resource factory reads and writes resources that answer
// cIJBTokenSerializable: it opens a stream on the resource's record and lets
// the resource read or set its elements.

#include <cstdint>

#include "framework/kernel/h/JBPersist.h"

class cIJBPersistDBSerialRecord;
class cIJBString;

constexpr uint32_t kJBCLSID_cXKTokenResourceFactory = 0x02AE197F;
constexpr uint32_t kJBIID_cIJBTokenStream = 0xA2ACE662;
constexpr uint32_t kJBIID_cIJBTokenSerializable = 0xA2ACE668;

// The first 32-bit value of a token record: "TKT1" and "TKB1" read as
// little-endian words.
constexpr uint32_t kJBTokenFormatText = 0x31544B54;
constexpr uint32_t kJBTokenFormatBinary = 0x31424B54;
// Id 1 is the end token that closes every stored stream.
constexpr uint32_t kJBTokenEndId = 1;

// Element types.
enum : uint16_t {
    kJBTokenUint8 = 1,
    kJBTokenUint16 = 2,
    kJBTokenUint32 = 3,
    kJBTokenSint32 = 4,
    kJBTokenFloat32 = 5,
    kJBTokenSint64 = 6,
    kJBTokenString = 7,
    kJBTokenKey = 8,      // type, group and instance are stored; never the high word
    kJBTokenSint8 = 9,
    kJBTokenSint16 = 10,
    kJBTokenUint64 = 11,
    kJBTokenFloat64 = 12,
};

// Names an element: an element exists with exactly one type and count.
struct cJBTokenDescriptor {
    uint32_t id = 0;
    uint16_t type = 0;
    uint16_t count = 0;
};

// Every result is a boolean. A getter answers false when no element has the
// descriptor's id, type and count, or when the index is not below the count;
// a setter creates the element when it is missing (an element of the same
// id with another type or count is replaced, losing its values). Elements of
// types 9 to 12 are stored and read back but have no accessors.
class cIJBTokenStream : public cIJBUnknown {
public:
    // Reads the tag, then every element; on failure the stream holds nothing.
    virtual bool OpenForRead(cIJBPersistDBSerialRecord* record) = 0;
    // The same for a caller that has consumed the tag already.
    virtual bool OpenForReadAs(cIJBPersistDBSerialRecord* record, uint32_t tag) = 0;
    // Nothing is written before the stream's last reference goes.
    virtual bool OpenForWriteText(cIJBPersistDBSerialRecord* record) = 0;
    virtual bool OpenForWriteBinary(cIJBPersistDBSerialRecord* record) = 0;
    virtual bool GetRecordKey(cJBResourceKey& out) = 0;
    // The tag while open, else 0.
    virtual uint32_t GetFormat() = 0;
    virtual bool IsText() = 0;
    virtual bool HasElement(const cJBTokenDescriptor& descriptor) = 0;
    virtual bool SetElementName(const cJBTokenDescriptor& descriptor, const cIJBString& name) = 0;
    virtual bool GetUint8(const cJBTokenDescriptor& descriptor, uint8_t& out, uint32_t index) = 0;
    virtual bool GetSint8(const cJBTokenDescriptor& descriptor, int8_t& out, uint32_t index) = 0;
    virtual bool GetUint16(const cJBTokenDescriptor& descriptor, uint16_t& out, uint32_t index) = 0;
    virtual bool GetSint16(const cJBTokenDescriptor& descriptor, int16_t& out, uint32_t index) = 0;
    virtual bool GetUint32(const cJBTokenDescriptor& descriptor, uint32_t& out, uint32_t index) = 0;
    virtual bool GetSint32(const cJBTokenDescriptor& descriptor, int32_t& out, uint32_t index) = 0;
    virtual bool GetUint64(const cJBTokenDescriptor& descriptor, uint64_t& out, uint32_t index) = 0;
    virtual bool GetSint64(const cJBTokenDescriptor& descriptor, int64_t& out, uint32_t index) = 0;
    virtual bool GetFloat32(const cJBTokenDescriptor& descriptor, float& out, uint32_t index) = 0;
    virtual bool GetFloat64(const cJBTokenDescriptor& descriptor, double& out, uint32_t index) = 0;
    virtual bool GetString(const cJBTokenDescriptor& descriptor, cIJBString& out, uint32_t index) = 0;
    virtual bool GetKey(const cJBTokenDescriptor& descriptor, cJBResourceKey& out, uint32_t index) = 0;
    virtual bool SetUint8(const cJBTokenDescriptor& descriptor, uint8_t value, uint32_t index) = 0;
    virtual bool SetSint8(const cJBTokenDescriptor& descriptor, int8_t value, uint32_t index) = 0;
    virtual bool SetUint16(const cJBTokenDescriptor& descriptor, uint16_t value, uint32_t index) = 0;
    virtual bool SetSint16(const cJBTokenDescriptor& descriptor, int16_t value, uint32_t index) = 0;
    virtual bool SetUint32(const cJBTokenDescriptor& descriptor, uint32_t value, uint32_t index) = 0;
    virtual bool SetSint32(const cJBTokenDescriptor& descriptor, int32_t value, uint32_t index) = 0;
    virtual bool SetUint64(const cJBTokenDescriptor& descriptor, uint64_t value, uint32_t index) = 0;
    virtual bool SetSint64(const cJBTokenDescriptor& descriptor, int64_t value, uint32_t index) = 0;
    virtual bool SetFloat32(const cJBTokenDescriptor& descriptor, float value, uint32_t index) = 0;
    virtual bool SetFloat64(const cJBTokenDescriptor& descriptor, double value, uint32_t index) = 0;
    virtual bool SetString(const cJBTokenDescriptor& descriptor, const cIJBString& value, uint32_t index) = 0;
    virtual bool SetKey(const cJBTokenDescriptor& descriptor, const cJBResourceKey& value, uint32_t index) = 0;

protected:
    virtual ~cIJBTokenStream() = default;
};

// Answered by resources that are stored as token streams.
class cIJBTokenSerializable : public cIJBUnknown {
public:
    virtual bool ReadTokens(cIJBTokenStream* stream) = 0;
    virtual bool WriteTokens(cIJBTokenStream* stream) = 0;
    virtual bool TokenReserved5() { return false; }
    // True: saved in the text form.
    virtual bool PrefersText() = 0;

protected:
    ~cIJBTokenSerializable() = default;
};

// A new, closed token stream with one reference for the caller. Its last
// Release writes what was opened for writing.
cIJBTokenStream* JBCreateTokenStream();
// Writes what a stream opened for writing holds and closes it, as its last
// Release would, but answers whether every byte reached the record. False
// for a stream that is not open for writing.
bool JBCloseTokenStream(cIJBTokenStream* stream);

// The factory's creator for the component object (count 0).
cIJBUnknown* JBCreateTokenResourceFactory();
