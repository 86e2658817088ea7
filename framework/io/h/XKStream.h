#pragma once
// The framework's byte streams: an abstract output and an abstract input
// stream with typed operations, and the streams built on them (null streams,
// text and debugger output, file streams, and the memory stream).
//
// Wire forms shared by every stream that keeps the base behaviour:
// - 16-, 32- and 64-bit integers in native little-endian order when the
//   byte-order flag is 1; with 0 the whole value is byte-reversed;
// - float and double always in native order, whatever the flag;
// - a length prefix is an unsigned base-128 number, low group first, the top
//   bit set on every byte but the last (at most 5 bytes for 32 bits);
// - a C string or string is its length prefix and its bytes, no terminator.
//
// Every operation is virtual so that other subsystems can derive their own
// streams (the record streams of the resource database embed one of each).
// No operation throws; failures are false results. A stream is used by one
// thread at a time.

#include <cstdint>
#include <iosfwd>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

class cIJBString;
class cXKOStream;
class cXKIStream;

constexpr uint32_t kJBIID_cXKOStream = 0xC51B11CB;
constexpr uint32_t kJBIID_cXKIStream = 0x051B11BD;
constexpr uint32_t kJBIID_cIJBStreamable = 0xE4FDA3D4;
constexpr uint32_t kJBIID_cIJBMemoryBuffer = 0x853D26DE;

// An object that saves itself to and loads itself from a stream.
class cIJBStreamable : public cIJBUnknown {
public:
    virtual bool Write(cXKOStream& stream) = 0;
    virtual bool Read(cXKIStream& stream) = 0;
    virtual uint32_t GetClassId() = 0;

protected:
    ~cIJBStreamable() = default;
};

// ---------------------------------------------------------------- output

class cXKOStream : public cIJBUnknown, public cJBHeapObject {
public:
    cXKOStream() = default;
    explicit cXKOStream(bool nativeByteOrder) : mNativeByteOrder(nativeByteOrder) {}
    cXKOStream(const cXKOStream&) = delete;
    cXKOStream& operator=(const cXKOStream&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count below 2 deletes the stream and returns 0.
    uint32_t Release() override;
    virtual bool Flush() = 0;
    virtual bool WriteInt8(int8_t v);
    virtual bool WriteUInt8(uint8_t v);
    virtual bool WriteInt16(int16_t v);
    virtual bool WriteUInt16(uint16_t v);
    virtual bool WriteInt32(int32_t v);
    virtual bool WriteUInt32(uint32_t v);
    virtual bool WriteInt64(int64_t v);
    virtual bool WriteUInt64(uint64_t v);
    virtual bool WriteFloat(float v);
    virtual bool WriteDouble(double v);
    // Length prefix, then the bytes; true for an empty text. A null text is
    // written as an empty one.
    virtual bool WriteCString(const char* text);
    virtual bool WriteString(const cIJBString& text);
    // The object's own Write with this stream.
    virtual bool WriteObject(cIJBStreamable& object);
    virtual bool Write(const void* data, uint32_t n) = 0;
    virtual bool IsEnd() = 0;
    // The context is a reference the stream carries for its users.
    virtual void SetContext(cIJBUnknown* context);
    virtual cIJBUnknown* GetContext();  // not AddRef'd
    virtual ~cXKOStream();              // releases the context
    // 1 native (little-endian), 0 byte-reversed integers.
    virtual bool SetByteOrder(bool nativeByteOrder);
    virtual bool Reset();

    bool GetByteOrder() const { return mNativeByteOrder; }

protected:
    // Integers of 2, 4 or 8 bytes in the wire order the flag asks for.
    bool WriteOrdered(const void* value, uint32_t size);

    uint32_t mRefCount = 0;
    bool mNativeByteOrder = true;
    cIJBUnknown* mContext = nullptr;
};

// ---------------------------------------------------------------- input

class cXKIStream : public cIJBUnknown, public cJBHeapObject {
public:
    cXKIStream() = default;
    explicit cXKIStream(bool nativeByteOrder) : mNativeByteOrder(nativeByteOrder) {}
    cXKIStream(const cXKIStream&) = delete;
    cXKIStream& operator=(const cXKIStream&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    virtual bool Skip(uint32_t n) = 0;
    // Each read stores its value only when all of its bytes were read.
    virtual bool ReadInt8(int8_t* out);
    virtual bool ReadUInt8(uint8_t* out);
    virtual bool ReadInt16(int16_t* out);
    virtual bool ReadUInt16(uint16_t* out);
    virtual bool ReadInt32(int32_t* out);
    virtual bool ReadUInt32(uint32_t* out);
    virtual bool ReadInt64(int64_t* out);
    virtual bool ReadUInt64(uint64_t* out);
    virtual bool ReadFloat(float* out);
    virtual bool ReadDouble(double* out);
    // buffer holds maxLength + 1 bytes. At most maxLength bytes of the text are
    // kept (the rest is skipped) and a terminator added. On failure the buffer
    // holds an empty text.
    virtual bool ReadCString(char* buffer, uint32_t maxLength);
    virtual bool ReadString(cIJBString& out);
    virtual bool ReadObject(cIJBStreamable& object);
    // True only when all n bytes were read.
    virtual bool Read(void* data, uint32_t n) = 0;
    virtual bool IsEnd() = 0;
    virtual void SetContext(cIJBUnknown* context);
    virtual cIJBUnknown* GetContext();
    virtual ~cXKIStream();
    virtual bool SetByteOrder(bool nativeByteOrder);
    virtual bool Reset();

    bool GetByteOrder() const { return mNativeByteOrder; }

protected:
    bool ReadOrdered(void* value, uint32_t size);
    // The base-128 length prefix; false at the end of the stream or when the
    // prefix runs past 5 bytes or 32 bits (corrupt data).
    bool ReadLengthPrefix(uint32_t& length);

    uint32_t mRefCount = 0;
    bool mNativeByteOrder = true;
    cIJBUnknown* mContext = nullptr;
};

// ---------------------------------------------------------------- null streams

// Accepts and discards everything.
class cXKNullOStream : public cXKOStream {
public:
    cXKNullOStream() : cXKOStream(false) {}
    bool Flush() override;
    bool Write(const void* data, uint32_t n) override;
    bool IsEnd() override;  // false
};

// Fails every read; after the first one IsEnd is true.
class cXKNullIStream : public cXKIStream {
public:
    cXKNullIStream() : cXKIStream(false) {}
    bool Skip(uint32_t n) override;
    bool Read(void* data, uint32_t n) override;
    bool IsEnd() override;

private:
    bool mEnd = false;
};

// ---------------------------------------------------------------- text output

// Writes numbers as text ("%d", "%u", "%lld", "%llu", "%g"; no separator) and
// raw bytes as a hex dump, all through WriteCString, which derived streams
// supply to put the text somewhere.
class cXKTextOStream : public cXKOStream {
public:
    cXKTextOStream() = default;
    bool WriteInt8(int8_t v) override;
    bool WriteUInt8(uint8_t v) override;
    bool WriteInt16(int16_t v) override;
    bool WriteUInt16(uint16_t v) override;
    bool WriteInt32(int32_t v) override;
    bool WriteUInt32(uint32_t v) override;
    bool WriteInt64(int64_t v) override;
    bool WriteUInt64(uint64_t v) override;
    bool WriteFloat(float v) override;
    bool WriteDouble(double v) override;
    // Writes the text itself.
    bool WriteCString(const char* text) override = 0;
    bool WriteString(const cIJBString& text) override;
    // "\nHEXDUMP:\n", then "%02x " per byte with a newline after every 25th,
    // then a newline. Stops at the first failed write.
    bool Write(const void* data, uint32_t n) override;
    bool IsEnd() override;  // true
};

// Text for a watching debugger.
class cXKDebugOStream : public cXKTextOStream {
public:
    bool Flush() override;
    bool WriteCString(const char* text) override;
};

// ---------------------------------------------------------------- file streams

// A file written in binary (the base wire forms, except that WriteCString
// writes the bytes alone) or text form (numbers and texts as text). A failed
// open leaves a stream whose writes fail and whose IsEnd is true.
class cXKOFileStream : public cXKOStream {
public:
    cXKOFileStream(const cIJBString& path, bool binary, bool nativeByteOrder, bool flushAfterText,
                   bool append);
    cXKOFileStream(const char* path, bool binary, bool nativeByteOrder, bool flushAfterText,
                   bool append);
    ~cXKOFileStream() override;

    bool Flush() override;
    bool WriteInt8(int8_t v) override;
    bool WriteUInt8(uint8_t v) override;
    bool WriteInt16(int16_t v) override;
    bool WriteUInt16(uint16_t v) override;
    bool WriteInt32(int32_t v) override;
    bool WriteUInt32(uint32_t v) override;
    bool WriteInt64(int64_t v) override;
    bool WriteUInt64(uint64_t v) override;
    bool WriteFloat(float v) override;
    bool WriteDouble(double v) override;
    bool WriteCString(const char* text) override;
    bool WriteString(const cIJBString& text) override;
    bool Write(const void* data, uint32_t n) override;
    // True when the file stream has its bad, fail or end bit.
    bool IsEnd() override;

private:
    void Open(const char* path, bool append);
    bool Good() const;

    std::ofstream* mFile = nullptr;
    bool mBinary;
    bool mFlushAfterText;
};

// A file read in binary (the base wire forms) or text form: 8-bit reads take
// one raw character, other numbers are parsed from text, WriteCString's
// counterpart reads up to a NUL character.
class cXKIFileStream : public cXKIStream {
public:
    cXKIFileStream(const cIJBString& path, bool binary, bool nativeByteOrder);
    ~cXKIFileStream() override;

    // Ignores n characters.
    bool Skip(uint32_t n) override;
    bool ReadInt8(int8_t* out) override;
    bool ReadUInt8(uint8_t* out) override;
    bool ReadInt16(int16_t* out) override;
    bool ReadUInt16(uint16_t* out) override;
    bool ReadInt32(int32_t* out) override;
    bool ReadUInt32(uint32_t* out) override;
    bool ReadInt64(int64_t* out) override;
    bool ReadUInt64(uint64_t* out) override;
    bool ReadFloat(float* out) override;
    bool ReadDouble(double* out) override;
    // Text form: characters up to a NUL or maxLength - 1 of them.
    bool ReadCString(char* buffer, uint32_t maxLength) override;
    // Text form: characters up to a NUL or the end.
    bool ReadString(cIJBString& out) override;
    bool Read(void* data, uint32_t n) override;
    bool IsEnd() override;

private:
    bool Good() const;

    std::ifstream* mFile = nullptr;
    bool mBinary;
};

// ---------------------------------------------------------------- memory stream

// The memory stream's own view: its bytes, and saving them to and loading
// them from another stream (as the streamable Write and Read).
class cIJBMemoryBuffer : public cIJBStreamable {
public:
    // Write: the size as a 32-bit number, then the data.
    // Read: a 32-bit size, then that many bytes become the data (the read
    // position is kept). False, with the end flag set, when the size is more
    // than the source holds, the buffer cannot grow, or the data ends early
    // (the bytes that did arrive are kept).
    // GetClassId: 0.
    virtual cXKOStream* GetOStream() = 0;  // not AddRef'd
    virtual cXKIStream* GetIStream() = 0;  // not AddRef'd
    virtual bool SetByteOrder(bool nativeByteOrder) = 0;
    virtual bool Reset() = 0;
    virtual uint8_t* GetBuffer() = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetCapacity() = 0;
    virtual bool IsEnd() = 0;

    bool SaveTo(cXKOStream& stream) { return Write(stream); }
    bool LoadFrom(cXKIStream& stream) { return Read(stream); }

protected:
    ~cIJBMemoryBuffer() = default;
};

// Both directions over one growing buffer: writes append at the end, reads
// start at the beginning. One reference count and one end flag serve both
// sides; a read or skip that finds too few bytes sets the end flag and moves
// nothing, a complete one clears it. The game's in-memory records extend it.
class cXKMemoryStream : public cXKOStream, public cXKIStream, public cIJBMemoryBuffer {
public:
    explicit cXKMemoryStream(bool nativeByteOrder = true);
    ~cXKMemoryStream() override;

    using cXKOStream::operator new;
    using cXKOStream::operator delete;

    // Ids 0x853D26DE and 0xE4FDA3D4 give the buffer view, 1 and the output
    // id the output side, the input id the input side.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // Output side.
    bool Flush() override;
    // Appends n bytes (nothing for null data or n = 0). False, with the end
    // flag set, when the buffer cannot grow.
    bool Write(const void* data, uint32_t n) override;
    // Both sides; only while no buffer exists, true in any case.
    bool SetByteOrder(bool nativeByteOrder) override;
    // Frees the buffer; size, capacity and read position become 0.
    bool Reset() override;
    virtual void SetEnd(bool end);

    // Input side.
    bool Skip(uint32_t n) override;
    bool Read(void* data, uint32_t n) override;

    // Both sides share one context.
    void SetContext(cIJBUnknown* context) override;
    cIJBUnknown* GetContext() override;
    bool IsEnd() override;

    // Buffer view.
    bool Write(cXKOStream& stream) override;
    bool Read(cXKIStream& stream) override;
    uint32_t GetClassId() override;
    cXKOStream* GetOStream() override;
    cXKIStream* GetIStream() override;
    uint8_t* GetBuffer() override;
    uint32_t GetSize() override;
    uint32_t GetCapacity() override;

    uint32_t GetReadPosition() const { return mReadPosition; }
    uint32_t GetRemaining() const { return mSize - mReadPosition; }

protected:
    // Room for n more bytes after the data (the new bytes are 0); false when
    // the buffer cannot grow.
    bool Reserve(uint32_t n);

    uint32_t mSharedRefCount = 0;
    uint32_t mSize = 0;
    uint32_t mCapacity = 0;
    uint32_t mReadPosition = 0;
    bool mEnd = false;
    uint8_t* mBuffer = nullptr;
};
