#pragma once
// Record objects that segments hand out, and the file adaptor over a record.
//
// One record object answers the record interface (key, access, Commit and
// Abort, raw bytes), the typed serial interface, and the framework's output
// and input streams; the streams keep their own string form (base-128
// length) and end in the record's raw Write and Read. The raw operations
// belong to the record kind:
// - cJBDBRecordMemoryBlock: a read view of a block shared by every reader of
//   a key (the block's count is atomic);
// - cJBDBRecordFileWindow: a read view of a stored range, read through a
//   4,096-byte window from the store;
// - cJBDBRecordWriteBuffer: a growing buffer that moves to a temporary file
//   when it reaches 2,000,000 bytes.
// Read views refuse writes: their bytes are shared with other readers.
//
// A record belongs to the thread that opened it; its count is not atomic.

#include <cstdint>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBPersist.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cXKFile;

// Longest string count ReadString accepts.
constexpr uint32_t kJBRecordMaxStringLength = 200000;
// Size at which a write buffer moves its bytes to a temporary file.
constexpr uint32_t kJBRecordSpillSize = 2000000;
constexpr uint32_t kJBRecordWindowSize = 4096;

// ---------------------------------------------------------------- record base

// Key, access, status and the owning segment (a held reference, dropped by
// Commit, Abort or destruction).
class cJBDBRecordBase : public cIJBPersistDBRecord {
public:
    const cJBResourceKey* GetKey() override;
    bool SetKey(const cJBResourceKey& key) override;
    uint8_t GetAccessFlags() override;
    // CloseRecord / AbortRecord on the owning segment, which is then let go;
    // false without one.
    bool Commit() override;
    bool Abort() override;
    bool QuerySegment(uint32_t iid, void** out) override;
    void SetSegment(cIJBPersistDBSegment* segment) override;
    bool TestStatus(uint8_t bits) override;
    void SetStatus(uint8_t bits, bool on) override;
    void SetAccess(uint8_t access) override;

    cIJBPersistDBSegment* GetSegment() const { return mSegment; }  // no reference added
    bool IsNativeByteOrder() const { return mNativeByteOrder; }

protected:
    cJBDBRecordBase() = default;
    ~cJBDBRecordBase() override;

    uint16_t mRefCount = 0;
    uint8_t mAccess = 0;
    uint8_t mStatus = 0;
    cJBResourceKey mKey;
    cIJBPersistDBSegment* mSegment = nullptr;
    bool mNativeByteOrder = true;

private:
    bool GiveBack(bool keep);
};

// ---------------------------------------------------------------- typed record

class cJBDBRecord : public cIJBPersistDBSerialRecord, public cJBDBRecordBase, public cJBHeapObject {
public:
    cJBDBRecord(const cJBDBRecord&) = delete;
    cJBDBRecord& operator=(const cJBDBRecord&) = delete;

    // 1 and 0xE56B8F03: the record part; 0xC56B8F08: the typed view;
    // 0xC51B11CB / 0x051B11BD: the stream parts.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    // A count below 2 destroys the record.
    uint32_t Release() override;

    cIJBPersistDBRecord* GetRecord() override;
    bool ReadBytes(void* buffer, uint32_t n) override;
    bool ReadUint8(uint8_t& v) override;
    bool ReadData(void* buffer, uint32_t n) override;
    bool ReadSint8(int8_t& v) override;
    bool ReadUint16Array(uint16_t* p, uint32_t n) override;
    bool ReadUint16(uint16_t& v) override;
    bool ReadSint16Array(int16_t* p, uint32_t n) override;
    bool ReadSint16(int16_t& v) override;
    bool ReadUint32Array(uint32_t* p, uint32_t n) override;
    bool ReadUint32(uint32_t& v) override;
    bool ReadSint32Array(int32_t* p, uint32_t n) override;
    bool ReadSint32(int32_t& v) override;
    bool ReadUint64Array(uint64_t* p, uint32_t n) override;
    bool ReadUint64(uint64_t& v) override;
    bool ReadSint64Array(int64_t* p, uint32_t n) override;
    bool ReadSint64(int64_t& v) override;
    bool ReadFloatArray(float* p, uint32_t n) override;
    bool ReadFloat(float& v) override;
    bool ReadDoubleArray(double* p, uint32_t n) override;
    bool ReadDouble(double& v) override;
    bool ReadString(cIJBString& out) override;
    bool ReadUint32x3(uint32_t& a, uint32_t& b, uint32_t& c) override;
    bool ReadVariant(cIJBVariant** out) override;
    bool WriteBytes(const void* buffer, uint32_t n) override;
    bool WriteUint8(uint8_t v) override;
    bool WriteData(const void* buffer, uint32_t n) override;
    bool WriteSint8(int8_t v) override;
    bool WriteUint16Array(const uint16_t* p, uint32_t n) override;
    bool WriteUint16(uint16_t v) override;
    bool WriteSint16Array(const int16_t* p, uint32_t n) override;
    bool WriteSint16(int16_t v) override;
    bool WriteUint32Array(const uint32_t* p, uint32_t n) override;
    bool WriteUint32(uint32_t v) override;
    bool WriteSint32Array(const int32_t* p, uint32_t n) override;
    bool WriteSint32(int32_t v) override;
    bool WriteUint64Array(const uint64_t* p, uint32_t n) override;
    bool WriteUint64(uint64_t v) override;
    bool WriteSint64Array(const int64_t* p, uint32_t n) override;
    bool WriteSint64(int64_t v) override;
    bool WriteFloatArray(const float* p, uint32_t n) override;
    bool WriteFloat(float v) override;
    bool WriteDoubleArray(const double* p, uint32_t n) override;
    bool WriteDouble(double v) override;
    bool WriteString(const cIJBString& text) override;
    bool WriteUint32x3(uint32_t a, uint32_t b, uint32_t c) override;
    bool WriteVariant(const cIJBVariant& value) override;
    bool ReadElements(void* buffer, uint32_t elementSize, uint32_t count) override;
    bool WriteElements(const void* buffer, uint32_t elementSize, uint32_t count) override;
    cXKOStream* WriteStringChained(const cIJBString& text) override;
    cXKOStream* GetOutputStream() override;
    cXKIStream* ReadStringChained(cIJBString& out) override;
    void SetFailed(uint8_t failed) override;

    // The raw operations of the kind; both interfaces reach the same ones.
    bool Read(void* buffer, uint32_t n) override = 0;
    bool Write(const void* buffer, uint32_t n) override = 0;
    uint32_t GetSize() override = 0;
    bool SetLength(uint32_t size) override = 0;
    uint32_t GetPosition() override = 0;
    bool SetPosition(uint32_t position) override = 0;
    bool Skip(uint32_t n) override = 0;
    bool SeekBy(int32_t delta) override = 0;
    // Access 0, no segment, position 0; the kind releases its contents.
    void Detach() override;

    uint8_t GetFailed() const { return mFailed; }
    // 1: little-endian as in memory; 0: integers byte-swapped. Applies to
    // the typed operations and both stream parts.
    void SetByteOrder(bool native);

protected:
    cJBDBRecord(const cJBResourceKey& key, uint8_t access);
    ~cJBDBRecord() override;
    // The kind's part of Detach.
    virtual void ReleaseContents() = 0;

    uint8_t mFailed = 0;

private:
    template <class T>
    bool ReadScalar(T& v);
    template <class T>
    bool WriteScalar(T v);
    template <class T>
    bool ReadArray(T* p, uint32_t n);
    template <class T>
    bool WriteArray(const T* p, uint32_t n);
    bool ReadStringText(cIJBString& out);
    bool BytesLeft(uint64_t n);

    class cOutPart final : public cXKOStream {
    public:
        explicit cOutPart(cJBDBRecord& owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner.QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        bool Flush() override { return true; }
        bool Write(const void* data, uint32_t n) override;
        // The record's failed byte.
        bool IsEnd() override { return mOwner.mFailed != 0; }

    private:
        cJBDBRecord& mOwner;
    };
    class cInPart final : public cXKIStream {
    public:
        explicit cInPart(cJBDBRecord& owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner.QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner.AddRef(); }
        uint32_t Release() override { return mOwner.Release(); }
        bool Skip(uint32_t n) override { return mOwner.Skip(n); }
        // A failed read marks the record failed.
        bool Read(void* data, uint32_t n) override;
        bool IsEnd() override { return mOwner.mFailed != 0; }

    private:
        cJBDBRecord& mOwner;
    };

    cOutPart mOut{*this};
    cInPart mIn{*this};
};

// ---------------------------------------------------------------- memory block

// A block of bytes shared by several readers; made with count 1, freed by
// its last Release (from any thread).
class cJBDBMemoryBlock {
public:
    // Null when the memory is not there. The bytes are zero.
    static cJBDBMemoryBlock* Create(uint32_t size);
    void AddRef();
    void Release();
    uint8_t* Data() { return mData; }
    uint32_t Size() const { return mSize; }

private:
    cJBDBMemoryBlock() = default;
    volatile uint32_t mRefCount = 1;
    uint32_t mSize = 0;
    uint8_t* mData = nullptr;
};

// Reads fail past the end (no partial reads); positions must stay below the
// size, though a read may end exactly at it. Writes and SetLength fail.
class cJBDBRecordMemoryBlock : public cJBDBRecord {
public:
    // Takes a reference to block.
    cJBDBRecordMemoryBlock(const cJBResourceKey& key, cJBDBMemoryBlock* block);

    bool Read(void* buffer, uint32_t n) override;
    bool Write(const void* buffer, uint32_t n) override;
    uint32_t GetSize() override;
    bool SetLength(uint32_t size) override;
    uint32_t GetPosition() override;
    bool SetPosition(uint32_t position) override;
    bool Skip(uint32_t n) override;
    bool SeekBy(int32_t delta) override;

    cJBDBMemoryBlock* GetBlock() const { return mBlock; }

protected:
    ~cJBDBRecordMemoryBlock() override;
    void ReleaseContents() override;

private:
    cJBDBMemoryBlock* mBlock;
    uint32_t mPosition = 0;
    uint32_t mSize;
};

// ---------------------------------------------------------------- file window

// A read view of size bytes stored at offset in a store. Reads go through a
// 4,096-byte window refilled from the store (ReadAt), or straight into the
// caller's buffer for long reads; a store failure sets the failed byte.
class cJBDBRecordFileWindow : public cJBDBRecord {
public:
    cJBDBRecordFileWindow(const cJBResourceKey& key, uint32_t offset, uint32_t size);

    bool Read(void* buffer, uint32_t n) override;
    bool Write(const void* buffer, uint32_t n) override;
    uint32_t GetSize() override;
    bool SetLength(uint32_t size) override;
    uint32_t GetPosition() override;
    bool SetPosition(uint32_t position) override;
    bool Skip(uint32_t n) override;
    bool SeekBy(int32_t delta) override;

protected:
    ~cJBDBRecordFileWindow() override = default;
    void ReleaseContents() override;
    // Exactly size bytes of the store at offset (counted from the store's
    // start, not the range's). The store's record kind supplies it; the base
    // has no store and fails.
    virtual bool ReadAt(void* buffer, uint32_t offset, uint32_t size);

private:
    bool Fill(uint32_t position);

    uint32_t mOffset;
    uint32_t mSize;
    uint32_t mPosition = 0;
    int64_t mWindowStart = -1;
    uint32_t mWindowLength = 0;
    uint8_t mWindow[kJBRecordWindowSize];
};

// ---------------------------------------------------------------- write buffer

class cJBDBRecordWriteBuffer : public cJBDBRecord {
public:
    cJBDBRecordWriteBuffer(const cJBResourceKey& key, uint8_t access);

    // The bytes of another record from its start, position 0 afterwards;
    // above the spill size they go straight to the temporary file in
    // 16,384-byte steps.
    bool LoadFrom(cIJBPersistDBRecord& source);
    bool LoadFrom(const void* data, uint32_t size);

    bool Read(void* buffer, uint32_t n) override;
    bool Write(const void* buffer, uint32_t n) override;
    uint32_t GetSize() override;
    // New bytes are 0.
    bool SetLength(uint32_t size) override;
    uint32_t GetPosition() override;
    // Any position.
    bool SetPosition(uint32_t position) override;
    bool Skip(uint32_t n) override;
    bool SeekBy(int32_t delta) override;

    bool HasSpilled() const { return mSpilled; }
    // The bytes while they are in memory (empty once spilled).
    const std::vector<uint8_t, JBAllocator<uint8_t>>& GetBytes() const { return mBytes; }

protected:
    ~cJBDBRecordWriteBuffer() override;
    void ReleaseContents() override;

private:
    bool Spill();
    void DropFile();

    std::vector<uint8_t, JBAllocator<uint8_t>> mBytes;
    uint32_t mPosition = 0;
    cXKFile* mFile = nullptr;  // held
    bool mSpilled = false;
};

// ---------------------------------------------------------------- record file

constexpr uint32_t kJBCLSID_cJBDBRecordFile = 0x0A32C0DA;
constexpr uint32_t kJBIID_cIJBDBRecordFile = 0x8A32C0AC;

class cIJBDBRecordFile : public cIJBUnknown {
public:
    virtual void SetRecord(cIJBPersistDBRecord* record) = 0;
    virtual cIJBPersistDBRecord* GetRecord() = 0;  // no reference added

protected:
    ~cIJBDBRecordFile() = default;
};

// A new record file adaptor (count 0): one open record seen as a framework
// file (cIJBFile, 0xE0203645). Closing it commits the record.
cIJBUnknown* JBCreateRecordFile();
