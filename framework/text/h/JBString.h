#pragma once
// The framework string: the one text type that crosses interfaces. Texts are
// byte strings (UTF-8 by convention); only ASCII letters change case.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"

constexpr uint32_t kJBIID_cIJBString = 0x089B7DC8;

// As a length, kJBNpos means "up to the terminating zero"; as a position or a
// result, "not found" or "to the end".
constexpr uint32_t kJBNpos = 0xFFFFFFFFu;

class cIJBString : public cIJBUnknown {
public:
    virtual void SetChars(const char* chars, uint32_t n) = 0;
    virtual void SetCStr(const char* cstr) = 0;
    virtual const char* CStr() const = 0;
    virtual const char* Data() const = 0;
    virtual uint32_t Length() const = 0;
    virtual bool EqualsChars(const char* chars, uint32_t n, bool caseSensitive) const = 0;
    virtual bool EqualsCStr(const char* cstr, bool caseSensitive) const = 0;
    virtual bool EqualsStringRef(const cIJBString& other, bool caseSensitive) const = 0;
    virtual bool EqualsString(const cIJBString& other, bool caseSensitive) const = 0;
    virtual int CompareChars(const char* chars, uint32_t n, bool caseSensitive) const = 0;
    virtual int CompareCStr(const char* cstr, bool caseSensitive) const = 0;
    virtual int CompareString(const cIJBString& other, bool caseSensitive) const = 0;
    virtual cIJBString& CopyString(const cIJBString& other) = 0;
    virtual void AssignString(const cIJBString& other) = 0;
    virtual void Resize(uint32_t n) = 0;
    virtual cIJBString& AppendString(const cIJBString& other) = 0;
    virtual cIJBString& AppendChars(const char* chars, uint32_t n) = 0;
    virtual cIJBString& InsertString(uint32_t pos, const cIJBString& other) = 0;
    virtual cIJBString& InsertChars(uint32_t pos, const char* chars, uint32_t n) = 0;
    virtual cIJBString& ReplaceString(uint32_t pos, const cIJBString& other) = 0;
    virtual cIJBString& ReplaceChars(uint32_t pos, const char* cstr, uint32_t n) = 0;
    virtual cIJBString& Erase(uint32_t pos, uint32_t n) = 0;
    virtual uint32_t FindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const = 0;
    virtual uint32_t FindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const = 0;
    virtual uint32_t RFindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const = 0;
    virtual uint32_t RFindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const = 0;
    // printf-style; "%I64u"/"%I64x" and "ll" both mean 64 bits, "I" alone
    // pointer size; floating-point output never shows more than 17
    // significant digits (later ones print as '0') and uses '.'; "%ls"/"%S"
    // take 16-bit text (char16_t) and write it as UTF-8; "%n" writes nothing.
    virtual cIJBString& Format(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual cIJBString& FormatVarArgs(const char* format, va_list args) = 0;
    virtual ~cIJBString() = default;
};

class cXKString : public cIJBString, public cJBHeapObject {
public:
    using Text = std::basic_string<char, std::char_traits<char>, JBAllocator<char>>;

    cXKString();
    explicit cXKString(const char* cstr);                       // must not be null
    cXKString(const char* chars, uint32_t n);
    cXKString(const cXKString& other, uint32_t pos, uint32_t n); // throws std::out_of_range
    explicit cXKString(const cIJBString& other);
    explicit cXKString(const std::string& text);
    cXKString(char c, uint32_t n);                               // n copies of c
    cXKString(const cXKString& other);
    cXKString& operator=(const cXKString& other);
    // Moves take the text only; the reference count stays with each object.
    cXKString(cXKString&& other) noexcept;
    cXKString& operator=(cXKString&& other) noexcept;
    cXKString& AssignFrom(const cXKString& other) { return *this = other; }
    ~cXKString() override;

    // cIJBUnknown
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    // cIJBString
    void SetChars(const char* chars, uint32_t n) override;
    void SetCStr(const char* cstr) override;
    const char* CStr() const override;
    const char* Data() const override;
    uint32_t Length() const override;
    bool EqualsChars(const char* chars, uint32_t n, bool caseSensitive) const override;
    bool EqualsCStr(const char* cstr, bool caseSensitive) const override;
    bool EqualsStringRef(const cIJBString& other, bool caseSensitive) const override;
    bool EqualsString(const cIJBString& other, bool caseSensitive) const override;
    int CompareChars(const char* chars, uint32_t n, bool caseSensitive) const override;
    int CompareCStr(const char* cstr, bool caseSensitive) const override;
    int CompareString(const cIJBString& other, bool caseSensitive) const override;
    cIJBString& CopyString(const cIJBString& other) override;
    void AssignString(const cIJBString& other) override;
    void Resize(uint32_t n) override;
    cIJBString& AppendString(const cIJBString& other) override;
    cIJBString& AppendChars(const char* chars, uint32_t n) override;
    cIJBString& InsertString(uint32_t pos, const cIJBString& other) override;
    cIJBString& InsertChars(uint32_t pos, const char* chars, uint32_t n) override;
    cIJBString& ReplaceString(uint32_t pos, const cIJBString& other) override;
    cIJBString& ReplaceChars(uint32_t pos, const char* cstr, uint32_t n) override;
    cIJBString& Erase(uint32_t pos, uint32_t n) override;
    uint32_t FindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const override;
    uint32_t FindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const override;
    uint32_t RFindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const override;
    uint32_t RFindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const override;
    cIJBString& Format(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    cIJBString& FormatVarArgs(const char* format, va_list args) override;

    // Helpers used directly by code that includes the class.
    void MakeLower();
    void MakeUpper();
    bool StartsWith(const char* chars, uint32_t n) const;
    bool EndsWith(const char* chars, uint32_t n) const;
    cXKString& AppendCStr(const char* cstr);
    void TrimLeft();
    void TrimRight();
    void Trim();
    cXKString Substring(uint32_t pos, uint32_t n) const;
    cXKString Left(uint32_t n) const;
    cXKString Right(uint32_t n) const;
    cXKString SplitOffToken(const char* separator);

    // Direct access for code in this library and its close users.
    Text& GetText() { return mText; }
    const Text& GetText() const { return mText; }
    void Swap(cXKString& other) noexcept { mText.swap(other.mText); }

private:
    Text mText;
    uint32_t mRefCount = 0;
};

bool XKStringEraseThroughChar(cXKString& s, char c);
bool XKStringSplitAtChar(cXKString& s, char c, cXKString& out);
bool XKStringNextToken(cXKString& s, char c, cXKString& out);
void CopyXKStringToStl(const cIJBString& s, std::string& out);
void CopyStlToXKString(const std::string& text, cIJBString& out);
void WidenLatinText(const cIJBString& s, std::u16string& out);
void NarrowLatinText(const std::u16string& text, cIJBString& out);

// The formatter behind Format, for callers with a buffer of their own: the
// conversions and limits of cIJBString::Format. Writes at most size bytes
// including a terminating zero and returns the full length of the output, or
// -1 when the format cannot be carried out (a width or precision above
// 1,000,000, an output beyond 2^31 - 1 bytes).
int JBVFormat(char* buffer, std::size_t size, const char* format, va_list args);
