#include "persist/framework/h/JBDBRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>
#include <utility>

#include "framework/io/h/JBPath.h"
#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBTextUtils.h"
#include "framework/text/h/JBVariant.h"
#include "persist/framework/h/JBDBSegment.h"

namespace {

template <class T>
T SwapBytes(T value) {
    static_assert(std::is_integral_v<T>);
    if constexpr (sizeof(T) == 1) {
        return value;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(__builtin_bswap16(static_cast<uint16_t>(value)));
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(__builtin_bswap32(static_cast<uint32_t>(value)));
    } else {
        return static_cast<T>(__builtin_bswap64(static_cast<uint64_t>(value)));
    }
}

template <class T>
constexpr bool kSwapped = std::is_integral_v<T> && sizeof(T) > 1;

constexpr uint32_t kNoStreamCode = 0xFFFFFFFFu;
// Stream codes of the scalar variant kinds 0 to 16 (pointer and interface
// kinds have no stored form).
constexpr uint32_t kStreamCodeOfScalar[] = {0, 11, 5, 1, 6, 2, 7, 3, 8, 4, 9, 10, 17, 16, 12, kNoStreamCode,
                                            kNoStreamCode};

uint32_t StreamCodeOf(uint16_t type) {
    if (!(type & kJBVarArray))
        return type < std::size(kStreamCodeOfScalar) ? kStreamCodeOfScalar[type] : kNoStreamCode;
    const uint16_t element = type & ~kJBVarArray;
    if (element == kJBVarEmpty)
        return 0x8000;
    if (element <= kJBVarFloat64)
        return 0x8000 | kStreamCodeOfScalar[element];
    switch (type) {
    case kJBVarCharText:
        return 0x8011;
    case kJBVarWCharText:
        return 0x8010;
    case kJBVarString:
        return 0x800C;
    default:
        return kNoStreamCode;
    }
}

// The variant kind a scalar stream code reads back as; 0xFFFF when it does
// not read back.
uint16_t VariantTypeOfScalar(uint32_t code) {
    static constexpr uint16_t kTypes[] = {kJBVarEmpty,  kJBVarSint8,   kJBVarSint16,  kJBVarSint32,
                                          kJBVarSint64, kJBVarUint8,   kJBVarUint16,  kJBVarUint32,
                                          kJBVarUint64, kJBVarFloat32, kJBVarFloat64, kJBVarBool,
                                          kJBVarTChar};
    return code < std::size(kTypes) ? kTypes[code] : 0xFFFF;
}

// One typed read into a variant's setter of the same type.
template <class T>
bool ReadInto(cJBDBRecord& record, bool (cJBDBRecord::*read)(T&), cJBVariant& v, void (cJBVariant::*set)(T)) {
    T value{};
    if (!(record.*read)(value))
        return false;
    (v.*set)(value);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- record base

cJBDBRecordBase::~cJBDBRecordBase() {
    if (cIJBPersistDBSegment* segment = std::exchange(mSegment, nullptr))
        segment->Release();
}

const cJBResourceKey* cJBDBRecordBase::GetKey() { return &mKey; }

bool cJBDBRecordBase::SetKey(const cJBResourceKey& key) {
    mKey = key;
    return true;
}

uint8_t cJBDBRecordBase::GetAccessFlags() { return mAccess; }

bool cJBDBRecordBase::GiveBack(bool keep) {
    cIJBPersistDBSegment* segment = mSegment;
    if (!segment)
        return false;
    // The segment may let go of the record (or clear its segment) while it
    // takes it back; our own reference keeps both alive meanwhile.
    segment->AddRef();
    const bool ok = keep ? segment->CloseRecord(this) : segment->AbortRecord(this);
    if (mSegment == segment) {
        mSegment = nullptr;
        segment->Release();
    }
    segment->Release();
    mAccess = 0;
    return ok;
}

bool cJBDBRecordBase::Commit() { return GiveBack(true); }
bool cJBDBRecordBase::Abort() { return GiveBack(false); }

bool cJBDBRecordBase::QuerySegment(uint32_t iid, void** out) {
    return mSegment && mSegment->QueryInterface(iid, out);
}

void cJBDBRecordBase::SetSegment(cIJBPersistDBSegment* segment) {
    if (segment)
        segment->AddRef();
    if (cIJBPersistDBSegment* old = std::exchange(mSegment, segment))
        old->Release();
}

bool cJBDBRecordBase::TestStatus(uint8_t bits) { return (mStatus & bits) == bits; }

void cJBDBRecordBase::SetStatus(uint8_t bits, bool on) {
    mStatus = on ? static_cast<uint8_t>(mStatus | bits) : static_cast<uint8_t>(mStatus & ~bits);
}

void cJBDBRecordBase::SetAccess(uint8_t access) { mAccess = access; }

// ---------------------------------------------------------------- typed record

cJBDBRecord::cJBDBRecord(const cJBResourceKey& key, uint8_t access) {
    mKey = key;
    mAccess = access;
}

cJBDBRecord::~cJBDBRecord() = default;

bool cJBDBRecord::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistDBRecord*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBPersistDBRecord}) ||
           JBAnswerInterface(static_cast<cIJBPersistDBSerialRecord*>(this), iid, out,
                             {kJBIID_cIJBPersistDBSerialRecord}) ||
           JBAnswerInterface(static_cast<cXKOStream*>(&mOut), iid, out, {kJBIID_cXKOStream}) ||
           JBAnswerInterface(static_cast<cXKIStream*>(&mIn), iid, out, {kJBIID_cXKIStream});
}

uint32_t cJBDBRecord::AddRef() { return ++mRefCount; }

uint32_t cJBDBRecord::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

cIJBPersistDBRecord* cJBDBRecord::GetRecord() { return static_cast<cIJBPersistDBRecord*>(this); }

void cJBDBRecord::SetByteOrder(bool native) {
    mNativeByteOrder = native;
    mOut.SetByteOrder(native);
    mIn.SetByteOrder(native);
}

void cJBDBRecord::Detach() {
    mAccess = 0;
    SetSegment(nullptr);
    ReleaseContents();
}

void cJBDBRecord::SetFailed(uint8_t failed) { mFailed = failed; }

bool cJBDBRecord::BytesLeft(uint64_t n) {
    return static_cast<uint64_t>(GetPosition()) + n <= GetSize();
}

template <class T>
bool cJBDBRecord::ReadScalar(T& v) {
    T value;
    if (!Read(&value, sizeof(T)))
        return false;
    if constexpr (kSwapped<T>)
        if (!mNativeByteOrder)
            value = SwapBytes(value);
    v = value;
    return true;
}

template <class T>
bool cJBDBRecord::WriteScalar(T v) {
    if constexpr (kSwapped<T>)
        if (!mNativeByteOrder)
            v = SwapBytes(v);
    return Write(&v, sizeof(T));
}

template <class T>
bool cJBDBRecord::ReadArray(T* p, uint32_t n) {
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
    if (n == 0)
        return true;
    if (!p || bytes > 0xFFFFFFFFu || !Read(p, static_cast<uint32_t>(bytes)))
        return false;
    if constexpr (kSwapped<T>)
        if (!mNativeByteOrder)
            for (uint32_t i = 0; i < n; ++i)
                p[i] = SwapBytes(p[i]);
    return true;
}

template <class T>
bool cJBDBRecord::WriteArray(const T* p, uint32_t n) {
    const uint64_t bytes = static_cast<uint64_t>(n) * sizeof(T);
    if (n == 0)
        return true;
    if (!p || bytes > 0xFFFFFFFFu)
        return false;
    if constexpr (kSwapped<T>) {
        if (!mNativeByteOrder) {
            // Swapped into a copy: on the stack for short arrays.
            T local[256];
            std::vector<T, JBAllocator<T>> heap;
            T* copy = local;
            if (n > std::size(local)) {
                heap.resize(n);
                copy = heap.data();
            }
            for (uint32_t i = 0; i < n; ++i)
                copy[i] = SwapBytes(p[i]);
            return Write(copy, static_cast<uint32_t>(bytes));
        }
    }
    return Write(p, static_cast<uint32_t>(bytes));
}

bool cJBDBRecord::ReadBytes(void* buffer, uint32_t n) { return Read(buffer, n); }
bool cJBDBRecord::ReadData(void* buffer, uint32_t n) { return Read(buffer, n); }
bool cJBDBRecord::ReadUint8(uint8_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadSint8(int8_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadUint16Array(uint16_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadUint16(uint16_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadSint16Array(int16_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadSint16(int16_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadUint32Array(uint32_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadUint32(uint32_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadSint32Array(int32_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadSint32(int32_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadUint64Array(uint64_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadUint64(uint64_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadSint64Array(int64_t* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadSint64(int64_t& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadFloatArray(float* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadFloat(float& v) { return ReadScalar(v); }
bool cJBDBRecord::ReadDoubleArray(double* p, uint32_t n) { return ReadArray(p, n); }
bool cJBDBRecord::ReadDouble(double& v) { return ReadScalar(v); }

bool cJBDBRecord::ReadUint32x3(uint32_t& a, uint32_t& b, uint32_t& c) {
    return ReadUint32(a) && ReadUint32(b) && ReadUint32(c);
}

bool cJBDBRecord::WriteBytes(const void* buffer, uint32_t n) { return Write(buffer, n); }
bool cJBDBRecord::WriteData(const void* buffer, uint32_t n) { return Write(buffer, n); }
bool cJBDBRecord::WriteUint8(uint8_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteSint8(int8_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteUint16Array(const uint16_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteUint16(uint16_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteSint16Array(const int16_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteSint16(int16_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteUint32Array(const uint32_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteUint32(uint32_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteSint32Array(const int32_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteSint32(int32_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteUint64Array(const uint64_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteUint64(uint64_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteSint64Array(const int64_t* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteSint64(int64_t v) { return WriteScalar(v); }
bool cJBDBRecord::WriteFloatArray(const float* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteFloat(float v) { return WriteScalar(v); }
bool cJBDBRecord::WriteDoubleArray(const double* p, uint32_t n) { return WriteArray(p, n); }
bool cJBDBRecord::WriteDouble(double v) { return WriteScalar(v); }

bool cJBDBRecord::WriteUint32x3(uint32_t a, uint32_t b, uint32_t c) {
    return WriteUint32(a) && WriteUint32(b) && WriteUint32(c);
}

bool cJBDBRecord::ReadElements(void* buffer, uint32_t elementSize, uint32_t count) {
    const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes > 0xFFFFFFFFu)
        return false;
    return bytes == 0 || Read(buffer, static_cast<uint32_t>(bytes));
}

bool cJBDBRecord::WriteElements(const void* buffer, uint32_t elementSize, uint32_t count) {
    const uint64_t bytes = static_cast<uint64_t>(elementSize) * count;
    if (bytes > 0xFFFFFFFFu)
        return false;
    return bytes == 0 || Write(buffer, static_cast<uint32_t>(bytes));
}

// ---- strings

bool cJBDBRecord::WriteString(const cIJBString& text) {
    const uint32_t n = text.Length();
    return WriteUint32(n) && (n == 0 || Write(text.Data(), n));
}

bool cJBDBRecord::ReadString(cIJBString& out) { return ReadStringText(out); }

bool cJBDBRecord::ReadStringText(cIJBString& out) {
    std::vector<char, JBAllocator<char>> bytes;
    auto readBytes = [&](uint64_t n) {
        // Checked against what the record holds before anything is allocated.
        if (!BytesLeft(n))
            return false;
        bytes.resize(static_cast<std::size_t>(n));
        return n == 0 || Read(bytes.data(), static_cast<uint32_t>(n));
    };

    const uint32_t start = GetPosition();
    uint32_t word = 0;
    if (!ReadUint32(word)) {
        // A record too short for the count word holds bare text. A longer
        // record whose end is simply near is a failed read, not text.
        const uint32_t size = GetSize();
        if (size >= 4)
            return false;
        if (size > 0 && !SetPosition(0))
            return false;
        if (!readBytes(size))
            return false;
        out.SetChars(bytes.data(), size);
        return true;
    }

    const uint8_t top = static_cast<uint8_t>(word >> 24);
    if (top == 0) {
        if (word > kJBRecordMaxStringLength || !readBytes(word))
            return false;
        if (word >= 2 && bytes[1] == 0) {
            // Older tools wrote UTF-16 text under a byte count.
            std::vector<char16_t, JBAllocator<char16_t>> units(word / 2);
            std::memcpy(units.data(), bytes.data(), units.size() * 2);
            StringFromCodePageText(units.data(), static_cast<uint32_t>(units.size()), 16, out);
        } else {
            out.SetChars(bytes.data(), word);
        }
        return true;
    }
    if (top == 0x10) {
        const uint32_t n = word & 0xFFFFFF;
        if (n > kJBRecordMaxStringLength || !BytesLeft(static_cast<uint64_t>(n) * 2))
            return false;
        std::vector<uint16_t, JBAllocator<uint16_t>> units(n);
        if (!ReadUint16Array(units.data(), n))
            return false;
        StringFromCodePageText(units.data(), n, 16, out);
        return true;
    }
    if (!SetPosition(start))
        return false;
    if ((word & 0xFF) < 32 || ((word >> 8) & 0xFF) < 32) {
        // A 7-bit length, low group first.
        uint64_t length = 0;
        for (uint32_t i = 0; i < 5; ++i) {
            uint8_t byte = 0;
            if (!ReadUint8(byte))
                return false;
            length |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
            if (!(byte & 0x80))
                break;
        }
        if (!readBytes(length))
            return false;
        out.SetChars(bytes.data(), static_cast<uint32_t>(length));
        return true;
    }
    // Printable from the first byte: the rest of the record is the text.
    const uint32_t rest = GetSize() - start;
    if (!readBytes(rest))
        return false;
    out.SetChars(bytes.data(), rest);
    return true;
}

cXKOStream* cJBDBRecord::WriteStringChained(const cIJBString& text) {
    if (!WriteString(text))
        mFailed = 1;
    return &mOut;
}

cXKOStream* cJBDBRecord::GetOutputStream() { return &mOut; }

cXKIStream* cJBDBRecord::ReadStringChained(cIJBString& out) {
    if (!ReadString(out))
        mFailed = 1;
    return &mIn;
}

// ---- variants

bool cJBDBRecord::WriteVariant(const cIJBVariant& value) {
    const uint16_t type = value.GetType();
    const uint32_t code = StreamCodeOf(type);
    if (code == kNoStreamCode || !WriteUint32(code))
        return false;
    const uint32_t count = value.GetCount();
    auto arrayOf = [&](auto* elements) { return WriteUint32(count) && WriteArray(elements, count); };
    switch (type) {
    case kJBVarEmpty:
        return true;
    case kJBVarBool:
        return WriteUint8(value.ValBool() ? 1 : 0);
    case kJBVarUint8:
        return WriteUint8(value.ValUint8());
    case kJBVarSint8:
        return WriteSint8(value.ValSint8());
    case kJBVarUint16:
        return WriteUint16(value.ValUint16());
    case kJBVarSint16:
        return WriteSint16(value.ValSint16());
    case kJBVarUint32:
        return WriteUint32(value.ValUint32());
    case kJBVarSint32:
        return WriteSint32(value.ValSint32());
    case kJBVarUint64:
        return WriteUint64(value.ValUint64());
    case kJBVarSint64:
        return WriteSint64(value.ValSint64());
    case kJBVarFloat32:
        return WriteFloat(value.ValFloat32());
    case kJBVarFloat64:
        return WriteDouble(value.ValFloat64());
    case kJBVarChar:
        return WriteSint8(static_cast<int8_t>(value.ValChar()));
    case kJBVarWChar:
        return WriteUint16(static_cast<uint16_t>(value.ValWChar()));
    case kJBVarTChar:
        return WriteSint8(static_cast<int8_t>(value.ValTChar()));
    case kJBVarRawData:
        return arrayOf(static_cast<const uint8_t*>(value.ArrayRaw()));
    case kJBVarArray | kJBVarBool: {
        // One byte per truth value whatever the in-memory form.
        std::vector<uint8_t, JBAllocator<uint8_t>> bytes(count);
        const bool* flags = value.ArrayBool();
        for (uint32_t i = 0; i < count; ++i)
            bytes[i] = flags[i] ? 1 : 0;
        return arrayOf(bytes.data());
    }
    case kJBVarArray | kJBVarUint8:
        return arrayOf(value.ArrayUint8());
    case kJBVarArray | kJBVarSint8:
        return arrayOf(value.ArraySint8());
    case kJBVarArray | kJBVarUint16:
        return arrayOf(value.ArrayUint16());
    case kJBVarArray | kJBVarSint16:
        return arrayOf(value.ArraySint16());
    case kJBVarArray | kJBVarUint32:
        return arrayOf(value.ArrayUint32());
    case kJBVarArray | kJBVarSint32:
        return arrayOf(value.ArraySint32());
    case kJBVarArray | kJBVarUint64:
        return arrayOf(value.ArrayUint64());
    case kJBVarArray | kJBVarSint64:
        return arrayOf(value.ArraySint64());
    case kJBVarArray | kJBVarFloat32:
        return arrayOf(value.ArrayFloat32());
    case kJBVarArray | kJBVarFloat64:
        return arrayOf(value.ArrayFloat64());
    case kJBVarCharText:
        return arrayOf(reinterpret_cast<const uint8_t*>(value.ArrayChar()));
    case kJBVarWCharText:
        return arrayOf(reinterpret_cast<const uint16_t*>(value.ArrayWChar()));
    case kJBVarString:
        return arrayOf(reinterpret_cast<const uint8_t*>(value.ArrayTChar()));
    default:
        return false;
    }
}

bool cJBDBRecord::ReadVariant(cIJBVariant** out) {
    if (!out)
        return false;
    uint32_t code = 0;
    if (!ReadUint32(code))
        return false;
    cJBRefPtr<cJBVariant> variant(new cJBVariant);
    cJBVariant& v = *variant;

    // An array's count, checked against the bytes left before allocating.
    uint32_t count = 0;
    auto readCount = [&](uint32_t elementSize) {
        return ReadUint32(count) && BytesLeft(static_cast<uint64_t>(count) * elementSize);
    };

    bool ok = false;
    if (!(code & 0x8000)) {
        switch (VariantTypeOfScalar(code)) {
        case kJBVarEmpty:
            ok = true;
            break;
        case kJBVarSint8:
            ok = ReadInto(*this, &cJBDBRecord::ReadSint8, v, &cJBVariant::SetValSint8);
            break;
        case kJBVarSint16:
            ok = ReadInto(*this, &cJBDBRecord::ReadSint16, v, &cJBVariant::SetValSint16);
            break;
        case kJBVarSint32:
            ok = ReadInto(*this, &cJBDBRecord::ReadSint32, v, &cJBVariant::SetValSint32);
            break;
        case kJBVarSint64:
            ok = ReadInto(*this, &cJBDBRecord::ReadSint64, v, &cJBVariant::SetValSint64);
            break;
        case kJBVarUint8:
            ok = ReadInto(*this, &cJBDBRecord::ReadUint8, v, &cJBVariant::SetValUint8);
            break;
        case kJBVarUint16:
            ok = ReadInto(*this, &cJBDBRecord::ReadUint16, v, &cJBVariant::SetValUint16);
            break;
        case kJBVarUint32:
            ok = ReadInto(*this, &cJBDBRecord::ReadUint32, v, &cJBVariant::SetValUint32);
            break;
        case kJBVarUint64:
            ok = ReadInto(*this, &cJBDBRecord::ReadUint64, v, &cJBVariant::SetValUint64);
            break;
        case kJBVarFloat32:
            ok = ReadInto(*this, &cJBDBRecord::ReadFloat, v, &cJBVariant::SetValFloat32);
            break;
        case kJBVarFloat64:
            ok = ReadInto(*this, &cJBDBRecord::ReadDouble, v, &cJBVariant::SetValFloat64);
            break;
        case kJBVarBool: {
            uint8_t x;
            if ((ok = ReadUint8(x)))
                v.SetValBool(x != 0);
            break;
        }
        case kJBVarTChar: {
            int8_t x;
            if ((ok = ReadSint8(x)))
                v.SetValTChar(static_cast<char>(x));
            break;
        }
        default:
            break;
        }
    } else {
        switch (code) {
        case 0x8000: {
            if (!readCount(1))
                break;
            std::vector<uint8_t, JBAllocator<uint8_t>> bytes(count);
            if ((ok = ReadArray(bytes.data(), count)))
                v.SetRawData(bytes.data(), count);
            break;
        }
#define K2G_READ_ARRAY(streamCode, T, setter, getter)     \
    case streamCode:                                      \
        if (!readCount(sizeof(T)))                        \
            break;                                        \
        v.setter(nullptr, count);                         \
        ok = ReadArray(v.getter(), count);                \
        break;
            K2G_READ_ARRAY(0x8001, int8_t, SetArraySint8, ArraySint8)
            K2G_READ_ARRAY(0x8002, int16_t, SetArraySint16, ArraySint16)
            K2G_READ_ARRAY(0x8003, int32_t, SetArraySint32, ArraySint32)
            K2G_READ_ARRAY(0x8004, int64_t, SetArraySint64, ArraySint64)
            K2G_READ_ARRAY(0x8005, uint8_t, SetArrayUint8, ArrayUint8)
            K2G_READ_ARRAY(0x8006, uint16_t, SetArrayUint16, ArrayUint16)
            K2G_READ_ARRAY(0x8007, uint32_t, SetArrayUint32, ArrayUint32)
            K2G_READ_ARRAY(0x8008, uint64_t, SetArrayUint64, ArrayUint64)
            K2G_READ_ARRAY(0x8009, float, SetArrayFloat32, ArrayFloat32)
            K2G_READ_ARRAY(0x800A, double, SetArrayFloat64, ArrayFloat64)
#undef K2G_READ_ARRAY
        case 0x800B: {
            if (!readCount(1))
                break;
            std::vector<uint8_t, JBAllocator<uint8_t>> bytes(count);
            if (!ReadArray(bytes.data(), count))
                break;
            v.SetArrayBool(nullptr, count);
            bool* flags = v.ArrayBool();
            for (uint32_t i = 0; i < count; ++i)
                flags[i] = bytes[i] != 0;
            ok = true;
            break;
        }
        case 0x800C: {
            cXKString text;
            if ((ok = ReadString(text)))
                v.SetValString(text);
            break;
        }
        case 0x8010: {
            if (!readCount(2))
                break;
            std::vector<uint16_t, JBAllocator<uint16_t>> units(count);
            if ((ok = ReadArray(units.data(), count)))
                v.SetArrayWChar(reinterpret_cast<const char16_t*>(units.data()), count);
            break;
        }
        case 0x8011: {
            if (!readCount(1))
                break;
            std::vector<char, JBAllocator<char>> chars(count);
            if ((ok = ReadArray(reinterpret_cast<uint8_t*>(chars.data()), count)))
                v.SetArrayChar(chars.data(), count);
            break;
        }
        default:
            break;
        }
    }
    if (!ok)
        return false;
    *out = static_cast<cIJBVariant*>(variant.Detach());
    return true;
}

// ---- stream parts

bool cJBDBRecord::cOutPart::Write(const void* data, uint32_t n) {
    return n == 0 || mOwner.Write(data, n);
}

bool cJBDBRecord::cInPart::Read(void* data, uint32_t n) {
    if (n == 0 || mOwner.Read(data, n))
        return true;
    mOwner.mFailed = 1;
    return false;
}

// ---------------------------------------------------------------- memory block

cJBDBMemoryBlock* cJBDBMemoryBlock::Create(uint32_t size) {
    void* bytes = JBMemAlloc(size ? size : 1);
    if (!bytes)
        return nullptr;
    void* place = JBMemAlloc(sizeof(cJBDBMemoryBlock));
    if (!place) {
        JBMemFree(bytes);
        return nullptr;
    }
    auto* block = new (place) cJBDBMemoryBlock;
    block->mData = static_cast<uint8_t*>(bytes);
    block->mSize = size;
    if (size)
        std::memset(bytes, 0, size);
    return block;
}

void cJBDBMemoryBlock::AddRef() { AtomicAdd(&mRefCount, 1); }

void cJBDBMemoryBlock::Release() {
    if (AtomicAdd(&mRefCount, -1) != 0)
        return;
    JBMemFree(mData);
    this->~cJBDBMemoryBlock();
    JBMemFree(this);
}

cJBDBRecordMemoryBlock::cJBDBRecordMemoryBlock(const cJBResourceKey& key, cJBDBMemoryBlock* block)
    : cJBDBRecord(key, kJBRecordAccessRead), mBlock(block), mSize(block ? block->Size() : 0) {
    if (mBlock)
        mBlock->AddRef();
}

cJBDBRecordMemoryBlock::~cJBDBRecordMemoryBlock() { ReleaseContents(); }

void cJBDBRecordMemoryBlock::ReleaseContents() {
    if (cJBDBMemoryBlock* block = std::exchange(mBlock, nullptr))
        block->Release();
    mSize = 0;
    mPosition = 0;
}

bool cJBDBRecordMemoryBlock::Read(void* buffer, uint32_t n) {
    if (!mAccess || static_cast<uint64_t>(mPosition) + n > mSize)
        return false;
    if (n) {
        std::memcpy(buffer, mBlock->Data() + mPosition, n);
        mPosition += n;
    }
    return true;
}

bool cJBDBRecordMemoryBlock::Write(const void*, uint32_t) { return false; }
uint32_t cJBDBRecordMemoryBlock::GetSize() { return mSize; }
bool cJBDBRecordMemoryBlock::SetLength(uint32_t) { return false; }
uint32_t cJBDBRecordMemoryBlock::GetPosition() { return mPosition; }

bool cJBDBRecordMemoryBlock::SetPosition(uint32_t position) {
    if (!mAccess || position >= mSize)
        return false;
    mPosition = position;
    return true;
}

bool cJBDBRecordMemoryBlock::Skip(uint32_t n) {
    if (!mAccess || static_cast<uint64_t>(mPosition) + n >= mSize)
        return false;
    mPosition += n;
    return true;
}

bool cJBDBRecordMemoryBlock::SeekBy(int32_t delta) {
    const int64_t target = static_cast<int64_t>(mPosition) + delta;
    if (!mAccess || target < 0 || target >= mSize)
        return false;
    mPosition = static_cast<uint32_t>(target);
    return true;
}

// ---------------------------------------------------------------- file window

cJBDBRecordFileWindow::cJBDBRecordFileWindow(const cJBResourceKey& key, uint32_t offset, uint32_t size)
    : cJBDBRecord(key, kJBRecordAccessRead), mOffset(offset), mSize(size) {}

bool cJBDBRecordFileWindow::ReadAt(void*, uint32_t, uint32_t) { return false; }

void cJBDBRecordFileWindow::ReleaseContents() {
    mWindowStart = -1;
    mWindowLength = 0;
    mPosition = 0;
    mSize = 0;
}

bool cJBDBRecordFileWindow::Fill(uint32_t position) {
    const uint32_t length = std::min<uint32_t>(kJBRecordWindowSize, mSize - position);
    const uint64_t at = static_cast<uint64_t>(mOffset) + position;
    if (at > 0xFFFFFFFFu || !ReadAt(mWindow, static_cast<uint32_t>(at), length)) {
        mWindowStart = -1;
        mWindowLength = 0;
        mFailed = 1;
        return false;
    }
    mWindowStart = position;
    mWindowLength = length;
    return true;
}

bool cJBDBRecordFileWindow::Read(void* buffer, uint32_t n) {
    if (!mAccess)
        return false;
    if (static_cast<uint64_t>(mPosition) + n > mSize) {
        mFailed = 1;
        return false;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    auto held = [&]() -> uint32_t {
        if (mWindowStart < 0 || mPosition < mWindowStart || mPosition >= mWindowStart + mWindowLength)
            return 0;
        return static_cast<uint32_t>(mWindowStart + mWindowLength - mPosition);
    };
    uint32_t left = n;
    const uint32_t inWindow = held();
    if (static_cast<uint64_t>(inWindow) + kJBRecordWindowSize >= n) {
        while (left) {
            if (held() == 0 && !Fill(mPosition))
                return false;
            const uint32_t take = std::min(left, held());
            std::memcpy(out, mWindow + (mPosition - mWindowStart), take);
            out += take;
            left -= take;
            mPosition += take;
        }
        return true;
    }
    // A long read: what the window holds, then the rest straight from the
    // store into the caller's buffer.
    if (inWindow) {
        std::memcpy(out, mWindow + (mPosition - mWindowStart), inWindow);
        out += inWindow;
        left -= inWindow;
        mPosition += inWindow;
    }
    const uint64_t at = static_cast<uint64_t>(mOffset) + mPosition;
    if (at > 0xFFFFFFFFu || !ReadAt(out, static_cast<uint32_t>(at), left)) {
        mFailed = 1;
        return false;
    }
    mPosition += left;
    return true;
}

bool cJBDBRecordFileWindow::Write(const void*, uint32_t) { return false; }
uint32_t cJBDBRecordFileWindow::GetSize() { return mSize; }
bool cJBDBRecordFileWindow::SetLength(uint32_t) { return false; }
uint32_t cJBDBRecordFileWindow::GetPosition() { return mPosition; }

bool cJBDBRecordFileWindow::SetPosition(uint32_t position) {
    if (!mAccess || position >= mSize)
        return false;
    mPosition = position;
    return true;
}

bool cJBDBRecordFileWindow::Skip(uint32_t n) {
    if (!mAccess || static_cast<uint64_t>(mPosition) + n >= mSize)
        return false;
    mPosition += n;
    return true;
}

bool cJBDBRecordFileWindow::SeekBy(int32_t delta) {
    const int64_t target = static_cast<int64_t>(mPosition) + delta;
    if (!mAccess || target < 0 || target >= mSize)
        return false;
    mPosition = static_cast<uint32_t>(target);
    return true;
}

// ---------------------------------------------------------------- write buffer

namespace {
constexpr uint32_t kAppendByteLimit = 64;
constexpr uint32_t kCopyStep = 16384;
}  // namespace

cJBDBRecordWriteBuffer::cJBDBRecordWriteBuffer(const cJBResourceKey& key, uint8_t access)
    : cJBDBRecord(key, access) {
    mBytes.reserve(128);
}

cJBDBRecordWriteBuffer::~cJBDBRecordWriteBuffer() { DropFile(); }

void cJBDBRecordWriteBuffer::DropFile() {
    if (cXKFile* file = std::exchange(mFile, nullptr)) {
        file->Remove();
        file->Release();
    }
}

void cJBDBRecordWriteBuffer::ReleaseContents() {
    DropFile();
    mBytes.clear();
    mBytes.shrink_to_fit();
    mPosition = 0;
}

bool cJBDBRecordWriteBuffer::Spill() {
    mSpilled = true;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Record_%08x_", mKey.type);
    cXKString path(prefix);
    if (!MakeTempFilePath(path, nullptr))
        return false;
    auto* file = new cXKFile(path);
    file->AddRef();
    bool ok = file->Open(kJBFileAccessRead | kJBFileAccessWrite, kJBFileOpenAlways, kJBFileShareRead) &&
              (mBytes.empty() || file->WriteExact(mBytes.data(), static_cast<uint32_t>(mBytes.size())));
    if (ok)
        ok = file->SeekTo(static_cast<int32_t>(mPosition)) == static_cast<int32_t>(mPosition);
    if (!ok) {
        // Keep working in memory; the file goes.
        file->Remove();
        file->Release();
        return false;
    }
    mFile = file;
    mBytes.clear();
    mBytes.shrink_to_fit();
    return true;
}

bool cJBDBRecordWriteBuffer::LoadFrom(const void* data, uint32_t size) {
    ReleaseContents();
    if (size >= kJBRecordSpillSize && Spill()) {
        if (!mFile->WriteExact(data, size) || mFile->SeekTo(0) != 0)
            return false;
        return true;
    }
    mBytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return true;
}

bool cJBDBRecordWriteBuffer::LoadFrom(cIJBPersistDBRecord& source) {
    ReleaseContents();
    const uint32_t size = source.GetSize();
    if (size == 0)
        return true;
    if (!source.SetPosition(0))
        return false;
    if (size >= kJBRecordSpillSize && Spill()) {
        std::vector<uint8_t, JBAllocator<uint8_t>> step(kCopyStep);
        for (uint32_t done = 0; done < size;) {
            const uint32_t take = std::min(kCopyStep, size - done);
            if (!source.Read(step.data(), take) || !mFile->WriteExact(step.data(), take))
                return false;
            done += take;
        }
        return mFile->SeekTo(0) == 0;
    }
    mBytes.resize(size);
    return source.Read(mBytes.data(), size);
}

bool cJBDBRecordWriteBuffer::Write(const void* buffer, uint32_t n) {
    if (!mAccess)
        return false;
    if (n == 0)
        return true;
    if (!mFile && !mSpilled && static_cast<uint64_t>(mPosition) + n >= kJBRecordSpillSize)
        Spill();
    if (mFile) {
        if (!mFile->WriteExact(buffer, n))
            return false;
        mPosition += n;
        return true;
    }
    const uint64_t end = static_cast<uint64_t>(mPosition) + n;
    if (end > 0xFFFFFFFFu)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (mPosition == mBytes.size() && n < kAppendByteLimit) {
        mBytes.insert(mBytes.end(), bytes, bytes + n);
    } else {
        if (end > mBytes.size())
            mBytes.resize(static_cast<std::size_t>(end));
        std::memcpy(mBytes.data() + mPosition, bytes, n);
    }
    mPosition = static_cast<uint32_t>(end);
    return true;
}

bool cJBDBRecordWriteBuffer::Read(void* buffer, uint32_t n) {
    if (!mAccess || static_cast<uint64_t>(mPosition) + n > GetSize())
        return false;
    if (n == 0)
        return true;
    if (mFile) {
        if (!mFile->ReadExact(buffer, n))
            return false;
    } else {
        std::memcpy(buffer, mBytes.data() + mPosition, n);
    }
    mPosition += n;
    return true;
}

uint32_t cJBDBRecordWriteBuffer::GetSize() {
    return mFile ? mFile->GetLength() : static_cast<uint32_t>(mBytes.size());
}

bool cJBDBRecordWriteBuffer::SetLength(uint32_t size) {
    if (!mAccess)
        return false;
    if (mFile) {
        if (!mFile->SetLength(size))
            return false;
        return mFile->SeekTo(static_cast<int32_t>(mPosition)) == static_cast<int32_t>(mPosition);
    }
    mBytes.resize(size, 0);
    return true;
}

uint32_t cJBDBRecordWriteBuffer::GetPosition() { return mPosition; }

bool cJBDBRecordWriteBuffer::SetPosition(uint32_t position) {
    if (!mAccess)
        return false;
    if (mFile && mFile->SeekTo(static_cast<int32_t>(position)) != static_cast<int32_t>(position))
        return false;
    mPosition = position;
    return true;
}

bool cJBDBRecordWriteBuffer::Skip(uint32_t n) {
    const uint64_t target = static_cast<uint64_t>(mPosition) + n;
    return target <= 0x7FFFFFFFu && SetPosition(static_cast<uint32_t>(target));
}

bool cJBDBRecordWriteBuffer::SeekBy(int32_t delta) {
    const int64_t target = static_cast<int64_t>(mPosition) + delta;
    return target >= 0 && target <= 0x7FFFFFFF && SetPosition(static_cast<uint32_t>(target));
}
