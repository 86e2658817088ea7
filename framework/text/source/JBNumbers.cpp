// Number reading and writing with the framework's own rules, hexadecimal
// text and fills. Nothing here depends on the C library's locale.

#include "framework/text/h/JBTextUtils.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

namespace {

// The C locale's white space, whatever locale the process runs under.
template <class Char>
bool IsBlankSpace(Char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

template <class Char>
bool IsDecimalDigit(Char c) {
    return c >= '0' && c <= '9';
}

// Value of a digit or letter (letters count 10 to 35), or 99.
int DigitValue(unsigned char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

int HexValue(unsigned char c) {
    const int v = DigitValue(c);
    return v < 16 ? v : -1;
}

template <class Char>
bool HasHexPrefix(const Char* p) {
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

// Skips the leading white space and an optional sign; true for '-'.
template <class Char>
bool SkipBlanksAndSign(const Char*& p) {
    while (IsBlankSpace(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    return negative;
}

// Up to as many hexadecimal digits as Value holds, after blanks and an
// optional "0x"; no sign.
template <class Value>
Value ParseHex(const char* p) {
    while (IsBlankSpace(*p))
        ++p;
    if (HasHexPrefix(p))
        p += 2;
    constexpr int kMaxDigits = 2 * sizeof(Value);
    Value value = 0;
    for (int i = 0, d; i < kMaxDigits && (d = HexValue(static_cast<unsigned char>(*p))) >= 0; ++i, ++p)
        value = (value << 4) | static_cast<Value>(d);
    return value;
}

// strtoul as it behaves with a 32-bit unsigned long: an optional sign, an
// optional "0x" in base 16, a value that does not fit gives 0xFFFFFFFF and
// '-' negates in 32 bits.
uint32_t StrToULong32(const char* p, int base) {
    const bool negative = SkipBlanksAndSign(p);
    if (base == 16 && HasHexPrefix(p) &&
        HexValue(static_cast<unsigned char>(p[2])) >= 0)
        p += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (int d; (d = DigitValue(static_cast<unsigned char>(*p))) < base; ++p) {
        if (!overflow) {
            value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
            overflow = value > 0xFFFFFFFFu;
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    const uint32_t v = static_cast<uint32_t>(value);
    return negative ? 0u - v : v;
}

template <class Char>
double ParseDoubleImpl(const Char* text, const Char** end) {
    const Char* p = text;
    const bool negative = SkipBlanksAndSign(p);
    double value = 0.0;
    for (; IsDecimalDigit(*p); ++p)
        value = value * 10.0 + static_cast<double>(*p - '0');
    if (*p == '.') {
        ++p;
        double weight = 0.1;
        for (; IsDecimalDigit(*p); ++p) {
            value += weight * static_cast<double>(*p - '0');
            weight *= 0.1;
        }
    }
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-')
            negativeExponent = *p++ == '-';
        int exponent = 0;
        for (; IsDecimalDigit(*p); ++p) {
            if (exponent < 100000)  // far beyond any finite power; keeps the int in range
                exponent = exponent * 10 + (*p - '0');
        }
        const double power = std::pow(10.0, exponent);
        value = negativeExponent ? value * (1.0 / power) : value * power;
    }
    if (end)
        *end = p;
    return negative ? -value : value;
}

// Digits d1 d2 ... of a value 0.d1d2... * 10^point, without trailing zeros.
struct DecimalForm {
    char digits[32];
    int count = 0;
    int point = 0;

    void StripTrailingZeros() {
        while (count > 0 && digits[count - 1] == '0')
            --count;
        if (count == 0)
            point = 0;
    }

    // Keeps the first `keep` digits, rounding half up on the next one.
    void RoundTo(int keep) {
        if (keep >= count)
            return;
        if (keep < 0) {
            count = 0;
            point = 0;
            return;
        }
        const bool up = digits[keep] >= '5';
        count = keep;
        if (up) {
            int i = count - 1;
            while (i >= 0 && digits[i] == '9')
                digits[i--] = '0';
            if (i >= 0) {
                ++digits[i];
            } else {
                // All nines (or nothing kept): the value becomes the next power of ten.
                digits[0] = '1';
                count = count > 0 ? count : 1;
                ++point;
            }
        }
        StripTrailingZeros();
    }
};

// The shortest digits that read back as the same double: never more than 17
// significant ones, and no noise digits beyond what the double holds (0.05
// stays 0.05 instead of 0.050000000000000003).
void ShortestDecimal(double value, DecimalForm& form) {
    form.count = 0;
    form.point = 0;
    if (value == 0.0)
        return;
    char text[40];
    const std::to_chars_result written =
        std::to_chars(text, text + sizeof(text), value, std::chars_format::scientific);
    const char* p = text;
    for (; p < written.ptr && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9' && form.count < static_cast<int>(sizeof(form.digits)))
            form.digits[form.count++] = *p;
    int exponent = 0;
    if (p < written.ptr)
        std::from_chars(p + 1 + (p[1] == '+'), written.ptr, exponent);
    form.point = exponent + 1;
    form.StripTrailingZeros();
}

// Writes into a bounded buffer, always leaving room for the terminating zero.
class BoundedWriter {
public:
    BoundedWriter(char* buffer, int size) : mBuffer(buffer), mSize(size) {}
    void Put(char c) {
        if (mLength + 1 < mSize)
            mBuffer[mLength++] = c;
        else
            mCut = true;
    }
    void Put(const char* text) {
        while (*text)
            Put(*text++);
    }
    bool Finish() {
        mBuffer[mLength] = '\0';
        return !mCut;
    }

private:
    char* mBuffer;
    int mSize;
    int mLength = 0;
    bool mCut = false;
};

constexpr int kSignificantDigits = 17;
constexpr int kFractionPlaces = 64;

}  // namespace

int64_t StrToInt64(const char* text) {
    const char* p = text;
    const bool negative = SkipBlanksAndSign(p);
    int base = 10;
    if (HasHexPrefix(p)) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    uint64_t value = 0;  // unsigned so that overflow wraps instead of being undefined
    for (int d; (d = DigitValue(static_cast<unsigned char>(*p))) < base; ++p)
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (negative)
        value = 0 - value;
    return static_cast<int64_t>(value);
}

uint32_t StrToUInt32(const char* text) {
    if (HasHexPrefix(text))
        return StrToULong32(text + 2, 16);
    return StrToULong32(text, 10);
}

int HexDigitValue(char c) { return HexValue(static_cast<unsigned char>(c)); }

uint32_t ParseHexUInt32(const char* text) { return ParseHex<uint32_t>(text); }

uint64_t ParseHexUInt64(const char* text) { return ParseHex<uint64_t>(text); }

double ParseDouble(const char* text, const char** end) { return ParseDoubleImpl(text, end); }

double ParseDoubleWide(const char16_t* text, const char16_t** end) {
    return ParseDoubleImpl(text, end);
}

double StrToDouble(const char* text) { return ParseDoubleImpl<char>(text, nullptr); }

double StrToDoubleCrt(const char* text) {
    // The decimal separator; it follows the language once a locale service sets it.
    constexpr char kSeparator = '.';
    // Enough digits to decide the rounding of any decimal text: the rest only
    // matters as "zero or not", kept as one sticky digit.
    constexpr int kMaxDigits = 800;

    const char* p = text;
    const bool negative = SkipBlanksAndSign(p);

    char digits[kMaxDigits + 1];
    int count = 0;
    bool sticky = false;
    bool anyDigit = false;
    int64_t scale = 0;  // value = digits * 10^scale
    auto take = [&](char c, bool fraction) {
        anyDigit = true;
        if (fraction)
            --scale;
        if (count == 0 && c == '0')
            return;  // leading zero
        if (count < kMaxDigits) {
            digits[count++] = c;
        } else {
            ++scale;
            sticky = sticky || c != '0';
        }
    };
    for (; IsDecimalDigit(*p); ++p)
        take(*p, false);
    if (*p == kSeparator)
        for (++p; IsDecimalDigit(*p); ++p)
            take(*p, true);
    if (!anyDigit || count == 0)
        return negative && anyDigit ? -0.0 : 0.0;

    if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
        const char* q = p + 1;
        bool negativeExponent = false;
        if (*q == '+' || *q == '-')
            negativeExponent = *q++ == '-';
        if (IsDecimalDigit(*q)) {
            int64_t exponent = 0;
            for (; IsDecimalDigit(*q); ++q)
                if (exponent < 1000000)
                    exponent = exponent * 10 + (*q - '0');
            scale += negativeExponent ? -exponent : exponent;
        }
    }
    if (sticky) {
        digits[count++] = '1';
        --scale;
    }
    // Far outside the double range either way; keeps the text short.
    if (scale > 100000)
        scale = 100000;
    if (scale < -100000)
        scale = -100000;

    char normal[kMaxDigits + 16];
    std::memcpy(normal, digits, static_cast<size_t>(count));
    char* e = normal + count;
    *e++ = 'e';
    const std::to_chars_result written = std::to_chars(e, normal + sizeof(normal), scale);
    double value = 0.0;
    const std::from_chars_result read =
        std::from_chars(normal, written.ptr, value, std::chars_format::scientific);
    if (read.ec == std::errc::result_out_of_range) {
        // Decimal exponent of the leading digit decides between overflow and underflow.
        value = count + scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}

bool FormatDoubleFixed(double value, char* buffer, int size, int maxFractionDigits) {
    if (size < 1)
        return false;
    BoundedWriter out(buffer, size);
    if (std::isnan(value)) {
        out.Put("nan");
        return out.Finish();
    }
    if (std::isinf(value)) {
        out.Put(value < 0 ? "-inf" : "inf");
        return out.Finish();
    }
    DecimalForm form;
    ShortestDecimal(std::fabs(value), form);
    form.RoundTo(kSignificantDigits);
    form.RoundTo(form.point + kFractionPlaces);

    if (value < 0 && form.count > 0)
        out.Put('-');
    if (form.point <= 0)
        out.Put('0');
    for (int i = 0; i < form.point; ++i)
        out.Put(i < form.count ? form.digits[i] : '0');
    // Fraction: the zeros between the point and the first digit are free, then
    // at most maxFractionDigits digits, cut (not rounded), without the zeros
    // the cut may leave at their end.
    const int first = form.point > 0 ? form.point : 0;
    int last = form.count;
    if (maxFractionDigits < last - first)
        last = first + (maxFractionDigits > 0 ? maxFractionDigits : 0);
    while (last > first && form.digits[last - 1] == '0')
        --last;
    if (last > first) {
        out.Put('.');
        for (int i = form.point; i < 0; ++i)
            out.Put('0');
        for (int i = first; i < last; ++i)
            out.Put(form.digits[i]);
    }
    return out.Finish();
}

bool FormatDoubleGeneral(double value, char* buffer, int size, int precision) {
    if (size < 1)
        return false;
    if (value == 0.0 || !std::isfinite(value))
        return FormatDoubleFixed(value, buffer, size, precision);
    // The value's own digits, as the fixed form writes them. The exponent is
    // that of their first digit and the mantissa is made of the same digits,
    // so it always lies in [1, 10): scaling by a power of ten computed in
    // floating point could leave 0.99999 (or 10) where the value is 1e21.
    DecimalForm form;
    ShortestDecimal(std::fabs(value), form);
    form.RoundTo(kSignificantDigits);
    const int e = form.point - 1;
    if (e >= -4 && e < precision)
        return FormatDoubleFixed(value, buffer, size, precision);

    const unsigned magnitude = e < 0 ? 0u - static_cast<unsigned>(e) : static_cast<unsigned>(e);
    char exponentDigits[12];
    const std::to_chars_result written =
        std::to_chars(exponentDigits, exponentDigits + sizeof(exponentDigits), magnitude);
    const int digitCount = static_cast<int>(written.ptr - exponentDigits);
    const int room = digitCount + 2;
    if (size - room < 1) {
        buffer[0] = '\0';
        return false;
    }
    // The mantissa: its first digit, then at most precision - 1 more, cut
    // (not rounded), without the zeros the cut leaves at their end.
    BoundedWriter out(buffer, size - room);
    if (value < 0)
        out.Put('-');
    out.Put(form.digits[0]);
    int last = form.count;
    const int fraction = precision - 1 > 0 ? precision - 1 : 0;
    if (last - 1 > fraction)
        last = 1 + fraction;
    while (last > 1 && form.digits[last - 1] == '0')
        --last;
    if (last > 1) {
        out.Put('.');
        for (int i = 1; i < last; ++i)
            out.Put(form.digits[i]);
    }
    if (!out.Finish())
        return false;
    char* p = buffer + std::strlen(buffer);
    *p++ = 'e';
    *p++ = e < 0 ? '-' : '+';
    std::memcpy(p, exponentDigits, static_cast<size_t>(digitCount));
    p[digitCount] = '\0';
    return true;
}

void BytesToHexText(const void* bytes, uint32_t n, char* buffer) {
    static const char kDigits[] = "0123456789ABCDEF";
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    for (uint32_t i = 0; i < n; ++i) {
        buffer[2 * i] = kDigits[b[i] >> 4];
        buffer[2 * i + 1] = kDigits[b[i] & 15];
    }
    buffer[2 * static_cast<size_t>(n)] = '\0';
}

bool HexTextToBytes(const char* text, uint32_t length, void* buffer) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    bool ok = true;
    auto nibble = [&ok](char c) {
        const int v = HexValue(static_cast<unsigned char>(c));
        if (v < 0) {
            ok = false;
            return 0;
        }
        return v;
    };
    for (uint32_t i = 0; i + 1 < length; i += 2)
        out[i / 2] = static_cast<unsigned char>((nibble(text[i]) << 4) | nibble(text[i + 1]));
    return ok;
}

void FillBytes(void* buffer, int value, std::size_t n) { std::memset(buffer, value, n); }

namespace {
// Copies the first element, then doubles the filled part: any alignment, no
// type punning.
void FillPattern(void* buffer, const void* element, std::size_t elementSize, std::size_t n) {
    if (n == 0)
        return;
    unsigned char* b = static_cast<unsigned char*>(buffer);
    std::memcpy(b, element, elementSize);
    std::size_t done = 1;
    while (done < n) {
        const std::size_t chunk = done < n - done ? done : n - done;
        std::memcpy(b + done * elementSize, b, chunk * elementSize);
        done += chunk;
    }
}
}  // namespace

void FillUint16(void* buffer, uint16_t value, std::size_t n) {
    FillPattern(buffer, &value, sizeof(value), n);
}

void FillWordsCount(void* buffer, uint32_t value, std::size_t n) {
    FillPattern(buffer, &value, sizeof(value), n);
}
