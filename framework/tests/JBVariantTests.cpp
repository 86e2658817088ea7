#include "framework/text/h/JBVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "framework/text/h/JBString.h"

namespace {

std::string TextOf(const cIJBVariant& v, uint32_t flags = 0, char separator = ' ') {
    cXKString s;
    v.GetValString(s, flags, separator);
    return std::string(s.Data(), s.Length());
}

// An object that counts its references and never frees itself, so that tests
// can check the balance.
struct CountedObject : cIJBUnknown {
    int refs = 0;
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kJBIID_cIJBUnknown)
            return false;
        *out = this;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return static_cast<uint32_t>(++refs); }
    uint32_t Release() override { return static_cast<uint32_t>(--refs); }
};

TEST(VariantConversion, NumericKindsConvertThroughSixtyFourBits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(cJBVariant&)> set;
        std::function<int64_t(const cJBVariant&)> get;
        int64_t expected;
    } cases[] = {
        {"Uint32 300 as Uint8 keeps the low bits", [](cJBVariant& v) { v.SetValUint32(300); },
         [](const cJBVariant& v) { return v.GetValUint8(); }, 44},
        {"Uint32 300 as Bool", [](cJBVariant& v) { v.SetValUint32(300); },
         [](const cJBVariant& v) { return v.GetValBool(); }, 1},
        {"Float64 -2.7 as Sint32 truncates", [](cJBVariant& v) { v.SetValFloat64(-2.7); },
         [](const cJBVariant& v) { return v.GetValSint32(); }, -2},
        {"Float64 0.5 as Bool truncates first", [](cJBVariant& v) { v.SetValFloat64(0.5); },
         [](const cJBVariant& v) { return v.GetValBool(); }, 0},
        {"Float64 300 as Uint8", [](cJBVariant& v) { v.SetValFloat64(300.0); },
         [](const cJBVariant& v) { return v.GetValUint8(); }, 44},
        {"NaN as Sint64", [nan](cJBVariant& v) { v.SetValFloat64(nan); },
         [](const cJBVariant& v) { return v.GetValSint64(); }, 0},
        {"1e30 as Sint64 saturates", [](cJBVariant& v) { v.SetValFloat64(1e30); },
         [](const cJBVariant& v) { return v.GetValSint64(); }, std::numeric_limits<int64_t>::max()},
        {"-1e30 as Sint64 saturates", [](cJBVariant& v) { v.SetValFloat32(-1e30f); },
         [](const cJBVariant& v) { return v.GetValSint64(); }, std::numeric_limits<int64_t>::min()},
        {"1e30 as Uint64 saturates", [](cJBVariant& v) { v.SetValFloat64(1e30); },
         [](const cJBVariant& v) { return static_cast<int64_t>(v.GetValUint64()); }, -1},
        {"1.5e19 as Uint64 stays exact", [](cJBVariant& v) { v.SetValFloat64(1.5e19); },
         [](const cJBVariant& v) { return static_cast<int64_t>(v.GetValUint64() - 15000000000000000000ull); },
         0},
        {"Sint8 -1 as Uint16 sign-extends", [](cJBVariant& v) { v.SetValSint8(-1); },
         [](const cJBVariant& v) { return v.GetValUint16(); }, 0xFFFF},
        {"Char 0xFF as Sint32 sign-extends", [](cJBVariant& v) { v.SetValChar('\xFF'); },
         [](const cJBVariant& v) { return v.GetValSint32(); }, -1},
        {"WChar 0xFFFF as Sint32 zero-extends", [](cJBVariant& v) { v.SetValWChar(u'\xFFFF'); },
         [](const cJBVariant& v) { return v.GetValSint32(); }, 0xFFFF},
        {"Uint32 65 as Char", [](cJBVariant& v) { v.SetValUint32(65); },
         [](const cJBVariant& v) { return v.GetValChar(); }, 'A'},
        {"Uint64 max as Float64", [](cJBVariant& v) { v.SetValUint64(~uint64_t{0}); },
         [](const cJBVariant& v) { return static_cast<int64_t>(v.GetValFloat64() == 18446744073709551616.0); },
         1},
        {"Sint16 -3 as Float32", [](cJBVariant& v) { v.SetValSint16(-3); },
         [](const cJBVariant& v) { return static_cast<int64_t>(v.GetValFloat32()); }, -3},
        {"Float64 1e300 as Float32 is infinite", [](cJBVariant& v) { v.SetValFloat64(1e300); },
         [](const cJBVariant& v) { return static_cast<int64_t>(std::isinf(v.GetValFloat32())); }, 1},
    };
    for (const Case& c : cases) {
        cJBVariant v;
        c.set(v);
        EXPECT_EQ(c.get(v), c.expected) << c.name;
    }
}

TEST(VariantConversion, OtherKindsConvertThroughTheirText) {
    struct Case {
        const char* text;
        uint16_t target;
        double expected;
    } cases[] = {
        {"3.5e2", kJBVarFloat64, 350},   {"0x1F", kJBVarUint32, 31}, {"true", kJBVarUint8, 1},
        {"True", kJBVarUint8, 0},        {"t", kJBVarSint32, 1},     {"false", kJBVarBool, 0},
        {"-5", kJBVarSint32, -5},        {"0.5", kJBVarBool, 1},     {"0.5", kJBVarSint32, 0},
        {"-2.5", kJBVarUint8, 254},      {"abc", kJBVarChar, 0},     {"7", kJBVarWChar, 0},
        {"1.5.5", kJBVarFloat64, 1.5},   {"", kJBVarUint16, 0},      {"12", kJBVarFloat32, 12},
        {"1e-2", kJBVarFloat64, 0.01},   {"e5", kJBVarUint32, 0},    {"42", kJBVarVoidPtr, 0x42},
    };
    for (const Case& c : cases) {
        cXKString s(c.text);
        cJBVariant v(static_cast<const cIJBString&>(s));
        double got = 0;
        switch (c.target) {
        case kJBVarFloat64: got = v.GetValFloat64(); break;
        case kJBVarFloat32: got = v.GetValFloat32(); break;
        case kJBVarUint32: got = v.GetValUint32(); break;
        case kJBVarUint16: got = v.GetValUint16(); break;
        case kJBVarUint8: got = v.GetValUint8(); break;
        case kJBVarSint32: got = v.GetValSint32(); break;
        case kJBVarBool: got = v.GetValBool(); break;
        case kJBVarChar: got = v.GetValChar(); break;
        case kJBVarWChar: got = v.GetValWChar(); break;
        case kJBVarVoidPtr: got = static_cast<double>(reinterpret_cast<JBWord>(v.GetValVoidPtr())); break;
        }
        EXPECT_DOUBLE_EQ(got, c.expected) << '"' << c.text << "\" as kind " << c.target;
    }

    cJBVariant number(uint32_t{42});
    EXPECT_EQ(reinterpret_cast<JBWord>(number.GetValVoidPtr()), JBWord{0x42});

    cJBVariant empty;
    int32_t out = 99;
    EXPECT_TRUE(empty.GetValSint32(out));
    EXPECT_EQ(out, 0);

    // A pointer read back from its own text keeps all 64 bits.
    void* pointer = reinterpret_cast<void*>(JBWord{0x7FFF12345678});
    cJBVariant p(pointer);
    EXPECT_EQ(TextOf(p), "0x7fff12345678");
    cXKString text(TextOf(p).c_str());
    EXPECT_EQ(cJBVariant(static_cast<const cIJBString&>(text)).GetValVoidPtr(), pointer);
    EXPECT_EQ(p.GetValUint64(), uint64_t{0x7FFF12345678});
}

TEST(VariantText, TextFormByKind) {
    const uint16_t beef = 0xBEEF;
    struct Case {
        std::function<void(cJBVariant&)> set;
        uint32_t flags;
        const char* expected;
    } cases[] = {
        {[&](cJBVariant& v) { v.SetValUint16(beef); }, kJBVarTextHex, "0xbeef"},
        {[&](cJBVariant& v) { v.SetValUint16(beef); }, 0, "48879"},
        {[](cJBVariant& v) { v.SetValUint8(10); }, kJBVarTextHex, "0x0a"},
        {[](cJBVariant& v) { v.SetValSint8(-7); }, kJBVarTextHex, "-7"},
        {[](cJBVariant& v) { v.SetValBool(true); }, kJBVarTextBoolWords, "True"},
        {[](cJBVariant& v) { v.SetValBool(false); }, 0, "0"},
        {[](cJBVariant& v) { v.SetValUint64(uint64_t{1} << 40); }, 0, "1099511627776"},
        {[](cJBVariant& v) { v.SetValSint64(-(int64_t{1} << 40)); }, 0, "-1099511627776"},
        {[](cJBVariant& v) { v.SetValFloat32(0.1f); }, 0, "0.10000000149011612"},
        {[](cJBVariant& v) { v.SetValFloat32(2.0f); }, 0, "2"},
        {[](cJBVariant& v) { v.SetValFloat64(0.05); }, 0, "0.05"},
        {[](cJBVariant& v) { v.SetValWChar(u'\x263A'); }, 0, "?"},
        {[](cJBVariant& v) { v.SetValTChar('z'); }, 0, "z"},
        {[](cJBVariant& v) { v.SetValVoidPtr(reinterpret_cast<void*>(JBWord{0x42})); }, 0, "0x00000042"},
        {[](cJBVariant& v) {
             const int32_t a[] = {1, -2, 3};
             v.SetArraySint32(a, 3);
         },
         0, "1;-2;3"},
        {[](cJBVariant& v) {
             const bool a[] = {true, false};
             v.SetArrayBool(a, 2);
         },
         kJBVarTextBoolWords, "1;0"},
        {[](cJBVariant& v) {
             const double a[] = {1.5, -0.25};
             v.SetArrayFloat64(a, 2);
         },
         0, "1.500000;-0.250000"},
        {[](cJBVariant& v) { v.SetArrayWChar(u"a\x00E9z", 3); }, 0, "a?z"},
        {[](cJBVariant& v) { v.SetArrayChar("hi", 2); }, 0, "hi"},
        {[](cJBVariant& v) { v.SetRawData("xy", 2); }, 0, ""},
        {[](cJBVariant&) {}, 0, ""},
    };
    for (const Case& c : cases) {
        cJBVariant v;
        c.set(v);
        EXPECT_EQ(TextOf(v, c.flags, ';'), c.expected);
    }

    // Large values print in full rather than being cut.
    EXPECT_EQ(TextOf(cJBVariant(1e300)).size(), 301u);
}

TEST(VariantText, OnlyStringsAnswerTrue) {
    cXKString hello("hello");
    cJBVariant str(static_cast<const cIJBString&>(hello));
    cIJBString* made = nullptr;
    ASSERT_TRUE(str.GetValString(&made, 0, ' '));
    EXPECT_STREQ(made->CStr(), "hello");
    made->Release();

    cJBVariant number(int32_t{5});
    cXKString out("old");
    EXPECT_FALSE(number.GetValString(out, 0, ' '));
    EXPECT_STREQ(out.CStr(), "5");
    made = &out;
    EXPECT_FALSE(number.GetValString(&made, 0, ' '));
    EXPECT_EQ(made, nullptr);

    // A held string object answers with its text, also into itself.
    auto* held = new cXKString("inside");
    held->AddRef();
    cJBVariant object(static_cast<cIJBUnknown*>(held));
    held->Release();
    EXPECT_TRUE(object.GetValString(out, 0, ' '));
    EXPECT_STREQ(out.CStr(), "inside");
    EXPECT_TRUE(object.GetValString(*held, 0, ' '));
    EXPECT_STREQ(held->CStr(), "inside");
    EXPECT_EQ(object.GetValSint32(), 0);

    CountedObject plain;
    cJBVariant other(static_cast<cIJBUnknown*>(&plain));
    EXPECT_FALSE(other.GetValString(out, 0, ' '));
    EXPECT_EQ(std::string(out.CStr()).rfind("0x", 0), 0u);
}

TEST(VariantText, SetValFromTextScalars) {
    struct Case {
        const char* text;
        uint16_t type;
        bool result;
        const char* textForm;  // of the variant afterwards
    } cases[] = {
        {" FALSE ", kJBVarBool, true, "0"},   {"  ", kJBVarBool, true, "1"},
        {"no", kJBVarBool, true, "1"},        {"0x1FF", kJBVarUint8, true, "255"},
        {"200", kJBVarSint8, true, "-56"},    {"99999999999", kJBVarSint32, true, "1215752191"},
        {"99999999999999999999", kJBVarSint32, true, "-1"},
        {"-12abc", kJBVarSint32, true, "-12"}, {"0x10", kJBVarUint64, true, "16"},
        {"\t1.25 ", kJBVarFloat32, true, "1.25"}, {" xyz", kJBVarChar, true, "x"},
        {"0x123456789ab", kJBVarVoidPtr, true, "0x123456789ab"},
        {"", kJBVarUint32, false, ""},        {"5", kJBVarInterface, false, ""},
        {"5", 17, false, ""},                 {"5", kJBVarEmpty, true, ""},
        {" a b ", kJBVarString, true, " a b "},
    };
    for (const Case& c : cases) {
        cJBVariant v(int32_t{77});
        EXPECT_EQ(v.SetValFromText(c.text, c.type, 0, ','), c.result) << c.text;
        EXPECT_EQ(TextOf(v), c.textForm) << '"' << c.text << "\" as " << c.type;
        if (c.result)
            EXPECT_EQ(v.GetType(), c.type);
        else
            EXPECT_TRUE(v.IsEmpty());
    }

    cJBVariant w;
    w.SetValFromText("\xE9", kJBVarWChar, 0, ',');
    EXPECT_EQ(w.ValWChar(), u'\xFFE9');
}

TEST(VariantText, SetValFromTextArrays) {
    cJBVariant v;
    ASSERT_TRUE(v.SetValFromText(" 7 , 8 ", kJBVarArray | kJBVarSint32, 0, ','));
    ASSERT_EQ(v.GetCount(), 2u);
    EXPECT_EQ(v.ArraySint32()[0], 7);
    EXPECT_EQ(v.ArraySint32()[1], 8);

    ASSERT_TRUE(v.SetValFromText(" 7 , 8 ", kJBVarArray | kJBVarSint32, 4, ','));
    EXPECT_EQ(TextOf(v, 0, ','), "7,8,8,8");

    ASSERT_TRUE(v.SetValFromText("", kJBVarArray | kJBVarUint32, 0, ','));
    EXPECT_EQ(v.GetType(), kJBVarArray | kJBVarUint32);
    EXPECT_EQ(v.GetCount(), 0u);
    EXPECT_FALSE(v.SetValFromText("", kJBVarArray | kJBVarUint32, 2, ','));
    EXPECT_TRUE(v.IsEmpty());

    // Quotes keep a separator inside one field.
    ASSERT_TRUE(v.SetValFromText("\"1,5\" , 2", kJBVarArray | kJBVarFloat64, 0, ','));
    EXPECT_EQ(v.GetCount(), 3u);  // one field per separator, missing ones repeat the last
    EXPECT_EQ(TextOf(v, 0, ','), "1.000000,2.000000,2.000000");

    struct Case {
        const char* text;
        uint16_t type;
        const char* expected;
    } cases[] = {
        {"f;TRUE;0", kJBVarArray | kJBVarBool, "0;1;0"},
        {"0x10;300", kJBVarArray | kJBVarUint32, "16;300"},
        {"300;-1", kJBVarArray | kJBVarUint8, "44;255"},
        {"-5;0x10", kJBVarArray | kJBVarSint64, "-5;16"},
        {"0.5;2e3", kJBVarArray | kJBVarFloat32, "0.500000;2000.000000"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(v.SetValFromText(c.text, c.type, 0, ';')) << c.text;
        EXPECT_EQ(TextOf(v, 0, ';'), c.expected) << c.text;
    }

    for (uint16_t type : {kJBVarRawData, kJBVarCharText, kJBVarWCharText, uint16_t(kJBVarArray | kJBVarVoidPtr),
                          uint16_t(kJBVarArray | kJBVarInterface)}) {
        EXPECT_FALSE(v.SetValFromText("1,2", type, 0, ',')) << type;
        EXPECT_TRUE(v.IsEmpty());
    }
}

TEST(VariantEquality, ByKind) {
    const int32_t a[] = {1, 2, 3};
    cJBVariant x, y;
    x.SetArraySint32(a, 3);
    y.SetArraySint32(a, 3);
    EXPECT_TRUE(x.Equals(y));
    y.SetArraySint32(a, 2);
    EXPECT_TRUE(x.NotEquals(y));

    x.SetRawData("ab", 2);
    y.SetRawData("ab", 2);
    EXPECT_FALSE(x.Equals(y));

    EXPECT_TRUE(cJBVariant(int32_t{3}).Equals(cJBVariant(int32_t{3})));
    EXPECT_FALSE(cJBVariant(int32_t{3}).Equals(cJBVariant(uint32_t{3})));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(cJBVariant(nan).Equals(cJBVariant(nan)));
    EXPECT_TRUE(cJBVariant(0.0).Equals(cJBVariant(-0.0)));
    EXPECT_TRUE(cJBVariant().Equals(cJBVariant()));

    cXKString s1("same"), s2("same"), s3("Same");
    EXPECT_TRUE(cJBVariant(static_cast<const cIJBString&>(s1)).Equals(cJBVariant(static_cast<const cIJBString&>(s2))));
    EXPECT_FALSE(cJBVariant(static_cast<const cIJBString&>(s1)).Equals(cJBVariant(static_cast<const cIJBString&>(s3))));

    CountedObject o1, o2;
    EXPECT_TRUE(cJBVariant(static_cast<cIJBUnknown*>(&o1)).Equals(cJBVariant(static_cast<cIJBUnknown*>(&o1))));
    EXPECT_FALSE(cJBVariant(static_cast<cIJBUnknown*>(&o1)).Equals(cJBVariant(static_cast<cIJBUnknown*>(&o2))));
    EXPECT_EQ(o1.refs, 0);
}

TEST(VariantLife, InterfaceReferencesBalance) {
    CountedObject a, b;
    {
        cJBVariant v(static_cast<cIJBUnknown*>(&a));
        EXPECT_EQ(a.refs, 1);
        v.SetInterface(&a);  // the same pointer takes no second reference
        EXPECT_EQ(a.refs, 1);
        cJBVariant copy(v);
        EXPECT_EQ(a.refs, 2);
        copy.SetInterface(&b);
        EXPECT_EQ(a.refs, 1);
        EXPECT_EQ(b.refs, 1);
        void* out = nullptr;
        ASSERT_TRUE(v.QueryValInterface(kJBIID_cIJBUnknown, &out));
        EXPECT_EQ(out, &a);
        a.Release();
        EXPECT_EQ(v.GetInterface(), &a);
        copy.SetValUint32(1);  // a change of kind releases the object
        EXPECT_EQ(b.refs, 0);
        EXPECT_EQ(copy.GetInterface(), nullptr);
        EXPECT_FALSE(copy.QueryValInterface(kJBIID_cIJBUnknown, &out));
    }
    EXPECT_EQ(a.refs, 0);
}

TEST(VariantLife, AssignCloneAndArrays) {
    const uint16_t data[] = {1, 2, 3, 4};
    cJBVariant v;
    v.SetArrayUint16(data, 4);
    v.Assign(v);
    EXPECT_EQ(TextOf(v, 0, ','), "1,2,3,4");
    v.AssignFrom(v);
    EXPECT_EQ(v.GetCount(), 4u);

    // Elements taken from the variant's own buffer survive the reallocation.
    v.SetArrayUint16(v.ArrayUint16() + 1, 3);
    EXPECT_EQ(TextOf(v, 0, ','), "2,3,4");
    uint16_t* buffer = v.ArrayUint16();
    v.SetArrayUint16(data, 3);  // same kind and count: copied in place
    EXPECT_EQ(v.ArrayUint16(), buffer);
    EXPECT_EQ(TextOf(v, 0, ','), "1,2,3");
    v.SetArrayUint32(nullptr, 2);
    EXPECT_EQ(TextOf(v, 0, ','), "0,0");

    cIJBVariant* clone = nullptr;
    ASSERT_TRUE(v.Clone(&clone));
    EXPECT_TRUE(clone->Equals(v));
    EXPECT_NE(clone->ArrayRaw(), v.ArrayRaw());
    void* again = nullptr;
    ASSERT_TRUE(clone->QueryInterface(kJBIID_cIJBVariant, &again));
    EXPECT_EQ(again, clone);
    EXPECT_EQ(clone->Release(), 1u);
    EXPECT_EQ(clone->Release(), 0u);

    cJBVariant raw("abc", 3, kJBVarRawData);
    char bytes[8] = {};
    uint32_t length = 2;
    ASSERT_TRUE(raw.GetRawData(bytes, length));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(std::string(bytes), "ab");
    length = 8;
    ASSERT_TRUE(raw.GetRawData(bytes, length));
    EXPECT_EQ(length, 3u);
    EXPECT_FALSE(v.GetRawData(bytes, length));

    // A byte count under an element kind still leaves a buffer of whole elements.
    cJBVariant wide("\x01\x02", 2, kJBVarUint32);
    EXPECT_EQ(wide.GetType(), kJBVarArray | kJBVarUint32);
    EXPECT_EQ(TextOf(wide, 0, ','), "513,0");

    cJBVariant text("hi");
    EXPECT_EQ(text.GetType(), kJBVarCharText);
    EXPECT_EQ(text.GetCount(), 2u);
    EXPECT_TRUE(text.Clear());
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(text.GetCount(), 0u);
}

}  // namespace
