#include "persist/framework/h/XKTokenStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "persist/framework/h/JBPersistResource.h"
#include "persist/tests/PersistTestSupport.h"

namespace persist_token_stream_tests {

using namespace k2gpersist;

using Stream = cJBRefPtr<cIJBTokenStream>;

Stream NewStream() { return Stream::Adopt(JBCreateTokenStream()); }

std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Little-endian bytes of a binary record, written by hand.
struct Writer {
    Bytes out;
    Writer& U8(uint8_t v) {
        out.push_back(v);
        return *this;
    }
    Writer& U16(uint16_t v) { return Raw(&v, 2); }
    Writer& U32(uint32_t v) { return Raw(&v, 4); }
    Writer& U64(uint64_t v) { return Raw(&v, 8); }
    Writer& F32(float v) { return Raw(&v, 4); }
    Writer& F64(double v) { return Raw(&v, 8); }
    Writer& Str(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        return *this;
    }
    Writer& Desc(uint32_t id, uint16_t type, uint16_t count) { return U32(id).U16(type).U16(count); }
    Writer& End() { return Desc(1, 3, 1).U32(0); }
    Writer& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
        return *this;
    }
};

// The bytes a stream writes when its last reference goes.
template <class Fill>
Bytes Written(bool text, Fill fill) {
    cJBRefPtr<cJBDBRecordWriteBuffer> record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
    {
        Stream stream = NewStream();
        EXPECT_TRUE(text ? stream->OpenForWriteText(record.Get()) : stream->OpenForWriteBinary(record.Get()));
        fill(*stream);
    }
    return ContentOf(*record);
}

// A stream opened for reading on a copy of the bytes; null when it fails.
Stream Opened(const Bytes& bytes) {
    cJBRefPtr<cJBDBRecordMemoryBlock> record = cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(bytes));
    Stream stream = NewStream();
    if (!stream->OpenForRead(record.Get()))
        return nullptr;
    return stream;
}

TEST(PersistTokenStream, TextAndBinaryFormsListElementsByIdThenTheEndToken) {
    auto fill = [](cIJBTokenStream& s) {
        EXPECT_TRUE(s.SetUint32({9, kJBTokenUint32, 1}, 4000000000u, 0));
        EXPECT_TRUE(s.SetSint32({2, kJBTokenSint32, 1}, -7, 0));
        EXPECT_TRUE(s.SetUint32({5, kJBTokenUint32, 2}, 7, 0));
        EXPECT_TRUE(s.SetUint32({5, kJBTokenUint32, 2}, 9, 1));
        EXPECT_TRUE(s.SetElementName({5, kJBTokenUint32, 2}, cXKString("Count")));
        EXPECT_FALSE(s.SetElementName({5, kJBTokenUint32, 3}, cXKString("Other")));
    };
    EXPECT_EQ(AsText(Written(true, fill)),
              "TKT1"
              "\r\n[ 2, 4, 1 ]= -7, "
              "\r\nCount[ 5, 3, 2 ]= 7, 9, "
              "\r\n[ 9, 3, 1 ]= 4000000000, "
              "\r\nTK_TKR_End[ 1, 3, 1 ]= 0, ");
    Writer binary;
    binary.U32(kJBTokenFormatBinary).Desc(2, 4, 1).U32(static_cast<uint32_t>(-7)).Desc(5, 3, 2).U32(7).U32(9);
    binary.Desc(9, 3, 1).U32(4000000000u).End();
    EXPECT_EQ(Written(false, fill), binary.out);

    // Both read back to the same values; the text form reads with a negative
    // id as the writer prints ids above 0x7FFFFFFF.
    for (bool text : {true, false}) {
        Stream s = Opened(Written(text, [&](cIJBTokenStream& w) {
            fill(w);
            w.SetUint32({0x80000001u, kJBTokenUint32, 1}, 3, 0);
        }));
        ASSERT_TRUE(s) << text;
        EXPECT_EQ(s->GetFormat(), text ? kJBTokenFormatText : kJBTokenFormatBinary);
        EXPECT_EQ(s->IsText(), text);
        uint32_t u = 0;
        int32_t i = 0;
        EXPECT_TRUE(s->GetUint32({5, kJBTokenUint32, 2}, u, 1));
        EXPECT_EQ(u, 9u);
        EXPECT_TRUE(s->GetSint32({2, kJBTokenSint32, 1}, i, 0));
        EXPECT_EQ(i, -7);
        EXPECT_TRUE(s->GetUint32({0x80000001u, kJBTokenUint32, 1}, u, 0));
        EXPECT_EQ(u, 3u);
        // Index, type or count that differ from the element find nothing.
        EXPECT_FALSE(s->GetUint32({5, kJBTokenUint32, 2}, u, 2));
        EXPECT_FALSE(s->GetUint32({5, kJBTokenUint32, 1}, u, 0));
        EXPECT_FALSE(s->GetSint32({5, kJBTokenSint32, 2}, i, 0));
        EXPECT_TRUE(s->HasElement({9, kJBTokenUint32, 1}));
        EXPECT_FALSE(s->HasElement({9, kJBTokenSint32, 1}));
    }
}

TEST(PersistTokenStream, AccessibleTypesReadBackFromBothForms) {
    const cJBResourceKey key = Key(0x11111111, 0xFFFFFFFF, 0x33333333, 0x44444444);
    auto fill = [&](cIJBTokenStream& s) {
        s.SetUint8({10, kJBTokenUint8, 2}, 255, 0);
        s.SetSint8({10, kJBTokenUint8, 2}, -2, 1);
        s.SetUint16({11, kJBTokenUint16, 1}, 65535, 0);
        s.SetSint16({12, kJBTokenUint16, 1}, -3, 0);
        s.SetUint32({13, kJBTokenUint32, 1}, 4294967295u, 0);
        s.SetSint32({14, kJBTokenSint32, 1}, INT32_MIN, 0);
        s.SetFloat32({15, kJBTokenFloat32, 2}, -1.5f, 0);
        s.SetFloat32({15, kJBTokenFloat32, 2}, 0.1234567f, 1);
        s.SetSint64({16, kJBTokenSint64, 1}, INT64_MIN, 0);
        s.SetUint64({17, kJBTokenSint64, 1}, UINT64_MAX, 0);
        s.SetString({18, kJBTokenString, 3}, cXKString("  lead and tail  "), 0);
        s.SetString({18, kJBTokenString, 3}, cXKString("x\ty"), 2);
        s.SetKey({19, kJBTokenKey, 1}, key, 0);
    };
    for (bool text : {true, false}) {
        SCOPED_TRACE(text);
        Stream s = Opened(Written(text, fill));
        ASSERT_TRUE(s);
        uint8_t u8 = 0;
        int8_t s8 = 0;
        uint16_t u16 = 0;
        int16_t s16 = 0;
        uint32_t u32 = 0;
        int32_t s32 = 0;
        float f = 0;
        int64_t s64 = 0;
        uint64_t u64 = 0;
        cXKString str;
        cJBResourceKey k;
        EXPECT_TRUE(s->GetUint8({10, kJBTokenUint8, 2}, u8, 0) && u8 == 255);
        EXPECT_TRUE(s->GetSint8({10, kJBTokenUint8, 2}, s8, 1) && s8 == -2);
        EXPECT_TRUE(s->GetUint16({11, kJBTokenUint16, 1}, u16, 0) && u16 == 65535);
        EXPECT_TRUE(s->GetSint16({12, kJBTokenUint16, 1}, s16, 0) && s16 == -3);
        EXPECT_TRUE(s->GetUint32({13, kJBTokenUint32, 1}, u32, 0) && u32 == 4294967295u);
        EXPECT_TRUE(s->GetSint32({14, kJBTokenSint32, 1}, s32, 0) && s32 == INT32_MIN);
        EXPECT_TRUE(s->GetFloat32({15, kJBTokenFloat32, 2}, f, 0) && f == -1.5f);
        // The text form keeps six decimals.
        EXPECT_TRUE(s->GetFloat32({15, kJBTokenFloat32, 2}, f, 1));
        EXPECT_EQ(f, text ? 0.123457f : 0.1234567f);
        EXPECT_TRUE(s->GetSint64({16, kJBTokenSint64, 1}, s64, 0) && s64 == INT64_MIN);
        EXPECT_TRUE(s->GetUint64({17, kJBTokenSint64, 1}, u64, 0) && u64 == UINT64_MAX);
        // Leading blanks are lost in the text form; trailing ones stay.
        EXPECT_TRUE(s->GetString({18, kJBTokenString, 3}, str, 0));
        EXPECT_EQ(Text(str), text ? "lead and tail  " : "  lead and tail  ");
        EXPECT_TRUE(s->GetString({18, kJBTokenString, 3}, str, 1));
        EXPECT_EQ(Text(str), "");
        EXPECT_TRUE(s->GetString({18, kJBTokenString, 3}, str, 2));
        EXPECT_EQ(Text(str), text ? "x y" : "x\ty");  // tabs become blanks in text
        EXPECT_TRUE(s->GetKey({19, kJBTokenKey, 1}, k, 0));
        EXPECT_EQ(k, Key(key.type, key.group, key.instance, 0));  // the high word is never stored
        // Accessors of another type do not reach an element.
        EXPECT_FALSE(s->GetUint32({14, kJBTokenSint32, 1}, u32, 0));
    }
}

TEST(PersistTokenStream, TypesWithoutAccessorsAreStillReadInPlace) {
    Writer binary;
    binary.U32(kJBTokenFormatBinary)
        .Desc(20, kJBTokenSint8, 1).U8(0x80)
        .Desc(21, kJBTokenSint16, 1).U16(0x8000)
        .Desc(22, kJBTokenUint64, 1).U64(0xFFFFFFFFFFFFFFFFull)
        .Desc(23, kJBTokenFloat64, 1).F64(0.25)
        .Desc(24, kJBTokenUint32, 1).U32(77)
        .End();
    const std::string text =
        "TKT1"
        "\r\n; a comment, with a comma\r\n"
        "\r\nsmall[ 20, 9, 1 ]= -128, "
        "\r\n[ 21, 10, 1 ]= -32768, "
        "\r\n[ 22, 11, 1 ]= 18446744073709551615, "
        "\r\n[ 23, 12, 1 ]= 0.25, "
        "\r\n[ 24, 3, 1 ]=\t77   , "
        "\r\nTK_TKR_End[ 1, 3, 1 ]= 0, ";
    for (const Bytes& bytes : {binary.out, BytesOf(text)}) {
        Stream s = Opened(bytes);
        ASSERT_TRUE(s);
        for (uint32_t id = 20; id <= 23; ++id)
            EXPECT_TRUE(s->HasElement({id, static_cast<uint16_t>(id - 11), 1})) << id;
        int8_t s8 = 0;
        double d = 0;
        EXPECT_FALSE(s->GetSint8({20, kJBTokenSint8, 1}, s8, 0));
        EXPECT_FALSE(s->SetFloat64({23, kJBTokenFloat64, 1}, 1.0, 0));
        EXPECT_FALSE(s->GetFloat64({23, kJBTokenFloat64, 1}, d, 0));
        uint32_t u = 0;
        EXPECT_TRUE(s->GetUint32({24, kJBTokenUint32, 1}, u, 0));
        EXPECT_EQ(u, 77u);
    }
}

TEST(PersistTokenStream, MalformedRecordsFailAndLeaveTheStreamEmpty) {
    const uint32_t bin = kJBTokenFormatBinary;
    auto text = [](const std::string& body) { return BytesOf("TKT1" + body); };
    struct Case {
        const char* what;
        Bytes bytes;
        bool opens;
    };
    const Case cases[] = {
        {"unknown tag", Writer().U32(0x31314B54).End().out, false},
        {"no tag", Bytes{1, 2}, false},
        {"no end token", Writer().U32(bin).Desc(5, 3, 1).U32(1).out, false},
        {"end token without its value", Writer().U32(bin).Desc(1, 3, 1).out, false},
        {"end token", Writer().U32(bin).Desc(1, 9, 0).U32(0).out, true},
        {"elements after the end token are ignored",
         Writer().U32(bin).Desc(1, 3, 1).Desc(6, 0, 0).U32(0).out, true},
        {"duplicate id", Writer().U32(bin).Desc(5, 3, 1).U32(1).Desc(5, 3, 1).U32(2).End().out, false},
        {"same id, other count replaces",
         Writer().U32(bin).Desc(5, 3, 1).U32(1).Desc(5, 3, 2).U32(2).U32(3).End().out, true},
        {"count 0", Writer().U32(bin).Desc(5, 3, 0).End().out, false},
        {"type 13", Writer().U32(bin).Desc(5, 13, 1).U32(0).End().out, false},
        {"more items than bytes", Writer().U32(bin).Desc(5, 6, 65535).U64(1).End().out, false},
        {"string longer than the record", Writer().U32(bin).Desc(5, 7, 1).U32(100).End().out, false},
        {"text beyond 64 bits", text("\r\n[ 5, 3, 1 ]= 18446744073709551616, \r\nE[ 1, 3, 1 ]= 0, "), false},
        {"text without a number", text("\r\n[ 5, 3, 1 ]= x, \r\nE[ 1, 3, 1 ]= 0, "), false},
        {"text number with trailing letters", text("\r\n[ 5, 3, 1 ]= 12ab, \r\nE[ 1, 3, 1 ]= 0, "), true},
        {"text descriptor cut short", text("\r\n[ 5, 3"), false},
        {"text end token as the last bytes", text("\r\n[ 1, 3, 1 ]="), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cJBRefPtr<cJBDBRecordMemoryBlock> record =
            cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(c.bytes, Key(1, 2, 3)));
        Stream s = NewStream();
        EXPECT_EQ(s->OpenForRead(record.Get()), c.opens);
        cJBResourceKey key;
        EXPECT_EQ(s->GetRecordKey(key), c.opens);
        EXPECT_EQ(s->GetFormat() != 0, c.opens);
        if (!c.opens) {
            EXPECT_FALSE(s->HasElement({5, 3, 1}));
            // A failed open leaves the stream closed: it can be opened again.
            cJBRefPtr<cJBDBRecordMemoryBlock> good =
                cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(Writer().U32(bin).End().out));
            EXPECT_TRUE(s->OpenForRead(good.Get()));
        } else {
            EXPECT_EQ(key, Key(1, 2, 3));
            EXPECT_FALSE(s->OpenForRead(record.Get()));  // never twice
        }
    }
    uint32_t u = 0;
    Stream replaced = Opened(cases[7].bytes);
    EXPECT_TRUE(replaced->GetUint32({5, 3, 2}, u, 1));
    EXPECT_EQ(u, 3u);
    Stream trailing = Opened(cases[14].bytes);
    EXPECT_TRUE(trailing->GetUint32({5, 3, 1}, u, 0));
    EXPECT_EQ(u, 12u);
}

TEST(PersistTokenStream, SettersMakeAndReplaceElements) {
    Stream s = NewStream();
    uint32_t u = 0;
    EXPECT_FALSE(s->SetUint32({5, kJBTokenUint32, 0}, 1, 0));
    EXPECT_FALSE(s->SetUint32({5, 13, 1}, 1, 0));
    EXPECT_FALSE(s->HasElement({5, 13, 1}));
    EXPECT_TRUE(s->SetUint32({5, kJBTokenUint32, 2}, 8, 1));
    EXPECT_FALSE(s->SetUint32({5, kJBTokenUint32, 2}, 8, 2));
    // Another count replaces the element; the old values are gone.
    EXPECT_TRUE(s->SetUint32({5, kJBTokenUint32, 3}, 9, 0));
    EXPECT_FALSE(s->HasElement({5, kJBTokenUint32, 2}));
    EXPECT_TRUE(s->GetUint32({5, kJBTokenUint32, 3}, u, 1));
    EXPECT_EQ(u, 0u);
    // A setter of the wrong kind makes the element but sets nothing.
    EXPECT_FALSE(s->SetSint32({6, kJBTokenUint32, 1}, 1, 0));
    EXPECT_TRUE(s->HasElement({6, kJBTokenUint32, 1}));
    // A stream that was never opened for writing writes nothing.
    EXPECT_FALSE(JBCloseTokenStream(s.Get()));
    EXPECT_FALSE(s->HasElement({5, kJBTokenUint32, 3}));
}

TEST(PersistTokenStream, TextThatTheTextFormCannotHoldIsWrittenInBinary) {
    for (const char* value : {"a,b", "a;b", "line\nbreak", "cr\r"}) {
        Bytes bytes = Written(true, [&](cIJBTokenStream& s) { s.SetString({5, kJBTokenString, 1}, cXKString(value), 0); });
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(AsText(Bytes(bytes.begin(), bytes.begin() + 4)), "TKB1") << value;
        Stream back = Opened(bytes);
        cXKString out;
        ASSERT_TRUE(back && back->GetString({5, kJBTokenString, 1}, out, 0));
        EXPECT_EQ(Text(out), value);
    }
    Bytes named = Written(true, [](cIJBTokenStream& s) {
        s.SetUint8({5, kJBTokenUint8, 1}, 1, 0);
        s.SetElementName({5, kJBTokenUint8, 1}, cXKString("odd[name"));
    });
    EXPECT_EQ(AsText(Bytes(named.begin(), named.begin() + 4)), "TKB1");
    EXPECT_TRUE(Opened(named));
}

// ---------------------------------------------------------------- factory

int gTokenResources = 0;

class cTokenResource final : public cJBPersistResource, public cIJBTokenSerializable {
public:
    cTokenResource() { ++gTokenResources; }
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBTokenSerializable*>(this), iid, out,
                                 {kJBIID_cIJBTokenSerializable}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }
    bool ReadTokens(cIJBTokenStream* stream) override {
        ++reads;
        return stream->GetUint32({7, kJBTokenUint32, 1}, value, 0);
    }
    bool WriteTokens(cIJBTokenStream* stream) override { return stream->SetUint32({7, kJBTokenUint32, 1}, value, 0); }
    bool PrefersText() override { return text; }

    uint32_t value = 0;
    int reads = 0;
    bool text = false;

private:
    ~cTokenResource() override { --gTokenResources; }
};

TEST(PersistTokenFactory, ReadsAndWritesTokenResourcesAndReportsFailedWrites) {
    cJBRefPtr<cIJBResourceFactory> factory;
    factory = cJBRefPtr<cIJBResourceFactory>(static_cast<cIJBResourceFactory*>(JBCreateTokenResourceFactory()));
    {
        cJBRefPtr<cTokenResource> resource(new cTokenResource);
        for (bool text : {true, false}) {
            resource->text = text;
            resource->value = text ? 11 : 12;
            cJBRefPtr<cJBDBRecordWriteBuffer> record = cJBRefPtr<cJBDBRecordWriteBuffer>::Adopt(NewBufferRecord());
            ASSERT_TRUE(factory->WriteResource(resource.Get(), record->GetRecord()));
            const Bytes stored = ContentOf(*record);
            EXPECT_EQ(AsText(Bytes(stored.begin(), stored.begin() + 4)), text ? "TKT1" : "TKB1");
            resource->value = 0;
            cJBRefPtr<cJBDBRecordMemoryBlock> back =
                cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(stored));
            ASSERT_TRUE(factory->ReadResource(resource.Get(), back->GetRecord()));
            EXPECT_EQ(resource->value, text ? 11u : 12u);
        }
        // A record that begins with 0 is an empty resource: read, nothing asked.
        const int reads = resource->reads;
        cJBRefPtr<cJBDBRecordMemoryBlock> empty =
            cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(Bytes(8, 0)));
        EXPECT_TRUE(factory->ReadResource(resource.Get(), empty->GetRecord()));
        EXPECT_EQ(resource->reads, reads);
        // A record that refuses the bytes fails the save.
        cJBRefPtr<cJBDBRecordMemoryBlock> readOnly =
            cJBRefPtr<cJBDBRecordMemoryBlock>::Adopt(NewBlockRecord(Bytes(8, 0)));
        EXPECT_FALSE(factory->WriteResource(resource.Get(), readOnly->GetRecord()));
        // Resources that are no token resources are refused.
        cJBRefPtr<cIJBPersistResource> plain(new cJBPersistResource);
        EXPECT_FALSE(factory->ReadResource(plain.Get(), empty->GetRecord()));
        EXPECT_FALSE(factory->WriteResource(plain.Get(), empty->GetRecord()));
    }
    EXPECT_EQ(gTokenResources, 0);
}

}  // namespace persist_token_stream_tests
