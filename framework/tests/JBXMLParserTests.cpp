#include "framework/kernel/h/JBXMLParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

std::string Text(const char* s) { return s ? s : "(null)"; }

// Records every event it receives, prefixed with its tag.
class cRecorder final : public cIJBXMLDocumentHandler,
                        public cIJBXMLHandler2,
                        public cIJBXMLDeclHandler,
                        public cIJBXMLDefaultHandler,
                        public cIJBXMLCommentHandler,
                        public cIJBXMLPIHandler,
                        public cJBHeapObject {
public:
    explicit cRecorder(std::string tag = "") : mTag(std::move(tag)) {}

    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    uint32_t Count() const { return mRefCount; }

    bool StartElement(const char* name, const char** atts, int count, int specified) override {
        std::string e = "start " + Text(name);
        for (int i = 0; i < count; i += 2)
            e += " " + Text(atts[i]) + "=" + Text(atts[i + 1]);
        e += " [" + std::to_string(count) + "/" + std::to_string(specified) + "]";
        if (atts[count] != nullptr)
            e += " unterminated";
        Log(e);
        if (throwOn == name)
            throw std::runtime_error("handler failed");
        return true;
    }
    bool EndElement(const char* name) override { return Log("end " + Text(name)); }
    bool Characters(const char* text, int length) override {
        // Adjacent runs are joined so the log does not depend on expat's
        // chunking.
        const std::string t(text, static_cast<std::size_t>(length));
        if (!log.empty() && log.back().rfind(mTag + "chars ", 0) == 0) {
            log.back() += t;
            return true;
        }
        return Log("chars " + t);
    }
    bool StartCdata() override { return Log("cdata{"); }
    bool EndCdata() override { return Log("}cdata"); }
    bool Reserved8() override { return Log("reserved8"); }
    bool Reserved9() override { return Log("reserved9"); }
    bool StartNamespace(const char* prefix, const char* uri) override {
        return Log("ns " + Text(prefix) + "=" + Text(uri));
    }
    bool NotationDecl(const char* name, const char* base, const char* systemId,
                      const char* publicId) override {
        return Log("notation " + Text(name) + " " + Text(base) + " " + Text(systemId) + " " +
                   Text(publicId));
    }
    bool UnparsedEntityDecl(const char* name, const char* base, const char* systemId,
                            const char* publicId, const char* notation) override {
        return Log("unparsed " + Text(name) + " " + Text(base) + " " + Text(systemId) + " " +
                   Text(publicId) + " " + Text(notation));
    }
    bool DefaultText(const char* text, int length) override {
        return Log("default " + std::string(text, static_cast<std::size_t>(length)));
    }
    bool Comment(const char* text) override { return Log("comment " + Text(text)); }
    bool ProcessingInstruction(const char* target, const char* data) override {
        return Log("pi " + Text(target) + " " + Text(data));
    }

    bool Has(const std::string& entry) const {
        for (const auto& e : log)
            if (e == mTag + entry)
                return true;
        return false;
    }

    std::vector<std::string> log;
    std::string throwOn;

private:
    ~cRecorder() override = default;
    bool Log(const std::string& e) {
        log.push_back(mTag + e);
        return true;
    }
    std::string mTag;
    uint32_t mRefCount = 0;
};

class XMLParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        void* out = nullptr;
        // Created the way clients do: by class id through the director tree.
        ASSERT_TRUE(GetXMLParserDirector()->GetClassObject(kJBCLSID_cXKXMLParser,
                                                           kJBIID_cIJBXMLParser, &out));
        parser = cJBRefPtr<cIJBXMLParser>::Adopt(static_cast<cIJBXMLParser*>(out));
        rec = cJBRefPtr<cRecorder>(new cRecorder());
    }
    void SetAll(cRecorder* r) {
        EXPECT_EQ(parser->SetDocumentHandler(r), r != nullptr);
        EXPECT_EQ(parser->SetHandler2(r), r != nullptr);
        EXPECT_EQ(parser->SetDeclHandler(r), r != nullptr);
        EXPECT_EQ(parser->SetCommentHandler(r), r != nullptr);
        EXPECT_EQ(parser->SetDefaultHandler(r), r != nullptr);
        EXPECT_EQ(parser->SetPIHandler(r), r != nullptr);
    }
    bool Parse(const std::string& text, bool isFinal = true) {
        return parser->Parse(text.data(), static_cast<uint32_t>(text.size()), isFinal);
    }
    // Only between documents does the parser take the namespace flag.
    bool DocumentRunning() {
        if (!parser->SetNoNamespaces(false))
            return true;
        return false;
    }

    cJBRefPtr<cIJBXMLParser> parser;
    cJBRefPtr<cRecorder> rec;
};

TEST_F(XMLParserTest, ReportsDocumentEventsWithNamespaces) {
    parser->SetDocumentHandler(rec.Get());
    parser->SetCommentHandler(rec.Get());
    parser->SetPIHandler(rec.Get());
    ASSERT_TRUE(Parse("<?xml version='1.0'?>"
                      "<r xmlns='urn:a' xmlns:b='urn:b' one='1' b:two='2'>"
                      "<!--note--><?go now?>text &amp; <![CDATA[<raw>]]><b:x/></r>"));
    const std::vector<std::string> expected = {
        "ns (null)=urn:a",
        "ns b=urn:b",
        "start urn:a@r one=1 urn:b@two=2 [4/4]",
        "comment note",
        "pi go now",
        "chars text & ",
        "cdata{",
        "chars <raw>",
        "}cdata",
        "start urn:b@x [0/0]",
        "end urn:b@x",
        "end urn:a@r",
    };
    EXPECT_EQ(rec->log, expected);
    EXPECT_EQ(parser->GetErrorCode(), 0u);
}

TEST_F(XMLParserTest, WithoutNamespacesNamesStayAsWritten) {
    ASSERT_TRUE(parser->SetNoNamespaces(true));
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<b:r xmlns:b='urn:b' b:k='v'/>"));
    EXPECT_TRUE(rec->Has("start b:r xmlns:b=urn:b b:k=v [4/4]"));
    EXPECT_FALSE(rec->Has("ns b=urn:b"));
}

TEST_F(XMLParserTest, DefaultedAttributesAreNotSpecified) {
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<!DOCTYPE r [<!ATTLIST r d CDATA 'dv'>]><r a='1'/>"));
    EXPECT_TRUE(rec->Has("start r a=1 d=dv [4/2]"));
}

TEST_F(XMLParserTest, NothingHappensWithoutDataOrDocumentHandler) {
    EXPECT_FALSE(Parse("<r/>"));  // no document handler
    EXPECT_FALSE(DocumentRunning());
    EXPECT_EQ(parser->GetBuffer(16), nullptr);
    EXPECT_FALSE(parser->ParseBuffer(0, true));

    parser->SetDocumentHandler(rec.Get());
    EXPECT_FALSE(parser->Parse(nullptr, 4, true));
    EXPECT_FALSE(parser->Parse("<r/>", 0, true));
    EXPECT_FALSE(DocumentRunning());
    EXPECT_TRUE(rec->log.empty());
}

TEST_F(XMLParserTest, ChunksFormOneDocumentUntilTheFinalOne) {
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<r><a>hel", false));
    EXPECT_TRUE(DocumentRunning());
    // The flag is refused while the document runs and the parse goes on
    // with namespaces.
    EXPECT_FALSE(parser->SetNoNamespaces(true));
    ASSERT_TRUE(Parse("lo</a></r>", true));
    EXPECT_TRUE(rec->Has("chars hello"));
    EXPECT_FALSE(DocumentRunning());
    // A second root would be an error in the same document: a new one starts.
    ASSERT_TRUE(Parse("<s/>"));
    EXPECT_TRUE(rec->Has("start s [0/0]"));
}

TEST_F(XMLParserTest, ErrorsEndTheDocumentAndStayReadable) {
    struct Case {
        const char* what;
        const char* text;
        uint32_t code;
        uint32_t line;
        uint32_t column;
    };
    const Case cases[] = {
        {"mismatched tag", "<r>\n  <a></b>\n</r>", 7, 2, 7},
        {"not well-formed", "<r>\n<a <></r>", 4, 2, 3},
        {"no element", "   ", 3, 1, 3},
        {"unclosed token", "<r><!-- x", 5, 1, 3},
        // A code newer than those the component passes on reads as 0.
        {"reserved prefix", "<r xmlns:xml='urn:x'/>", 0, 1, 0},
    };
    parser->SetDocumentHandler(rec.Get());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Parse(c.text));
        EXPECT_FALSE(DocumentRunning());
        EXPECT_EQ(parser->GetErrorCode(), c.code);
        EXPECT_EQ(parser->GetLine(), c.line);
        EXPECT_EQ(parser->GetColumn(), c.column);
    }
    // The next document starts clean.
    ASSERT_TRUE(Parse("<ok/>"));
    EXPECT_EQ(parser->GetErrorCode(), 0u);

    cXKString message;
    EXPECT_TRUE(parser->GetErrorText(message, 7));
    EXPECT_STREQ(message.CStr(), "mismatched tag");
    EXPECT_FALSE(parser->GetErrorText(message, 9999));
}

TEST_F(XMLParserTest, PositionsFollowTheRunningDocument) {
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<r>\n<a/>", false));
    EXPECT_EQ(parser->GetLine(), 2u);
    EXPECT_EQ(parser->GetByteIndex(), 8u);
    EXPECT_FALSE(Parse("\n<b></c>", true));
    EXPECT_EQ(parser->GetLine(), 3u);
    EXPECT_EQ(parser->GetColumn(), 5u);
    EXPECT_EQ(parser->GetByteIndex(), 14u);
    EXPECT_EQ(parser->GetByteCount(), 0u);
}

TEST_F(XMLParserTest, PopHandlersRestoresAllSix) {
    cJBRefPtr<cRecorder> other(new cRecorder("B:"));
    EXPECT_FALSE(parser->PopHandlers());
    SetAll(rec.Get());
    const uint32_t held = rec->Count();
    EXPECT_EQ(held, 7u);  // ours and the parser's six
    EXPECT_TRUE(parser->PushHandlers());
    EXPECT_EQ(rec->Count(), 13u);  // the saved set holds six more
    SetAll(other.Get());
    EXPECT_EQ(other->Count(), 7u);
    EXPECT_TRUE(parser->PopHandlers());
    EXPECT_EQ(other->Count(), 1u);
    EXPECT_EQ(rec->Count(), 7u);

    ASSERT_TRUE(Parse("<?xml version='1.0'?><!DOCTYPE r [<!NOTATION n SYSTEM 'n.txt'>"
                      "<!ENTITY u SYSTEM 'u.bin' NDATA n>]><r><!--c--><?p d?></r>"));
    EXPECT_TRUE(rec->Has("start r [0/0]"));
    EXPECT_TRUE(rec->Has("comment c"));
    EXPECT_TRUE(rec->Has("pi p d"));
    EXPECT_TRUE(rec->Has("default <?xml version='1.0'?>"));
    EXPECT_TRUE(rec->Has("notation n (null) n.txt (null)"));
    EXPECT_TRUE(rec->Has("unparsed u (null) u.bin (null) n"));
    EXPECT_TRUE(other->log.empty());
    for (const auto& e : rec->log)
        EXPECT_NE(e.rfind("reserved", 0), 0u) << e;

    SetAll(nullptr);
    EXPECT_EQ(rec->Count(), 1u);
}

TEST_F(XMLParserTest, ExternalEntitiesAreAcceptedButNeverRead) {
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<!DOCTYPE r [<!ENTITY ext SYSTEM '/etc/hostname'>]><r>a&ext;b</r>"));
    EXPECT_TRUE(rec->Has("chars ab"));
}

TEST_F(XMLParserTest, InternalEntitiesExpandForTheDefaultHandler) {
    parser->SetDocumentHandler(rec.Get());
    ASSERT_TRUE(Parse("<!DOCTYPE r [<!ENTITY e 'hello'>]><r>&e;</r>"));
    EXPECT_TRUE(rec->Has("chars hello"));
}

TEST_F(XMLParserTest, BufferEncodingAndBase) {
    parser->SetDocumentHandler(rec.Get());
    EXPECT_TRUE(parser->SetEncoding(cXKString("ISO-8859-1")));
    const char latin[] = "<r>caf\xE9</r>";
    void* buffer = parser->GetBuffer(sizeof latin - 1);
    ASSERT_NE(buffer, nullptr);
    std::memcpy(buffer, latin, sizeof latin - 1);
    ASSERT_TRUE(parser->ParseBuffer(sizeof latin - 1, true));
    EXPECT_TRUE(rec->Has("chars caf\xC3\xA9"));
    EXPECT_FALSE(parser->ParseBuffer(0, true));  // the document is over

    cXKString base;
    EXPECT_FALSE(parser->GetBase(base));
    EXPECT_TRUE(parser->SetBase(cXKString("http://example.invalid/")));
    EXPECT_TRUE(parser->GetBase(base));
    EXPECT_STREQ(base.CStr(), "http://example.invalid/");
    EXPECT_TRUE(parser->SetEncoding(cXKString("UTF-8")));
    ASSERT_TRUE(Parse("<!DOCTYPE r [<!NOTATION n SYSTEM 'n.txt'>]><r/>"));
    EXPECT_TRUE(rec->Has("notation n http://example.invalid/ n.txt (null)"));
}

TEST_F(XMLParserTest, AHandlerExceptionStopsTheDocument) {
    parser->SetDocumentHandler(rec.Get());
    rec->throwOn = "a";
    EXPECT_THROW(Parse("<r><a/><b/></r>"), std::runtime_error);
    EXPECT_FALSE(rec->Has("start b [0/0]"));
    EXPECT_FALSE(DocumentRunning());
    rec->throwOn.clear();
    EXPECT_TRUE(Parse("<r/>"));
}

TEST(XMLParserComponent, DirectorCreatesBothClasses) {
    cJBCOMDirector* director = GetXMLParserDirector();
    EXPECT_EQ(director->GetDirectorID(), kJBDirectorID_XMLParser);
    void* out = nullptr;
    EXPECT_FALSE(director->GetClassObject(kJBCLSID_cXKXMLParser, kJBIID_cIJBXMLDeclHandler, &out));
    EXPECT_FALSE(director->GetClassObject(0x12345678, kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, nullptr);

    ASSERT_TRUE(director->GetClassObject(kJBCLSID_cXKXMLNullHandler, kJBIID_cIJBUnknown, &out));
    cIJBUnknown* handler = static_cast<cIJBUnknown*>(out);
    const uint32_t ids[] = {kJBIID_cIJBXMLDocumentHandler, kJBIID_cIJBXMLHandler2,
                            kJBIID_cIJBXMLDeclHandler,     kJBIID_cIJBXMLDefaultHandler,
                            kJBIID_cIJBXMLCommentHandler,  kJBIID_cIJBXMLPIHandler};
    for (uint32_t id : ids) {
        void* face = nullptr;
        ASSERT_TRUE(handler->QueryInterface(id, &face)) << std::hex << id;
        static_cast<cIJBUnknown*>(face)->Release();
    }
    EXPECT_FALSE(handler->QueryInterface(kJBIID_cIJBXMLParser, &out));

    // A parser whose handlers are all the null handler parses silently.
    void* p = nullptr;
    ASSERT_TRUE(director->GetClassObject(kJBCLSID_cXKXMLParser, kJBIID_cIJBXMLParser, &p));
    cIJBXMLParser* parser = static_cast<cIJBXMLParser*>(p);
    void* doc = nullptr;
    ASSERT_TRUE(handler->QueryInterface(kJBIID_cIJBXMLDocumentHandler, &doc));
    EXPECT_TRUE(parser->SetDocumentHandler(static_cast<cIJBXMLDocumentHandler*>(doc)));
    static_cast<cIJBUnknown*>(doc)->Release();
    const char text[] = "<r a='1'><!--c--><?p?>x</r>";
    EXPECT_TRUE(parser->Parse(text, sizeof text - 1, true));
    EXPECT_EQ(parser->Release(), 0u);
    EXPECT_EQ(handler->Release(), 0u);
}

}  // namespace
