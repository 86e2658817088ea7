// The framework's printf-style formatter.
//
// Format strings reach us both from our own code (checked by the compiler) and
// from content written for another C library, so the conversions are parsed
// here: "I64", "I32" and "I" are length prefixes (not glibc's 'I' flag), and
// floating-point output never shows more than 17 significant digits, so a
// value prints the same whatever digits the C library would invent after them.
// Integer, character, string and pointer conversions are handed to snprintf
// one at a time, each rebuilt as a plain conversion of its own.

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/text/h/JBString.h"

namespace {

// Widths and precisions above this make the conversion fail instead of asking
// for gigabytes: format strings may come from data.
constexpr long kMaxFieldSize = 1000000;

constexpr int kSignificantDigits = 17;

// Writes into a bounded buffer and counts everything, like vsnprintf.
struct Sink {
    char* buf;
    std::size_t size;
    std::size_t n = 0;

    void Put(char c) {
        if (n + 1 < size)
            buf[n] = c;
        ++n;
    }
    void Put(const char* s, std::size_t len) {
        for (std::size_t i = 0; i < len; ++i)
            Put(s[i]);
    }
    void Fill(char c, std::size_t count) {
        for (std::size_t i = 0; i < count && n + 1 < size; ++i)
            buf[n + i] = c;
        n += count;
    }
    void Finish() {
        if (size > 0)
            buf[n < size ? n : size - 1] = '\0';
    }
};

struct Spec {
    bool left = false, plus = false, space = false, alt = false, zero = false;
    long width = 0;
    long precision = -1;  // -1: not given
};

enum class Length { None, HH, H, L, LL, J, Z, T, BigL, I32, I64, IPtr };

// Pads a finished field to the width. prefixLen bytes of body (the sign) go
// before zero padding.
void PutField(Sink& out, const Spec& spec, const char* body, std::size_t len, std::size_t prefixLen,
              bool zeroPad) {
    std::size_t width = static_cast<std::size_t>(spec.width);
    std::size_t pad = width > len ? width - len : 0;
    if (spec.left) {
        out.Put(body, len);
        out.Fill(' ', pad);
    } else if (zeroPad) {
        out.Put(body, prefixLen);
        out.Fill('0', pad);
        out.Put(body + prefixLen, len - prefixLen);
    } else {
        out.Fill(' ', pad);
        out.Put(body, len);
    }
}

// The value as 17 significant decimal digits (correctly rounded) and the
// decimal exponent of the first one.
struct Digits {
    char d[kSignificantDigits];
    int exp;
    bool zero;
};

Digits DecimalDigits(double magnitude) {
    Digits r{};
    char tmp[64];
    std::snprintf(tmp, sizeof tmp, "%.16e", magnitude);
    // tmp is "d.dddddddddddddddde[+-]xx"; '.' because LC_NUMERIC is never changed.
    r.d[0] = tmp[0];
    std::memcpy(r.d + 1, tmp + 2, kSignificantDigits - 1);
    r.exp = std::atoi(tmp + 2 + kSignificantDigits);
    r.zero = magnitude == 0.0;
    if (r.zero)
        r.exp = 0;
    return r;
}

// Keeps keep significant digits (a following 5 or more rounds up with carry),
// zeroing the rest. keep may be anything; at most 17 digits ever survive.
void RoundDigits(Digits& v, long keep) {
    if (v.zero || keep >= kSignificantDigits)
        return;
    if (keep < 0) {
        std::memset(v.d, '0', sizeof v.d);
        v.zero = true;
        v.exp = 0;
        return;
    }
    bool up = v.d[keep] >= '5';
    for (int i = static_cast<int>(keep); i < kSignificantDigits; ++i)
        v.d[i] = '0';
    if (!up) {
        if (keep == 0) {
            v.zero = true;
            v.exp = 0;
        }
        return;
    }
    long i = keep - 1;
    while (i >= 0 && v.d[i] == '9')
        v.d[i--] = '0';
    if (i >= 0) {
        ++v.d[i];
    } else {
        // Carry out of the first digit: 999.. became 1000..
        v.d[0] = '1';
        ++v.exp;
    }
}

// The digit at decimal place p (10^p) of the value.
char DigitAt(const Digits& v, long p) {
    if (v.zero)
        return '0';
    long idx = v.exp - p;
    return idx >= 0 && idx < kSignificantDigits ? v.d[idx] : '0';
}

void FormatFixedBody(std::string& body, const Digits& v, long precision, bool alt) {
    if (v.zero || v.exp < 0) {
        body += '0';
    } else {
        for (long p = v.exp; p >= 0; --p)
            body += DigitAt(v, p);
    }
    if (precision > 0 || alt)
        body += '.';
    for (long p = -1; p >= -precision; --p)
        body += DigitAt(v, p);
}

void FormatExpBody(std::string& body, const Digits& v, long precision, bool alt, bool upper) {
    body += v.zero ? '0' : v.d[0];
    if (precision > 0 || alt)
        body += '.';
    for (long i = 1; i <= precision; ++i)
        body += i < kSignificantDigits && !v.zero ? v.d[i] : '0';
    body += upper ? 'E' : 'e';
    int e = v.exp;
    body += e < 0 ? '-' : '+';
    if (e < 0)
        e = -e;
    char num[16];
    std::snprintf(num, sizeof num, "%02d", e);
    body += num;
}

void StripTrailingZeros(std::string& body, std::size_t from) {
    std::size_t dot = body.find('.', from);
    if (dot == std::string::npos)
        return;
    std::size_t end = body.size();
    std::size_t expPos = body.find_first_of("eE", dot);
    std::size_t fracEnd = expPos == std::string::npos ? end : expPos;
    std::size_t cut = fracEnd;
    while (cut > dot + 1 && body[cut - 1] == '0')
        --cut;
    if (cut == dot + 1)
        cut = dot;
    body.erase(cut, fracEnd - cut);
}

void PutFloat(Sink& out, const Spec& spec, char conv, double value) {
    bool upper = conv == 'F' || conv == 'E' || conv == 'G';
    bool negative = std::signbit(value);
    std::string body;
    if (negative)
        body += '-';
    else if (spec.plus)
        body += '+';
    else if (spec.space)
        body += ' ';
    std::size_t signLen = body.size();

    if (std::isnan(value) || std::isinf(value)) {
        body += std::isnan(value) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        PutField(out, spec, body.data(), body.size(), signLen, false);
        return;
    }

    long precision = spec.precision < 0 ? 6 : spec.precision;
    Digits v = DecimalDigits(std::fabs(value));
    char lower = static_cast<char>(conv | 0x20);
    if (lower == 'f') {
        RoundDigits(v, v.exp + 1 + precision);
        FormatFixedBody(body, v, precision, spec.alt);
    } else if (lower == 'e') {
        RoundDigits(v, precision + 1);
        FormatExpBody(body, v, precision, spec.alt, upper);
    } else {
        long p = precision == 0 ? 1 : precision;
        Digits r = v;
        RoundDigits(r, p);
        long x = r.zero ? 0 : r.exp;
        if (x < p && x >= -4) {
            RoundDigits(v, v.exp + 1 + (p - 1 - x));
            FormatFixedBody(body, v, p - 1 - x, spec.alt);
        } else {
            FormatExpBody(body, r, p - 1, spec.alt, upper);
        }
        if (!spec.alt)
            StripTrailingZeros(body, signLen);
    }
    PutField(out, spec, body.data(), body.size(), signLen, spec.zero && !spec.left);
}

void AppendUtf8(std::string& s, uint32_t cp) {
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// 16-bit text (char16_t) as UTF-8; lone surrogates become U+FFFD. With a
// precision, at most that many bytes and never half a character.
void PutWideString(Sink& out, const Spec& spec, const char16_t* text) {
    std::string body;
    if (!text) {
        body = "(null)";
        if (spec.precision >= 0 && spec.precision < 6)
            body.clear();
    } else {
        for (std::size_t i = 0; text[i]; ++i) {
            uint32_t cp = text[i];
            if (cp >= 0xD800 && cp < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            } else if (cp >= 0xD800 && cp < 0xE000) {
                cp = 0xFFFD;
            }
            std::size_t before = body.size();
            AppendUtf8(body, cp);
            if (spec.precision >= 0 && body.size() > static_cast<std::size_t>(spec.precision)) {
                body.resize(before);
                break;
            }
        }
    }
    PutField(out, spec, body.data(), body.size(), 0, false);
}

void PutWideChar(Sink& out, const Spec& spec, uint32_t unit) {
    std::string body;
    AppendUtf8(body, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
    PutField(out, spec, body.data(), body.size(), 0, false);
}

// Runs one conversion through snprintf, writing straight into the sink's
// buffer where it fits.
template <class T>
bool PutWithLibrary(Sink& out, const char* spec, T value) {
    int r;
    if (out.n < out.size)
        r = std::snprintf(out.buf + out.n, out.size - out.n, spec, value);
    else
        r = std::snprintf(nullptr, 0, spec, value);
    if (r < 0)
        return false;
    out.n += static_cast<std::size_t>(r);
    return true;
}

// "%" flags width .precision <modifier> conv, with '*' already resolved.
void BuildSpec(char* buf, std::size_t size, const Spec& spec, const char* modifier, char conv) {
    std::string s = "%";
    if (spec.left)
        s += '-';
    if (spec.plus)
        s += '+';
    if (spec.space)
        s += ' ';
    if (spec.alt)
        s += '#';
    if (spec.zero)
        s += '0';
    if (spec.width > 0)
        s += std::to_string(spec.width);
    if (spec.precision >= 0) {
        s += '.';
        s += std::to_string(spec.precision);
    }
    s += modifier;
    s += conv;
    std::snprintf(buf, size, "%s", s.c_str());
}

bool ParseNumber(const char*& p, long& value) {
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= kMaxFieldSize)
            v = v * 10 + (*p - '0');
        ++p;
    }
    value = v;
    return v <= kMaxFieldSize;
}

bool Is64Bit(Length len) {
    return len == Length::L || len == Length::LL || len == Length::J || len == Length::Z ||
           len == Length::T || len == Length::BigL || len == Length::I64 || len == Length::IPtr;
}

}  // namespace

int JBVFormat(char* buffer, std::size_t size, const char* format, va_list args) {
    Sink out{buffer, size};
    va_list ap;
    va_copy(ap, args);
    bool ok = true;
    const char* p = format;
    while (ok && *p) {
        if (*p != '%') {
            out.Put(*p++);
            continue;
        }
        const char* start = p++;
        if (*p == '%') {
            out.Put('%');
            ++p;
            continue;
        }
        Spec spec;
        for (;; ++p) {
            if (*p == '-')
                spec.left = true;
            else if (*p == '+')
                spec.plus = true;
            else if (*p == ' ')
                spec.space = true;
            else if (*p == '#')
                spec.alt = true;
            else if (*p == '0')
                spec.zero = true;
            else if (*p == '\'')
                ;  // digit grouping: the "C" numeric locale has none
            else
                break;
        }
        if (*p == '*') {
            int w = va_arg(ap, int);
            ++p;
            if (w < 0) {
                spec.left = true;
                spec.width = -static_cast<long>(w);
            } else {
                spec.width = w;
            }
        } else if (!ParseNumber(p, spec.width)) {
            ok = false;
            break;
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int pr = va_arg(ap, int);
                ++p;
                spec.precision = pr < 0 ? -1 : pr;
            } else if (!ParseNumber(p, spec.precision)) {
                ok = false;
                break;
            }
        }
        if (spec.width > kMaxFieldSize || spec.precision > kMaxFieldSize) {
            ok = false;
            break;
        }
        Length len = Length::None;
        if (p[0] == 'h' && p[1] == 'h') {
            len = Length::HH;
            p += 2;
        } else if (p[0] == 'h') {
            len = Length::H;
            ++p;
        } else if (p[0] == 'l' && p[1] == 'l') {
            len = Length::LL;
            p += 2;
        } else if (p[0] == 'l') {
            len = Length::L;
            ++p;
        } else if (p[0] == 'q') {
            len = Length::LL;
            ++p;
        } else if (p[0] == 'j') {
            len = Length::J;
            ++p;
        } else if (p[0] == 'z') {
            len = Length::Z;
            ++p;
        } else if (p[0] == 't') {
            len = Length::T;
            ++p;
        } else if (p[0] == 'L') {
            len = Length::BigL;
            ++p;
        } else if (p[0] == 'I' && p[1] == '6' && p[2] == '4') {
            len = Length::I64;
            p += 3;
        } else if (p[0] == 'I' && p[1] == '3' && p[2] == '2') {
            len = Length::I32;
            p += 3;
        } else if (p[0] == 'I') {
            len = Length::IPtr;
            ++p;
        }

        char conv = *p;
        if (conv)
            ++p;
        char specBuf[96];
        switch (conv) {
        case 'd':
        case 'i': {
            long long v;
            if (Is64Bit(len))
                v = va_arg(ap, long long);
            else
                v = va_arg(ap, int);
            if (len == Length::HH)
                v = static_cast<signed char>(v);
            else if (len == Length::H)
                v = static_cast<short>(v);
            BuildSpec(specBuf, sizeof specBuf, spec, "ll", 'd');
            ok = PutWithLibrary(out, specBuf, v);
            break;
        }
        case 'u':
        case 'o':
        case 'x':
        case 'X': {
            unsigned long long v;
            if (Is64Bit(len))
                v = va_arg(ap, unsigned long long);
            else
                v = va_arg(ap, unsigned int);
            if (len == Length::HH)
                v = static_cast<unsigned char>(v);
            else if (len == Length::H)
                v = static_cast<unsigned short>(v);
            BuildSpec(specBuf, sizeof specBuf, spec, "ll", conv);
            ok = PutWithLibrary(out, specBuf, v);
            break;
        }
        case 'c':
        case 'C':
            if (len == Length::L || conv == 'C') {
                PutWideChar(out, spec, static_cast<uint32_t>(va_arg(ap, int)) & 0xFFFF);
            } else {
                int c = va_arg(ap, int);
                BuildSpec(specBuf, sizeof specBuf, spec, "", 'c');
                ok = PutWithLibrary(out, specBuf, c);
            }
            break;
        case 's':
        case 'S':
            if (len == Length::L || (conv == 'S' && len != Length::H)) {
                PutWideString(out, spec, va_arg(ap, const char16_t*));
            } else {
                const char* s = va_arg(ap, const char*);
                BuildSpec(specBuf, sizeof specBuf, spec, "", 's');
                ok = PutWithLibrary(out, specBuf, s);
            }
            break;
        case 'p': {
            void* ptr = va_arg(ap, void*);
            BuildSpec(specBuf, sizeof specBuf, spec, "", 'p');
            ok = PutWithLibrary(out, specBuf, ptr);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G': {
            double v = len == Length::BigL ? static_cast<double>(va_arg(ap, long double))
                                           : va_arg(ap, double);
            PutFloat(out, spec, conv, v);
            break;
        }
        case 'a':
        case 'A':
            // Hexadecimal digits are exact; no decimal digits to limit.
            if (len == Length::BigL) {
                BuildSpec(specBuf, sizeof specBuf, spec, "L", conv);
                ok = PutWithLibrary(out, specBuf, va_arg(ap, long double));
            } else {
                BuildSpec(specBuf, sizeof specBuf, spec, "", conv);
                ok = PutWithLibrary(out, specBuf, va_arg(ap, double));
            }
            break;
        case 'n':
            // Writing through a pointer found in the argument list is never
            // done; the argument is still consumed to keep the rest aligned.
            (void)va_arg(ap, void*);
            break;
        default:
            // Unknown or missing conversion: shown as written.
            out.Put(start, static_cast<std::size_t>(p - start));
            break;
        }
    }
    va_end(ap);
    out.Finish();
    if (!ok || out.n > static_cast<std::size_t>(INT32_MAX))
        return -1;
    return static_cast<int>(out.n);
}
