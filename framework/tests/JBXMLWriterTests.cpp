#include <gtest/gtest.h>

#include <string>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBXMLWriter.h"
#include "framework/text/h/JBString.h"

namespace {

// Holds a string writer with one reference and both of its interfaces.
struct StringWriter {
    StringWriter() {
        cIJBUnknown* object = CreateXmlStringWriter();
        EXPECT_TRUE(object->QueryInterface(kJBIID_cIJBXmlWriter, reinterpret_cast<void**>(&writer)));
        EXPECT_TRUE(
            object->QueryInterface(kJBIID_cIJBXmlStringWriter, reinterpret_cast<void**>(&text)));
    }
    ~StringWriter() {
        text->Release();
        writer->Release();
    }
    std::string Text() const { return std::string(text->GetText(), text->GetLength()); }

    cIJBXmlWriter* writer = nullptr;
    cIJBXmlStringWriter* text = nullptr;
};

// An output that accepts a fixed number of bytes and then fails.
class LimitedOStream final : public cXKOStream {
public:
    explicit LimitedOStream(uint32_t limit) : cXKOStream(false), mLimit(limit) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++mRefs; }
    uint32_t Release() override { return --mRefs; }
    bool Flush() override { return true; }
    bool Write(const void* data, uint32_t n) override {
        if (mText.size() + n > mLimit)
            return false;
        mText.append(static_cast<const char*>(data), n);
        return true;
    }
    bool IsEnd() override { return false; }

    std::string mText;
    uint32_t mRefs = 0;

private:
    uint32_t mLimit;
};

TEST(XmlWriter, WritesDocumentsWithAndWithoutIndentation) {
    StringWriter s;
    cIJBXmlWriter& w = *s.writer;
    EXPECT_TRUE(w.WriteHeader());
    EXPECT_TRUE(w.StartElement("root"));
    EXPECT_TRUE(w.WriteAttribute("a", "x<y & 'z'"));
    EXPECT_TRUE(w.StartElement("child"));
    EXPECT_TRUE(w.WriteText("it's <b> & \"q\""));
    EXPECT_TRUE(w.EndElement("child"));
    EXPECT_TRUE(w.StartElement("empty"));
    EXPECT_TRUE(w.EndElement("empty"));
    EXPECT_TRUE(w.EndElement("root"));
    EXPECT_EQ(s.Text(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<root a=\"x&lt;y &amp; &apos;z&apos;\">\n"
              "  <child>it&apos;s &lt;b&gt; &amp; &quot;q&quot;</child>\n"
              "  <empty/>\n"
              "</root>");

    LimitedOStream out(1000);
    cIJBUnknown* object = CreateXmlFileWriter();
    cIJBXmlWriter* fw = nullptr;
    cIJBXmlWriterOutput* fo = nullptr;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBXmlWriter, reinterpret_cast<void**>(&fw)));
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBXmlWriterOutput, reinterpret_cast<void**>(&fo)));
    EXPECT_FALSE(fw->StartElement("early"));  // no output yet
    fw->EndElement("early");
    EXPECT_TRUE(fo->SetOutput(&out, false));
    EXPECT_EQ(out.mRefs, 1u);
    EXPECT_TRUE(fw->StartElement("a") && fw->StartElement("b") && fw->WriteText("t") &&
                fw->EndElement("b") && fw->EndElement("a"));
    EXPECT_EQ(out.mText, "<a><b>t</b></a>");
    fo->Release();
    fw->Release();
    EXPECT_EQ(out.mRefs, 0u);  // the last Release freed the writer and its reference
}

TEST(XmlWriter, CDataCommentsAndProcessingInstructions) {
    StringWriter s;
    cIJBXmlWriter& w = *s.writer;
    EXPECT_TRUE(w.StartElement("e"));
    EXPECT_TRUE(w.WriteCData("a]]>"));
    EXPECT_TRUE(w.WriteCData("<b>"));
    EXPECT_TRUE(w.EndElement("e"));
    EXPECT_TRUE(w.WriteComment("x--y---z-"));
    EXPECT_TRUE(w.StartProcessingInstruction("pi"));
    EXPECT_TRUE(w.WriteAttribute("k", "v"));
    EXPECT_FALSE(w.EndElement("e"));  // writes nothing inside a processing instruction
    EXPECT_TRUE(w.EndProcessingInstruction());
    EXPECT_FALSE(w.EndProcessingInstruction());
    EXPECT_FALSE(w.WriteAttribute("k", "v"));
    // The failed EndElement still lowered the depth: this tag is at column 0.
    EXPECT_TRUE(w.StartElement("f"));
    EXPECT_TRUE(w.EndElement("f"));
    EXPECT_EQ(s.Text(), "\n<e><![CDATA[a]]><b>]]></e><!-- x-y-z- --><?pi k=\"v\"?>\n<f/>");
}

TEST(XmlWriter, FailedWriteStopsTheOperation) {
    LimitedOStream out(5);
    cIJBUnknown* object = CreateXmlFileWriter();
    cIJBXmlWriter* w = nullptr;
    cIJBXmlWriterOutput* o = nullptr;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBXmlWriter, reinterpret_cast<void**>(&w)));
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIJBXmlWriterOutput, reinterpret_cast<void**>(&o)));
    o->SetOutput(&out, true);
    EXPECT_TRUE(w->StartElement("abc"));
    EXPECT_FALSE(w->WriteText("long text"));
    EXPECT_EQ(out.mText, "\n<abc");  // the ">" closing the tag did not fit
    o->SetOutput(nullptr, true);
    EXPECT_EQ(out.mRefs, 0u);
    o->Release();
    w->Release();
}

}  // namespace
