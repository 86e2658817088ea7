#include "framework/text/h/JBString.h"

#include <cstring>
#include <utility>

namespace {

// Only ASCII letters change case: texts are UTF-8 and the character-type
// category stays "C", so bytes of multi-byte sequences are never touched.
inline unsigned char LowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
inline unsigned char UpperAscii(unsigned char c) {
    return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - ('a' - 'A')) : c;
}

// Bounded comparison that stops at a zero byte, with or without case, like
// the C library's strncmp/strncasecmp.
int CompareBounded(const char* a, const char* b, std::size_t n, bool caseSensitive) {
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (!caseSensitive) {
            ca = LowerAscii(ca);
            cb = LowerAscii(cb);
        }
        if (ca != cb)
            return static_cast<int>(ca) - static_cast<int>(cb);
        if (ca == 0)
            return 0;
    }
    return 0;
}

// Lower-cases up to the first zero byte, as the C string functions do.
template <class S>
void LowerInPlace(S& s) {
    for (char& c : s) {
        if (c == '\0')
            break;
        c = static_cast<char>(LowerAscii(static_cast<unsigned char>(c)));
    }
}

inline uint32_t ToJBPos(std::size_t pos) {
    return pos == std::string::npos ? kJBNpos : static_cast<uint32_t>(pos);
}

inline std::size_t ToStdPos(uint32_t pos) {
    return pos == kJBNpos ? std::string::npos : pos;
}

// A length of kJBNpos means "measure the C string".
inline std::size_t CharsLength(const char* chars, uint32_t n) {
    return n == kJBNpos ? std::strlen(chars) : n;
}

uint32_t Find(const cXKString::Text& text, const char* needle, uint32_t pos, bool caseSensitive,
              bool reverse) {
    std::size_t p = ToStdPos(pos);
    if (caseSensitive)
        return ToJBPos(reverse ? text.rfind(needle, p) : text.find(needle, p));
    cXKString::Text hay(text);
    cXKString::Text lowNeedle(needle);
    LowerInPlace(hay);
    LowerInPlace(lowNeedle);
    return ToJBPos(reverse ? hay.rfind(lowNeedle.c_str(), p) : hay.find(lowNeedle.c_str(), p));
}

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

cXKString::cXKString() = default;

cXKString::cXKString(const char* cstr) : mText(cstr) {}

cXKString::cXKString(const char* chars, uint32_t n) : mText(chars, CharsLength(chars, n)) {}

cXKString::cXKString(const cXKString& other, uint32_t pos, uint32_t n)
    : mText(other.mText, pos, ToStdPos(n)) {}

cXKString::cXKString(const cIJBString& other) : mText(other.Data(), other.Length()) {}

cXKString::cXKString(const std::string& text) : mText(text.data(), text.size()) {}

cXKString::cXKString(char c, uint32_t n) : mText(n, c) {}

cXKString::cXKString(const cXKString& other) : cIJBString(), cJBHeapObject(), mText(other.mText) {}

cXKString& cXKString::operator=(const cXKString& other) {
    if (this != &other)
        mText = other.mText;
    return *this;
}

cXKString::cXKString(cXKString&& other) noexcept
    : cIJBString(), cJBHeapObject(), mText(std::move(other.mText)) {}

cXKString& cXKString::operator=(cXKString&& other) noexcept {
    if (this != &other)
        mText = std::move(other.mText);
    return *this;
}

cXKString::~cXKString() = default;

bool cXKString::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBString))
        return false;
    *out = static_cast<cIJBString*>(this);
    AddRef();
    return true;
}

uint32_t cXKString::AddRef() { return ++mRefCount; }

uint32_t cXKString::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

void cXKString::SetChars(const char* chars, uint32_t n) {
    if (!chars)
        mText.clear();
    else
        mText.assign(chars, CharsLength(chars, n));
}

void cXKString::SetCStr(const char* cstr) {
    if (!cstr)
        mText.clear();
    else
        mText.assign(cstr);
}

const char* cXKString::CStr() const { return mText.c_str(); }

const char* cXKString::Data() const { return mText.c_str(); }

uint32_t cXKString::Length() const { return static_cast<uint32_t>(mText.size()); }

bool cXKString::EqualsChars(const char* chars, uint32_t n, bool caseSensitive) const {
    std::size_t len = CharsLength(chars, n);
    if (len != mText.size())
        return false;
    return CompareBounded(mText.c_str(), chars, len, caseSensitive) == 0;
}

bool cXKString::EqualsCStr(const char* cstr, bool caseSensitive) const {
    return EqualsChars(cstr, kJBNpos, caseSensitive);
}

bool cXKString::EqualsStringRef(const cIJBString& other, bool caseSensitive) const {
    return EqualsString(other, caseSensitive);
}

bool cXKString::EqualsString(const cIJBString& other, bool caseSensitive) const {
    if (other.Length() != mText.size())
        return false;
    return CompareBounded(mText.c_str(), other.Data(), mText.size(), caseSensitive) == 0;
}

int cXKString::CompareChars(const char* chars, uint32_t n, bool caseSensitive) const {
    std::size_t len = CharsLength(chars, n);
    std::size_t common = len < mText.size() ? len : mText.size();
    int r = CompareBounded(mText.c_str(), chars, common, caseSensitive);
    if (r != 0)
        return r;
    // The length difference as the 32-bit callers computed it.
    return static_cast<int>(static_cast<uint32_t>(mText.size()) - static_cast<uint32_t>(len));
}

int cXKString::CompareCStr(const char* cstr, bool caseSensitive) const {
    return CompareChars(cstr, kJBNpos, caseSensitive);
}

int cXKString::CompareString(const cIJBString& other, bool caseSensitive) const {
    return CompareChars(other.Data(), other.Length(), caseSensitive);
}

cIJBString& cXKString::CopyString(const cIJBString& other) {
    AssignString(other);
    return *this;
}

void cXKString::AssignString(const cIJBString& other) { SetChars(other.Data(), other.Length()); }

void cXKString::Resize(uint32_t n) { mText.resize(n); }

cIJBString& cXKString::AppendString(const cIJBString& other) {
    mText.append(other.CStr(), other.Length());
    return *this;
}

cIJBString& cXKString::AppendChars(const char* chars, uint32_t n) {
    mText.append(chars, CharsLength(chars, n));
    return *this;
}

cIJBString& cXKString::InsertString(uint32_t pos, const cIJBString& other) {
    mText.insert(pos, other.Data(), other.Length());
    return *this;
}

cIJBString& cXKString::InsertChars(uint32_t pos, const char* chars, uint32_t n) {
    mText.insert(pos, chars, CharsLength(chars, n));
    return *this;
}

cIJBString& cXKString::ReplaceString(uint32_t pos, const cIJBString& other) {
    // The count is other's length; the replacement is other's text up to its
    // first zero byte.
    mText.replace(pos, other.Length(), other.CStr());
    return *this;
}

cIJBString& cXKString::ReplaceChars(uint32_t pos, const char* cstr, uint32_t n) {
    mText.replace(pos, ToStdPos(n), cstr);
    return *this;
}

cIJBString& cXKString::Erase(uint32_t pos, uint32_t n) {
    mText.erase(pos, ToStdPos(n));
    return *this;
}

uint32_t cXKString::FindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const {
    return Find(mText, other.CStr(), pos, caseSensitive, false);
}

uint32_t cXKString::FindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const {
    return Find(mText, cstr, pos, caseSensitive, false);
}

uint32_t cXKString::RFindString(const cIJBString& other, uint32_t pos, bool caseSensitive) const {
    return Find(mText, other.CStr(), pos, caseSensitive, true);
}

uint32_t cXKString::RFindCStr(const char* cstr, uint32_t pos, bool caseSensitive) const {
    return Find(mText, cstr, pos, caseSensitive, true);
}

cIJBString& cXKString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatVarArgs(format, args);
    va_end(args);
    return *this;
}

cIJBString& cXKString::FormatVarArgs(const char* format, va_list args) {
    // Short results never touch the heap. Longer ones are formatted into a
    // fresh text and swapped in, because an argument may point into this
    // string's own text.
    char local[256];
    va_list ap;
    va_copy(ap, args);
    int n = JBVFormat(local, sizeof local, format, ap);
    va_end(ap);
    if (n >= 0 && n < static_cast<int>(sizeof local)) {
        mText.assign(local, static_cast<std::size_t>(n));
        return *this;
    }
    Text out;
    if (n >= 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        va_copy(ap, args);
        int m = JBVFormat(out.data(), out.size(), format, ap);
        va_end(ap);
        out.resize(m >= 0 && static_cast<std::size_t>(m) < out.size() ? static_cast<std::size_t>(m)
                                                                        : out.size() - 1);
        mText.swap(out);
        return *this;
    }
    // The formatter gave up: try growing buffers up to a limit and keep the
    // last, cut attempt when none succeeds.
    std::size_t formatLen = std::strlen(format);
    std::size_t c = formatLen + formatLen / 4;
    if (c < 2 * mText.size())
        c = 2 * mText.size();
    if (c == 0)
        c = 1;
    bool done = false;
    while (c < 1000000) {
        out.assign(c, '\0');
        va_copy(ap, args);
        int m = JBVFormat(out.data(), c, format, ap);
        va_end(ap);
        c *= 2;
        if (m >= 0 && static_cast<std::size_t>(m) < out.size()) {
            out.resize(static_cast<std::size_t>(m));
            done = true;
            break;
        }
    }
    (void)done;
    mText.swap(out);
    return *this;
}

void cXKString::MakeLower() { LowerInPlace(mText); }

void cXKString::MakeUpper() {
    for (char& c : mText) {
        if (c == '\0')
            break;
        c = static_cast<char>(UpperAscii(static_cast<unsigned char>(c)));
    }
}

bool cXKString::StartsWith(const char* chars, uint32_t n) const {
    std::size_t len = CharsLength(chars, n);
    return mText.size() >= len && std::memcmp(mText.data(), chars, len) == 0;
}

bool cXKString::EndsWith(const char* chars, uint32_t n) const {
    std::size_t len = CharsLength(chars, n);
    return mText.size() >= len && std::memcmp(mText.data() + mText.size() - len, chars, len) == 0;
}

cXKString& cXKString::AppendCStr(const char* cstr) {
    mText.append(cstr);
    return *this;
}

void cXKString::TrimLeft() {
    std::size_t i = 0;
    while (i < mText.size() && IsBlankOrTab(mText[i]))
        ++i;
    mText.erase(0, i);
}

void cXKString::TrimRight() {
    std::size_t n = mText.size();
    while (n > 0 && IsBlankOrTab(mText[n - 1]))
        --n;
    mText.resize(n);
}

void cXKString::Trim() {
    TrimRight();
    TrimLeft();
}

cXKString cXKString::Substring(uint32_t pos, uint32_t n) const {
    cXKString r;
    if (pos < mText.size())
        r.mText.assign(mText, pos, ToStdPos(n));
    return r;
}

cXKString cXKString::Left(uint32_t n) const {
    cXKString r;
    r.mText.assign(mText, 0, ToStdPos(n));
    return r;
}

cXKString cXKString::Right(uint32_t n) const {
    cXKString r;
    std::size_t len = n < mText.size() ? n : mText.size();
    r.mText.assign(mText, mText.size() - len, len);
    return r;
}

cXKString cXKString::SplitOffToken(const char* separator) {
    if (!separator || !*separator)
        return *this;
    std::size_t at = mText.find(separator);
    if (at == Text::npos)
        return cXKString();
    cXKString token;
    token.mText.assign(mText, 0, at);
    mText.erase(0, at + std::strlen(separator));
    return token;
}

bool XKStringEraseThroughChar(cXKString& s, char c) {
    std::size_t at = s.GetText().find(c);
    if (at == cXKString::Text::npos)
        return false;
    s.GetText().erase(0, at + 1);
    return true;
}

bool XKStringSplitAtChar(cXKString& s, char c, cXKString& out) {
    cXKString::Text& text = s.GetText();
    std::size_t at = text.find(c);
    if (at == cXKString::Text::npos) {
        out.GetText().clear();
        s.Swap(out);
        return false;
    }
    out.GetText().assign(text, 0, at);
    text.erase(0, at + 1);
    return true;
}

bool XKStringNextToken(cXKString& s, char c, cXKString& out) {
    cXKString::Text& text = s.GetText();
    for (;;) {
        std::size_t at = text.find(c);
        if (at == cXKString::Text::npos)
            break;
        if (at == 0) {
            std::size_t run = text.find_first_not_of(c);
            text.erase(0, run);  // npos erases everything
            continue;
        }
        out.GetText().assign(text, 0, at);
        std::size_t next = text.find_first_not_of(c, at);
        text.erase(0, next);
        return true;
    }
    if (text.empty())
        return false;
    out.GetText().clear();
    s.Swap(out);
    return true;
}

void CopyXKStringToStl(const cIJBString& s, std::string& out) { out.assign(s.Data(), s.Length()); }

void CopyStlToXKString(const std::string& text, cIJBString& out) {
    out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
}

void WidenLatinText(const cIJBString& s, std::u16string& out) {
    out.clear();
    const char* p = s.Data();
    uint32_t n = s.Length();
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Bytes are taken as signed, so 0x80-0xFF widen to 0xFF80-0xFFFF.
        out.push_back(static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(p[i]))));
    }
}

void NarrowLatinText(const std::u16string& text, cIJBString& out) {
    out.SetChars("", 0);
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t c : text)
        narrow.push_back(c <= 0x7F ? static_cast<char>(c) : '?');
    out.AppendChars(narrow.data(), static_cast<uint32_t>(narrow.size()));
}
