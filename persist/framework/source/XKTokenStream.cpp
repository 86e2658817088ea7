#include "persist/framework/h/XKTokenStream.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBTextUtils.h"
#include "persist/framework/h/JBPersistResource.h"

namespace {

// ---------------------------------------------------------------- elements

// Bytes of one item in memory and in the binary form; 0 for a type that
// does not exist.
uint32_t MemorySize(uint16_t type) {
    static constexpr uint8_t kSizes[13] = {0, 1, 2, 4, 4, 4, 8, 0, 16, 1, 2, 8, 8};
    return type < 13 ? kSizes[type] : 0;
}

uint32_t BinarySize(uint16_t type) {
    if (type == kJBTokenString)
        return 4;  // the count word at least
    if (type == kJBTokenKey)
        return 12;
    return MemorySize(type);
}

bool IsValidType(uint16_t type) { return type >= 1 && type <= 12; }

class cTokenCodec;

struct sTokenElement {
    uint16_t type = 0;
    uint16_t count = 0;
    cXKString name;
    // Numeric items (and keys) side by side; strings in their own list.
    std::vector<uint8_t, JBAllocator<uint8_t>> values;
    std::vector<cXKString, JBAllocator<cXKString>> strings;

    sTokenElement(uint16_t t, uint16_t n) : type(t), count(n) {
        if (type == kJBTokenString)
            strings.resize(n);
        else
            values.resize(static_cast<size_t>(MemorySize(type)) * n);  // keys start all zero
    }
    void* Item(uint32_t index) { return values.data() + static_cast<size_t>(index) * MemorySize(type); }

    bool Read(cTokenCodec& codec);
    bool Write(cTokenCodec& codec);
};

// ---------------------------------------------------------------- codecs

// One read or write pass over a record: the binary form's typed reads and
// writes, with a running byte count that keeps reads inside the record.
class cTokenCodec {
public:
    explicit cTokenCodec(cIJBPersistDBSerialRecord* record)
        : mRecord(record), mCount(4), mLimit(record->GetSize()) {}
    virtual ~cTokenCodec() = default;

    uint64_t BytesLeft() const { return mLimit > mCount ? mLimit - mCount : 0; }
    // The least bytes one item takes in this form.
    virtual uint32_t LeastItemSize(uint16_t type) const { return BinarySize(type); }

    virtual bool ReadDescriptor(cJBTokenDescriptor& out) {
        if (!Take(8))
            return false;
        return mRecord->ReadUint32(out.id) && mRecord->ReadUint16(out.type) && mRecord->ReadUint16(out.count);
    }
    virtual bool ReadKey(cJBResourceKey& out) {
        out.instanceHigh = 0;
        return Take(12) && mRecord->ReadUint32(out.type) && mRecord->ReadUint32(out.group) &&
               mRecord->ReadUint32(out.instance);
    }
    // Counted by the bytes the record's reader took: it also reads older
    // string forms, whose text need not be as long as what they stored.
    virtual bool ReadString(cXKString& out) {
        const uint32_t before = mRecord->GetPosition();
        if (!mRecord->ReadString(out))
            return false;
        const uint32_t after = mRecord->GetPosition();
        mCount += after > before ? after - before : 4 + uint64_t{out.Length()};
        return mCount <= mLimit;
    }
    virtual bool ReadFloat64(double& v) { return Take(8) && mRecord->ReadDouble(v); }
    virtual bool ReadFloat32(float& v) { return Take(4) && mRecord->ReadFloat(v); }
    virtual bool ReadSint64(int64_t& v) { return Take(8) && mRecord->ReadSint64(v); }
    virtual bool ReadUint64(uint64_t& v) { return Take(8) && mRecord->ReadUint64(v); }
    virtual bool ReadSint32(int32_t& v) { return Take(4) && mRecord->ReadSint32(v); }
    virtual bool ReadUint32(uint32_t& v) { return Take(4) && mRecord->ReadUint32(v); }
    virtual bool ReadSint16(int16_t& v) { return Take(2) && mRecord->ReadSint16(v); }
    virtual bool ReadUint16(uint16_t& v) { return Take(2) && mRecord->ReadUint16(v); }
    virtual bool ReadSint8(int8_t& v) { return Take(1) && mRecord->ReadSint8(v); }
    virtual bool ReadUint8(uint8_t& v) { return Take(1) && mRecord->ReadUint8(v); }

    // Names are not stored in the binary form.
    virtual bool WriteDescriptor(const cIJBString&, const cJBTokenDescriptor& d) {
        return mRecord->WriteUint32(d.id) && mRecord->WriteUint16(d.type) && mRecord->WriteUint16(d.count);
    }
    virtual bool WriteKey(const cJBResourceKey& v) {
        return mRecord->WriteUint32(v.type) && mRecord->WriteUint32(v.group) && mRecord->WriteUint32(v.instance);
    }
    virtual bool WriteString(const cIJBString& v) { return mRecord->WriteString(v); }
    virtual bool WriteFloat64(double v) { return mRecord->WriteDouble(v); }
    virtual bool WriteFloat32(float v) { return mRecord->WriteFloat(v); }
    virtual bool WriteSint64(int64_t v) { return mRecord->WriteSint64(v); }
    virtual bool WriteUint64(uint64_t v) { return mRecord->WriteUint64(v); }
    virtual bool WriteSint32(int32_t v) { return mRecord->WriteSint32(v); }
    virtual bool WriteUint32(uint32_t v) { return mRecord->WriteUint32(v); }
    virtual bool WriteSint16(int16_t v) { return mRecord->WriteSint16(v); }
    virtual bool WriteUint16(uint16_t v) { return mRecord->WriteUint16(v); }
    virtual bool WriteSint8(int8_t v) { return mRecord->WriteSint8(v); }
    virtual bool WriteUint8(uint8_t v) { return mRecord->WriteUint8(v); }

protected:
    // Counts n more bytes; the end token's value is never read, so a read
    // that reaches the record's end is one past any well-formed element.
    bool Take(uint64_t n) {
        mCount += n;
        return mCount < mLimit;
    }

    cIJBPersistDBSerialRecord* mRecord;
    uint64_t mCount;
    uint64_t mLimit;
};

// Reads a text number with the rules of the C formats it stands for: blanks
// skipped, an optional sign, the digits that follow; trailing characters are
// ignored and nothing converted fails. Magnitudes beyond 64 bits fail.
bool ParseMagnitude(const char*& p, bool& negative, uint64_t& magnitude) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (magnitude > (UINT64_MAX - digit) / 10)
            return false;
        magnitude = magnitude * 10 + digit;
    }
    return true;
}

// "%u" and the unsigned 64-bit form: a '-' wraps, as the C library does.
bool ParseUnsigned(const char* text, uint64_t& out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseMagnitude(text, negative, magnitude))
        return false;
    out = negative ? 0 - magnitude : magnitude;
    return true;
}

bool ParseSigned(const char* text, int64_t& out) {
    bool negative = false;
    uint64_t magnitude = 0;
    if (!ParseMagnitude(text, negative, magnitude))
        return false;
    if (magnitude > (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1))
        return false;
    out = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool MatchesNoCase(const char* p, const char* word) {
    for (; *word; ++p, ++word)
        if ((*p | 0x20) != *word)
            return false;
    return true;
}

// "%lf": a decimal number with '.' and an optional exponent, or inf / nan.
bool ParseFloating(const char* p, double& out) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    if (MatchesNoCase(p, "inf")) {
        out = negative ? -__builtin_inf() : __builtin_inf();
        return true;
    }
    if (MatchesNoCase(p, "nan")) {
        out = negative ? -__builtin_nan("") : __builtin_nan("");
        return true;
    }
    std::string number;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p, digits = true)
        number += *p;
    if (*p == '.') {
        number += *p++;
        for (; *p >= '0' && *p <= '9'; ++p, digits = true)
            number += *p;
    }
    if (!digits)
        return false;
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-')
            ++q;
        if (*q >= '0' && *q <= '9') {
            number += 'e';
            for (++p; *p == '+' || *p == '-' || (*p >= '0' && *p <= '9'); ++p)
                number += *p;
        }
    }
    const double value = StrToDoubleCrt(number.c_str());
    out = negative ? -value : value;
    return true;
}

// The text form: each value is a token ended by a comma, each descriptor
// "name[ id, type, count ]= ". Values are written with the C formats of
// their type and read by hand with the same rules.
class cTokenTextCodec final : public cTokenCodec {
public:
    using cTokenCodec::cTokenCodec;

    uint32_t LeastItemSize(uint16_t) const override { return 1; }

    bool ReadDescriptor(cJBTokenDescriptor& out) override {
        std::string token;
        uint64_t id = 0, type = 0, count = 0;
        if (!ReadToken('[', token) || !ReadToken(',', token) || !ParseUnsigned(token.c_str(), id) ||
            !ReadToken(',', token) || !ParseUnsigned(token.c_str(), type) || !ReadToken(']', token) ||
            !ParseUnsigned(token.c_str(), count) || !ReadToken('=', token))
            return false;
        out.id = static_cast<uint32_t>(id);
        out.type = static_cast<uint16_t>(type);
        out.count = static_cast<uint16_t>(count);
        return true;
    }
    bool ReadKey(cJBResourceKey& out) override {
        out.instanceHigh = 0;
        return ReadUint32(out.type) && ReadUint32(out.group) && ReadUint32(out.instance);
    }
    bool ReadString(cXKString& out) override {
        std::string token;
        if (!ReadToken(',', token))
            return false;
        out.SetChars(token.data(), static_cast<uint32_t>(token.size()));
        return true;
    }
    bool ReadFloat64(double& v) override { return ReadFloating(v); }
    bool ReadFloat32(float& v) override {
        double d = 0;
        const bool ok = ReadFloating(d);
        v = static_cast<float>(d);
        return ok;
    }
    bool ReadSint64(int64_t& v) override {
        std::string token;
        v = 0;
        return ReadToken(',', token) && ParseSigned(token.c_str(), v);
    }
    bool ReadUint64(uint64_t& v) override { return ReadUnsigned(v); }
    bool ReadSint32(int32_t& v) override {
        int64_t wide = 0;
        std::string token;
        const bool ok = ReadToken(',', token) && ParseSigned(token.c_str(), wide);
        v = ok ? static_cast<int32_t>(static_cast<uint32_t>(wide)) : 0;
        return ok;
    }
    bool ReadUint32(uint32_t& v) override { return ReadNarrow(v); }
    bool ReadSint16(int16_t& v) override {
        uint16_t u = 0;
        const bool ok = ReadNarrow(u);
        v = static_cast<int16_t>(u);
        return ok;
    }
    bool ReadUint16(uint16_t& v) override { return ReadNarrow(v); }
    bool ReadSint8(int8_t& v) override {
        uint8_t u = 0;
        const bool ok = ReadNarrow(u);
        v = static_cast<int8_t>(u);
        return ok;
    }
    bool ReadUint8(uint8_t& v) override { return ReadNarrow(v); }

    bool WriteDescriptor(const cIJBString& name, const cJBTokenDescriptor& d) override {
        char head[64];
        std::snprintf(head, sizeof head, "[ %d, %d, %d ]= ", static_cast<int32_t>(d.id), d.type, d.count);
        return Put("\r\n", 2) && Put(name.Data(), name.Length()) && Put(head, std::strlen(head));
    }
    bool WriteKey(const cJBResourceKey& v) override {
        return WriteUint32(v.type) && WriteUint32(v.group) && WriteUint32(v.instance);
    }
    bool WriteString(const cIJBString& v) override { return Put(v.Data(), v.Length()) && Put(", ", 2); }
    bool WriteFloat64(double v) override { return Format("%g, ", v); }
    bool WriteFloat32(float v) override { return Format("%f, ", static_cast<double>(v)); }
    bool WriteSint64(int64_t v) override { return Format("%" PRId64 ", ", v); }
    bool WriteUint64(uint64_t v) override { return Format("%" PRIu64 ", ", v); }
    bool WriteSint32(int32_t v) override { return Format("%d, ", v); }
    bool WriteUint32(uint32_t v) override { return Format("%u, ", v); }
    bool WriteSint16(int16_t v) override { return Format("%d, ", v); }
    bool WriteUint16(uint16_t v) override { return Format("%u, ", v); }
    bool WriteSint8(int8_t v) override { return Format("%d, ", v); }
    bool WriteUint8(uint8_t v) override { return Format("%u, ", v); }

private:
    // Characters up to the terminator: ';' starts a comment that runs to the
    // next carriage return, line feeds are dropped, carriage returns and tabs
    // become blanks, and leading blanks are removed. The record's last byte
    // is never read.
    bool ReadToken(char terminator, std::string& out) {
        out.clear();
        for (;;) {
            char c = 0;
            if (!Next(c))
                return false;
            if (c == terminator)
                break;
            if (c == ';') {
                do {
                    if (!Next(c))
                        return false;
                } while (c != '\r');
                continue;
            }
            if (c == '\n')
                continue;
            out += (c == '\r' || c == '\t') ? ' ' : c;
        }
        const size_t first = out.find_first_not_of(" \t");
        out.erase(0, first == std::string::npos ? out.size() : first);
        return true;
    }
    bool Next(char& c) {
        if (++mCount >= mLimit)
            return false;
        return mRecord->Read(&c, 1);
    }
    bool ReadUnsigned(uint64_t& v) {
        std::string token;
        v = 0;
        return ReadToken(',', token) && ParseUnsigned(token.c_str(), v);
    }
    template <class T>
    bool ReadNarrow(T& v) {
        uint64_t wide = 0;
        const bool ok = ReadUnsigned(wide);
        v = static_cast<T>(wide);
        return ok;
    }
    bool ReadFloating(double& v) {
        std::string token;
        v = 0;
        if (ReadToken(',', token) && ParseFloating(token.c_str(), v))
            return true;
        v = 0;
        return false;
    }
    bool Put(const char* text, size_t n) { return n == 0 || mRecord->Write(text, static_cast<uint32_t>(n)); }
    template <class T>
    bool Format(const char* format, T value) {
        char text[400];
        const int n = std::snprintf(text, sizeof text, format, value);
        return n > 0 && static_cast<size_t>(n) < sizeof text && Put(text, static_cast<size_t>(n));
    }
};

template <class T>
bool ReadItems(sTokenElement& e, bool (cTokenCodec::*read)(T&), cTokenCodec& codec) {
    for (uint32_t i = 0; i < e.count; ++i) {
        T value{};
        const bool ok = (codec.*read)(value);
        std::memcpy(e.Item(i), &value, sizeof value);
        if (!ok)
            return false;
    }
    return true;
}

// P is how the codec takes T: by value for numbers, by reference for keys.
template <class T, class P>
bool WriteItems(sTokenElement& e, bool (cTokenCodec::*write)(P), cTokenCodec& codec) {
    for (uint32_t i = 0; i < e.count; ++i) {
        T value;
        std::memcpy(&value, e.Item(i), sizeof value);
        if (!(codec.*write)(value))
            return false;
    }
    return true;
}

bool sTokenElement::Read(cTokenCodec& codec) {
    switch (type) {
    case kJBTokenUint8: return ReadItems<uint8_t>(*this, &cTokenCodec::ReadUint8, codec);
    case kJBTokenUint16: return ReadItems<uint16_t>(*this, &cTokenCodec::ReadUint16, codec);
    case kJBTokenUint32: return ReadItems<uint32_t>(*this, &cTokenCodec::ReadUint32, codec);
    case kJBTokenSint32: return ReadItems<int32_t>(*this, &cTokenCodec::ReadSint32, codec);
    case kJBTokenFloat32: return ReadItems<float>(*this, &cTokenCodec::ReadFloat32, codec);
    case kJBTokenSint64: return ReadItems<int64_t>(*this, &cTokenCodec::ReadSint64, codec);
    case kJBTokenSint8: return ReadItems<int8_t>(*this, &cTokenCodec::ReadSint8, codec);
    case kJBTokenSint16: return ReadItems<int16_t>(*this, &cTokenCodec::ReadSint16, codec);
    case kJBTokenUint64: return ReadItems<uint64_t>(*this, &cTokenCodec::ReadUint64, codec);
    case kJBTokenFloat64: return ReadItems<double>(*this, &cTokenCodec::ReadFloat64, codec);
    case kJBTokenString:
        for (cXKString& s : strings)
            if (!codec.ReadString(s))
                return false;
        return true;
    case kJBTokenKey: return ReadItems<cJBResourceKey>(*this, &cTokenCodec::ReadKey, codec);
    default:
        return false;
    }
}

bool sTokenElement::Write(cTokenCodec& codec) {
    switch (type) {
    case kJBTokenUint8: return WriteItems<uint8_t>(*this, &cTokenCodec::WriteUint8, codec);
    case kJBTokenUint16: return WriteItems<uint16_t>(*this, &cTokenCodec::WriteUint16, codec);
    case kJBTokenUint32: return WriteItems<uint32_t>(*this, &cTokenCodec::WriteUint32, codec);
    case kJBTokenSint32: return WriteItems<int32_t>(*this, &cTokenCodec::WriteSint32, codec);
    case kJBTokenFloat32: return WriteItems<float>(*this, &cTokenCodec::WriteFloat32, codec);
    case kJBTokenSint64: return WriteItems<int64_t>(*this, &cTokenCodec::WriteSint64, codec);
    case kJBTokenSint8: return WriteItems<int8_t>(*this, &cTokenCodec::WriteSint8, codec);
    case kJBTokenSint16: return WriteItems<int16_t>(*this, &cTokenCodec::WriteSint16, codec);
    case kJBTokenUint64: return WriteItems<uint64_t>(*this, &cTokenCodec::WriteUint64, codec);
    case kJBTokenFloat64: return WriteItems<double>(*this, &cTokenCodec::WriteFloat64, codec);
    case kJBTokenString:
        for (cXKString& s : strings)
            if (!codec.WriteString(s))
                return false;
        return true;
    case kJBTokenKey: return WriteItems<cJBResourceKey>(*this, &cTokenCodec::WriteKey, codec);
    default:
        return false;
    }
}

// Text the text form cannot carry: a comma or semicolon ends or comments out
// a value, and line ends are dropped or turned into blanks. A name stops at
// its first '['.
bool FitsTextForm(const cIJBString& text, bool isName) {
    for (uint32_t i = 0; i < text.Length(); ++i) {
        const char c = text.Data()[i];
        if (c == ';' || c == '\r' || c == '\n' || (isName ? c == '[' : c == ','))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- stream

class cXKTokenStream final : public cJBCountedSlotsOf<cXKTokenStream, cIJBTokenStream> {
public:
    ~cXKTokenStream() override { Close(); }

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBTokenStream*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBTokenStream});
    }

    bool OpenForRead(cIJBPersistDBSerialRecord* record) override {
        uint32_t tag = 0;
        if (mOpen || !record || !record->ReadUint32(tag))
            return false;
        return OpenForReadAs(record, tag);
    }
    bool OpenForReadAs(cIJBPersistDBSerialRecord* record, uint32_t tag) override {
        if (mOpen || !record || (tag != kJBTokenFormatText && tag != kJBTokenFormatBinary))
            return false;
        Hold(record, tag, false);
        if (ReadElements())
            return true;
        Discard();
        return false;
    }
    bool OpenForWriteText(cIJBPersistDBSerialRecord* record) override {
        return OpenForWrite(record, kJBTokenFormatText);
    }
    bool OpenForWriteBinary(cIJBPersistDBSerialRecord* record) override {
        return OpenForWrite(record, kJBTokenFormatBinary);
    }
    bool GetRecordKey(cJBResourceKey& out) override {
        const cJBResourceKey* key = mRecord && mRecord->GetRecord() ? mRecord->GetRecord()->GetKey() : nullptr;
        if (!key)
            return false;
        out = *key;
        return true;
    }
    uint32_t GetFormat() override { return mOpen ? mTag : 0; }
    bool IsText() override { return mText; }
    bool HasElement(const cJBTokenDescriptor& d) override { return Find(d) != nullptr; }
    bool SetElementName(const cJBTokenDescriptor& d, const cIJBString& name) override {
        sTokenElement* e = Find(d);
        if (e)
            e->name.AssignString(name);
        return e != nullptr;
    }

    bool GetUint8(const cJBTokenDescriptor& d, uint8_t& out, uint32_t i) override {
        return Get(d, kJBTokenUint8, out, i);
    }
    bool GetSint8(const cJBTokenDescriptor& d, int8_t& out, uint32_t i) override {
        return Get(d, kJBTokenUint8, out, i);
    }
    bool GetUint16(const cJBTokenDescriptor& d, uint16_t& out, uint32_t i) override {
        return Get(d, kJBTokenUint16, out, i);
    }
    bool GetSint16(const cJBTokenDescriptor& d, int16_t& out, uint32_t i) override {
        return Get(d, kJBTokenUint16, out, i);
    }
    bool GetUint32(const cJBTokenDescriptor& d, uint32_t& out, uint32_t i) override {
        return Get(d, kJBTokenUint32, out, i);
    }
    bool GetSint32(const cJBTokenDescriptor& d, int32_t& out, uint32_t i) override {
        return Get(d, kJBTokenSint32, out, i);
    }
    bool GetUint64(const cJBTokenDescriptor& d, uint64_t& out, uint32_t i) override {
        return Get(d, kJBTokenSint64, out, i);
    }
    bool GetSint64(const cJBTokenDescriptor& d, int64_t& out, uint32_t i) override {
        return Get(d, kJBTokenSint64, out, i);
    }
    bool GetFloat32(const cJBTokenDescriptor& d, float& out, uint32_t i) override {
        return Get(d, kJBTokenFloat32, out, i);
    }
    // No element type answers the 64-bit float accessors.
    bool GetFloat64(const cJBTokenDescriptor&, double&, uint32_t) override { return false; }
    bool GetString(const cJBTokenDescriptor& d, cIJBString& out, uint32_t i) override {
        sTokenElement* e = Find(d);
        if (!e || e->type != kJBTokenString || i >= e->count)
            return false;
        out.AssignString(e->strings[i]);
        return true;
    }
    bool GetKey(const cJBTokenDescriptor& d, cJBResourceKey& out, uint32_t i) override {
        return Get(d, kJBTokenKey, out, i);
    }

    bool SetUint8(const cJBTokenDescriptor& d, uint8_t v, uint32_t i) override { return Set(d, kJBTokenUint8, v, i); }
    bool SetSint8(const cJBTokenDescriptor& d, int8_t v, uint32_t i) override { return Set(d, kJBTokenUint8, v, i); }
    bool SetUint16(const cJBTokenDescriptor& d, uint16_t v, uint32_t i) override {
        return Set(d, kJBTokenUint16, v, i);
    }
    bool SetSint16(const cJBTokenDescriptor& d, int16_t v, uint32_t i) override {
        return Set(d, kJBTokenUint16, v, i);
    }
    bool SetUint32(const cJBTokenDescriptor& d, uint32_t v, uint32_t i) override {
        return Set(d, kJBTokenUint32, v, i);
    }
    bool SetSint32(const cJBTokenDescriptor& d, int32_t v, uint32_t i) override {
        return Set(d, kJBTokenSint32, v, i);
    }
    bool SetUint64(const cJBTokenDescriptor& d, uint64_t v, uint32_t i) override {
        return Set(d, kJBTokenSint64, v, i);
    }
    bool SetSint64(const cJBTokenDescriptor& d, int64_t v, uint32_t i) override {
        return Set(d, kJBTokenSint64, v, i);
    }
    bool SetFloat32(const cJBTokenDescriptor& d, float v, uint32_t i) override {
        return Set(d, kJBTokenFloat32, v, i);
    }
    bool SetFloat64(const cJBTokenDescriptor& d, double, uint32_t) override {
        // The element is made as for any setter; no type takes the value.
        GetOrCreate(d, false);
        return false;
    }
    bool SetString(const cJBTokenDescriptor& d, const cIJBString& v, uint32_t i) override {
        sTokenElement* e = GetOrCreate(d, false);
        if (!e || e->type != kJBTokenString || i >= e->count)
            return false;
        e->strings[i].AssignString(v);
        return true;
    }
    bool SetKey(const cJBTokenDescriptor& d, const cJBResourceKey& v, uint32_t i) override {
        return Set(d, kJBTokenKey, v, i);
    }

    // Writes what a stream opened for writing holds, then closes it; true
    // when every byte reached the record.
    bool Close() {
        bool ok = true;
        if (mOpen && mWriting && mRecord) {
            uint32_t tag = mTag;
            // A text form that could not be read back is written in binary.
            if (tag == kJBTokenFormatText)
                for (auto& [id, e] : mElements)
                    if (!FitsTextForm(e.name, true) ||
                        (e.type == kJBTokenString && !AllFitText(e.strings)))
                        tag = kJBTokenFormatBinary;
            ok = mRecord->WriteUint32(tag) && WriteElements(tag);
        } else {
            ok = mOpen && mWriting;
        }
        Discard();
        return ok;
    }

private:
    using Elements = std::map<uint32_t, sTokenElement, std::less<uint32_t>,
                              JBAllocator<std::pair<const uint32_t, sTokenElement>>>;

    static bool AllFitText(const std::vector<cXKString, JBAllocator<cXKString>>& strings) {
        for (const cXKString& s : strings)
            if (!FitsTextForm(s, false))
                return false;
        return true;
    }

    void Hold(cIJBPersistDBSerialRecord* record, uint32_t tag, bool writing) {
        record->AddRef();
        mRecord = record;
        mTag = tag;
        mOpen = true;
        mText = tag == kJBTokenFormatText;
        mWriting = writing;
    }
    void Discard() {
        if (mRecord)
            mRecord->Release();
        mRecord = nullptr;
        mElements.clear();
        mOpen = false;
        mWriting = false;
        mTag = 0;
    }
    bool OpenForWrite(cIJBPersistDBSerialRecord* record, uint32_t tag) {
        if (mOpen || !record)
            return false;
        Hold(record, tag, true);
        return true;
    }

    bool ReadElements() {
        cTokenCodec binary(mRecord);
        cTokenTextCodec text(mRecord);
        cTokenCodec& codec = mText ? text : binary;
        for (;;) {
            cJBTokenDescriptor d;
            if (!codec.ReadDescriptor(d))
                return false;
            if (d.id == kJBTokenEndId)
                return true;
            // Nothing is allocated beyond what the bytes left could hold.
            if (!IsValidType(d.type) || uint64_t{d.count} * codec.LeastItemSize(d.type) > codec.BytesLeft())
                return false;
            sTokenElement* e = GetOrCreate(d, true);
            if (!e || !e->Read(codec))
                return false;
        }
    }
    bool WriteElements(uint32_t tag) {
        cTokenCodec binary(mRecord);
        cTokenTextCodec text(mRecord);
        cTokenCodec& codec = tag == kJBTokenFormatText ? text : binary;
        for (auto& [id, e] : mElements)
            if (!codec.WriteDescriptor(e.name, {id, e.type, e.count}) || !e.Write(codec))
                return false;
        const cXKString endName("TK_TKR_End");
        return codec.WriteDescriptor(endName, {kJBTokenEndId, kJBTokenUint32, 1}) && codec.WriteUint32(0);
    }

    sTokenElement* Find(const cJBTokenDescriptor& d) {
        auto it = mElements.find(d.id);
        if (it == mElements.end() || it->second.type != d.type || it->second.count != d.count)
            return nullptr;
        return &it->second;
    }
    // The element of the descriptor, made (or made anew in place of one of
    // another type or count) when needed. While reading, an element that
    // exists already is a duplicate and fails.
    sTokenElement* GetOrCreate(const cJBTokenDescriptor& d, bool reading) {
        if (d.count == 0 || !IsValidType(d.type))
            return nullptr;
        auto it = mElements.find(d.id);
        if (it != mElements.end()) {
            if (it->second.type == d.type && it->second.count == d.count)
                return reading ? nullptr : &it->second;
            mElements.erase(it);
        }
        return &mElements.try_emplace(d.id, d.type, d.count).first->second;
    }
    template <class T>
    bool Get(const cJBTokenDescriptor& d, uint16_t type, T& out, uint32_t i) {
        sTokenElement* e = Find(d);
        if (!e || e->type != type || i >= e->count)
            return false;
        std::memcpy(&out, e->Item(i), sizeof out);
        return true;
    }
    template <class T>
    bool Set(const cJBTokenDescriptor& d, uint16_t type, const T& value, uint32_t i) {
        sTokenElement* e = GetOrCreate(d, false);
        if (!e || e->type != type || i >= e->count)
            return false;
        std::memcpy(e->Item(i), &value, sizeof value);
        return true;
    }

    cIJBPersistDBSerialRecord* mRecord = nullptr;  // held while open
    uint32_t mTag = 0;
    bool mOpen = false;
    bool mText = false;
    bool mWriting = false;
    Elements mElements;
};

// ---------------------------------------------------------------- factory

class cXKTokenResourceFactory final : public cJBResourceFactory {
public:
    // The record's first 32-bit value, 0 when it cannot be read.
    uint32_t ReadTag(cIJBPersistDBSerialRecord* record) {
        uint32_t tag = 0;
        if (!record || !record->ReadUint32(tag))
            return 0;
        return tag;
    }

protected:
    // The class whose id is the resource type.
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        cIJBCOM* com = GetCOM();
        return com && com->GetClassObject(type, iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBTokenSerializable> tokens;
        if (!resource || !resource->QueryInterface(kJBIID_cIJBTokenSerializable, tokens.ReceiveInto()))
            return false;
        const uint32_t tag = ReadTag(record);
        if (tag == 0)
            return true;
        cJBRefPtr<cIJBTokenStream> stream = cJBRefPtr<cIJBTokenStream>::Adopt(JBCreateTokenStream());
        return stream->OpenForReadAs(record, tag) && tokens->ReadTokens(stream.Get());
    }
    // Reports whether the stream's bytes reached the record as well: a save
    // whose last write failed is not a save.
    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBTokenSerializable> tokens;
        if (!resource || !resource->QueryInterface(kJBIID_cIJBTokenSerializable, tokens.ReceiveInto()))
            return false;
        cJBRefPtr<cIJBTokenStream> stream = cJBRefPtr<cIJBTokenStream>::Adopt(JBCreateTokenStream());
        const bool opened = tokens->PrefersText() ? stream->OpenForWriteText(record)
                                                  : stream->OpenForWriteBinary(record);
        if (!opened)
            return false;
        const bool wrote = tokens->WriteTokens(stream.Get());
        return JBCloseTokenStream(stream.Get()) && wrote;
    }
};

}  // namespace

cIJBTokenStream* JBCreateTokenStream() {
    cIJBTokenStream* stream = new cXKTokenStream;
    stream->AddRef();
    return stream;
}

bool JBCloseTokenStream(cIJBTokenStream* stream) {
    return stream && static_cast<cXKTokenStream*>(stream)->Close();
}

cIJBUnknown* JBCreateTokenResourceFactory() {
    return static_cast<cIJBResourceFactory*>(new cXKTokenResourceFactory);
}
