#include "framework/io/h/XKStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/text/h/JBString.h"
#include "testsupport/K2GTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

using Bytes = std::vector<uint8_t>;

Bytes Contents(cXKMemoryStream& s) {
    return Bytes(s.GetBuffer(), s.GetBuffer() + s.GetSize());
}

void Fill(cXKMemoryStream& s, const Bytes& bytes) {
    ASSERT_TRUE(static_cast<cXKOStream&>(s).Write(bytes.data(), static_cast<uint32_t>(bytes.size())));
}

// A text stream that keeps what it is given.
class CaptureTextStream : public cXKTextOStream {
public:
    bool Flush() override { return true; }
    bool WriteCString(const char* text) override {
        ++writes;
        if (failAfter >= 0 && writes > failAfter)
            return false;
        captured += text;
        return true;
    }
    std::string captured;
    int writes = 0;
    int failAfter = -1;
};

// An input stream over a string that reads all or nothing like the memory
// stream but is not one, so readers cannot know its size in advance.
class StringIStream : public cXKIStream {
public:
    explicit StringIStream(std::string data) : mData(std::move(data)) {}
    bool Skip(uint32_t n) override {
        if (n > mData.size() - mPos) {
            mEnd = true;
            return false;
        }
        mPos += n;
        return true;
    }
    bool Read(void* data, uint32_t n) override {
        ++reads;
        if (n > mData.size() - mPos) {
            mEnd = true;
            return false;
        }
        std::memcpy(data, mData.data() + mPos, n);
        mPos += n;
        return true;
    }
    bool IsEnd() override { return mEnd; }
    int reads = 0;

private:
    std::string mData;
    size_t mPos = 0;
    bool mEnd = false;
};

// Counts its references; used as a context object and a streamable.
class Counted : public cIJBStreamable {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool Write(cXKOStream& s) override { return s.WriteUInt32(value); }
    bool Read(cXKIStream& s) override { return s.ReadUInt32(&value); }
    uint32_t GetClassId() override { return 0x1234; }
    int refs = 0;
    uint32_t value = 0;
};

// ---------------------------------------------------------------- wire forms

TEST(StreamWire, IntegersFollowTheByteOrderFlagAndFloatsNever) {
    struct Case {
        bool native;
        Bytes u16, u32, u64, f32;
    };
    const uint8_t floatBytes[4] = {0x00, 0x00, 0xC0, 0x3F};  // 1.5f, little-endian
    const Case cases[] = {
        {true, {0x02, 0x01}, {0x02, 0x01, 0x00, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8},
         Bytes(floatBytes, floatBytes + 4)},
        {false, {0x01, 0x02}, {0x00, 0x00, 0x01, 0x02}, {8, 7, 6, 5, 4, 3, 2, 1},
         Bytes(floatBytes, floatBytes + 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        cXKMemoryStream s(c.native);
        ASSERT_TRUE(s.WriteUInt16(258));
        EXPECT_EQ(Contents(s), c.u16);
        s.Reset();
        ASSERT_TRUE(s.WriteUInt32(258));
        EXPECT_EQ(Contents(s), c.u32);
        s.Reset();
        ASSERT_TRUE(s.WriteUInt64(0x0807060504030201ull));
        EXPECT_EQ(Contents(s), c.u64);
        s.Reset();
        ASSERT_TRUE(s.WriteFloat(1.5f));
        EXPECT_EQ(Contents(s), c.f32);
    }
}

TEST(StreamWire, TypedValuesRoundTripInBothOrders) {
    for (bool native : {true, false}) {
        SCOPED_TRACE(native);
        cXKMemoryStream s(native);
        ASSERT_TRUE(s.WriteInt8(-5));
        ASSERT_TRUE(s.WriteUInt8(250));
        ASSERT_TRUE(s.WriteInt16(-300));
        ASSERT_TRUE(s.WriteUInt16(65000));
        ASSERT_TRUE(s.WriteInt32(-70000));
        ASSERT_TRUE(s.WriteUInt32(4000000000u));
        ASSERT_TRUE(s.WriteInt64(-5000000000ll));
        ASSERT_TRUE(s.WriteUInt64(0xFEDCBA9876543210ull));
        ASSERT_TRUE(s.WriteFloat(-2.25f));
        ASSERT_TRUE(s.WriteDouble(1e300));
        EXPECT_EQ(s.GetSize(), 1u + 1 + 2 + 2 + 4 + 4 + 8 + 8 + 4 + 8);

        int8_t i8 = 0;
        uint8_t u8 = 0;
        int16_t i16 = 0;
        uint16_t u16 = 0;
        int32_t i32 = 0;
        uint32_t u32 = 0;
        int64_t i64 = 0;
        uint64_t u64 = 0;
        float f = 0;
        double d = 0;
        ASSERT_TRUE(s.ReadInt8(&i8) && s.ReadUInt8(&u8) && s.ReadInt16(&i16) && s.ReadUInt16(&u16) &&
                    s.ReadInt32(&i32) && s.ReadUInt32(&u32) && s.ReadInt64(&i64) &&
                    s.ReadUInt64(&u64) && s.ReadFloat(&f) && s.ReadDouble(&d));
        EXPECT_EQ(i8, -5);
        EXPECT_EQ(u8, 250);
        EXPECT_EQ(i16, -300);
        EXPECT_EQ(u16, 65000);
        EXPECT_EQ(i32, -70000);
        EXPECT_EQ(u32, 4000000000u);
        EXPECT_EQ(i64, -5000000000ll);
        EXPECT_EQ(u64, 0xFEDCBA9876543210ull);
        EXPECT_EQ(f, -2.25f);
        EXPECT_EQ(d, 1e300);
        // Nothing is left: a further read fails and leaves the value alone.
        EXPECT_FALSE(s.ReadUInt32(&u32));
        EXPECT_EQ(u32, 4000000000u);
        EXPECT_TRUE(s.IsEnd());
    }
}

TEST(StreamWire, LengthPrefixIsBase128LowGroupFirst) {
    struct Case {
        uint32_t length;
        Bytes prefix;
    };
    const Case cases[] = {
        {0, {0x00}},
        {1, {0x01}},
        {127, {0x7F}},
        {128, {0x80, 0x01}},
        {300, {0xAC, 0x02}},
        {16384, {0x80, 0x80, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        cXKMemoryStream s;
        const std::string text(c.length, 'x');
        ASSERT_TRUE(s.WriteCString(text.c_str()));
        ASSERT_EQ(s.GetSize(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(s.GetBuffer(), s.GetBuffer() + c.prefix.size()), c.prefix);

        cXKString back("junk");
        ASSERT_TRUE(s.ReadString(back));
        EXPECT_EQ(back.Length(), c.length);
        EXPECT_TRUE(back.EqualsCStr(text.c_str(), true));
    }
    // A framework string is written in the same form.
    cXKMemoryStream a, b;
    ASSERT_TRUE(a.WriteCString("hello"));
    ASSERT_TRUE(b.WriteString(cXKString("hello")));
    EXPECT_EQ(Contents(a), Contents(b));
}

TEST(StreamWire, ReadCStringKeepsMaxLengthAndSkipsTheRest) {
    cXKMemoryStream s;
    ASSERT_TRUE(s.WriteCString("0123456789"));
    ASSERT_TRUE(s.WriteUInt8(0x5A));
    char buffer[5];
    std::memset(buffer, '#', sizeof buffer);
    ASSERT_TRUE(s.ReadCString(buffer, 4));
    EXPECT_STREQ(buffer, "0123");
    uint8_t next = 0;
    ASSERT_TRUE(s.ReadUInt8(&next));
    EXPECT_EQ(next, 0x5A);

    // An empty text and an exhausted stream both give an empty buffer.
    cXKMemoryStream e;
    ASSERT_TRUE(e.WriteCString(""));
    buffer[0] = '#';
    EXPECT_TRUE(e.ReadCString(buffer, 4));
    EXPECT_STREQ(buffer, "");
    buffer[0] = '#';
    EXPECT_FALSE(e.ReadCString(buffer, 4));
    EXPECT_STREQ(buffer, "");
    cXKString text("junk");
    EXPECT_FALSE(e.ReadString(text));
    EXPECT_EQ(text.Length(), 0u);
}

TEST(StreamWire, CorruptLengthPrefixesFailCleanly) {
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"six prefix bytes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 'a'}},
        {"beyond 32 bits", {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}},
        {"prefix cut short", {0x80}},
        {"4 GiB claimed, 3 bytes there", {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a', 'b', 'c'}},
        {"length past the end", {0x05, 'a', 'b'}},
        {"rest to skip past the end", {0x0A, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cXKMemoryStream s;
        Fill(s, c.bytes);
        char buffer[9];
        buffer[0] = '#';
        EXPECT_FALSE(s.ReadCString(buffer, 8));
        EXPECT_STREQ(buffer, "");

        cXKMemoryStream t;
        Fill(t, c.bytes);
        cXKString text("junk");
        EXPECT_FALSE(t.ReadString(text));
        EXPECT_EQ(text.Length(), 0u);
    }
}

TEST(StreamObjects, WriteObjectAndReadObjectHandTheStreamToTheObject) {
    Counted out;
    out.value = 77;
    cXKMemoryStream s;
    ASSERT_TRUE(s.WriteObject(out));
    Counted in;
    ASSERT_TRUE(s.ReadObject(in));
    EXPECT_EQ(in.value, 77u);
    EXPECT_FALSE(s.ReadObject(in));
}

TEST(StreamObjects, ContextIsCountedAndReleasedWithTheStream) {
    Counted a, b;
    {
        cXKNullOStream* s = new cXKNullOStream;
        s->AddRef();
        s->SetContext(&a);
        EXPECT_EQ(a.refs, 1);
        s->SetContext(&a);  // the same object: no change
        EXPECT_EQ(a.refs, 1);
        s->SetContext(&b);
        EXPECT_EQ(a.refs, 0);
        EXPECT_EQ(b.refs, 1);
        EXPECT_EQ(s->GetContext(), &b);
        EXPECT_EQ(s->Release(), 0u);  // deletes it
    }
    EXPECT_EQ(b.refs, 0);

    cXKMemoryStream* m = new cXKMemoryStream;
    m->AddRef();
    m->GetIStream()->SetContext(&a);
    EXPECT_EQ(m->GetOStream()->GetContext(), &a);  // one context for both sides
    m->Release();
    EXPECT_EQ(a.refs, 0);
}

// ---------------------------------------------------------------- null streams

TEST(NullStreams, OutputAcceptsEverythingInputFailsEverything) {
    cXKNullOStream out;
    EXPECT_TRUE(out.WriteUInt32(1));
    EXPECT_TRUE(out.WriteCString("text"));
    EXPECT_TRUE(out.Flush());
    EXPECT_FALSE(out.IsEnd());
    EXPECT_FALSE(out.GetByteOrder());

    using Reader = bool (*)(cXKNullIStream&);
    const Reader readers[] = {
        [](cXKNullIStream& s) { int8_t v; return s.ReadInt8(&v); },
        [](cXKNullIStream& s) { uint16_t v; return s.ReadUInt16(&v); },
        [](cXKNullIStream& s) { int64_t v; return s.ReadInt64(&v); },
        [](cXKNullIStream& s) { double v; return s.ReadDouble(&v); },
        [](cXKNullIStream& s) { char b[4]; return s.ReadCString(b, 3); },
        [](cXKNullIStream& s) { cXKString t; return s.ReadString(t); },
        [](cXKNullIStream& s) { return s.Skip(1); },
        [](cXKNullIStream& s) { char b; return s.Read(&b, 1); },
    };
    for (Reader read : readers) {
        cXKNullIStream in;
        EXPECT_FALSE(in.IsEnd());
        EXPECT_FALSE(read(in));
        EXPECT_TRUE(in.IsEnd());
    }
}

// ---------------------------------------------------------------- text output

TEST(TextStream, NumbersBecomeTextWithoutSeparators) {
    CaptureTextStream s;
    s.WriteInt8(-1);
    s.WriteUInt8(255);
    s.WriteInt16(-32768);
    s.WriteUInt16(65535);
    s.WriteInt32(-2147483647 - 1);
    s.WriteUInt32(4294967295u);
    s.WriteInt64(-9223372036854775807ll - 1);
    s.WriteUInt64(18446744073709551615ull);
    s.WriteFloat(0.5f);
    s.WriteDouble(1e20);
    s.WriteString(cXKString("|end"));
    EXPECT_EQ(s.captured,
              "-1255-3276865535-21474836484294967295-922337203685477580818446744073709551615"
              "0.51e+20|end");
    EXPECT_TRUE(s.IsEnd());
}

TEST(TextStream, WriteProducesAHexDump) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    Bytes full(25);
    std::string fullLine;
    for (int i = 0; i < 25; ++i) {
        full[i] = static_cast<uint8_t>(i * 11);
        char pair[4];
        snprintf(pair, sizeof pair, "%02x ", full[i]);
        fullLine += pair;
    }
    const Case cases[] = {
        {{}, "\nHEXDUMP:\n\n"},
        {{0x00, 0x80, 0xFF}, "\nHEXDUMP:\n00 80 ff \n"},
        {full, "\nHEXDUMP:\n" + fullLine + "\n\n"},
    };
    for (const Case& c : cases) {
        CaptureTextStream s;
        EXPECT_TRUE(s.Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(s.captured, c.text);
    }
    CaptureTextStream failing;
    failing.failAfter = 1;
    EXPECT_FALSE(failing.Write(full.data(), 25));
    EXPECT_EQ(failing.writes, 2);  // stops at the failed write
}

TEST(TextStream, DebugStreamWritesToTheDebuggerOutput) {
    cXKDebugOStream s;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(s.WriteCString("value="));
    EXPECT_TRUE(s.WriteInt32(-12));
    EXPECT_TRUE(s.Flush());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "value=-12");
}

// ---------------------------------------------------------------- memory stream

TEST(MemoryStream, ShortReadsSetTheEndFlagAndMoveNothing) {
    cXKMemoryStream s;
    Fill(s, {1, 2, 3});
    uint32_t v = 0xAAAAAAAA;
    EXPECT_FALSE(s.ReadUInt32(&v));
    EXPECT_TRUE(s.IsEnd());
    EXPECT_EQ(v, 0xAAAAAAAAu);
    EXPECT_EQ(s.GetReadPosition(), 0u);
    uint16_t w = 0;
    EXPECT_TRUE(s.ReadUInt16(&w));  // a complete read clears the flag
    EXPECT_FALSE(s.IsEnd());
    EXPECT_EQ(w, 0x0201);
    EXPECT_FALSE(s.Skip(2));
    EXPECT_TRUE(s.IsEnd());
    EXPECT_TRUE(s.Skip(1));
    EXPECT_FALSE(s.IsEnd());
    EXPECT_EQ(s.GetRemaining(), 0u);

    // Null data or no bytes write nothing and succeed.
    EXPECT_TRUE(static_cast<cXKOStream&>(s).Write(nullptr, 5));
    EXPECT_TRUE(static_cast<cXKOStream&>(s).Write("x", 0));
    EXPECT_EQ(s.GetSize(), 3u);
}

TEST(MemoryStream, GrowsZeroFilledAndAppendsItsOwnBytes) {
    cXKMemoryStream s;
    Fill(s, {9});
    EXPECT_GE(s.GetCapacity(), 1u + 128);
    for (uint32_t i = s.GetSize(); i < s.GetCapacity(); ++i)
        ASSERT_EQ(s.GetBuffer()[i], 0) << i;
    // Many small writes stay cheap and keep every byte.
    for (uint32_t i = 0; i < 100000; ++i)
        ASSERT_TRUE(s.WriteUInt8(static_cast<uint8_t>(i)));
    EXPECT_EQ(s.GetSize(), 100001u);
    EXPECT_EQ(s.GetBuffer()[100000], static_cast<uint8_t>(99999));
    // Appending the stream's own data while it grows.
    const uint32_t before = s.GetSize();
    ASSERT_TRUE(static_cast<cXKOStream&>(s).Write(s.GetBuffer(), before));
    EXPECT_EQ(s.GetSize(), 2 * before);
    EXPECT_EQ(std::memcmp(s.GetBuffer(), s.GetBuffer() + before, before), 0);
}

TEST(MemoryStream, ByteOrderChangesOnlyWithoutABufferAndResetFreesIt) {
    cXKMemoryStream s(true);
    EXPECT_TRUE(s.SetByteOrder(false));
    ASSERT_TRUE(s.WriteUInt16(1));
    EXPECT_TRUE(s.SetByteOrder(true));  // ignored: data exists
    ASSERT_TRUE(s.WriteUInt16(1));
    EXPECT_EQ(Contents(s), (Bytes{0, 1, 0, 1}));
    uint16_t v = 0;
    ASSERT_TRUE(s.ReadUInt16(&v));
    EXPECT_EQ(v, 1);  // the input side follows the same order

    EXPECT_TRUE(s.Reset());
    EXPECT_EQ(s.GetSize(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetReadPosition(), 0u);
    EXPECT_TRUE(s.SetByteOrder(true));
    ASSERT_TRUE(s.WriteUInt16(1));
    EXPECT_EQ(Contents(s), (Bytes{1, 0}));
}

TEST(MemoryStream, InterfacesShareOneObjectAndOneCount) {
    cXKMemoryStream* s = new cXKMemoryStream;
    void* p = nullptr;
    ASSERT_TRUE(s->QueryInterface(kJBIID_cIJBMemoryBuffer, &p));
    cIJBMemoryBuffer* buffer = static_cast<cIJBMemoryBuffer*>(p);
    EXPECT_EQ(buffer, static_cast<cIJBMemoryBuffer*>(s));
    ASSERT_TRUE(s->QueryInterface(kJBIID_cIJBStreamable, &p));
    EXPECT_EQ(static_cast<cIJBStreamable*>(p), static_cast<cIJBStreamable*>(buffer));
    ASSERT_TRUE(buffer->QueryInterface(kJBIID_cXKOStream, &p));
    EXPECT_EQ(static_cast<cXKOStream*>(p), buffer->GetOStream());
    ASSERT_TRUE(buffer->QueryInterface(kJBIID_cIJBUnknown, &p));
    EXPECT_EQ(p, static_cast<void*>(buffer->GetOStream()));
    ASSERT_TRUE(buffer->QueryInterface(kJBIID_cXKIStream, &p));
    EXPECT_EQ(static_cast<cXKIStream*>(p), buffer->GetIStream());
    EXPECT_FALSE(buffer->QueryInterface(0x12345678, &p));
    EXPECT_EQ(buffer->GetClassId(), 0u);

    // Five references taken; each side's Release counts down the same count.
    EXPECT_EQ(buffer->GetIStream()->Release(), 4u);
    EXPECT_EQ(buffer->GetOStream()->Release(), 3u);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);  // deleted; the sanitizer checks the rest
}

TEST(MemoryStream, SaveToAndLoadFromRoundTrip) {
    cXKMemoryStream a;
    ASSERT_TRUE(a.WriteCString("payload"));
    cXKMemoryStream wire;
    ASSERT_TRUE(a.SaveTo(wire));
    EXPECT_EQ(wire.GetSize(), 4u + 8);

    cXKMemoryStream b;
    Fill(b, {7, 7});
    uint8_t skip;
    ASSERT_TRUE(b.ReadUInt8(&skip));
    ASSERT_TRUE(b.LoadFrom(wire));
    EXPECT_EQ(Contents(b), Contents(a));
    EXPECT_EQ(b.GetReadPosition(), 1u);  // kept

    // Nothing to save is a lone zero count, and loads as nothing.
    cXKMemoryStream empty, wire2, c;
    ASSERT_TRUE(empty.SaveTo(wire2));
    EXPECT_EQ(Contents(wire2), (Bytes{0, 0, 0, 0}));
    Fill(c, {1, 2, 3});
    uint16_t two = 0;
    ASSERT_TRUE(c.ReadUInt16(&two));
    ASSERT_TRUE(c.LoadFrom(wire2));
    EXPECT_EQ(c.GetSize(), 0u);
    EXPECT_EQ(c.GetReadPosition(), 0u);  // never beyond the data
}

TEST(MemoryStream, LoadFromRejectsACountBeyondTheSource) {
    cXKMemoryStream wire;
    ASSERT_TRUE(wire.WriteUInt32(0xFFFFFFF0u));
    Fill(wire, {1, 2, 3});
    cXKMemoryStream target;
    Fill(target, {4, 5});
    EXPECT_FALSE(target.LoadFrom(wire));
    EXPECT_TRUE(target.IsEnd());
    EXPECT_EQ(Contents(target), (Bytes{4, 5}));  // untouched

    // From a stream of unknown size: memory follows the bytes that arrive and
    // the true size is kept.
    std::string data("\x00\x00\x10\x00" "abcde", 9);  // claims 1 MiB
    StringIStream source(data);
    cXKMemoryStream partial;
    EXPECT_FALSE(partial.LoadFrom(source));
    EXPECT_TRUE(partial.IsEnd());
    EXPECT_EQ(partial.GetSize(), 5u);
    EXPECT_LE(partial.GetCapacity(), 64u * 1024);
    EXPECT_EQ(std::memcmp(partial.GetBuffer(), "abcde", 5), 0);

    // A complete load from such a stream.
    std::string whole("\x03\x00\x00\x00xyz", 7);
    StringIStream good(whole);
    cXKMemoryStream loaded;
    EXPECT_TRUE(loaded.LoadFrom(good));
    EXPECT_EQ(Contents(loaded), (Bytes{'x', 'y', 'z'}));
    EXPECT_FALSE(loaded.IsEnd());
}

// ---------------------------------------------------------------- file streams

class FileStreamTest : public ::testing::Test, protected k2gtest::TempFolder {
protected:
    FileStreamTest() : TempFolder("streams") {}
};

TEST_F(FileStreamTest, BinaryRoundTripUsesTheWireForms) {
    {
        cXKOFileStream out(P("data.bin").c_str(), true, false, false, false);
        ASSERT_FALSE(out.IsEnd());
        EXPECT_TRUE(out.WriteUInt32(258));
        EXPECT_TRUE(out.WriteFloat(1.5f));
        EXPECT_TRUE(out.WriteString(cXKString("abc")));
        EXPECT_TRUE(out.WriteCString("raw"));  // bytes alone
        EXPECT_TRUE(out.Flush());
    }
    EXPECT_EQ(Get("data.bin"), std::string("\x00\x00\x01\x02\x00\x00\xC0\x3F\x03" "abcraw", 15));

    cXKIFileStream in(cXKString(P("data.bin").c_str()), true, false);
    uint32_t u = 0;
    float f = 0;
    cXKString text;
    char raw[4] = {};
    ASSERT_TRUE(in.ReadUInt32(&u));
    ASSERT_TRUE(in.ReadFloat(&f));
    ASSERT_TRUE(in.ReadString(text));
    ASSERT_TRUE(in.Read(raw, 3));
    EXPECT_EQ(u, 258u);
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(text.EqualsCStr("abc", true));
    EXPECT_STREQ(raw, "raw");
    EXPECT_FALSE(in.Read(raw, 1));
    EXPECT_TRUE(in.IsEnd());
}

TEST_F(FileStreamTest, TextModeWritesTextAndAppends) {
    {
        cXKOFileStream out(cXKString(P("t.txt").c_str()), false, true, true, false);
        EXPECT_TRUE(out.WriteInt8(-1));
        EXPECT_TRUE(out.WriteCString(" "));
        EXPECT_TRUE(out.WriteUInt8(255));
        EXPECT_TRUE(out.WriteString(cXKString(" x ")));
        EXPECT_TRUE(out.WriteInt64(-5000000000ll));
        EXPECT_TRUE(out.WriteDouble(0.25));
        // Flushed after each text: the file already holds it.
        EXPECT_EQ(Get("t.txt"), "-1 255 x -50000000000.25");
    }
    {
        cXKOFileStream out(P("t.txt").c_str(), false, true, false, true);
        EXPECT_TRUE(out.WriteCString("+more"));
    }
    EXPECT_EQ(Get("t.txt"), "-1 255 x -50000000000.25+more");
    {
        cXKOFileStream out(P("t.txt").c_str(), false, true, false, false);
        EXPECT_TRUE(out.WriteUInt16(7));
    }
    EXPECT_EQ(Get("t.txt"), "7");  // truncated without the append flag
}

TEST_F(FileStreamTest, TextModeReads) {
    Put("in.txt", "-12,65535 -40000 1234567890123456789+7x\0tail"s);
    cXKIFileStream in(cXKString(P("in.txt").c_str()), false, true);
    int8_t c = 0;
    ASSERT_TRUE(in.ReadInt8(&c));
    EXPECT_EQ(c, '-');  // one raw character
    int32_t i32 = 0;
    ASSERT_TRUE(in.ReadInt32(&i32));
    EXPECT_EQ(i32, 12);
    uint8_t comma = 0;
    ASSERT_TRUE(in.ReadUInt8(&comma));
    EXPECT_EQ(comma, ',');
    uint16_t u16 = 0;
    ASSERT_TRUE(in.ReadUInt16(&u16));
    EXPECT_EQ(u16, 65535);
    ASSERT_TRUE(in.Skip(1));
    int16_t i16 = 0;
    EXPECT_FALSE(in.ReadInt16(&i16));  // fits neither 16-bit range
    EXPECT_TRUE(in.IsEnd());

    cXKIFileStream in2(cXKString(P("in.txt").c_str()), false, true);
    ASSERT_TRUE(in2.Skip(17));
    int64_t i64 = 0;
    // The first digit and 20 more characters, whatever they are.
    ASSERT_TRUE(in2.ReadInt64(&i64));
    EXPECT_EQ(i64, 1234567890123456789ll);
    char rest[16];
    ASSERT_TRUE(in2.ReadCString(rest, sizeof rest));
    EXPECT_STREQ(rest, "x");  // up to the NUL
    cXKString text;
    EXPECT_TRUE(in2.ReadString(text));  // consumes the NUL it stops at
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_FALSE(in2.ReadString(text));  // to the end of the file
    EXPECT_TRUE(text.EqualsCStr("tail", true));

    Put("u.txt", "+42");
    cXKIFileStream in3(cXKString(P("u.txt").c_str()), false, true);
    uint64_t u64 = 0;
    in3.ReadUInt64(&u64);
    EXPECT_EQ(u64, 42u);
    Put("v.txt", "x42");
    cXKIFileStream in4(cXKString(P("v.txt").c_str()), false, true);
    u64 = 9;
    EXPECT_TRUE(in4.ReadUInt64(&u64));
    EXPECT_EQ(u64, 0u);
}

TEST_F(FileStreamTest, FailedOpensFailEveryOperation) {
    cXKOFileStream out(P("missing/dir/x.bin").c_str(), true, true, false, false);
    EXPECT_TRUE(out.IsEnd());
    EXPECT_FALSE(out.WriteUInt32(1));
    EXPECT_FALSE(out.WriteCString("x"));
    cXKOFileStream unnamed("", true, true, false, false);
    EXPECT_TRUE(unnamed.IsEnd());

    cXKIFileStream in(cXKString(P("nothing.bin").c_str()), true, true);
    EXPECT_TRUE(in.IsEnd());
    uint32_t v = 5;
    EXPECT_FALSE(in.ReadUInt32(&v));
    EXPECT_EQ(v, 5u);
}

TEST_F(FileStreamTest, PathsTakeBackslashesAndAnyLetterCase) {
    fs::create_directories(P("Sub"));
    Put("Sub/Data.bin", std::string("\x02\x00", 2));
    std::string path = P("sub\\DATA.BIN");
    cXKIFileStream in(cXKString(path.c_str()), true, true);
    uint16_t v = 0;
    ASSERT_TRUE(in.ReadUInt16(&v));
    EXPECT_EQ(v, 2);
}

TEST(FileStreams, ReleaseDeletesTheStreamAndClosesTheFile) {
    k2gtest::TempFolder dir("streams-rel");
    const std::string path = dir.P("r.bin");

    cXKOFileStream* out = new cXKOFileStream(path.c_str(), true, true, false, false);
    out->AddRef();
    out->AddRef();
    EXPECT_TRUE(out->WriteUInt8(0x41));
    EXPECT_EQ(out->Release(), 1u);
    EXPECT_EQ(out->Release(), 0u);  // deleted, which closes and so writes the file
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(in.get(), 0x41);
}

}  // namespace
