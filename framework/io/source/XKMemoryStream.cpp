#include <cstring>

#include "framework/io/h/XKStream.h"
#include "framework/system/h/JBMemory.h"

namespace {

constexpr uint32_t kGrowthSlack = 128;
// A source whose size is not known is read in chunks of this size, so that a
// corrupt count costs no more memory than the bytes that really arrive.
constexpr uint32_t kLoadChunk = 64 * 1024;

}  // namespace

cXKMemoryStream::cXKMemoryStream(bool nativeByteOrder)
    : cXKOStream(nativeByteOrder), cXKIStream(nativeByteOrder) {}

cXKMemoryStream::~cXKMemoryStream() {
    JBMemFree(mBuffer);
}

bool cXKMemoryStream::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBMemoryBuffer || iid == kJBIID_cIJBStreamable) {
        *out = static_cast<cIJBMemoryBuffer*>(this);
    } else if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cXKOStream) {
        *out = static_cast<cXKOStream*>(this);
    } else if (iid == kJBIID_cXKIStream) {
        *out = static_cast<cXKIStream*>(this);
    } else {
        return false;
    }
    AddRef();
    return true;
}

uint32_t cXKMemoryStream::AddRef() {
    return ++mSharedRefCount;
}

uint32_t cXKMemoryStream::Release() {
    if (mSharedRefCount < 2) {
        delete this;
        return 0;
    }
    return --mSharedRefCount;
}

// ---------------------------------------------------------------- output side

bool cXKMemoryStream::Flush() {
    return true;
}

bool cXKMemoryStream::Reserve(uint32_t n) {
    if (n < mCapacity - mSize)
        return true;
    // At least the data, n more bytes and some slack; and at least half as much
    // again, so that a stream built by many small writes is not copied over
    // and over.
    uint64_t capacity = static_cast<uint64_t>(mCapacity) + n + kGrowthSlack;
    const uint64_t grown = static_cast<uint64_t>(mCapacity) + mCapacity / 2;
    if (grown > capacity)
        capacity = grown;
    if (capacity > 0xFFFFFFFFull) {
        capacity = 0xFFFFFFFFull;
        if (capacity - mSize <= n)
            return false;  // sizes are 32-bit
    }
    uint8_t* buffer = static_cast<uint8_t*>(JBMemAlloc(static_cast<std::size_t>(capacity)));
    if (!buffer)
        return false;
    if (mSize)
        std::memcpy(buffer, mBuffer, mSize);
    std::memset(buffer + mSize, 0, static_cast<std::size_t>(capacity - mSize));
    JBMemFree(mBuffer);
    mBuffer = buffer;
    mCapacity = static_cast<uint32_t>(capacity);
    return true;
}

bool cXKMemoryStream::Write(const void* data, uint32_t n) {
    if (!data || n == 0)
        return true;
    // The stream may be asked to append a part of its own buffer, which
    // growing would free under the caller.
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const bool own = mBuffer && bytes >= mBuffer && bytes < mBuffer + mCapacity;
    const std::size_t offset = own ? static_cast<std::size_t>(bytes - mBuffer) : 0;
    if (!Reserve(n)) {
        mEnd = true;
        return false;
    }
    if (own)
        bytes = mBuffer + offset;
    std::memmove(mBuffer + mSize, bytes, n);
    mSize += n;
    return true;
}

bool cXKMemoryStream::SetByteOrder(bool nativeByteOrder) {
    // Data already written keeps the order it was written in.
    if (!mBuffer) {
        cXKOStream::mNativeByteOrder = nativeByteOrder;
        cXKIStream::mNativeByteOrder = nativeByteOrder;
    }
    return true;
}

bool cXKMemoryStream::Reset() {
    JBMemFree(mBuffer);
    mBuffer = nullptr;
    mSize = 0;
    mCapacity = 0;
    mReadPosition = 0;
    return true;
}

void cXKMemoryStream::SetEnd(bool end) {
    mEnd = end;
}

// ---------------------------------------------------------------- input side

bool cXKMemoryStream::Skip(uint32_t n) {
    if (n > mSize - mReadPosition) {
        mEnd = true;
        return false;
    }
    mReadPosition += n;
    mEnd = false;
    return true;
}

bool cXKMemoryStream::Read(void* data, uint32_t n) {
    if (n > mSize - mReadPosition) {
        mEnd = true;
        return false;
    }
    if (n) {
        if (!data)
            return false;
        std::memcpy(data, mBuffer + mReadPosition, n);
    }
    mReadPosition += n;
    mEnd = false;
    return true;
}

void cXKMemoryStream::SetContext(cIJBUnknown* context) {
    cXKOStream::SetContext(context);
}

cIJBUnknown* cXKMemoryStream::GetContext() {
    return cXKOStream::GetContext();
}

bool cXKMemoryStream::IsEnd() {
    return mEnd;
}

// ---------------------------------------------------------------- buffer view

bool cXKMemoryStream::Write(cXKOStream& stream) {
    if (!stream.WriteUInt32(mSize))
        return false;
    return mSize == 0 || stream.Write(mBuffer, mSize);
}

bool cXKMemoryStream::Read(cXKIStream& stream) {
    uint32_t n = 0;
    if (!stream.ReadUInt32(&n)) {
        mEnd = true;
        return false;
    }
    // When the source is a memory stream its remaining bytes are known: a
    // count beyond them is corrupt, and nothing is allocated for it.
    cXKMemoryStream* source = dynamic_cast<cXKMemoryStream*>(&stream);
    if (source && n > source->GetRemaining()) {
        mEnd = true;
        return false;
    }

    // The bytes are gathered apart first, so that a buffer that cannot grow
    // leaves the stored data as it was.
    uint8_t* staged = nullptr;
    uint32_t stagedCapacity = 0;
    uint32_t got = 0;
    bool complete = true;
    while (got < n) {
        const uint32_t want = n - got;
        const uint32_t chunk = source || want < kLoadChunk ? want : kLoadChunk;
        if (chunk > stagedCapacity - got) {
            uint64_t capacity = static_cast<uint64_t>(stagedCapacity) * 2;
            if (capacity < static_cast<uint64_t>(got) + chunk)
                capacity = static_cast<uint64_t>(got) + chunk;
            if (capacity > n)
                capacity = n;
            void* grown = JBMemRealloc(staged, static_cast<std::size_t>(capacity));
            if (!grown) {
                JBMemFree(staged);
                mEnd = true;
                return false;
            }
            staged = static_cast<uint8_t*>(grown);
            stagedCapacity = static_cast<uint32_t>(capacity);
        }
        if (!stream.Read(staged + got, chunk)) {
            // Streams that read all or nothing still hold the tail of the
            // data; take what there is byte by byte.
            const uint32_t end = got + chunk;
            while (got < end && stream.Read(staged + got, 1))
                ++got;
            complete = false;
            break;
        }
        got += chunk;
    }

    if (got > mCapacity) {
        std::memset(staged + got, 0, stagedCapacity - got);
        JBMemFree(mBuffer);
        mBuffer = staged;
        mCapacity = stagedCapacity;
    } else {
        if (got)
            std::memcpy(mBuffer, staged, got);
        JBMemFree(staged);
    }
    mSize = got;
    // The read position stays, but never beyond the data.
    if (mReadPosition > mSize)
        mReadPosition = mSize;
    mEnd = !complete;
    return complete;
}

uint32_t cXKMemoryStream::GetClassId() {
    return 0;
}

cXKOStream* cXKMemoryStream::GetOStream() {
    return this;
}

cXKIStream* cXKMemoryStream::GetIStream() {
    return this;
}

uint8_t* cXKMemoryStream::GetBuffer() {
    return mBuffer;
}

uint32_t cXKMemoryStream::GetSize() {
    return mSize;
}

uint32_t cXKMemoryStream::GetCapacity() {
    return mCapacity;
}
