#include "framework/io/h/XKStream.h"

#include <cstdarg>
#include <cstring>

#include "framework/io/source/XKStreamText.h"
#include "framework/text/h/JBString.h"
#include "platform/h/PlatDebug.h"

namespace {

// The longest base-128 prefix of a 32-bit length.
constexpr int kMaxLengthPrefixBytes = 5;

void Reverse(uint8_t* bytes, uint32_t size) {
    for (uint32_t i = 0, j = size - 1; i < j; ++i, --j) {
        uint8_t t = bytes[i];
        bytes[i] = bytes[j];
        bytes[j] = t;
    }
}

// The wire is little-endian; a flag of 0 asks for the reverse of that.
bool NeedsReversal(bool nativeByteOrder) {
    constexpr bool kLittleEndianHost = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return nativeByteOrder != kLittleEndianHost;
}

// The output and input streams are separate classes with the same counting
// and context rules; these carry them out for both.

template <class Stream>
bool QueryStream(Stream* stream, uint32_t ownIid, uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == ownIid) {
        *out = stream;
        stream->AddRef();
        return true;
    }
    return false;
}

// A count below 2 deletes the stream and returns 0.
template <class Stream>
uint32_t ReleaseStream(Stream* stream, uint32_t& refCount) {
    if (refCount < 2) {
        delete stream;
        return 0;
    }
    return --refCount;
}

// Takes a reference to context before dropping the one held, so that setting
// the same object again never frees it.
void ReplaceContext(cIJBUnknown*& held, cIJBUnknown* context) {
    if (context == held)
        return;
    if (context)
        context->AddRef();
    cIJBUnknown* old = held;
    held = context;
    if (old)
        old->Release();
}

// The length prefix, then the bytes. Every part is attempted even when an
// earlier one failed; the answer is false when any did.
bool WriteCounted(cXKOStream& stream, const char* bytes, uint32_t length) {
    uint32_t rest = length;
    bool ok = true;
    do {
        uint8_t group = rest & 0x7F;
        rest >>= 7;
        if (rest)
            group |= 0x80;
        ok = stream.WriteUInt8(group) && ok;
    } while (rest);
    if (length == 0)
        return ok;
    return stream.Write(bytes, length) && ok;
}

// Stores the value only when all of its bytes were read.
template <class T>
bool ReadPlain(cXKIStream& stream, T* out) {
    T v;
    if (!stream.Read(&v, sizeof v))
        return false;
    *out = v;
    return true;
}

}  // namespace

int FormatStreamNumber(char (&buffer)[kStreamNumberBufferSize], const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = JBVFormat(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        buffer[0] = 0;
    return n;
}

// ---------------------------------------------------------------- cXKOStream

bool cXKOStream::QueryInterface(uint32_t iid, void** out) {
    return QueryStream(this, kJBIID_cXKOStream, iid, out);
}

uint32_t cXKOStream::AddRef() {
    return ++mRefCount;
}

uint32_t cXKOStream::Release() {
    return ReleaseStream(this, mRefCount);
}

bool cXKOStream::WriteOrdered(const void* value, uint32_t size) {
    if (!NeedsReversal(mNativeByteOrder))
        return Write(value, size);
    uint8_t bytes[8];
    std::memcpy(bytes, value, size);
    Reverse(bytes, size);
    return Write(bytes, size);
}

bool cXKOStream::WriteInt8(int8_t v) {
    return Write(&v, 1);
}

bool cXKOStream::WriteUInt8(uint8_t v) {
    return Write(&v, 1);
}

bool cXKOStream::WriteInt16(int16_t v) {
    return WriteOrdered(&v, sizeof v);
}

bool cXKOStream::WriteUInt16(uint16_t v) {
    return WriteOrdered(&v, sizeof v);
}

bool cXKOStream::WriteInt32(int32_t v) {
    return WriteOrdered(&v, sizeof v);
}

bool cXKOStream::WriteUInt32(uint32_t v) {
    return WriteOrdered(&v, sizeof v);
}

bool cXKOStream::WriteInt64(int64_t v) {
    return WriteOrdered(&v, sizeof v);
}

bool cXKOStream::WriteUInt64(uint64_t v) {
    return WriteOrdered(&v, sizeof v);
}

// Floating-point values keep the machine's order whatever the flag says:
// saved data depends on it.
bool cXKOStream::WriteFloat(float v) {
    return Write(&v, sizeof v);
}

bool cXKOStream::WriteDouble(double v) {
    return Write(&v, sizeof v);
}

bool cXKOStream::WriteCString(const char* text) {
    const size_t length = text ? std::strlen(text) : 0;
    if (length > 0xFFFFFFFFu)
        return false;
    return WriteCounted(*this, text, static_cast<uint32_t>(length));
}

bool cXKOStream::WriteString(const cIJBString& text) {
    return WriteCounted(*this, text.CStr(), text.Length());
}

bool cXKOStream::WriteObject(cIJBStreamable& object) {
    return object.Write(*this);
}

void cXKOStream::SetContext(cIJBUnknown* context) {
    ReplaceContext(mContext, context);
}

cIJBUnknown* cXKOStream::GetContext() {
    return mContext;
}

cXKOStream::~cXKOStream() {
    ReplaceContext(mContext, nullptr);
}

bool cXKOStream::SetByteOrder(bool nativeByteOrder) {
    mNativeByteOrder = nativeByteOrder;
    return true;
}

bool cXKOStream::Reset() {
    return true;
}

// ---------------------------------------------------------------- cXKIStream

bool cXKIStream::QueryInterface(uint32_t iid, void** out) {
    return QueryStream(this, kJBIID_cXKIStream, iid, out);
}

uint32_t cXKIStream::AddRef() {
    return ++mRefCount;
}

uint32_t cXKIStream::Release() {
    return ReleaseStream(this, mRefCount);
}

bool cXKIStream::ReadOrdered(void* value, uint32_t size) {
    uint8_t bytes[8];
    if (!Read(bytes, size))
        return false;
    if (NeedsReversal(mNativeByteOrder))
        Reverse(bytes, size);
    std::memcpy(value, bytes, size);
    return true;
}

bool cXKIStream::ReadInt8(int8_t* out) {
    return ReadPlain(*this, out);
}

bool cXKIStream::ReadUInt8(uint8_t* out) {
    return ReadPlain(*this, out);
}

bool cXKIStream::ReadInt16(int16_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadUInt16(uint16_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadInt32(int32_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadUInt32(uint32_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadInt64(int64_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadUInt64(uint64_t* out) {
    return ReadOrdered(out, sizeof *out);
}

bool cXKIStream::ReadFloat(float* out) {
    return ReadPlain(*this, out);
}

bool cXKIStream::ReadDouble(double* out) {
    return ReadPlain(*this, out);
}

bool cXKIStream::ReadLengthPrefix(uint32_t& length) {
    uint64_t value = 0;
    for (int i = 0; i < kMaxLengthPrefixBytes; ++i) {
        uint8_t byte = 0;
        if (!ReadUInt8(&byte))
            return false;
        value |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
        if (!(byte & 0x80)) {
            if (value > 0xFFFFFFFFull)
                return false;
            length = static_cast<uint32_t>(value);
            return true;
        }
    }
    return false;  // a sixth byte would be needed: not a 32-bit length
}

bool cXKIStream::ReadCString(char* buffer, uint32_t maxLength) {
    if (!buffer)
        return false;
    buffer[0] = 0;
    uint32_t length = 0;
    if (!ReadLengthPrefix(length))
        return false;
    if (IsEnd())
        return false;
    if (length == 0)
        return true;
    const uint32_t n = length < maxLength ? length : maxLength;
    if (n > 0 && !Read(buffer, n)) {
        buffer[0] = 0;
        return false;
    }
    buffer[n] = 0;
    const bool ok = (IsEnd() || length == n || Skip(length - n)) && !IsEnd();
    if (!ok)
        buffer[0] = 0;
    return ok;
}

bool cXKIStream::ReadString(cIJBString& out) {
    out.SetCStr("");
    uint32_t length = 0;
    if (!ReadLengthPrefix(length))
        return false;
    // Chunks keep a corrupt length from asking for memory the stream does not
    // hold: the text only grows by what was actually read.
    char chunk[256];
    while (!IsEnd() && length > 0) {
        const uint32_t n = length < 255 ? length : 255;
        if (!Read(chunk, n)) {
            out.SetCStr("");
            return false;
        }
        chunk[n] = 0;
        out.AppendChars(chunk, n);
        length -= n;
    }
    if (IsEnd()) {
        out.SetCStr("");
        return false;
    }
    return true;
}

bool cXKIStream::ReadObject(cIJBStreamable& object) {
    return object.Read(*this);
}

void cXKIStream::SetContext(cIJBUnknown* context) {
    ReplaceContext(mContext, context);
}

cIJBUnknown* cXKIStream::GetContext() {
    return mContext;
}

cXKIStream::~cXKIStream() {
    ReplaceContext(mContext, nullptr);
}

bool cXKIStream::SetByteOrder(bool nativeByteOrder) {
    mNativeByteOrder = nativeByteOrder;
    return true;
}

bool cXKIStream::Reset() {
    return true;
}

// ---------------------------------------------------------------- null streams

bool cXKNullOStream::Flush() {
    return true;
}

bool cXKNullOStream::Write(const void*, uint32_t) {
    return true;
}

bool cXKNullOStream::IsEnd() {
    return false;
}

bool cXKNullIStream::Skip(uint32_t) {
    mEnd = true;
    return false;
}

bool cXKNullIStream::Read(void*, uint32_t) {
    mEnd = true;
    return false;
}

bool cXKNullIStream::IsEnd() {
    return mEnd;
}

// ---------------------------------------------------------------- text output

bool cXKTextOStream::WriteInt8(int8_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteUInt8(uint8_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteInt16(int16_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteUInt16(uint16_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteInt32(int32_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteUInt32(uint32_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteInt64(int64_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteUInt64(uint64_t v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteFloat(float v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteDouble(double v) {
    return WriteNumberText(*this, v);
}

bool cXKTextOStream::WriteString(const cIJBString& text) {
    return WriteCString(text.CStr());
}

bool cXKTextOStream::Write(const void* data, uint32_t n) {
    if (!WriteCString("\nHEXDUMP:\n"))
        return false;
    static const char kDigits[] = "0123456789abcdef";
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // One text write per line of 25 bytes: the same output as a write per
    // byte, without a debugger round trip for each.
    char line[25 * 3 + 2];
    uint32_t used = 0;
    for (uint32_t i = 0; i < n && bytes; ++i) {
        line[used++] = kDigits[bytes[i] >> 4];
        line[used++] = kDigits[bytes[i] & 0xF];
        line[used++] = ' ';
        if ((i + 1) % 25 == 0) {
            line[used++] = '\n';
            line[used] = 0;
            if (!WriteCString(line))
                return false;
            used = 0;
        }
    }
    line[used++] = '\n';
    line[used] = 0;
    return WriteCString(line);
}

bool cXKTextOStream::IsEnd() {
    return true;
}

bool cXKDebugOStream::Flush() {
    return true;
}

bool cXKDebugOStream::WriteCString(const char* text) {
    plat::DebuggerOutput(text);
    return true;
}
