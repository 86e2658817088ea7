#pragma once
// A framework file for line-oriented text: a UTF-16 byte-order mark found at
// Open selects 16-bit characters; lines are read one at a time and written
// with CR LF.

#include <cstdint>
#include <string>

#include "framework/io/h/XKFile.h"
#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

// Character modes of a text file.
constexpr uint32_t kJBTextFileNarrow = 0;
constexpr uint32_t kJBTextFileWide = 2;  // UTF-16, little-endian

class cXKTextFile : public cXKFile {
public:
    // Each constructor sets read and write buffers of 4096 bytes.
    cXKTextFile();
    explicit cXKTextFile(const cIJBString& path);
    explicit cXKTextFile(const char* path);

    // Opens like the file and then looks for a byte-order mark (either byte
    // order selects 16-bit mode); without one the position returns to 0.
    bool Open(uint32_t access, uint32_t creation, uint32_t share) override;

    // The next line without its end (CR LF, LF CR, CR or LF); false at the end
    // of the file. A closed file is first opened for reading. In 16-bit mode
    // characters above 127 read as '?'. Lines longer than kMaxLineBytes keep
    // their first kMaxLineBytes bytes; the rest of such a line is skipped.
    bool ReadLine(cIJBString& out);
    // The same into a byte buffer: at most length bytes, no terminator;
    // length becomes the count copied.
    bool ReadLine(char* buffer, uint32_t& length);
    // The bytes unchanged, then CR LF (in 16-bit mode as 16-bit units).
    bool WriteLine(const void* data, uint32_t n);
    bool WriteLine(const cIJBString& text);
    // Formats one line (at most kMaxPrintfBytes bytes) and writes it; false
    // when the text is longer or the write fails.
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    uint32_t GetCharacterMode() const { return mCharacterMode; }
    bool HasByteOrderMark() const { return mByteOrderMark != 0; }

    static constexpr uint32_t kMaxLineBytes = 16u << 20;
    static constexpr uint32_t kMaxPrintfBytes = 65535;

protected:
    ~cXKTextFile() override;

private:
    using Narrow = std::basic_string<char, std::char_traits<char>, JBAllocator<char>>;
    using Wide = std::basic_string<char16_t, std::char_traits<char16_t>, JBAllocator<char16_t>>;

    uint32_t mCharacterMode = kJBTextFileNarrow;
    uint32_t mByteOrderMark = 0;
    Narrow mLine8;
    Wide mLine16;
    cXKString mWork;
};
