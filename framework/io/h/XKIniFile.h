#pragma once
// INI-style settings files: sections of "key = value" lines.
//
// Reading indexes the section headers once and seeks to a section for each
// look-up. Section names and keys compare without case; values keep theirs.
// A changed file is written whole to a temporary file beside the original
// and renamed over it, so an interrupted write never leaves a cut file; the
// bytes are those of an edit in place (a changed key keeps its line, a new
// key goes directly before the next section header, everything else stays).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "framework/system/h/JBMemory.h"
#include "framework/text/h/JBString.h"

class cXKFile;

// Called for each key (EnumKeys) or section (EnumSections, value empty).
using XKIniEnumCallback = void (*)(const char* name, const char* value, void* user);

class cXKIniFile : public cJBHeapObject {
public:
    cXKIniFile();
    explicit cXKIniFile(const char* path);
    explicit cXKIniFile(const cIJBString& path);
    // Shares the given file (a reference is added); null makes a new one.
    explicit cXKIniFile(cXKFile* file);
    cXKIniFile(const cXKIniFile&) = delete;
    cXKIniFile& operator=(const cXKIniFile&) = delete;

    virtual ~cXKIniFile();
    virtual const cXKString& GetPath() const;
    // Closes first when indexed.
    virtual void SetPath(const cIJBString& path);
    virtual cXKFile* GetFile() const;
    // Null makes a new file object on the INI path.
    virtual bool SetFile(cXKFile* file);
    // Closes the file and drops the index.
    virtual void Close();
    // False for a missing file, section or key; out is then unchanged.
    virtual bool GetValue(const char* section, const char* key, cIJBString& out);
    // Decimal with optional sign and leading blanks.
    virtual bool GetInteger(const char* section, const char* key, int32_t& out);
    // Decodes at most maxBytes bytes of hexadecimal text; 0 on a character
    // that is not a hexadecimal digit.
    virtual uint32_t GetBinary(const char* section, const char* key, void* buffer, uint32_t maxBytes);
    // Decodes the whole value into a new block (free it with JBMemFree);
    // null and 0 on a bad character or an empty value.
    virtual uint32_t GetBinaryAlloc(const char* section, const char* key, void*& out);
    // False when section or key is empty, when any of the three texts holds
    // a line end or a NUL (it would change the file's structure), or when
    // the file cannot be written.
    virtual bool SetValue(const char* section, const char* key, const char* value);
    virtual bool SetInteger(const char* section, const char* key, int32_t n);
    // Upper-case hexadecimal, two digits a byte.
    virtual bool SetBinary(const char* section, const char* key, const void* data, uint32_t n);
    // Every entry with a key and a value, in file order; false when the
    // section is missing.
    virtual bool EnumKeys(const char* section, XKIniEnumCallback callback, void* user);
    // Every section as written, in the order of the lower-cased names.
    virtual bool EnumSections(XKIniEnumCallback callback, void* user);
    virtual bool HasSection(const char* section);
    // On (the default): the file stays open and indexed between calls.
    virtual void SetKeepOpen(bool on);
    virtual bool Index(bool forWriting);
    // The next line (line ends: any run of CR and LF; NUL reads as a blank);
    // false only when nothing could be read.
    virtual bool ReadLine(cIJBString& out);
    virtual bool Open(bool forWriting);

    // Retries of Open while another holder locks the file, 250 ms apart.
    static constexpr uint32_t kOpenRetryMilliseconds = 250;
    static constexpr uint32_t kOpenRetries = 12;
    // The largest file handled: positions are 32-bit.
    static constexpr uint32_t kMaxFileBytes = 0x7FFFFFFEu;

private:
    void MakeFile();
    void CloseUnlessKeptOpen();
    bool EnsureIndexed();
    bool SeekToSection(const char* section);
    bool NextEntry(cXKString& line, std::string_view& key, std::string_view& value);
    bool WriteWhole(const std::string& bytes);

    cXKString mPath;
    bool mKeepOpen = true;
    bool mIndexed = false;
    std::map<std::string, uint32_t> mSectionIndex;
    std::map<std::string, std::string> mSectionNames;
    cXKFile* mFile = nullptr;
    bool mOpenForWriting = false;
};
