#include "framework/diagnostics/h/JBPropertyDocument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBXMLParser.h"
#include "framework/system/h/JBRefCount.h"

namespace {

struct SetRef {
    cJBPropertySetString* set = new cJBPropertySetString();
    SetRef() { set->AddRef(); }
    ~SetRef() { set->Release(); }
    SetRef(const SetRef&) = delete;
    SetRef& operator=(const SetRef&) = delete;
    cJBPropertySetString* operator->() const { return set; }
    cJBPropertySetString& operator*() const { return *set; }
};

cJBRefPtr<cIQHPropertySetDocument> Xml() {
    return cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetXMLDocument());
}
cJBRefPtr<cIQHPropertySetDocument> Binary() {
    return cJBRefPtr<cIQHPropertySetDocument>::Adopt(QHCreatePropertySetBinaryDocument());
}

std::string Text(cXKMemoryStream& s) {
    return std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetSize());
}

// Reads bytes as a document of the given kind into into.
bool ReadBytes(cIQHPropertySetDocument& doc, const std::string& bytes, cXKPropertyHolderBase& into,
               bool native = true) {
    cXKMemoryStream s(native);
    s.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return doc.Read(s, into, false);
}

std::string WriteBytes(cIQHPropertySetDocument& doc, cXKPropertyHolderBase& from, bool* ok = nullptr,
                       bool native = true) {
    cXKMemoryStream s(native);
    const bool written = doc.Write(s, from, false);
    if (ok)
        *ok = written;
    return Text(s);
}

// A document with one property element of the given type and body.
std::string OneProperty(uint32_t type, const std::string& body) {
    char typeText[16];
    std::snprintf(typeText, sizeof typeText, "0x%08x", type);
    return std::string("<cJBPropertySetString><P key=\"k\" type=\"") + typeText + "\">" + body +
           "</P></cJBPropertySetString>";
}

void FillAllTypes(cXKPropertyHolderBase& set) {
    set.SetProperty("name", AnyString("a <b> & \"c\" 'd'"));
    set.SetProperty("empty", AnyString(""));
    set.SetProperty("delta", AnySint32(-2147483647 - 1));
    set.SetProperty("scale", AnyFloat32(-1234.5f));
    set.SetProperty("tiny", AnyFloat32(0.1f));
    set.SetProperty("on", AnyBoolean(true));
    set.SetProperty("off", AnyBoolean(false));
    set.SetProperty("propertyRevision", AnyUint32(0xFFFFFFFFu));
    AnyStringSet tags;
    for (const char* t : {"zeta", "alpha", "mid dle", ""})
        tags.Insert(t);
    set.SetProperty("tags", tags);
}

void ExpectAllTypes(cXKPropertyHolderBase& set) {
    AnyString s;
    EXPECT_TRUE(set.CopyPropertyTo("name", s));
    EXPECT_STREQ(s.CStr(), "a <b> & \"c\" 'd'");
    EXPECT_TRUE(set.CopyPropertyTo("empty", s));
    EXPECT_STREQ(s.CStr(), "");
    AnySint32 i;
    EXPECT_TRUE(set.CopyPropertyTo("delta", i));
    EXPECT_EQ(i.Get(), -2147483647 - 1);
    AnyFloat32 f;
    EXPECT_TRUE(set.CopyPropertyTo("scale", f));
    EXPECT_EQ(f.Get(), -1234.5f);
    EXPECT_TRUE(set.CopyPropertyTo("tiny", f));
    EXPECT_EQ(f.Get(), 0.1f);
    AnyBoolean b;
    EXPECT_TRUE(set.CopyPropertyTo("on", b));
    EXPECT_TRUE(b.Get());
    EXPECT_TRUE(set.CopyPropertyTo("off", b));
    EXPECT_FALSE(b.Get());
    AnyUint32 u;
    EXPECT_TRUE(set.CopyPropertyTo("propertyRevision", u));
    EXPECT_EQ(u.Get(), 0xFFFFFFFFu);
    AnyStringSet tags;
    EXPECT_TRUE(set.CopyPropertyTo("tags", tags));
    EXPECT_EQ(tags.Count(), 4u);
    for (const char* t : {"alpha", "mid dle", "zeta", ""})
        EXPECT_TRUE(tags.Contains(t)) << t;
    EXPECT_EQ(set.Count(), 9u);
}

TEST(PropertyDocuments, BothKindsReadBackEveryType) {
    struct Case {
        const char* label;
        bool xml;
        bool native;
    };
    const Case cases[] = {{"xml", true, true}, {"binary", false, true}, {"binary reversed", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto doc = c.xml ? Xml() : Binary();
        SetRef from, into;
        FillAllTypes(*from);
        bool ok = false;
        const std::string bytes = WriteBytes(*doc, *from, &ok, c.native);
        ASSERT_TRUE(ok);
        // Reading adds to what the set holds and replaces same-named values,
        // whatever their type.
        into->SetProperty("delta", AnyString("old"));
        into->SetProperty("kept", AnyUint32(1));
        ASSERT_TRUE(ReadBytes(*doc, bytes, *into, c.native));
        EXPECT_TRUE(into->HasProperty("kept"));
        into->RemoveProperty("kept");
        ExpectAllTypes(*into);
        // The document object is ready for the next document at once.
        SetRef again;
        ASSERT_TRUE(ReadBytes(*doc, bytes, *again, c.native));
        ExpectAllTypes(*again);
    }
}

TEST(PropertyDocuments, XmlShape) {
    SetRef set;
    set->SetProperty("volume", AnyUint32(7));
    AnyStringSet one;
    one.Insert("x");
    set->SetProperty("list", one);
    const std::string text = WriteBytes(*Xml(), *set);
    EXPECT_EQ(text.rfind("<?xml", 0), 0u) << text;
    EXPECT_NE(text.find("<cJBPropertySetString>"), std::string::npos) << text;
    EXPECT_NE(text.find("<AnyUint32 key=\"volume\" type=\"0xeb61e4f7\">7</AnyUint32>"), std::string::npos) << text;
    EXPECT_NE(text.find("<AnyStringSet key=\"list\" type=\"0xad9a861e\">"), std::string::npos) << text;
    EXPECT_NE(text.find("<Element>x</Element>"), std::string::npos) << text;
    // Properties come in the set's order.
    EXPECT_LT(text.find("volume"), text.find("list"));
}

TEST(PropertyDocuments, FloatsKeepTenFractionDigits) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.5f, "0.5"},           {-2.25f, "-2.25"},     {3.0f, "3"},
        {1e-11f, "0"},           {-1e-11f, "0"},        {0.1f, "0.1000000015"},
        {-0.75f, "-0.75"},       {1e6f, "1000000"},     {1.2345678e-5f, "0.0000123457"},
        {123456.789f, "123456.7890625"},    {0.99999994f, "0.9999999404"},
    };
    for (const Case& c : cases) {
        SetRef set, back;
        set->SetProperty("f", AnyFloat32(c.value));
        const std::string text = WriteBytes(*Xml(), *set);
        EXPECT_NE(text.find(std::string(">") + c.text + "<"), std::string::npos) << c.text << "\n" << text;
        ASSERT_TRUE(ReadBytes(*Xml(), text, *back));
        AnyFloat32 f;
        ASSERT_TRUE(back->CopyPropertyTo("f", f));
        // Ten fraction digits: exact from 0.01 on, within 1e-10 below.
        if (std::fabs(c.value) >= 0.01f)
            EXPECT_EQ(f.Get(), c.value) << c.text;
        else
            EXPECT_NEAR(f.Get(), c.value, 1e-10) << c.text;
    }
}

TEST(PropertyDocuments, XmlValueTexts) {
    struct Case {
        uint32_t type;
        const char* body;
        bool stored;
        const char* expected;  // the stored value as the test reads it back
    };
    const Case cases[] = {
        {AnySint32::kTypeId, "  12", true, "12"},
        {AnySint32::kTypeId, "-7 apples", true, "-7"},
        {AnySint32::kTypeId, "abc", false, ""},
        {AnySint32::kTypeId, "", false, ""},
        {AnySint32::kTypeId, "99999999999", true, "2147483647"},
        {AnyBoolean::kTypeId, "TRUE", true, "1"},
        {AnyBoolean::kTypeId, " true", true, "0"},
        {AnyBoolean::kTypeId, "yes", true, "0"},
        {AnyUint32::kTypeId, "0x1F", true, "31"},
        {AnyUint32::kTypeId, "42", true, "42"},
        {AnyFloat32::kTypeId, "1.5", true, "1.5"},
        {AnyFloat32::kTypeId, "x", true, "0"},
        {AnyString::kTypeId, " a &amp; b ", true, " a & b "},
    };
    for (const Case& c : cases) {
        SetRef set;
        ASSERT_TRUE(ReadBytes(*Xml(), OneProperty(c.type, c.body), *set)) << c.body;
        Any* value = set->GetProperty("k");
        EXPECT_EQ(value != nullptr, c.stored) << c.body;
        if (!value || !c.stored)
            continue;
        ASSERT_EQ(value->GetTypeId(), c.type) << c.body;
        std::string got;
        switch (c.type) {
        case AnySint32::kTypeId:
            got = std::to_string(static_cast<AnySint32*>(value)->Get());
            break;
        case AnyBoolean::kTypeId:
            got = static_cast<AnyBoolean*>(value)->Get() ? "1" : "0";
            break;
        case AnyUint32::kTypeId:
            got = std::to_string(static_cast<AnyUint32*>(value)->Get());
            break;
        case AnyFloat32::kTypeId: {
            char b[32];
            std::snprintf(b, sizeof b, "%g", static_cast<double>(static_cast<AnyFloat32*>(value)->Get()));
            got = b;
            break;
        }
        default:
            got = static_cast<AnyString*>(value)->CStr();
        }
        EXPECT_EQ(got, c.expected) << c.body;
    }

    // Names of elements and attributes match in any case; "0x" is optional.
    SetRef set;
    ASSERT_TRUE(ReadBytes(*Xml(),
                          "<CJBPROPERTYSETSTRING><X KEY=\"n\" Type=\"eb61e4f7\">5</X>"
                          "<Y key=\"s\" type=\"0xAD9A861E\"> <element>b</element><ELEMENT>a</ELEMENT>"
                          "<Element>a</Element></Y></CJBPROPERTYSETSTRING>",
                          *set));
    AnyUint32 n;
    EXPECT_TRUE(set->CopyPropertyTo("n", n));
    EXPECT_EQ(n.Get(), 5u);
    AnyStringSet s;
    EXPECT_TRUE(set->CopyPropertyTo("s", s));
    EXPECT_EQ(s.Count(), 2u);
}

TEST(PropertyDocuments, MalformedXmlFails) {
    const std::string good = "<AnyUint32 key=\"good\" type=\"0xeb61e4f7\">1</AnyUint32>";
    const std::string cases[] = {
        "",
        "   ",
        "<other/>",
        "<cJBPropertySetString>" + good,  // not closed
        "<cJBPropertySetString>" + good + "<AnyUint32 key=\"k\">1</AnyUint32></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "<AnyUint32 type=\"0xeb61e4f7\">1</AnyUint32></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "<V key=\"k\" type=\"0x2bcb870c\">1 2 3</V></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "<AnyUint32 key=\"k\" type=\"0xeb61e4f7\"><Element>1</Element>"
            "</AnyUint32></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "<S key=\"k\" type=\"0xad9a861e\"><Element><Element/></Element>"
            "</S></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "<S key=\"k\" type=\"0xad9a861e\"><Other/></S></cJBPropertySetString>",
        "<cJBPropertySetString>" + good + "</cJBPropertySetString><cJBPropertySetString/>",
        "<cJBPropertySetString>" + good + "<a b=></cJBPropertySetString>",
        std::string("<cJBPropertySetString>\0</cJBPropertySetString>", 45),
    };
    auto doc = Xml();
    for (const std::string& text : cases) {
        SetRef set;
        EXPECT_FALSE(ReadBytes(*doc, text, *set)) << text;
        // What came before the fault stays.
        if (text.find(good) != std::string::npos && text.find("<a b=") == std::string::npos) {
            EXPECT_TRUE(set->HasProperty("good")) << text;
        }
    }
    // After all those failures the same object reads a good document.
    SetRef set;
    EXPECT_TRUE(ReadBytes(*doc, "<cJBPropertySetString>" + good + "</cJBPropertySetString>", *set));
    EXPECT_TRUE(set->HasProperty("good"));
}

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v), static_cast<char>(v >> 8)}; }

TEST(PropertyDocuments, BinaryHeaderAndDamage) {
    const std::string property = Le32(AnyUint32::kTypeId) + Le32(1) + "v" + Le32(9);
    struct Case {
        std::string bytes;
        bool ok;
    };
    const Case cases[] = {
        {Le32(0xCBE750E0) + Le16(2) + Le32(1) + property, true},
        {Le32(0xCBE750E0) + Le16(1) + Le32(1) + property, true},
        {Le32(0xCBE750E0) + Le16(0) + Le32(0), true},
        {Le32(0xCBE750E0) + Le16(3) + Le32(1) + property, false},
        {Le32(0x2BEA4862) + Le16(2) + Le32(1) + property, false},
        {Le32(0xCBE750E0) + Le16(2) + Le32(2) + property, false},  // the second property is missing
        {Le32(0xCBE750E0) + Le16(2) + Le32(1) + Le32(0x2BCB870C) + Le32(1) + "v" + Le32(9), false},
        // Lengths far beyond the bytes there.
        {Le32(0xCBE750E0) + Le16(2) + Le32(1) + Le32(AnyString::kTypeId) + Le32(0xFFFFFFF0) + "v", false},
        {Le32(0xCBE750E0) + Le16(2) + Le32(1) + Le32(AnyStringSet::kTypeId) + Le32(1) + "v" + Le32(0xFFFFFFFF) +
             Le32(0),
         false},
    };
    for (const Case& c : cases) {
        SetRef set;
        EXPECT_EQ(ReadBytes(*Binary(), c.bytes, *set), c.ok) << testing::PrintToString(c.bytes);
    }
    SetRef partial;
    EXPECT_FALSE(ReadBytes(*Binary(), cases[5].bytes, *partial));
    EXPECT_TRUE(partial->HasProperty("v"));  // read before the failure

    // Every cut of a whole document fails cleanly.
    SetRef from;
    FillAllTypes(*from);
    const std::string whole = WriteBytes(*Binary(), *from);
    for (std::size_t n = 0; n < whole.size(); ++n) {
        SetRef set;
        EXPECT_FALSE(ReadBytes(*Binary(), whole.substr(0, n), *set)) << n;
    }
}

TEST(PropertyDocuments, OtherValueTypesCannotBeWritten) {
    for (bool xml : {true, false}) {
        SetRef set;
        set->SetProperty("a", AnyUint32(1));
        set->SetProperty("where", AnyVector3(1, 2, 3));
        bool ok = true;
        WriteBytes(xml ? *Xml() : *Binary(), *set, &ok);
        EXPECT_FALSE(ok) << xml;
    }
}

TEST(PropertyDocuments, Interfaces) {
    auto xml = Xml();
    auto binary = Binary();
    void* out = nullptr;
    EXPECT_TRUE(xml->QueryInterface(kJBIID_cIJBXMLDocumentHandler, &out));
    static_cast<cIJBXMLDocumentHandler*>(out)->Release();
    EXPECT_FALSE(binary->QueryInterface(kJBIID_cIJBXMLDocumentHandler, &out));
    for (cIQHPropertySetDocument* doc : {xml.Get(), binary.Get()}) {
        for (uint32_t iid : {kJBIID_cIJBUnknown, kQHIID_cIQHPropertySetDocument}) {
            ASSERT_TRUE(doc->QueryInterface(iid, &out));
            EXPECT_EQ(out, static_cast<void*>(doc));
            doc->Release();
        }
    }
}

// An outer document that embeds a property set, as records of other kinds do.
class cOuter final : public cJBUnknownImplOf<cIJBXMLDocumentHandler> {
public:
    cOuter(cIJBXMLParser& parser, cXKPropertyHolderBase& into) : mParser(parser), mInto(into) {}
    bool StartElement(const char* name, const char** attributes, int count, int specified) override {
        mEvents += std::string("<") + name;
        if (std::strcmp(name, "cJBPropertySetString") == 0)
            return QHStartNestedPropertySet(mParser, *this, mInto, name, attributes, count, specified, &mFailed);
        return true;
    }
    bool EndElement(const char* name) override {
        mEvents += std::string("/") + name;
        return true;
    }
    bool Characters(const char*, int) override { return true; }
    bool StartCdata() override { return true; }
    bool EndCdata() override { return true; }
    bool Reserved8() override { return true; }
    bool Reserved9() override { return true; }
    bool StartNamespace(const char*, const char*) override { return true; }
    bool NotationDecl(const char*, const char*, const char*, const char*) override { return true; }

    std::string mEvents;
    bool mFailed = false;

private:
    cIJBXMLParser& mParser;
    cXKPropertyHolderBase& mInto;
};

TEST(PropertyDocuments, NestedReadingHandsTheDocumentBack) {
    struct Case {
        const char* inner;
        bool failed;
    };
    const Case cases[] = {
        {"<AnyUint32 key=\"n\" type=\"0xeb61e4f7\">3</AnyUint32>", false},
        {"<AnyUint32 key=\"n\" type=\"0xeb61e4f7\">3</AnyUint32><X key=\"k\"><deep/></X>", true},
    };
    for (const Case& c : cases) {
        cIJBUnknown* object = CreateXMLParser();
        object->AddRef();
        cIJBXMLParser* parser = nullptr;
        ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBXMLParser, reinterpret_cast<void**>(&parser)));
        object->Release();
        SetRef set;
        cJBRefPtr<cOuter> outer(new cOuter(*parser, *set));
        parser->SetDocumentHandler(outer.Get());
        const std::string text = std::string("<tree><cJBPropertySetString>") + c.inner +
                                 "</cJBPropertySetString><after/></tree>";
        EXPECT_TRUE(parser->Parse(text.data(), static_cast<uint32_t>(text.size()), true));
        EXPECT_EQ(outer->mEvents, "<tree<cJBPropertySetString/cJBPropertySetString<after/after/tree") << c.inner;
        EXPECT_EQ(outer->mFailed, c.failed);
        AnyUint32 n;
        EXPECT_TRUE(set->CopyPropertyTo("n", n));
        EXPECT_EQ(n.Get(), 3u);
        parser->SetDocumentHandler(nullptr);
        parser->Release();
    }
}

}  // namespace
