#include "framework/io/h/XKTextFile.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr uint32_t kChunkBytes = 128;
constexpr int32_t kTextBufferSize = 4096;

bool IsLineEnd(uint32_t c) { return c == 13 || c == 10; }

}  // namespace

cXKTextFile::cXKTextFile() { SetBufferSizes(kTextBufferSize, kTextBufferSize); }

cXKTextFile::cXKTextFile(const cIJBString& path) : cXKFile(path) {
    SetBufferSizes(kTextBufferSize, kTextBufferSize);
}

cXKTextFile::cXKTextFile(const char* path) : cXKFile(path) { SetBufferSizes(kTextBufferSize, kTextBufferSize); }

cXKTextFile::~cXKTextFile() = default;

bool cXKTextFile::Open(uint32_t access, uint32_t creation, uint32_t share) {
    // An open file keeps its mode: testing for a mark again would read from
    // wherever the position happens to be.
    if (IsOpen())
        return true;
    if (!cXKFile::Open(access, creation, share))
        return false;
    mCharacterMode = kJBTextFileNarrow;
    mByteOrderMark = 0;
    // Only a reader can see the mark.
    if ((access & kJBFileAccessRead) == 0)
        return true;
    uint32_t length = GetLength();
    if (length != kJBFileBadLength && length > 1) {
        unsigned char mark[2];
        uint32_t n = 2;
        if (Read(mark, n) && n == 2) {
            uint32_t unit = mark[0] | (static_cast<uint32_t>(mark[1]) << 8);
            if (unit == 0xFEFF || unit == 0xFFFE) {
                mCharacterMode = kJBTextFileWide;
                mByteOrderMark = 1;
            } else {
                SeekToStart();
            }
        }
    }
    return true;
}

bool cXKTextFile::ReadLine(cIJBString& out) {
    if (!IsOpen() && !Open(kJBFileAccessRead, kJBFileOpenExisting, kJBFileShareRead))
        return false;
    out.SetChars("", 0);
    int64_t position = Position64();
    int64_t length = 0;
    uint32_t length32 = GetLength();
    if (length32 != kJBFileBadLength)
        length = length32;
    else if (!Length64(length))
        return false;
    // Seeks are 32-bit; lines past 2 GiB are out of reach.
    if (position >= length || position > 0x7FFFFFFF)
        return false;

    const uint32_t width = mCharacterMode == kJBTextFileWide ? 2 : 1;
    mLine8.clear();
    mLine16.clear();
    mWork.SetChars("", 0);
    uint32_t stored = 0;  // bytes of the line kept so far
    bool readAny = false;
    unsigned char chunk[kChunkBytes];

    while (position < length) {
        int64_t left = length - position;
        uint32_t n = left < kChunkBytes ? static_cast<uint32_t>(left) : kChunkBytes;
        int64_t chunkStart = position;
        if (!Read(chunk, n) || n == 0)
            break;
        readAny = true;

        uint32_t end = n - n % width;  // a lone trailing byte is no character
        uint32_t lineEnd = end;
        bool foundEnd = false;
        for (uint32_t i = 0; i < end; i += width) {
            uint32_t c = width == 2 ? (chunk[i] | (static_cast<uint32_t>(chunk[i + 1]) << 8)) : chunk[i];
            if (!IsLineEnd(c))
                continue;
            lineEnd = i;
            foundEnd = true;
            // CR LF and LF CR end one line; a second identical character
            // starts the next line.
            SeekTo(static_cast<int32_t>(chunkStart + i + width));
            unsigned char next[2];
            uint32_t got = width;
            if (Read(next, got) && got == width) {
                uint32_t d = width == 2 ? (next[0] | (static_cast<uint32_t>(next[1]) << 8)) : next[0];
                if (!IsLineEnd(d) || d == c)
                    SeekRelative(-static_cast<int32_t>(width));
            }
            break;
        }

        uint32_t take = lineEnd;
        if (stored + take > kMaxLineBytes)
            take = stored < kMaxLineBytes ? (kMaxLineBytes - stored) / width * width : 0;
        if (width == 2) {
            for (uint32_t i = 0; i < take; i += 2)
                mLine16.push_back(static_cast<char16_t>(chunk[i] | (chunk[i + 1] << 8)));
        } else {
            mLine8.append(reinterpret_cast<const char*>(chunk), take);
        }
        stored += take;
        if (foundEnd)
            break;
        position = Position64();
    }

    if (width == 2) {
        mLine8.resize(mLine16.size());
        for (size_t i = 0; i < mLine16.size(); ++i)
            mLine8[i] = mLine16[i] < 128 ? static_cast<char>(mLine16[i]) : '?';
    }
    mWork.SetChars(mLine8.data(), static_cast<uint32_t>(mLine8.size()));
    out.SetChars(mWork.Data(), mWork.Length());
    return readAny;
}

bool cXKTextFile::ReadLine(char* buffer, uint32_t& length) {
    cXKString line;
    if (!ReadLine(line)) {
        length = 0;
        return false;
    }
    uint32_t n = line.Length() < length ? line.Length() : length;
    if (!buffer)
        n = 0;
    if (n)
        std::memcpy(buffer, line.Data(), n);
    length = n;
    return true;
}

bool cXKTextFile::WriteLine(const void* data, uint32_t n) {
    static const unsigned char kNarrowEnd[2] = {0x0D, 0x0A};
    static const unsigned char kWideEnd[4] = {0x0D, 0x00, 0x0A, 0x00};
    if (n != 0 && !WriteExact(data, n))
        return false;
    if (mCharacterMode == kJBTextFileWide)
        return WriteExact(kWideEnd, sizeof kWideEnd);
    return WriteExact(kNarrowEnd, sizeof kNarrowEnd);
}

bool cXKTextFile::WriteLine(const cIJBString& text) { return WriteLine(text.Data(), text.Length()); }

bool cXKTextFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    cXKString text;
    text.FormatVarArgs(format, args);
    va_end(args);
    if (text.Length() > kMaxPrintfBytes)
        return false;
    return WriteLine(text.Data(), text.Length());
}
