#include <cstring>
#include <fstream>
#include <locale>
#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/io/source/XKStreamText.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "platform/h/PlatFile.h"

namespace {

constexpr std::ios::iostate kErrorBits = std::ios::badbit | std::ios::failbit | std::ios::eofbit;

// The framework's text is UTF-8 and so is the system's code page: only the
// separators and the letter case of existing components need mending.
std::string SystemPath(const char* path) {
    return plat::ToSystemPath(path ? path : "");
}

}  // namespace

// ---------------------------------------------------------------- cXKOFileStream

cXKOFileStream::cXKOFileStream(const cIJBString& path, bool binary, bool nativeByteOrder,
                               bool flushAfterText, bool append)
    : cXKOStream(nativeByteOrder), mBinary(binary), mFlushAfterText(flushAfterText) {
    Open(path.CStr(), append);
}

cXKOFileStream::cXKOFileStream(const char* path, bool binary, bool nativeByteOrder,
                               bool flushAfterText, bool append)
    : cXKOStream(nativeByteOrder), mBinary(binary), mFlushAfterText(flushAfterText) {
    Open(path, append);
}

void cXKOFileStream::Open(const char* path, bool append) {
    std::ios::openmode mode = std::ios::out | (append ? std::ios::app : std::ios::trunc);
    if (mBinary)
        mode |= std::ios::binary;
    mFile = new std::ofstream;
    // Numbers are formatted by the framework, but keep the stream's own
    // conversions independent of any global locale as well.
    mFile->imbue(std::locale::classic());
    if (path && *path)
        mFile->open(SystemPath(path), mode);
    else
        mFile->setstate(std::ios::failbit);
}

cXKOFileStream::~cXKOFileStream() {
    delete mFile;
}

bool cXKOFileStream::Good() const {
    return (mFile->rdstate() & kErrorBits) == 0;
}

bool cXKOFileStream::Flush() {
    mFile->flush();
    return Good();
}

bool cXKOFileStream::WriteInt8(int8_t v) {
    if (mBinary)
        return cXKOStream::WriteInt8(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteUInt8(uint8_t v) {
    if (mBinary)
        return cXKOStream::WriteUInt8(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteInt16(int16_t v) {
    if (mBinary)
        return cXKOStream::WriteInt16(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteUInt16(uint16_t v) {
    if (mBinary)
        return cXKOStream::WriteUInt16(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteInt32(int32_t v) {
    if (mBinary)
        return cXKOStream::WriteInt32(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteUInt32(uint32_t v) {
    if (mBinary)
        return cXKOStream::WriteUInt32(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteInt64(int64_t v) {
    if (mBinary)
        return cXKOStream::WriteInt64(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteUInt64(uint64_t v) {
    if (mBinary)
        return cXKOStream::WriteUInt64(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteFloat(float v) {
    if (mBinary)
        return cXKOStream::WriteFloat(v);
    return WriteNumberText(*this, v);
}

bool cXKOFileStream::WriteDouble(double v) {
    if (mBinary)
        return cXKOStream::WriteDouble(v);
    return WriteNumberText(*this, v);
}

// In both forms a C string is its bytes alone: no length prefix, no
// terminator.
bool cXKOFileStream::WriteCString(const char* text) {
    if (text && *text)
        mFile->write(text, static_cast<std::streamsize>(std::strlen(text)));
    if (mFlushAfterText)
        mFile->flush();
    return Good();
}

bool cXKOFileStream::WriteString(const cIJBString& text) {
    if (mBinary)
        return cXKOStream::WriteString(text);
    if (text.Length())
        mFile->write(text.Data(), static_cast<std::streamsize>(text.Length()));
    if (mFlushAfterText)
        mFile->flush();
    return Good();
}

bool cXKOFileStream::Write(const void* data, uint32_t n) {
    if (n == 0)
        return Good();
    if (!data)
        return false;
    mFile->write(static_cast<const char*>(data), static_cast<std::streamsize>(n));
    return Good();
}

bool cXKOFileStream::IsEnd() {
    return !Good();
}

// ---------------------------------------------------------------- cXKIFileStream

cXKIFileStream::cXKIFileStream(const cIJBString& path, bool binary, bool nativeByteOrder)
    : cXKIStream(nativeByteOrder), mBinary(binary) {
    std::ios::openmode mode = std::ios::in;
    if (mBinary)
        mode |= std::ios::binary;
    mFile = new std::ifstream;
    // Number extraction follows the classic rules whatever the global locale,
    // and text reads never skip leading blanks.
    mFile->imbue(std::locale::classic());
    mFile->unsetf(std::ios::skipws);
    if (path.Length())
        mFile->open(SystemPath(path.CStr()), mode);
    else
        mFile->setstate(std::ios::failbit);
}

cXKIFileStream::~cXKIFileStream() {
    delete mFile;
}

bool cXKIFileStream::Good() const {
    return (mFile->rdstate() & kErrorBits) == 0;
}

bool cXKIFileStream::Skip(uint32_t n) {
    mFile->ignore(static_cast<std::streamsize>(n));
    return Good();
}

bool cXKIFileStream::ReadInt8(int8_t* out) {
    if (mBinary)
        return cXKIStream::ReadInt8(out);
    char c = 0;
    if (mFile->get(c))
        *out = static_cast<int8_t>(c);
    return Good();
}

bool cXKIFileStream::ReadUInt8(uint8_t* out) {
    if (mBinary)
        return cXKIStream::ReadUInt8(out);
    char c = 0;
    if (mFile->get(c))
        *out = static_cast<uint8_t>(c);
    return Good();
}

namespace {

// A 16-bit number in text is accepted when it fits either the signed or the
// unsigned range, so both readers take "-1" and "65535".
bool Extract16(std::ifstream& file, int32_t& value) {
    long v = 0;
    if (!(file >> v))
        return false;
    if (v < -32768 || v > 65535) {
        file.setstate(std::ios::failbit);
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

// Stores the next number of the text form in out only when it was read.
template <class T>
void ExtractNumber(std::ifstream& file, T* out) {
    T v = 0;
    if (file >> v)
        *out = v;
}

}  // namespace

bool cXKIFileStream::ReadInt16(int16_t* out) {
    if (mBinary)
        return cXKIStream::ReadInt16(out);
    int32_t v = 0;
    if (Extract16(*mFile, v))
        *out = static_cast<int16_t>(v);
    return Good();
}

bool cXKIFileStream::ReadUInt16(uint16_t* out) {
    if (mBinary)
        return cXKIStream::ReadUInt16(out);
    int32_t v = 0;
    if (Extract16(*mFile, v))
        *out = static_cast<uint16_t>(v);
    return Good();
}

bool cXKIFileStream::ReadInt32(int32_t* out) {
    if (mBinary)
        return cXKIStream::ReadInt32(out);
    ExtractNumber(*mFile, out);
    return Good();
}

bool cXKIFileStream::ReadUInt32(uint32_t* out) {
    if (mBinary)
        return cXKIStream::ReadUInt32(out);
    ExtractNumber(*mFile, out);
    return Good();
}

// 64-bit numbers in text: a fixed number of characters after the sign or
// first digit is taken whatever they are, and the framework's own conversion
// decides what they mean.
bool cXKIFileStream::ReadInt64(int64_t* out) {
    if (mBinary)
        return cXKIStream::ReadInt64(out);
    char text[24] = {};
    int held = 0;
    char c = 0;
    if (mFile->get(c)) {
        int more = 0;
        if (c == '+' || c == '-')
            more = 21;
        else if (c >= '0' && c <= '9')
            more = 20;
        if (more) {
            text[held++] = c;
            while (more-- > 0 && mFile->get(c))
                text[held++] = c;
        }
    }
    text[held] = 0;
    *out = held ? StrToInt64(text) : 0;
    return Good();
}

bool cXKIFileStream::ReadUInt64(uint64_t* out) {
    if (mBinary)
        return cXKIStream::ReadUInt64(out);
    char text[24] = {};
    int held = 0;
    char c = 0;
    bool number = false;
    if (mFile->get(c)) {
        if (c >= '0' && c <= '9') {
            text[held++] = c;
            number = true;
        } else if (c == '+') {
            number = true;
        }
        if (number) {
            while (held < 21 && mFile->get(c))
                text[held++] = c;
        }
    }
    text[held] = 0;
    *out = held ? static_cast<uint64_t>(StrToInt64(text)) : 0;
    return Good();
}

bool cXKIFileStream::ReadFloat(float* out) {
    if (mBinary)
        return cXKIStream::ReadFloat(out);
    ExtractNumber(*mFile, out);
    return Good();
}

bool cXKIFileStream::ReadDouble(double* out) {
    if (mBinary)
        return cXKIStream::ReadDouble(out);
    ExtractNumber(*mFile, out);
    return Good();
}

bool cXKIFileStream::ReadCString(char* buffer, uint32_t maxLength) {
    if (mBinary)
        return cXKIStream::ReadCString(buffer, maxLength);
    if (!buffer)
        return false;
    buffer[0] = 0;
    if (maxLength > 0)
        mFile->get(buffer, static_cast<std::streamsize>(maxLength), '\0');
    return Good();
}

bool cXKIFileStream::ReadString(cIJBString& out) {
    if (mBinary)
        return cXKIStream::ReadString(out);
    std::string text;
    char c = 0;
    while (mFile->get(c) && c != '\0')
        text.push_back(c);
    if (text.size() > 0xFFFFFFFFu) {
        out.SetCStr("");
        return false;
    }
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
    return Good();
}

bool cXKIFileStream::Read(void* data, uint32_t n) {
    if (n == 0)
        return Good();
    if (!data)
        return false;
    mFile->read(static_cast<char*>(data), static_cast<std::streamsize>(n));
    return Good();
}

bool cXKIFileStream::IsEnd() {
    return !Good();
}
