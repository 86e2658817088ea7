// Token streams come from resources users and downloads supply, in a text
// form people edit by hand. Any bytes, under either tag, must open or fail
// without allocating beyond what the record holds; every getter must stay
// inside its element; and what was read, written again in the same form,
// must read back to the same values (floats bit for bit in the binary form).
//
// Input: a selector byte (bit 0: text or binary tag; the rest seed the
// descriptors probed), then the record after its tag.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "fuzz/FuzzSupport.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/XKTokenStream.h"
#include "persist/tests/PersistTestSupport.h"

namespace {

using k2gfuzz::Check;
using Stream = cJBRefPtr<cIJBTokenStream>;

struct sValue {
    cJBTokenDescriptor descriptor;
    std::vector<uint8_t> bytes;  // numeric items and keys, as stored
    std::vector<std::string> strings;
};

cJBRefPtr<cJBDBRecordMemoryBlock> Block(const std::vector<uint8_t>& bytes) {
    return cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(k2gpersist::NewBlockRecord(bytes));
}

template <class T>
void Take(sValue& value, bool ok, const T& item) {
    if (ok) {
        const auto* p = reinterpret_cast<const uint8_t*>(&item);
        value.bytes.insert(value.bytes.end(), p, p + sizeof item);
    }
}

// Every accessor of the descriptor, for every index and one past; the items
// of the accessible types are gathered.
bool Probe(cIJBTokenStream& s, const cJBTokenDescriptor& d, sValue& out) {
    out = sValue{d, {}, {}};
    bool any = false;
    for (uint32_t i = 0; i <= d.count; ++i) {
        uint8_t u8;
        int8_t s8;
        uint16_t u16;
        int16_t s16;
        uint32_t u32;
        int32_t s32;
        uint64_t u64;
        int64_t s64;
        float f32;
        double f64;
        cXKString text;
        cJBResourceKey key;
        const bool inside = i < d.count;
        const bool got[] = {s.GetUint8(d, u8, i),   s.GetSint8(d, s8, i),   s.GetUint16(d, u16, i),
                            s.GetSint16(d, s16, i), s.GetUint32(d, u32, i), s.GetSint32(d, s32, i),
                            s.GetUint64(d, u64, i), s.GetSint64(d, s64, i), s.GetFloat32(d, f32, i),
                            s.GetFloat64(d, f64, i), s.GetString(d, text, i), s.GetKey(d, key, i)};
        for (bool g : got)
            Check(!g || inside);
        switch (d.type) {
        case kJBTokenUint8: Take(out, got[0], u8); break;
        case kJBTokenUint16: Take(out, got[2], u16); break;
        case kJBTokenUint32: Take(out, got[4], u32); break;
        case kJBTokenSint32: Take(out, got[5], s32); break;
        case kJBTokenFloat32: Take(out, got[8], f32); break;
        case kJBTokenSint64: Take(out, got[7], s64); break;
        case kJBTokenKey: Take(out, got[11], key); break;
        case kJBTokenString:
            if (got[10])
                out.strings.emplace_back(text.Data(), text.Length());
            break;
        default: break;
        }
        any = any || got[0] || got[2] || got[4] || got[5] || got[7] || got[8] || got[10] || got[11];
    }
    return any;
}

void Set(cIJBTokenStream& s, const sValue& v) {
    const cJBTokenDescriptor& d = v.descriptor;
    size_t at = 0;
    for (uint32_t i = 0; i < d.count; ++i) {
        auto next = [&](void* item, size_t n) {
            std::memcpy(item, v.bytes.data() + at, n);
            at += n;
        };
        switch (d.type) {
        case kJBTokenUint8: { uint8_t x; next(&x, 1); Check(s.SetUint8(d, x, i)); break; }
        case kJBTokenUint16: { uint16_t x; next(&x, 2); Check(s.SetUint16(d, x, i)); break; }
        case kJBTokenUint32: { uint32_t x; next(&x, 4); Check(s.SetUint32(d, x, i)); break; }
        case kJBTokenSint32: { int32_t x; next(&x, 4); Check(s.SetSint32(d, x, i)); break; }
        case kJBTokenFloat32: { float x; next(&x, 4); Check(s.SetFloat32(d, x, i)); break; }
        case kJBTokenSint64: { int64_t x; next(&x, 8); Check(s.SetSint64(d, x, i)); break; }
        case kJBTokenKey: { cJBResourceKey x; next(&x, 16); Check(s.SetKey(d, x, i)); break; }
        case kJBTokenString: Check(s.SetString(d, cXKString(v.strings[i]), i)); break;
        default: break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool text = data[0] & 1;
    const uint8_t seed = data[0] >> 1;
    std::vector<uint8_t> bytes(4);
    const uint32_t tag = text ? kJBTokenFormatText : kJBTokenFormatBinary;
    std::memcpy(bytes.data(), &tag, 4);
    bytes.insert(bytes.end(), data + 1, data + size);

    cJBRefPtr<cJBDBRecordMemoryBlock> record = Block(bytes);
    Stream reader = Stream::Adopt(JBCreateTokenStream());
    if (!reader->OpenForRead(record.Get())) {
        Check(reader->GetFormat() == 0);
        return 0;
    }
    // Descriptors to probe: small ids of every type with a few counts, and
    // one id far up, where the text form prints ids as negative numbers.
    std::vector<sValue> values;
    for (uint32_t id = 0; id < 33; ++id)
        for (uint16_t type = 1; type <= 12; ++type)
            for (uint16_t count : {1, 2, 3}) {
                const cJBTokenDescriptor d{id == 32 ? 0x80000000u | seed : id, type, count};
                sValue v;
                if (reader->HasElement(d) && Probe(*reader, d, v))
                    values.push_back(v);
            }

    // Written again in the form it was read in, then read back.
    cJBRefPtr<cJBDBRecordWriteBuffer> out(new cJBDBRecordWriteBuffer({}, kJBRecordAccessReadWrite));
    {
        Stream writer = Stream::Adopt(JBCreateTokenStream());
        Check(text ? writer->OpenForWriteText(out.Get()) : writer->OpenForWriteBinary(out.Get()));
        for (const sValue& v : values)
            Set(*writer, v);
        Check(JBCloseTokenStream(writer.Get()));
    }
    cJBRefPtr<cJBDBRecordMemoryBlock> back =
        Block(std::vector<uint8_t>(out->GetBytes().begin(), out->GetBytes().end()));
    Stream again = Stream::Adopt(JBCreateTokenStream());
    Check(again->OpenForRead(back.Get()));
    for (const sValue& v : values) {
        sValue w;
        Check(again->HasElement(v.descriptor));
        Probe(*again, v.descriptor, w);
        if (v.descriptor.type == kJBTokenFloat32 && text)
            continue;  // six decimals in the text form
        Check(w.bytes == v.bytes);
        if (v.descriptor.type == kJBTokenString) {
            // The record's string reader takes a text whose second byte is 0
            // for 16-bit text (its older stored form): such a text does not
            // survive the binary form. Everything else does.
            bool wide = false;
            for (const std::string& text : v.strings)
                wide = wide || (!text.empty() && text.size() >= 2 && text[1] == 0);
            Check((wide && !text) || w.strings == v.strings);
        }
    }
    return 0;
}
