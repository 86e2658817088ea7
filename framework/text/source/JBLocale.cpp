#include "framework/text/h/JBLocale.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "framework/kernel/h/JBSystemService.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "framework/text/source/JBLocaleTables.h"

using namespace jblocale;

namespace {

constexpr const char* kNoBreakSpace = "\xC2\xA0";
constexpr const char* kUntranslated = "Untranslated";

bool IsIn(uint32_t value, std::initializer_list<uint32_t> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

const sLanguage* Language(uint32_t id) {
    return id >= 1 && id <= kJBLanguageCount ? &kLanguages[id - 1] : nullptr;
}

const sCountry* Country(uint32_t id) {
    return id >= 1 && id <= kJBCountryCount ? &kCountries[id - 1] : nullptr;
}

// Name tables share one rule for what is missing: out stays as it is, and an
// empty out becomes "Untranslated" so that the caller always shows a text.
bool TableName(const char* const* table, uint32_t index, uint32_t count, cIJBString& out) {
    if (table && index >= 1 && index <= count) {
        out.SetCStr(table[index - 1]);
        return true;
    }
    if (out.Length() == 0) {
        out.SetCStr(kUntranslated);
        return false;
    }
    return true;
}

// ---- Simple case mapping over the scripts the program's languages use.

uint32_t ToLowerChar(uint32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c == 0x178)
        return 0xFF;
    if (c == 0x130)
        return 'i';
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    if (c >= 0x1CD && c <= 0x1DC)
        return (c & 1) ? c + 1 : c;
    if (c == 0x386)
        return 0x3AC;
    if (c >= 0x388 && c <= 0x38A)
        return c + 37;
    if (c == 0x38C)
        return 0x3CC;
    if (c == 0x38E || c == 0x38F)
        return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2)
        return c + 32;
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return c | 1;
    if (c == 0x4C0)
        return 0x4CF;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c & 1) ? c + 1 : c;
    if (c >= 0x531 && c <= 0x556)
        return c + 48;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF))
        return c | 1;
    if (c >= 0xFF21 && c <= 0xFF3A)
        return c + 32;
    return c;
}

uint32_t ToUpperChar(uint32_t c) {
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 32;
    if (c == 0xFF)
        return 0x178;
    if (c == 0x131)
        return 'I';
    if (c == 0x17F)
        return 'S';
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c & ~1u;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c : c - 1;
    if (c >= 0x1CD && c <= 0x1DC)
        return (c & 1) ? c : c - 1;
    if (c == 0x3AC)
        return 0x386;
    if (c >= 0x3AD && c <= 0x3AF)
        return c - 37;
    if (c == 0x3CC)
        return 0x38C;
    if (c == 0x3CD || c == 0x3CE)
        return c - 63;
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB)
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F))
        return c & ~1u;
    if (c == 0x4CF)
        return 0x4C0;
    if (c >= 0x4C1 && c <= 0x4CE)
        return (c & 1) ? c : c - 1;
    if (c >= 0x561 && c <= 0x586)
        return c - 48;
    if ((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF))
        return c & ~1u;
    if (c >= 0xFF41 && c <= 0xFF5A)
        return c - 32;
    return c;
}

// Reads one UTF-8 character; a malformed byte stands for itself (as U+FFFD
// would lose it) so that mapping never changes text it does not understand.
uint32_t NextChar(const std::string& s, std::size_t& i, bool& valid) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    valid = true;
    int trail = b0 < 0x80 ? 0 : (b0 >> 5) == 6 ? 1 : (b0 >> 4) == 14 ? 2 : (b0 >> 3) == 30 ? 3 : -1;
    if (trail < 0 || i + trail >= s.size() + (trail == 0 ? 1 : 0)) {
        if (trail != 0) {
            valid = false;
            ++i;
            return b0;
        }
    }
    uint32_t c = trail == 0 ? b0 : trail == 1 ? (b0 & 0x1F) : trail == 2 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k <= trail; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) {
            valid = false;
            ++i;
            return b0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += trail + 1;
    return c;
}

void AppendChar(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string MapCase(const cIJBString& source, uint32_t (*map)(uint32_t)) {
    const std::string s(source.Data(), source.Length());
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        bool valid;
        const uint32_t c = NextChar(s, i, valid);
        if (valid)
            AppendChar(out, map(c));
        else
            out += static_cast<char>(c);
    }
    return out;
}

int CompareText(const cIJBString& a, const cIJBString& b, bool caseSensitive) {
    const std::string sa(a.Data(), a.Length());
    const std::string sb(b.Data(), b.Length());
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < sa.size() && j < sb.size()) {
        bool va;
        bool vb;
        uint32_t ca = NextChar(sa, i, va);
        uint32_t cb = NextChar(sb, j, vb);
        if (!caseSensitive) {
            if (va)
                ca = ToLowerChar(ca);
            if (vb)
                cb = ToLowerChar(cb);
        }
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (i < sa.size())
        return 1;
    if (j < sb.size())
        return -1;
    return 0;
}

bool EqualsNoCase(const char* a, const cIJBString& b) {
    cXKString text(a);
    return CompareText(text, b, false) == 0;
}

// Digits of a magnitude in groups of three from the right.
std::string GroupDigits(uint64_t magnitude, const std::string& separator) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(magnitude));
    const std::string d(digits);
    std::string out;
    const std::size_t first = d.size() % 3 == 0 ? 3 : d.size() % 3;
    out.append(d, 0, first);
    for (std::size_t i = first; i < d.size(); i += 3) {
        out += separator;
        out.append(d, i, 3);
    }
    return out;
}

uint64_t Magnitude(int64_t value) {
    return value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
}

// "%%" becomes "%" in the literal parts around a conversion.
std::string Unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

// Splits a format around its first conversion: false when there is none.
// The conversion runs from '%' up to and including the first character of
// "fegEGcCdiouxXnpsSlLIh" (or aA), and that character goes into kind.
bool SplitConversion(const std::string& format, std::string& prefix, std::string& conversion,
                     std::string& suffix, char& kind, std::string* rawSuffix = nullptr) {
    std::size_t pos = 0;
    for (;;) {
        pos = format.find('%', pos);
        if (pos == std::string::npos)
            return false;
        if (pos + 1 < format.size() && format[pos + 1] == '%') {
            pos += 2;
            continue;
        }
        break;
    }
    const std::size_t end = format.find_first_of("fegEGaAcCdiouxXnpsSlLIh", pos + 1);
    if (end == std::string::npos)
        return false;
    kind = format[end];
    prefix = Unescape(format.substr(0, pos));
    conversion = format.substr(pos, end + 1 - pos);
    suffix = Unescape(format.substr(end + 1));
    if (rawSuffix)
        *rawSuffix = format.substr(end + 1);
    return true;
}

// Writes a floating-point conversion with '.', then shows it with the
// language's separator.
std::string FormatFloat(const std::string& conversion, double value, const std::string& point) {
    cXKString text;
    // The conversion was checked to be a single floating-point one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    text.Format(conversion.c_str(), value);
#pragma GCC diagnostic pop
    std::string out(text.Data(), text.Length());
    if (point != ".") {
        const std::size_t dot = out.find('.');
        if (dot != std::string::npos)
            out.replace(dot, 1, point);
    }
    return out;
}

// Only the width, precision and flag characters may stand between '%' and
// the conversion letter: anything else (a length modifier, '*') would make
// the argument list disagree with the one double passed.
bool IsPlainConversion(const std::string& conversion) {
    for (std::size_t i = 1; i + 1 < conversion.size(); ++i)
        if (!std::strchr("0123456789.-+ #", conversion[i]))
            return false;
    return true;
}

// ---- The locale object.

class cJBLocale final : public cJBCountedSlotsOf<cJBLocale, cIJBLocale> {
public:
    cJBLocale() : mDigitGroupText(kNoBreakSpace) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBLocale*>(this), iid, out,
                                 {kJBIID_cIJBLocale, kJBIID_cIJBUnknown});
    }

    bool ResetDigitGroupText() override {
        mDigitGroupText.SetCStr(kNoBreakSpace);
        return true;
    }
    bool Reserved4() override { return true; }

    bool GetDayName(uint32_t day, cIJBString& out) override {
        return TableName(DayNames(mLanguage), day, 7, out);
    }
    bool GetShortDayName(uint32_t day, cIJBString& out) override {
        return TableName(ShortDayNames(mLanguage), day, 7, out);
    }
    bool GetMonthName(uint32_t month, cIJBString& out) override {
        return TableName(MonthNames(mLanguage), month, 12, out);
    }
    bool GetShortMonthName(uint32_t month, cIJBString& out) override {
        return TableName(ShortMonthNames(mLanguage), month, 12, out);
    }

    bool FormatTime(int32_t hours, int32_t minutes, int32_t seconds, cIJBString& out) override {
        uint32_t h = hours < 0 ? 0 : static_cast<uint32_t>(hours) % 24;
        const uint32_t m = minutes < 0 ? 0 : static_cast<uint32_t>(minutes) % 60;
        const uint32_t s = seconds < 0 ? 0 : static_cast<uint32_t>(seconds) % 60;
        const bool withMinutes = minutes >= 0;
        const bool withSeconds = withMinutes && seconds >= 0;
        cXKString text;
        if (mLanguage == 1 || mLanguage == 42) {
            const char* suffix = h > 11 ? "pm" : "am";
            if (h == 0)
                h = 12;
            else if (h > 12)
                h -= 12;
            if (withSeconds)
                text.Format("%u:%.2u:%.2u %s", h, m, s, suffix);
            else if (withMinutes)
                text.Format("%u:%.2u %s", h, m, suffix);
            else
                text.Format("%u %s", h, suffix);
        } else if (IsIn(mLanguage, {2, 3, 4, 5, 16, 28, 29})) {
            if (withSeconds)
                text.Format("%.2u:%.2u:%.2u", h, m, s);
            else if (withMinutes)
                text.Format("%.2u:%.2u", h, m);
            else
                text.Format("%.2u:00", h);
        } else if (IsIn(mLanguage, {8, 36, 39, 40})) {
            if (withSeconds)
                text.Format("%.2u.%.2u.%.2u", h, m, s);
            else if (withMinutes)
                text.Format("%.2u.%.2u", h, m);
            else
                text.Format("%.2u.00", h);
        } else if (IsIn(mLanguage, {9, 10, 11})) {
            if (withSeconds)
                text.Format("%u.%.2u.%.2u", h, m, s);
            else if (withMinutes)
                text.Format("%u.%.2u", h, m);
            else
                text.Format("%u.00", h);
        } else if (mLanguage == 26) {
            if (withSeconds)
                text.Format("%u.%.2u:%.2u", h, m, s);
            else if (withMinutes)
                text.Format("%u.%.2u", h, m);
            else
                text.Format("%u.00", h);
        } else {
            if (withSeconds)
                text.Format("%u:%.2u:%.2u", h, m, s);
            else if (withMinutes)
                text.Format("%u:%.2u", h, m);
            else
                text.Format("%u:00", h);
        }
        out.AssignString(text);
        return true;
    }

    bool FormatDate(uint32_t month, uint32_t day, uint32_t year, cIJBString& out,
                    uint32_t style) override {
        if (style > 5)
            return false;
        cXKString y;
        if (year < 100)
            y.Format("%02u", year);
        else if (year < 1000)
            y.Format("%03u", year);
        else if (year < 10000)
            y.Format("%04u", year);
        else
            y.Format("%05u", year);
        cXKString n;
        cXKString a;
        if (style >= 2) {
            GetMonthName(month, n);
            GetShortMonthName(month, a);
        }
        const char* Y = y.CStr();
        const char* N = n.CStr();
        const char* A = a.CStr();
        const uint32_t M = month;
        const uint32_t D = day;
        cXKString t;
        const uint32_t l = mLanguage;
        const bool european = IsIn(l, {2, 3, 5, 6, 13, 19, 35, 4, 10, 11, 16, 7, 8, 14});
        if (european) {
            switch (style) {
            case 0:
                if (IsIn(l, {4, 10, 11, 16}))
                    t.Format("%u.%u.%s", D, M, Y);
                else if (IsIn(l, {7, 8, 14}))
                    t.Format("%u-%u-%s", D, M, Y);
                else
                    t.Format("%u/%u/%s", D, M, Y);
                break;
            case 1:
                if (IsIn(l, {4, 10, 11, 16}))
                    t.Format("%u.%s", M, Y);
                else if (IsIn(l, {7, 8, 14}))
                    t.Format("%u-%s", M, Y);
                else
                    t.Format("%u/%s", M, Y);
                break;
            case 2: t.Format("%u %s, %s", D, N, Y); break;
            case 3: t.Format("%s %s", N, Y); break;
            case 4: t.Format("%u %s., %s", D, A, Y); break;
            default: t.Format("%s. %s", A, Y); break;
            }
        } else if (l == 9) {
            switch (style) {
            case 0: t.Format("%s-%02u-%02u", Y, M, D); break;
            case 1: t.Format("%s-%02u", Y, M); break;
            case 2: t.Format("%u %s %s", D, N, Y); break;
            case 3: t.Format("%s %s", N, Y); break;
            case 4: t.Format("%u %s. %s", D, A, Y); break;
            default: t.Format("%s. %s", A, Y); break;
            }
        } else if (l == 15) {
            switch (style) {
            case 0: t.Format("%s/%u/%u", Y, M, D); break;
            case 1: t.Format("%s/%u", Y, M); break;
            case 2: t.Format("%s.%s.%u", Y, N, D); break;
            case 3: t.Format("%s.%s", Y, N); break;
            case 4: t.Format("%s.%s.%u", Y, A, D); break;
            default: t.Format("%s.%s", Y, A); break;
            }
        } else if (IsIn(l, {17, 18, 20})) {
            switch (style) {
            case 0: t.Format("%s-%u-%u", Y, M, D); break;
            case 1: t.Format("%s-%u", Y, M); break;
            case 2: t.Format("%s %s %u", Y, N, D); break;
            case 3: t.Format("%s %s", Y, N); break;
            case 4: t.Format("%s %s %u", Y, A, D); break;
            default: t.Format("%s %s", Y, A); break;
            }
        } else {
            switch (style) {
            case 0: t.Format("%u/%u/%s", M, D, Y); break;
            case 1: t.Format("%u/%s", M, Y); break;
            case 2: t.Format("%s %u, %s", N, D, Y); break;
            case 3: t.Format("%s %s", N, Y); break;
            case 4: t.Format("%s. %u, %s", A, D, Y); break;
            default: t.Format("%s. %s", A, Y); break;
            }
        }
        out.AssignString(t);
        return true;
    }

    bool GetCurrencySymbol(cIJBString& out) override {
        if (!mLocalCurrency) {
            out.SetCStr("$");
            return true;
        }
        const char* symbol = nullptr;
        switch (mLanguage) {
        case 1: case 17: case 18: symbol = "$"; break;
        case 2: symbol = "£"; break;
        case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 11: case 14: case 27:
        case 38: symbol = "€"; break;
        case 9: case 29: symbol = "kr"; break;
        case 12: symbol = "₪"; break;
        case 13: symbol = "б"; break;
        case 15: symbol = "¥"; break;
        case 16: symbol = "ł"; break;
        case 19: symbol = "฿"; break;
        case 20: symbol = "\\"; break;
        case 26: symbol = "Kč{"; break;
        case 28: symbol = "FT"; break;
        case 30: symbol = "Lei"; break;
        case 33: symbol = "Lek"; break;
        case 34: symbol = "TL"; break;
        case 35: symbol = "Esc."; break;
        default: break;
        }
        return TableName(symbol ? &symbol : nullptr, 1, 1, out);
    }

    bool IsCurrencySymbolFirst() override {
        return IsIn(mLanguage, {1, 2, 5, 7, 8, 12, 14, 15, 17, 18, 19, 20, 34, 35});
    }
    bool IsCurrencySymbolSpaced() override {
        return !IsIn(mLanguage, {1, 2, 12, 15, 17, 18, 19, 20});
    }

    bool GetDigitGroupSeparator(cIJBString& out) override {
        if (IsIn(mLanguage, {1, 2, 12, 15, 17, 18, 19, 20})) {
            out.SetCStr(",");
        } else if (IsIn(mLanguage, {3, 9, 10, 11, 13, 16, 26, 28})) {
            out.AssignString(mDigitGroupText);
        } else if (IsIn(mLanguage, {4, 5, 6, 7, 8, 14, 35})) {
            out.SetCStr(".");
        } else {
            out.SetCStr(",");
            return false;
        }
        return true;
    }

    bool GetDecimalSeparator(cIJBString& out) override {
        if (IsIn(mLanguage, {1, 2, 12, 15, 17, 18, 19, 20})) {
            out.SetCStr(".");
        } else if ((mLanguage >= 3 && mLanguage <= 11) || IsIn(mLanguage, {13, 14, 16, 28, 35})) {
            out.SetCStr(",");
        } else {
            out.SetCStr(".");
            return false;
        }
        return true;
    }

    bool FormatCurrency(int64_t amount, cIJBString& out, const cIJBString* symbol) override {
        cXKString sym;
        if (symbol)
            sym.AssignString(*symbol);
        else
            GetCurrencySymbol(sym);
        const std::string s(sym.Data(), sym.Length());
        const std::string space(mDigitGroupText.Data(), mDigitGroupText.Length());
        const std::string digits = GroupDigits(Magnitude(amount), Separator());
        std::string text;
        if (amount < 0 && (mLanguage == 8 || mLanguage == 12)) {
            text = s + space + "-" + digits;
        } else if (amount < 0 && mLanguage == 10) {
            text = "-" + digits + s;
        } else {
            const std::string gap = IsCurrencySymbolSpaced() ? space : std::string();
            const std::string positive =
                IsCurrencySymbolFirst() ? s + gap + digits : digits + gap + s;
            text = amount < 0 ? "-" + positive : positive;
        }
        out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
        return true;
    }

    bool FormatCurrencyValue(double value, cIJBString& out, const char* format,
                             const cIJBString* symbol) override {
        out.SetCStr("");
        if (!format)
            return false;
        std::string prefix;
        std::string conversion;
        std::string suffix;
        char kind = 0;
        if (!SplitConversion(format, prefix, conversion, suffix, kind) ||
            !std::strchr("fegEG", kind) || !IsPlainConversion(conversion))
            return false;
        std::string number = FormatFloat(conversion, value < 0 ? -value : value, Point());
        const std::string separator = Separator();
        if (!separator.empty()) {
            std::size_t pos = number.find_first_not_of("0123456789 ");
            if (pos == std::string::npos)
                pos = number.size();
            while (pos > 3 && number[pos - 4] != ' ') {
                pos -= 3;
                number.insert(pos, separator);
            }
        }
        cXKString pattern;
        if (!FormatCurrency(value < 0 ? -1 : 1, pattern, symbol))
            return false;
        std::string p(pattern.Data(), pattern.Length());
        const std::size_t one = p.find('1');
        if (one != std::string::npos)
            p.replace(one, 1, number);
        const std::string text = prefix + p + suffix;
        out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
        return true;
    }

    bool FormatInteger(int64_t value, cIJBString& out) override {
        const std::string text = (value < 0 ? "-" : "") + GroupDigits(Magnitude(value), Separator());
        out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
        return true;
    }

    bool FormatNumber(double value, cIJBString& out, const char* format) override {
        if (!format)
            return false;
        std::string prefix;
        std::string conversion;
        std::string suffix;
        std::string rawSuffix;
        char kind = 0;
        if (!SplitConversion(format, prefix, conversion, suffix, kind, &rawSuffix)) {
            const std::string text = Unescape(format);
            out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
            return true;
        }
        if (!std::strchr("fegEGaA", kind) || !IsPlainConversion(conversion))
            return false;
        // A second conversion would read an argument that is not there.
        if (HasConversion(rawSuffix))
            return false;
        const std::string text = prefix + FormatFloat(conversion, value, Point()) + suffix;
        out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
        return true;
    }

    void MakeLower(const cIJBString& source, cIJBString& destination) override {
        const std::string text = MapCase(source, ToLowerChar);
        destination.SetChars(text.data(), static_cast<uint32_t>(text.size()));
    }
    void MakeUpper(const cIJBString& source, cIJBString& destination) override {
        const std::string text = MapCase(source, ToUpperChar);
        destination.SetChars(text.data(), static_cast<uint32_t>(text.size()));
    }
    int Compare(const cIJBString& a, const cIJBString& b, bool caseSensitive) override {
        return CompareText(a, b, caseSensitive);
    }

    int32_t GetDefaultCodePage() override {
        for (int32_t cp : {1252, 1250, 874, 932, 936, 950, 949, 1251, 1253, 1254, 1255, 1256, 1257})
            if (IsCodePageOfLanguage(cp))
                return cp;
        return 1252;
    }
    bool IsCodePageOfLanguage(int32_t codePage) override {
        const uint32_t l = mLanguage;
        switch (codePage) {
        case 874: return l == 19;
        case 932: return l == 15;
        case 936: return l == 17;
        case 949: return l == 20;
        case 950: return l == 18;
        case 1250: return IsIn(l, {13, 16, 26, 28, 30, 32, 33});
        case 1251: return IsIn(l, {13, 23, 24});
        case 1252:
            return (l >= 1 && l <= 11) || l == 14 || (l >= 28 && l <= 31) || (l >= 35 && l <= 42);
        case 1253: return l == 27;
        case 1254: return l == 34;
        case 1255: return l == 12;
        case 1256: return l == 22;
        default: return false;
        }
    }
    bool IsLanguageOtherThanUKOrJapanese() override { return mLanguage != 2 && mLanguage != 15; }
    bool IsCountryOtherThanUS() override { return mCountry != kJBCountryUnitedStates; }
    bool IsFamilyNameFirst() override { return IsIn(mLanguage, {15, 17, 18, 20}); }

    void JoinNames(const cIJBString& givenName, const cIJBString& familyName,
                   cIJBString& out) override {
        const std::string given(givenName.Data(), givenName.Length());
        const std::string family(familyName.Data(), familyName.Length());
        std::string text;
        if (given.empty() || family.empty()) {
            text = family.empty() ? given : family;
        } else {
            const char* separator = mLanguage == 17 ? "\xC2\xB7" : mLanguage == 18 ? "" : " ";
            text = IsFamilyNameFirst() ? family + separator + given : given + separator + family;
        }
        out.SetChars(text.data(), static_cast<uint32_t>(text.size()));
    }

    int32_t GetNameOrder() override { return IsFamilyNameFirst() ? 1 : 0; }

    bool NeedsExtendedCharacters() override {
        const int encoding = GetFrameworkCodePage();
        if (encoding == kJBCodePageUtf8)
            return mLanguage != 1 && mLanguage != 2;
        if (encoding == kJBCodePagePlain || encoding == kJBCodePageUtf16)
            return false;
        return IsIn(mLanguage, {15, 17, 18, 19, 20});
    }

    void SetLanguage(uint32_t language) override { mLanguage = language; }
    void SetCountry(uint32_t country) override { mCountry = country; }

    void SetLocalCurrency(bool on) { mLocalCurrency = on; }

private:
    static bool HasConversion(const std::string& text) {
        std::string a;
        std::string b;
        std::string c;
        char kind = 0;
        return SplitConversion(text, a, b, c, kind);
    }
    std::string Separator() {
        cXKString separator;
        GetDigitGroupSeparator(separator);
        return std::string(separator.Data(), separator.Length());
    }
    std::string Point() {
        cXKString point;
        GetDecimalSeparator(point);
        return std::string(point.Data(), point.Length());
    }

    uint32_t mLanguage = kJBLanguageEnglish;
    uint32_t mCountry = kJBCountryUnitedStates;
    bool mLocalCurrency = false;
    cXKString mDigitGroupText;
};

// ---- The service.

class cJBLocaleService final : public cIJBLocaleService, public cJBSystemService {
public:
    cJBLocaleService() : cJBSystemService(kJBSID_Locale, kJBLocaleServicePriority) {
        // The service keeps one reference, so a holder's AddRef and Release
        // of the object that GetLocaleObject hands out never destroy it.
        mLocale = new cJBLocale;
        mLocale->AddRef();
        mLocale->SetLanguage(mLanguage);
        mLocale->SetCountry(mCountry);
    }
    ~cJBLocaleService() override { mLocale->Release(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBLocaleService) {
            *out = static_cast<cIJBLocaleService*>(this);
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    bool Reserved3() override { return true; }
    bool Reserved4() override { return true; }

    void AddLanguage(uint32_t language) override {
        if (language >= 1 && language <= kJBLanguageCount)
            mOffered.insert(language);
    }
    void RemoveLanguage(uint32_t language) override { mOffered.erase(language); }
    uint32_t GetLanguage() override { return mLanguage; }

    bool SetLanguage(uint32_t language) override {
        if (language == 0)
            language = kJBLanguageEnglish;
        if (language == mLanguage)
            return true;
        if (!IsLanguageAvailable(language) || !Language(language))
            return false;
        mLanguage = language;
        mLocale->SetLanguage(language);
        return true;
    }

    bool IsLanguageAvailable(uint32_t language) override {
        return mOffered.empty() || mOffered.count(language) != 0;
    }

    uint32_t GetSystemLanguage() override {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            char value[256];
            const uint32_t n = GetEnvVar(name, value, sizeof value);
            if (n == 0 || n >= sizeof value)
                continue;
            return LanguageFromPosixLocale(value);
        }
        return kJBLanguageEnglish;
    }

    uint32_t GetWindowsLanguageId(uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        return l ? l->windowsId : 1;
    }
    uint32_t LanguageFromWindowsId(uint32_t windowsId) override {
        return jblocale::LanguageFromWindowsId(windowsId);
    }

    bool GetCRTLocaleName(cIJBString& out, uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        if (!l)
            return false;
        out.SetCStr(l->crtLocale);
        return true;
    }

    bool NextLanguage(uint32_t& language) override {
        while (language < kJBLanguageCount) {
            ++language;
            if (IsLanguageAvailable(language))
                return true;
        }
        return false;
    }

    bool HasLanguageName(cIJBString& out, uint32_t language) override {
        GetLanguageName(out, language);
        return out.Length() != 0;
    }

    bool GetLanguageName(cIJBString& out, uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        out.SetCStr(l ? l->englishName : "");
        return l != nullptr;
    }

    bool GetLanguageNativeName(cIJBString& out, uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        if (l && l->nativeName) {
            out.SetCStr(l->nativeName);
            return true;
        }
        if (out.Length() == 0) {
            out.SetCStr(kUntranslated);
            return false;
        }
        return false;
    }

    bool FindLanguageByName(const cIJBString& name, uint32_t& language) override {
        return FindLanguage(name, language, [](const sLanguage& l) { return l.englishName; });
    }
    bool FindLanguageByNativeName(const cIJBString& name, uint32_t& language) override {
        return FindLanguage(name, language, [](const sLanguage& l) {
            return l.nativeName && std::strcmp(l.nativeName, kUntranslated) != 0 ? l.nativeName
                                                                                 : nullptr;
        });
    }

    bool IsLanguageName(const cIJBString& name, uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        if (!l || name.Length() == 0)
            return false;
        return EqualsNoCase(l->englishName, name) || EqualsNoCase(l->code, name) ||
               (l->nativeName && std::strcmp(l->nativeName, kUntranslated) != 0 &&
                EqualsNoCase(l->nativeName, name));
    }

    bool GetLanguageDisplayName(cIJBString& out, uint32_t language) override {
        return GetLanguageName(out, language);
    }
    bool GetLanguageNativeDisplayName(cIJBString& out, uint32_t language) override {
        return GetLanguageNativeName(out, language);
    }

    uint32_t GetBaseLanguage(uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        return l ? l->base : kJBLanguageEnglish;
    }

    bool GetLanguageCode(cIJBString& out, uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        out.SetCStr(l ? l->code : "");
        return l != nullptr;
    }
    bool FindLanguageByCode(const cIJBString& code, uint32_t& language) override {
        return FindLanguage(code, language, [](const sLanguage& l) { return l.code; });
    }

    bool GetCountryCode(cIJBString& out, uint32_t country) override {
        const sCountry* c = Country(ResolveCountry(country));
        out.SetCStr(c ? c->code : "");
        return c && c->code[0] != 0;
    }
    bool FindCountryByCode(const cIJBString& code, uint32_t& country) override {
        return FindCountry(code, country, [](const sCountry& c) { return c.code; });
    }

    uint32_t GetCountry() override { return mCountry; }
    bool SetCountry(uint32_t country) override {
        if (country == 0)
            country = kJBCountryUnitedStates;
        mCountry = country;
        mLocale->SetCountry(country);
        return true;
    }

    uint32_t GetCountryLanguage(uint32_t country) override {
        const sCountry* c = Country(ResolveCountry(country));
        return c ? c->language : 0;
    }
    uint32_t GetLanguageCountry(uint32_t language) override {
        const sLanguage* l = Language(Resolve(language));
        return l ? l->country : kJBCountryUnitedStates;
    }

    int32_t GetTimeZoneBias() override { return -1; }
    bool SetOption(uint32_t) override { return true; }

    bool GetCountryName(cIJBString& out, uint32_t country) override {
        const sCountry* c = Country(ResolveCountry(country));
        out.SetCStr(c ? c->name : "UnitedStates");
        return c != nullptr;
    }
    bool GetCountryNativeName(cIJBString& out, uint32_t country) override {
        return GetCountryName(out, country);
    }
    bool FindCountryByName(const cIJBString& name, uint32_t& country) override {
        return FindCountry(name, country, [](const sCountry& c) { return c.name; });
    }
    bool FindCountryByNativeName(const cIJBString& name, uint32_t& country) override {
        return FindCountryByName(name, country);
    }

    cIJBLocale* GetLocaleObject(uint32_t language) override {
        return Resolve(language) == mLanguage ? mLocale : nullptr;
    }
    cIJBLocale* CreateLocale(uint32_t language) override {
        cIJBLocale* locale = JBCreateLocaleObject(Resolve(language));
        locale->AddRef();
        return locale;
    }

    float GetCurrencyRate(uint32_t) override { return 1.0f; }
    void SetCurrencyRate(uint32_t, float) override {}
    bool ToLocalCurrency64(int64_t value, int64_t& out) override {
        out = value;
        return true;
    }
    bool ToLocalCurrency32(int32_t value, int32_t& out) override {
        out = value;
        return true;
    }
    bool FromLocalCurrency64(int64_t value, int64_t& out) override {
        out = value;
        return true;
    }
    bool FromLocalCurrency32(int32_t value, int32_t& out) override {
        out = value;
        return true;
    }

    void GetLanguageNames(std::list<cXKString>& names) override {
        names.clear();
        uint32_t language = 1;
        while (NextLanguage(language)) {
            cXKString name;
            GetLanguageName(name, language);
            names.push_back(name);
        }
    }
    void GetLanguageIds(std::vector<uint32_t>& ids) override {
        ids.assign(mOffered.begin(), mOffered.end());
    }

private:
    uint32_t Resolve(uint32_t language) const { return language == 0 ? mLanguage : language; }
    uint32_t ResolveCountry(uint32_t country) const { return country == 0 ? mCountry : country; }

    template <class Field>
    bool FindLanguage(const cIJBString& name, uint32_t& language, Field field) {
        for (uint32_t id = 1; id <= kJBLanguageCount; ++id) {
            const char* text = field(kLanguages[id - 1]);
            if (text && EqualsNoCase(text, name)) {
                language = id;
                return true;
            }
        }
        language = kJBLanguageEnglish;
        return false;
    }

    template <class Field>
    bool FindCountry(const cIJBString& name, uint32_t& country, Field field) {
        for (uint32_t id = 1; id <= kJBCountryCount; ++id) {
            const char* text = field(kCountries[id - 1]);
            if (text && *text && EqualsNoCase(text, name)) {
                country = id;
                return true;
            }
        }
        country = kJBCountryUnitedStates;
        return false;
    }

    // "fr_CA.UTF-8@euro" and the like; the country picks the regional
    // variants the Windows ids distinguish.
    uint32_t LanguageFromPosixLocale(const char* value) {
        std::string text(value);
        const std::size_t cut = text.find_first_of(".@");
        if (cut != std::string::npos)
            text.resize(cut);
        std::string lang = text.substr(0, text.find('_'));
        std::string region = text.find('_') == std::string::npos ? "" : text.substr(text.find('_') + 1);
        for (char& c : lang)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        for (char& c : region)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        struct sRegional {
            const char* lang;
            const char* region;  // null: any
            uint32_t windowsId;
        };
        static const sRegional kTable[] = {
            {"en", "GB", 2057},  {"en", "AU", 3081},  {"en", "NZ", 5129},  {"en", "IE", 6153},
            {"en", "ZA", 7177},  {"en", nullptr, 1033}, {"fr", "CA", 3084}, {"fr", nullptr, 1036},
            {"de", nullptr, 1031}, {"it", nullptr, 1040}, {"es", "MX", 2058}, {"es", nullptr, 3082},
            {"nl", nullptr, 1043}, {"da", nullptr, 1030}, {"sv", nullptr, 1053},
            {"nb", nullptr, 1044}, {"nn", nullptr, 2068}, {"no", nullptr, 1044},
            {"fi", nullptr, 1035}, {"he", nullptr, 1037}, {"iw", nullptr, 1037},
            {"ru", nullptr, 1049}, {"pt", "BR", 1046}, {"pt", nullptr, 2070},
            {"ja", nullptr, 1041}, {"pl", nullptr, 1045}, {"zh", "TW", 1028},
            {"zh", "HK", 3076},  {"zh", nullptr, 2052}, {"th", nullptr, 1054},
            {"ko", nullptr, 1042}, {"hi", nullptr, 1081}, {"ar", nullptr, 1025},
            {"bg", nullptr, 1026}, {"uk", nullptr, 1058}, {"cs", nullptr, 1029},
            {"el", nullptr, 1032}, {"hu", nullptr, 1038}, {"is", nullptr, 1039},
            {"ro", nullptr, 1048}, {"sk", nullptr, 1051}, {"sq", nullptr, 1052},
            {"tr", nullptr, 1055}, {"vi", nullptr, 1066},
        };
        for (const sRegional& row : kTable)
            if (lang == row.lang && (!row.region || region == row.region))
                return jblocale::LanguageFromWindowsId(row.windowsId);
        return kJBLanguageEnglish;
    }

    std::set<uint32_t, std::less<uint32_t>, JBAllocator<uint32_t>> mOffered;
    uint32_t mLanguage = kJBLanguageEnglish;
    uint32_t mCountry = kJBCountryUnitedStates;
    cJBLocale* mLocale = nullptr;
};

}  // namespace

cIJBLocale* JBCreateLocaleObject(uint32_t language) {
    auto* locale = new cJBLocale;
    locale->SetLanguage(language);
    return locale;
}

cIJBUnknown* JBCreateLocaleService() {
    return static_cast<cIJBLocaleService*>(new cJBLocaleService);
}

void JBSetLocalCurrency(cIJBLocale& locale, bool on) {
    if (auto* ours = dynamic_cast<cJBLocale*>(&locale))
        ours->SetLocalCurrency(on);
}
