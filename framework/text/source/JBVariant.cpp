#include "framework/text/h/JBVariant.h"

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"

namespace {

constexpr std::size_t kElementSizes[16] = {
    1,  // raw data
    1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 1, 2, 1, sizeof(void*),
};

bool IsIntegerTarget(uint16_t kind) {
    return (kind >= kJBVarBool && kind <= kJBVarSint64) ||
           (kind >= kJBVarChar && kind <= kJBVarTChar);
}

// The 64-bit step of every float-to-integer conversion: NaN gives 0, values
// beyond the range saturate. An unsigned 64-bit target keeps values in
// [2^63, 2^64) exact; negative values wrap to it as integers do.
uint64_t DoubleToBits(double d, bool unsigned64) {
    constexpr double kTwo63 = 9223372036854775808.0;
    constexpr double kTwo64 = 18446744073709551616.0;
    if (std::isnan(d))
        return 0;
    if (unsigned64 && d >= kTwo63)
        return d >= kTwo64 ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(d);
    if (d >= kTwo63)
        return static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (d < -kTwo63)
        return static_cast<uint64_t>(std::numeric_limits<int64_t>::min());
    return static_cast<uint64_t>(static_cast<int64_t>(d));
}

// Doubles beyond the float range become infinities instead of undefined
// behaviour.
float DoubleToFloat(double d) {
    if (std::isfinite(d) && std::fabs(d) > FLT_MAX)
        return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The low bits of an integer for the target kind.
void StoreIntegerBits(uint16_t kind, uint64_t bits, uint64_t& out) {
    out = 0;
    switch (kind) {
    case kJBVarBool: out = bits != 0 ? 1 : 0; break;
    case kJBVarUint8:
    case kJBVarSint8:
    case kJBVarChar:
    case kJBVarTChar: out = bits & 0xFF; break;
    case kJBVarUint16:
    case kJBVarSint16:
    case kJBVarWChar: out = bits & 0xFFFF; break;
    case kJBVarUint32:
    case kJBVarSint32: out = bits & 0xFFFFFFFFu; break;
    default: out = bits; break;
    }
}

template <class T>
T LoadAs(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

template <class T>
void StoreAs(uint64_t& out, T value) {
    out = 0;
    std::memcpy(&out, &value, sizeof(T));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const char* text, std::size_t n) {
    std::size_t begin = 0;
    while (begin < n && IsBlank(text[begin]))
        ++begin;
    while (n > begin && IsBlank(text[n - 1]))
        --n;
    return std::string(text + begin, n - begin);
}

bool EqualsNoCase(const std::string& text, const char* word) {
    return text.size() == std::strlen(word) && TextEqualsNoCase(text.data(), word, text.size());
}

bool ReadBoolText(const std::string& trimmed) {
    return !(EqualsNoCase(trimmed, "f") || EqualsNoCase(trimmed, "false") || EqualsNoCase(trimmed, "0"));
}

// Decimal integer as the C library's atoi reads it on this platform (through
// a saturating 64-bit reading), without its undefined overflow.
int64_t ReadDecimal(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t value = 0;
    const uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    bool saturated = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const unsigned d = static_cast<unsigned>(*p - '0');
        if (saturated || value > (limit - d) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 + d;
    }
    if (saturated)
        value = limit;
    return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

// A number read from a variant's text form.
struct TextNumber {
    enum Kind { kSigned, kUnsigned, kFloat } kind = kUnsigned;
    uint64_t bits = 0;  // kSigned and kUnsigned
    double value = 0;   // kFloat
};

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

TextNumber ReadTextNumber(const std::string& text) {
    TextNumber n;
    if (text == "t" || text == "true") {
        n.bits = 1;
        return n;
    }
    if (text == "f" || text == "false" || text.empty())
        return n;
    if (text.size() >= 3 && text[0] == '0' && text[1] == 'x' && IsHexDigit(text[2])) {
        n.bits = ParseHexUInt64(text.c_str());
        return n;
    }
    bool anyDigit = false, dot = false, exponent = false, minus = false, exponentMinus = false;
    bool isFloat = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            anyDigit = true;
        } else if (c == '.') {
            if (exponent)
                break;
            isFloat = true;
            if (dot)
                break;
            dot = true;
        } else if (c == 'e' || c == 'E') {
            if (!anyDigit || exponent)
                break;
            exponent = true;
            isFloat = true;
        } else if (c == '-') {
            bool& seen = exponent ? exponentMinus : minus;
            if (seen)
                break;
            seen = true;
        }
    }
    if (isFloat) {
        n.kind = TextNumber::kFloat;
        n.value = ParseDouble(text.c_str(), nullptr);
    } else {
        n.kind = minus ? TextNumber::kSigned : TextNumber::kUnsigned;
        n.bits = static_cast<uint64_t>(StrToInt64(text.c_str()));
    }
    return n;
}

// Stores a number read from text into the target kind; always succeeds.
void StoreTextNumber(uint16_t kind, const std::string& text, uint64_t& out) {
    out = 0;
    if (kind == kJBVarVoidPtr) {
        StoreAs(out, static_cast<JBWord>(ParseHexUInt64(text.c_str())));
        return;
    }
    if (kind == kJBVarChar || kind == kJBVarWChar || kind == kJBVarTChar)
        return;
    const TextNumber n = ReadTextNumber(text);
    if (kind == kJBVarBool) {
        out = (n.kind == TextNumber::kFloat ? n.value != 0 : n.bits != 0) ? 1 : 0;
        return;
    }
    if (kind == kJBVarFloat32 || kind == kJBVarFloat64) {
        double d = n.value;
        if (n.kind == TextNumber::kSigned)
            d = static_cast<double>(static_cast<int64_t>(n.bits));
        else if (n.kind == TextNumber::kUnsigned)
            d = static_cast<double>(n.bits);
        if (kind == kJBVarFloat32)
            StoreAs(out, DoubleToFloat(d));
        else
            StoreAs(out, d);
        return;
    }
    const uint64_t bits = n.kind == TextNumber::kFloat ? DoubleToBits(n.value, kind == kJBVarUint64) : n.bits;
    StoreIntegerBits(kind, bits, out);
}

void AppendFormat(cIJBString& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormat(cIJBString& out, const char* format, ...) {
    char buffer[512];  // room for "%f" of the largest double
    va_list args;
    va_start(args, format);
    const int n = JBVFormat(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0)
        out.AppendChars(buffer, static_cast<uint32_t>(std::strlen(buffer)));
}

void AppendFixed(cIJBString& out, double value) {
    // Large enough for every double in fixed notation, so that no text is cut.
    char buffer[400];
    FormatDoubleFixed(value, buffer, sizeof buffer, 24);
    out.AppendChars(buffer, static_cast<uint32_t>(std::strlen(buffer)));
}

void AppendChar(cIJBString& out, char c) { out.AppendChars(&c, 1); }

// One scalar in its text form. Array elements print Bool as digits and
// floats with "%f".
void AppendScalarText(cIJBString& out, uint16_t kind, const void* value, uint32_t flags, bool element) {
    const bool hex = (flags & kJBVarTextHex) != 0;
    switch (kind) {
    case kJBVarBool: {
        const bool b = LoadAs<uint8_t>(value) != 0;
        if (!element && (flags & kJBVarTextBoolWords))
            AppendFormat(out, "%s", b ? "True" : "False");
        else
            AppendChar(out, b ? '1' : '0');
        break;
    }
    case kJBVarUint8: AppendFormat(out, hex ? "0x%02x" : "%u", unsigned{LoadAs<uint8_t>(value)}); break;
    case kJBVarUint16: AppendFormat(out, hex ? "0x%04x" : "%u", unsigned{LoadAs<uint16_t>(value)}); break;
    case kJBVarUint32: AppendFormat(out, hex ? "0x%08x" : "%u", LoadAs<uint32_t>(value)); break;
    case kJBVarSint8: AppendFormat(out, "%d", int{LoadAs<int8_t>(value)}); break;
    case kJBVarSint16: AppendFormat(out, "%d", int{LoadAs<int16_t>(value)}); break;
    case kJBVarSint32: AppendFormat(out, "%d", LoadAs<int32_t>(value)); break;
    case kJBVarUint64:
        AppendFormat(out, "%llu", static_cast<unsigned long long>(LoadAs<uint64_t>(value)));
        break;
    case kJBVarSint64: AppendFormat(out, "%lld", static_cast<long long>(LoadAs<int64_t>(value))); break;
    case kJBVarFloat32:
    case kJBVarFloat64: {
        const double d = kind == kJBVarFloat32 ? LoadAs<float>(value) : LoadAs<double>(value);
        if (element)
            AppendFormat(out, "%f", d);
        else
            AppendFixed(out, d);
        break;
    }
    case kJBVarChar:
    case kJBVarTChar: AppendChar(out, LoadAs<char>(value)); break;
    case kJBVarWChar: {
        const char16_t c = LoadAs<char16_t>(value);
        AppendChar(out, c <= 0xFF ? static_cast<char>(c) : '?');
        break;
    }
    case kJBVarVoidPtr:
        AppendFormat(out, "0x%08llx", static_cast<unsigned long long>(LoadAs<JBWord>(value)));
        break;
    default: break;
    }
}

}  // namespace

std::size_t JBVariantElementSize(uint16_t type) {
    if (type == kJBVarRawData)
        return 1;
    const uint16_t kind = type & 0x7FFF;
    return kind >= 1 && kind <= 15 ? kElementSizes[kind] : 0;
}

// ---- construction

cJBVariant::cJBVariant() = default;
cJBVariant::cJBVariant(bool value) { SetValBool(value); }
cJBVariant::cJBVariant(uint8_t value) { SetValUint8(value); }
cJBVariant::cJBVariant(int8_t value) { SetValSint8(value); }
cJBVariant::cJBVariant(uint16_t value) { SetValUint16(value); }
cJBVariant::cJBVariant(int16_t value) { SetValSint16(value); }
cJBVariant::cJBVariant(uint32_t value) { SetValUint32(value); }
cJBVariant::cJBVariant(int32_t value) { SetValSint32(value); }
cJBVariant::cJBVariant(uint64_t value) { SetValUint64(value); }
cJBVariant::cJBVariant(int64_t value) { SetValSint64(value); }
cJBVariant::cJBVariant(float value) { SetValFloat32(value); }
cJBVariant::cJBVariant(double value) { SetValFloat64(value); }
cJBVariant::cJBVariant(void* value) { SetValVoidPtr(value); }

cJBVariant::cJBVariant(const char* text) {
    if (!text)
        text = "";
    SetArrayOf(kJBVarCharText, text, static_cast<uint32_t>(std::strlen(text)));
}

cJBVariant::cJBVariant(const cIJBString& text) { SetValString(text); }

cJBVariant::cJBVariant(const void* data, uint32_t n, uint16_t type) {
    // The buffer always holds count elements of the kind, so that no reader of
    // an array runs past it: n bytes are copied and the rest stays zero. A
    // code that names no array kind makes raw data.
    type |= kJBVarArray;
    if (JBVariantElementSize(type) == 0)
        type = kJBVarRawData;
    SetArrayOf(type, nullptr, n);
    if (data && n)
        std::memcpy(mValue.ptr, data, n);
    if (type == (kJBVarArray | kJBVarBool)) {
        auto* bytes = static_cast<uint8_t*>(mValue.ptr);
        for (uint32_t i = 0; i < n; ++i)
            bytes[i] = bytes[i] != 0;
    }
}

cJBVariant::cJBVariant(cIJBUnknown* object) { SetInterface(object); }
cJBVariant::cJBVariant(const cJBVariant& other) : cIJBVariant(), cJBHeapObject() { Assign(other); }
cJBVariant::cJBVariant(const cIJBVariant& other) { Assign(other); }

cJBVariant& cJBVariant::operator=(const cJBVariant& other) {
    Assign(other);
    return *this;
}

cJBVariant::~cJBVariant() { Clear(); }

// ---- cIJBUnknown

bool cJBVariant::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBVariant))
        return false;
    *out = static_cast<cIJBVariant*>(this);
    AddRef();
    return true;
}

uint32_t cJBVariant::AddRef() { return ++mRefCount; }

uint32_t cJBVariant::Release() {
    if (mRefCount < 2) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

// ---- kind and life

uint16_t cJBVariant::GetType() const { return mType; }
uint32_t cJBVariant::GetCount() const { return mCount; }
bool cJBVariant::IsEmpty() const { return mType == kJBVarEmpty; }

bool cJBVariant::Clear() {
    void* buffer = (mType & kJBVarArray) ? mValue.ptr : nullptr;
    cIJBUnknown* object = mType == kJBVarInterface ? mValue.object : nullptr;
    mValue.u64 = 0;
    mType = kJBVarEmpty;
    mCount = 0;
    // The fields are reset before the object is released, so that a release
    // that reaches back into this variant sees it empty.
    JBMemFree(buffer);
    if (object)
        object->Release();
    return true;
}

void cJBVariant::Assign(const cIJBVariant& source) {
    if (&source == this)
        return;
    const uint16_t type = source.GetType();
    switch (type) {
    case kJBVarBool: SetValBool(source.ValBool()); return;
    case kJBVarUint8: SetValUint8(source.ValUint8()); return;
    case kJBVarSint8: SetValSint8(source.ValSint8()); return;
    case kJBVarUint16: SetValUint16(source.ValUint16()); return;
    case kJBVarSint16: SetValSint16(source.ValSint16()); return;
    case kJBVarUint32: SetValUint32(source.ValUint32()); return;
    case kJBVarSint32: SetValSint32(source.ValSint32()); return;
    case kJBVarUint64: SetValUint64(source.ValUint64()); return;
    case kJBVarSint64: SetValSint64(source.ValSint64()); return;
    case kJBVarFloat32: SetValFloat32(source.ValFloat32()); return;
    case kJBVarFloat64: SetValFloat64(source.ValFloat64()); return;
    case kJBVarChar: SetValChar(source.ValChar()); return;
    case kJBVarWChar: SetValWChar(source.ValWChar()); return;
    case kJBVarTChar: SetValTChar(source.ValTChar()); return;
    case kJBVarVoidPtr: SetValVoidPtr(source.ValVoidPtr()); return;
    case kJBVarInterface: SetInterface(source.ValInterface()); return;
    default: break;
    }
    if ((type & kJBVarArray) && JBVariantElementSize(type) != 0)
        SetArrayOf(type, source.ArrayRaw(), source.GetCount());
    else
        Clear();
}

bool cJBVariant::Clone(cIJBVariant** out) const {
    if (!out)
        return false;
    auto* copy = new cJBVariant(*this);
    copy->AddRef();
    *out = copy;
    return true;
}

bool cJBVariant::NoOperation(JBWord) { return true; }

// ---- scalars

template <class T>
void cJBVariant::SetScalar(uint16_t kind, T value) {
    if (mType != kind) {
        if (mType != kJBVarEmpty)
            Clear();
        mType = kind;
    }
    std::memcpy(mValue.bytes, &value, sizeof(T));
}

template <class T>
bool cJBVariant::ConvertedValue(uint16_t kind, T& out) const {
    uint64_t bits = 0;
    if (mType == kind) {
        bits = mValue.u64;
    } else if (mType >= kJBVarBool && mType <= kJBVarTChar &&
               (IsIntegerTarget(kind) || kind == kJBVarFloat32 || kind == kJBVarFloat64)) {
        const void* v = mValue.bytes;
        if (IsIntegerTarget(kind)) {
            uint64_t source = 0;
            switch (mType) {
            case kJBVarBool:
            case kJBVarUint8: source = LoadAs<uint8_t>(v); break;
            case kJBVarUint16: source = LoadAs<uint16_t>(v); break;
            case kJBVarUint32: source = LoadAs<uint32_t>(v); break;
            case kJBVarWChar: source = LoadAs<char16_t>(v); break;
            case kJBVarSint8: source = static_cast<uint64_t>(int64_t{LoadAs<int8_t>(v)}); break;
            case kJBVarSint16: source = static_cast<uint64_t>(int64_t{LoadAs<int16_t>(v)}); break;
            case kJBVarSint32: source = static_cast<uint64_t>(int64_t{LoadAs<int32_t>(v)}); break;
            case kJBVarChar:
            case kJBVarTChar:
                source = static_cast<uint64_t>(int64_t{LoadAs<signed char>(v)});
                break;
            case kJBVarUint64:
            case kJBVarSint64: source = LoadAs<uint64_t>(v); break;
            case kJBVarFloat32: source = DoubleToBits(LoadAs<float>(v), kind == kJBVarUint64); break;
            case kJBVarFloat64: source = DoubleToBits(LoadAs<double>(v), kind == kJBVarUint64); break;
            default: break;
            }
            StoreIntegerBits(kind, source, bits);
        } else {
            double d = 0;
            switch (mType) {
            case kJBVarBool:
            case kJBVarUint8: d = LoadAs<uint8_t>(v); break;
            case kJBVarUint16: d = LoadAs<uint16_t>(v); break;
            case kJBVarUint32: d = LoadAs<uint32_t>(v); break;
            case kJBVarWChar: d = LoadAs<char16_t>(v); break;
            case kJBVarUint64: d = static_cast<double>(LoadAs<uint64_t>(v)); break;
            case kJBVarSint8: d = LoadAs<int8_t>(v); break;
            case kJBVarSint16: d = LoadAs<int16_t>(v); break;
            case kJBVarSint32: d = LoadAs<int32_t>(v); break;
            case kJBVarSint64: d = static_cast<double>(LoadAs<int64_t>(v)); break;
            case kJBVarChar:
            case kJBVarTChar: d = LoadAs<signed char>(v); break;
            case kJBVarFloat32: d = LoadAs<float>(v); break;
            case kJBVarFloat64: d = LoadAs<double>(v); break;
            default: break;
            }
            if (kind == kJBVarFloat32)
                StoreAs(bits, DoubleToFloat(d));
            else
                StoreAs(bits, d);
        }
    } else {
        // Everything else goes through the text form: empty, pointers,
        // interfaces, arrays, texts and raw data, and every VoidPtr target.
        cXKString text;
        AppendText(text, 0, ' ');
        StoreTextNumber(kind, std::string(text.Data(), text.Length()), bits);
    }
    if constexpr (std::is_same_v<T, bool>)
        out = (bits & 0xFF) != 0;
    else
        std::memcpy(&out, &bits, sizeof(T));
    return true;
}

#define K2G_VARIANT_SCALAR(Word, Type, Kind, Member)                                        \
    Type cJBVariant::GetVal##Word() const {                                                  \
        Type value{};                                                                        \
        GetVal##Word(value);                                                                 \
        return value;                                                                        \
    }                                                                                        \
    bool cJBVariant::GetVal##Word(Type& out) const { return ConvertedValue(Kind, out); }    \
    void cJBVariant::SetVal##Word(Type value) { SetScalar(Kind, value); }                   \
    Type cJBVariant::Val##Word() const { return LoadAs<Type>(mValue.bytes); }               \
    Type* cJBVariant::Ref##Word() { return &mValue.Member; }

K2G_VARIANT_SCALAR(Uint8, uint8_t, kJBVarUint8, u8)
K2G_VARIANT_SCALAR(Sint8, int8_t, kJBVarSint8, s8)
K2G_VARIANT_SCALAR(Uint16, uint16_t, kJBVarUint16, u16)
K2G_VARIANT_SCALAR(Sint16, int16_t, kJBVarSint16, s16)
K2G_VARIANT_SCALAR(Uint32, uint32_t, kJBVarUint32, u32)
K2G_VARIANT_SCALAR(Sint32, int32_t, kJBVarSint32, s32)
K2G_VARIANT_SCALAR(Uint64, uint64_t, kJBVarUint64, u64)
K2G_VARIANT_SCALAR(Sint64, int64_t, kJBVarSint64, s64)
K2G_VARIANT_SCALAR(Float32, float, kJBVarFloat32, f32)
K2G_VARIANT_SCALAR(Float64, double, kJBVarFloat64, f64)
K2G_VARIANT_SCALAR(Char, char, kJBVarChar, c)
K2G_VARIANT_SCALAR(WChar, char16_t, kJBVarWChar, wc)
K2G_VARIANT_SCALAR(TChar, char, kJBVarTChar, c)
#undef K2G_VARIANT_SCALAR

bool cJBVariant::GetValBool() const {
    bool value = false;
    GetValBool(value);
    return value;
}
bool cJBVariant::GetValBool(bool& out) const { return ConvertedValue(kJBVarBool, out); }
void cJBVariant::SetValBool(bool value) { SetScalar(kJBVarBool, static_cast<uint8_t>(value)); }
// Any non-zero byte reads as true, whatever was written through RefBool's
// neighbours or raw bytes.
bool cJBVariant::ValBool() const { return mValue.u8 != 0; }
bool* cJBVariant::RefBool() { return &mValue.b; }

void* cJBVariant::GetValVoidPtr() const {
    void* value = nullptr;
    GetValVoidPtr(value);
    return value;
}
bool cJBVariant::GetValVoidPtr(void*& out) const {
    JBWord word = 0;
    if (!ConvertedValue(kJBVarVoidPtr, word))
        return false;
    out = reinterpret_cast<void*>(word);
    return true;
}
void cJBVariant::SetValVoidPtr(void* value) { SetScalar(kJBVarVoidPtr, value); }
void* cJBVariant::ValVoidPtr() const { return mValue.ptr; }
void* cJBVariant::ValPointer() const { return mValue.ptr; }

// ---- text

void cJBVariant::AppendText(cIJBString& out, uint32_t flags, char separator) const {
    if (mType == kJBVarInterface) {
        cIJBString* text = nullptr;
        if (mValue.object && mValue.object->QueryInterface(kJBIID_cIJBString, reinterpret_cast<void**>(&text))) {
            if (text != &out)
                out.AppendChars(text->Data(), text->Length());
            text->Release();
        } else {
            AppendFormat(out, "0x%08llx", static_cast<unsigned long long>(reinterpret_cast<JBWord>(mValue.object)));
        }
        return;
    }
    if (!(mType & kJBVarArray)) {
        AppendScalarText(out, mType, mValue.bytes, flags, false);
        return;
    }
    const uint16_t kind = mType & 0x7FFF;
    const auto* bytes = static_cast<const char*>(mValue.ptr);
    if (mType == kJBVarCharText || mType == kJBVarString) {
        out.AppendChars(bytes, mCount);
    } else if (mType == kJBVarWCharText) {
        for (uint32_t i = 0; i < mCount; ++i) {
            const char16_t c = LoadAs<char16_t>(bytes + 2 * i);
            AppendChar(out, c <= 0x7F ? static_cast<char>(c) : '?');
        }
    } else if (kind >= kJBVarBool && kind <= kJBVarFloat64) {
        const std::size_t size = kElementSizes[kind];
        for (uint32_t i = 0; i < mCount; ++i) {
            if (i > 0)
                AppendChar(out, separator);
            AppendScalarText(out, kind, bytes + size * i, flags, true);
        }
    }
}

bool cJBVariant::GetValString(cIJBString& out, uint32_t flags, char separator) const {
    if (mType == kJBVarString) {
        out.SetChars(static_cast<const char*>(mValue.ptr), mCount);
        return true;
    }
    if (mType == kJBVarInterface && mValue.object) {
        cIJBString* text = nullptr;
        if (mValue.object->QueryInterface(kJBIID_cIJBString, reinterpret_cast<void**>(&text))) {
            // A held string that is the output itself already has its text.
            if (text != &out)
                out.SetChars(text->Data(), text->Length());
            text->Release();
            return true;
        }
    }
    out.SetChars("", 0);
    AppendText(out, flags, separator);
    return false;
}

bool cJBVariant::GetValString(cIJBString** out, uint32_t flags, char separator) const {
    if (!out)
        return false;
    auto* text = new cXKString();
    text->AddRef();
    if (GetValString(*text, flags, separator)) {
        *out = text;
        return true;
    }
    text->Release();
    *out = nullptr;
    return false;
}

void cJBVariant::SetValString(const cIJBString& text) { SetArrayOf(kJBVarString, text.Data(), text.Length()); }

bool cJBVariant::SetValFromText(const char* text, uint16_t type, uint32_t count, char separator) {
    if (!text)
        text = "";
    const std::size_t length = std::strlen(text);
    if (type == kJBVarString) {
        SetArrayOf(kJBVarString, text, static_cast<uint32_t>(length));
        return true;
    }
    if (type & kJBVarArray)
        return ReadArrayFromText(text, type, count, separator);
    Clear();
    // No object can be made from text, so the interface kind is refused
    // rather than storing a pointer that no object handed out.
    if (length == 0 || type >= kJBVarInterface)
        return false;
    const std::string trimmed = TrimBlanks(text, length);
    const char* t = trimmed.c_str();
    switch (type) {
    case kJBVarEmpty: break;
    case kJBVarBool: SetValBool(ReadBoolText(trimmed)); break;
    case kJBVarUint8: SetValUint8(static_cast<uint8_t>(StrToUInt32(t))); break;
    case kJBVarUint16: SetValUint16(static_cast<uint16_t>(StrToUInt32(t))); break;
    case kJBVarUint32: SetValUint32(StrToUInt32(t)); break;
    case kJBVarSint8: SetValSint8(static_cast<int8_t>(ReadDecimal(t))); break;
    case kJBVarSint16: SetValSint16(static_cast<int16_t>(ReadDecimal(t))); break;
    case kJBVarSint32: SetValSint32(static_cast<int32_t>(ReadDecimal(t))); break;
    case kJBVarUint64: SetValUint64(static_cast<uint64_t>(StrToInt64(t))); break;
    case kJBVarSint64: SetValSint64(StrToInt64(t)); break;
    case kJBVarFloat32: SetValFloat32(DoubleToFloat(StrToDoubleCrt(t))); break;
    case kJBVarFloat64: SetValFloat64(StrToDoubleCrt(t)); break;
    case kJBVarChar: SetValChar(trimmed.empty() ? '\0' : trimmed[0]); break;
    case kJBVarTChar: SetValTChar(trimmed.empty() ? '\0' : trimmed[0]); break;
    case kJBVarWChar:
        // The character is sign-extended, as a signed 8-bit character widens.
        SetValWChar(trimmed.empty() ? u'\0'
                                    : static_cast<char16_t>(static_cast<signed char>(trimmed[0])));
        break;
    case kJBVarVoidPtr:
        SetValVoidPtr(reinterpret_cast<void*>(static_cast<JBWord>(ParseHexUInt64(t))));
        break;
    default: break;
    }
    return true;
}

bool cJBVariant::ReadArrayFromText(const char* text, uint16_t type, uint32_t count, char separator) {
    Clear();
    const std::size_t elementSize = JBVariantElementSize(type);
    if (elementSize == 0)
        return false;
    const std::string trimmed = TrimBlanks(text, std::strlen(text));
    if (trimmed.empty()) {
        if (count != 0)
            return false;
        SetArrayOf(type, nullptr, 0);
        return true;
    }
    const uint16_t kind = type & 0x7FFF;
    if (kind == kJBVarEmpty || kind >= kJBVarChar)
        return false;  // raw data, texts and pointers have no element text

    uint32_t fieldCount = 1;
    for (char c : trimmed)
        fieldCount += c == separator;
    std::vector<cXKString> fields(fieldCount);
    uint32_t got = fieldCount;
    if (!SplitQuotedFields(trimmed.data(), static_cast<uint32_t>(trimmed.size()), separator, fields.data(), got))
        return false;
    const uint32_t n = count != 0 ? count : fieldCount;

    SetArrayOf(type, nullptr, n);
    auto* bytes = static_cast<unsigned char*>(mValue.ptr);
    for (uint32_t i = 0; i < n; ++i) {
        // Missing fields repeat the last one.
        std::string field;
        if (got > 0) {
            const cXKString& f = fields[i < got ? i : got - 1];
            field = TrimBlanks(f.Data(), f.Length());
        }
        const char* t = field.c_str();
        unsigned char* e = bytes + elementSize * i;
        uint64_t bits = 0;
        switch (kind) {
        case kJBVarBool: bits = ReadBoolText(field) ? 1 : 0; break;
        case kJBVarUint32: bits = StrToUInt32(t); break;
        case kJBVarUint64:
        case kJBVarSint64: bits = static_cast<uint64_t>(StrToInt64(t)); break;
        case kJBVarFloat32: StoreAs(bits, DoubleToFloat(StrToDoubleCrt(t))); break;
        case kJBVarFloat64: StoreAs(bits, StrToDoubleCrt(t)); break;
        default: bits = static_cast<uint64_t>(ReadDecimal(t)); break;
        }
        std::memcpy(e, &bits, elementSize);  // little-endian: the low bytes
    }
    return true;
}

// ---- raw data and interfaces

bool cJBVariant::GetRawData(void* buffer, uint32_t& length) const {
    if (mType != kJBVarRawData)
        return false;
    const uint32_t n = length < mCount ? length : mCount;
    if (n)
        std::memcpy(buffer, mValue.ptr, n);
    length = n;
    return true;
}

void cJBVariant::SetRawData(const void* data, uint32_t n) { SetArrayRaw(data, n); }

cIJBUnknown* cJBVariant::GetInterface() const { return mType == kJBVarInterface ? mValue.object : nullptr; }

bool cJBVariant::QueryValInterface(uint32_t iid, void** out) const {
    if (mType != kJBVarInterface || !mValue.object)
        return false;
    return mValue.object->QueryInterface(iid, out);
}

void cJBVariant::SetInterface(cIJBUnknown* object) {
    if (mType != kJBVarInterface) {
        Clear();
        mType = kJBVarInterface;
    }
    cIJBUnknown* old = mValue.object;
    if (object == old)
        return;
    if (object)
        object->AddRef();
    mValue.object = object;
    if (old)
        old->Release();
}

void cJBVariant::SetValInterface(cIJBUnknown* object) { SetInterface(object); }
bool cJBVariant::GetValInterface(uint32_t iid, void** out) const { return QueryValInterface(iid, out); }
cIJBUnknown* cJBVariant::ValInterface() const { return mValue.object; }

// ---- equality

bool cJBVariant::Equals(const cIJBVariant& other) const {
    if (other.GetType() != mType)
        return false;
    if (mType == kJBVarString) {
        cXKString mine, theirs;
        GetValString(mine, 0, ' ');
        other.GetValString(theirs, 0, ' ');
        return mine.Length() == theirs.Length() && std::memcmp(mine.Data(), theirs.Data(), mine.Length()) == 0;
    }
    if (mType & kJBVarArray) {
        const std::size_t size = JBVariantElementSize(mType);
        if (mType == kJBVarRawData || size == 0 || mCount != other.GetCount())
            return false;
        return mCount == 0 || std::memcmp(mValue.ptr, other.ArrayRaw(), size * mCount) == 0;
    }
    switch (mType) {
    case kJBVarEmpty: return true;
    case kJBVarBool: return ValBool() == other.ValBool();
    case kJBVarUint8:
    case kJBVarSint8:
    case kJBVarChar:
    case kJBVarTChar: return ValUint8() == other.ValUint8();
    case kJBVarUint16:
    case kJBVarSint16:
    case kJBVarWChar: return ValUint16() == other.ValUint16();
    case kJBVarUint32:
    case kJBVarSint32: return ValUint32() == other.ValUint32();
    case kJBVarUint64:
    case kJBVarSint64: return ValUint64() == other.ValUint64();
    case kJBVarFloat32: return ValFloat32() == other.ValFloat32();
    case kJBVarFloat64: return ValFloat64() == other.ValFloat64();
    case kJBVarVoidPtr: return ValVoidPtr() == other.ValVoidPtr();
    case kJBVarInterface: return ValInterface() == other.ValInterface();
    default: return false;
    }
}

bool cJBVariant::NotEquals(const cIJBVariant& other) const { return !Equals(other); }

cIJBVariant& cJBVariant::AssignFrom(const cIJBVariant& other) {
    Assign(other);
    return *this;
}

// ---- arrays

void cJBVariant::SetArrayOf(uint16_t type, const void* data, uint32_t n) {
    const std::size_t bytes = JBVariantElementSize(type) * n;
    if (mType == type && mCount == n && mValue.ptr && data) {
        std::memmove(mValue.ptr, data, bytes);
        return;
    }
    // The new buffer is filled before the old one goes: data may point into it.
    void* buffer = JBMemAlloc(bytes);
    if (!buffer)
        throw std::bad_alloc();
    if (bytes) {
        if (data)
            std::memcpy(buffer, data, bytes);
        else
            std::memset(buffer, 0, bytes);
    }
    Clear();
    mValue.ptr = buffer;
    mCount = n;
    mType = type;
}

#define K2G_VARIANT_ARRAY(Word, Type, Kind)                                                      \
    void cJBVariant::SetArray##Word(const Type* data, uint32_t n) { SetArrayOf(kJBVarArray | Kind, data, n); } \
    Type* cJBVariant::Array##Word() const { return static_cast<Type*>(mValue.ptr); }

K2G_VARIANT_ARRAY(Bool, bool, kJBVarBool)
K2G_VARIANT_ARRAY(Uint8, uint8_t, kJBVarUint8)
K2G_VARIANT_ARRAY(Sint8, int8_t, kJBVarSint8)
K2G_VARIANT_ARRAY(Uint16, uint16_t, kJBVarUint16)
K2G_VARIANT_ARRAY(Sint16, int16_t, kJBVarSint16)
K2G_VARIANT_ARRAY(Uint32, uint32_t, kJBVarUint32)
K2G_VARIANT_ARRAY(Sint32, int32_t, kJBVarSint32)
K2G_VARIANT_ARRAY(Uint64, uint64_t, kJBVarUint64)
K2G_VARIANT_ARRAY(Sint64, int64_t, kJBVarSint64)
K2G_VARIANT_ARRAY(Float32, float, kJBVarFloat32)
K2G_VARIANT_ARRAY(Float64, double, kJBVarFloat64)
K2G_VARIANT_ARRAY(Char, char, kJBVarChar)
K2G_VARIANT_ARRAY(WChar, char16_t, kJBVarWChar)
K2G_VARIANT_ARRAY(TChar, char, kJBVarTChar)
#undef K2G_VARIANT_ARRAY

void cJBVariant::SetArrayVoidPtr(void* const* data, uint32_t n) { SetArrayOf(kJBVarArray | kJBVarVoidPtr, data, n); }
void** cJBVariant::ArrayVoidPtr() const { return static_cast<void**>(mValue.ptr); }
void cJBVariant::SetArrayRaw(const void* data, uint32_t n) { SetArrayOf(kJBVarRawData, data, n); }
void* cJBVariant::ArrayRaw() const { return mValue.ptr; }
