#include "persist/game/h/QHMemoryRecord.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBDBSegment.h"

namespace {

// The record interface reports the payload size; the buffer interface's
// GetSize of the same signature keeps the data size.
class cRecordPart : public cIJBPersistDBRecord {
public:
    uint32_t GetSize() final { return GetRecordSize(); }
    virtual uint32_t GetRecordSize() = 0;

protected:
    ~cRecordPart() override = default;
};

class cQHMemoryRecord final : public cXKMemoryStream, public cIQHMemoryRecord, public cRecordPart {
public:
    using cXKMemoryStream::operator new;
    using cXKMemoryStream::operator delete;
    using cXKMemoryStream::Read;
    using cXKMemoryStream::Write;

    cQHMemoryRecord() : cXKMemoryStream(true) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kQHIID_cIQHMemoryRecord) {
            *out = static_cast<cIQHMemoryRecord*>(this);
        } else if (out && iid == kJBIID_cIJBPersistDBRecord) {
            *out = static_cast<cIJBPersistDBRecord*>(this);
        } else {
            return cXKMemoryStream::QueryInterface(iid, out);
        }
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return cXKMemoryStream::AddRef(); }
    uint32_t Release() override { return cXKMemoryStream::Release(); }

    // Shared by the stream, record and memory-record interfaces.
    bool Write(const void* bytes, uint32_t n) override { return cXKMemoryStream::Write(bytes, n); }
    bool Read(void* buffer, uint32_t n) override { return cXKMemoryStream::Read(buffer, n); }
    bool Skip(uint32_t n) override { return cXKMemoryStream::Skip(n); }
    bool SetByteOrder(bool native) override { return cXKMemoryStream::SetByteOrder(native); }

    // cIQHMemoryRecord
    cXKOStream* GetOutputStream() override { return static_cast<cXKOStream*>(this); }
    cXKIStream* GetInputStream() override { return static_cast<cXKIStream*>(this); }
    cIJBMemoryBuffer* GetBufferInterface() override { return static_cast<cIJBMemoryBuffer*>(this); }
    cIJBPersistDBRecord* GetRecord() override { return static_cast<cIJBPersistDBRecord*>(this); }
    void Clear() override { Reset(); }
    uint8_t* GetPayload() override { return mBuffer ? mBuffer + std::min(mNameFieldSize, mSize) : nullptr; }
    uint32_t GetPayloadSize() override { return mSize > mNameFieldSize ? mSize - mNameFieldSize : 0; }
    uint8_t* GetData() override { return mBuffer; }
    uint32_t GetNameFieldSize() override { return mNameFieldSize; }
    void SetNameFieldSize(uint32_t n) override { mNameFieldSize = n; }
    void SetPayloadSize(uint32_t n) override { SetPayloadSizeChecked(n); }
    uint32_t GetPayloadLength() override { return GetPayloadSize(); }
    bool SetPosition(uint32_t position) override {
        const uint64_t at = static_cast<uint64_t>(mNameFieldSize) + position;
        // The stream's reads count on a position within the data.
        if (at > mSize)
            return false;
        mReadPosition = static_cast<uint32_t>(at);
        return true;
    }
    uint32_t GetPosition() override {
        return mReadPosition > mNameFieldSize ? mReadPosition - mNameFieldSize : 0;
    }
    bool Fill(uint8_t byte, uint32_t n) override {
        if (n == 0)
            return true;
        if (!Reserve(n)) {
            SetEnd(true);
            return false;
        }
        std::memset(mBuffer + mSize, byte, n);
        mSize += n;
        return true;
    }
    bool ReadPaddedString(cIJBString& out) override {
        const uint32_t start = mReadPosition;
        const uint8_t* from = mBuffer ? mBuffer + start : nullptr;
        const uint32_t left = mSize - start;
        const void* end = from && left ? std::memchr(from, 0, left) : nullptr;
        if (!end) {
            SetEnd(true);
            return false;
        }
        const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - from);
        // Even offsets, but never past the data (an odd-sized record ends
        // with its text).
        mReadPosition = std::min<uint32_t>((start + length + 2) & ~1u, mSize);
        out.SetChars(reinterpret_cast<const char*>(from), length);
        SetEnd(false);
        return true;
    }
    bool SetPayloadSizeChecked(uint32_t n) override {
        const uint64_t size = static_cast<uint64_t>(mNameFieldSize) + n;
        if (size > 0xFFFFFFFFu)
            return false;
        if (size > mSize && !Reserve(static_cast<uint32_t>(size - mSize))) {
            SetEnd(true);
            return false;
        }
        mSize = static_cast<uint32_t>(size);
        if (mReadPosition > mSize)
            mReadPosition = mSize;
        return true;
    }
    void SetName(const cIJBString& name) override {
        mName.AssignString(name);
        mHasName = true;
    }
    bool GetName(cIJBString& out) override {
        if (!mHasName && mNameFieldSize > 0 && mSize > 0 && mBuffer[0] != 0) {
            const uint32_t field = std::min(mNameFieldSize, mSize);
            const void* zero = std::memchr(mBuffer, 0, field);
            const uint32_t length =
                zero ? static_cast<uint32_t>(static_cast<const uint8_t*>(zero) - mBuffer) : field;
            mName.SetChars(reinterpret_cast<const char*>(mBuffer), length);
            mHasName = true;
        }
        if (!mHasName)
            return false;
        out.AssignString(mName);
        return true;
    }
    void SetStatusByte(uint8_t status) override { mStatus = status; }
    uint8_t GetStatusByte() override { return mStatus; }

    // cIJBPersistDBRecord (key, position and status shared with the above)
    const cJBResourceKey* GetKey() override { return &mKey; }
    bool SetKey(const cJBResourceKey& key) override {
        mKey = key;
        return true;
    }
    uint8_t GetAccessFlags() override { return kJBRecordAccessReadWrite; }
    bool Commit() override { return Reset(); }
    bool Abort() override { return Reset(); }
    uint32_t GetRecordSize() override { return GetPayloadSize(); }
    bool SetLength(uint32_t) override { return false; }
    bool QuerySegment(uint32_t iid, void** out) override {
        return mSegment && mSegment->QueryInterface(iid, out);
    }
    void SetSegment(cIJBPersistDBSegment* segment) override {
        if (segment)
            segment->AddRef();
        if (cIJBPersistDBSegment* old = std::exchange(mSegment, segment))
            old->Release();
    }
    bool TestStatus(uint8_t bits) override { return (mStatus & bits) == bits; }
    void SetStatus(uint8_t bits, bool on) override {
        mStatus = on ? static_cast<uint8_t>(mStatus | bits) : static_cast<uint8_t>(mStatus & ~bits);
    }
    void SetAccess(uint8_t) override {}

private:
    ~cQHMemoryRecord() override { SetSegment(nullptr); }

    uint32_t mNameFieldSize = 0;
    uint8_t mStatus = 0;
    cJBResourceKey mKey;
    cXKString mName;
    bool mHasName = false;
    cIJBPersistDBSegment* mSegment = nullptr;  // held
};

}  // namespace

cIJBUnknown* QHCreateMemoryRecord() { return static_cast<cIQHMemoryRecord*>(new cQHMemoryRecord); }

bool QHCopySerialRecord(cIJBPersistDBSerialRecord& source, cIQHMemoryRecord** out) {
    if (!out)
        return false;
    cJBRefPtr<cIQHMemoryRecord> record(static_cast<cIQHMemoryRecord*>(new cQHMemoryRecord));
    const uint32_t size = source.GetSize();
    if (!record->SetPayloadSizeChecked(size))
        return false;
    if (size && (!source.SetPosition(0) || !source.Read(record->GetPayload(), size)))
        return false;
    if (cIJBPersistDBRecord* part = source.GetRecord())
        if (const cJBResourceKey* key = part->GetKey())
            record->SetKey(*key);
    record->SetNameFieldSize(std::min(record->GetNameFieldSize() + record->GetPayloadSize(),
                                      kQHRecordNameFieldSize));
    record->SetPosition(0);
    // A record that a segment handed out goes back to it (the segment keeps
    // a key checked out until then, refusing to delete or rewrite it); a
    // record of no segment only drops its bytes.
    cIJBPersistDBRecord* part = source.GetRecord();
    if (!part || !part->Commit())
        source.Detach();
    *out = record.Detach();
    return true;
}
