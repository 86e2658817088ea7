#include "framework/io/h/JBMarkupReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "testsupport/K2GTestSupport.h"

namespace {

// Records every callback as one line of text.
class cRecorder final : public cIJBMarkupHandler, public cIJBMarkupElementHandler,
                        public cIJBMarkupTagHandler, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out)
            return false;
        if (iid == kJBIID_cIJBUnknown)
            *out = static_cast<cIJBMarkupHandler*>(this);
        else if (iid == kJBIID_cIJBMarkupElementHandler && withElements)
            *out = static_cast<cIJBMarkupElementHandler*>(this);
        else if (iid == kJBIID_cIJBMarkupTagHandler)
            *out = static_cast<cIJBMarkupTagHandler*>(this);
        else
            return false;
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    void OnParseBegin(cIJBMarkupReader*) override { log.push_back("begin"); }
    void OnParseEnd(cIJBMarkupReader*, bool ok) override { log.push_back(ok ? "end ok" : "end fail"); }
    void OnText(cIJBMarkupReader*, const cIJBString& text) override {
        log.push_back("text " + std::string(text.Data(), text.Length()));
    }
    void OnElementStart(cIJBMarkupReader*, uint32_t id) override { log.push_back("start " + std::to_string(id)); }
    void OnElementEnd(cIJBMarkupReader*, uint32_t id) override { log.push_back("end " + std::to_string(id)); }
    void OnAttribute(cIJBMarkupReader*, uint32_t id, const cIJBVariant& value) override {
        cXKString text;
        value.GetValString(text, 0, ',');
        log.push_back("attr " + std::to_string(id) + "=" + text.CStr() + " type " + std::to_string(value.GetType()));
    }
    void OnTag(cIJBMarkupReader*, uint32_t id, const sJBMarkupAttribute* list, uint32_t count) override {
        std::string line = "tag " + std::to_string(id);
        for (uint32_t i = 0; i < count; ++i)
            line += " " + std::to_string(list[i].id);
        log.push_back(line);
    }
    std::string Joined() const {
        std::string out;
        for (const std::string& line : log)
            out += line + "|";
        return out;
    }

    uint32_t refs = 0;
    bool withElements = true;
    std::vector<std::string> log;
};

struct Reader {
    Reader() : reader(cJBRefPtr<cIJBMarkupReader>::Adopt(JBCreateMarkupReader())) {
        reader->SetHandler(&recorder);
        reader->AddNameId("button", 7);
        reader->AddNameId("x", 1);
    }
    std::string Parse(const char* text) {
        recorder.log.clear();
        ok = reader->ParseString(cXKString(text));
        return recorder.Joined();
    }
    cRecorder recorder;
    cJBRefPtr<cIJBMarkupReader> reader;
    bool ok = false;
};

TEST(MarkupReader, ReportsElementsAttributesAndText) {
    struct Case {
        const char* input;
        const char* log;
        bool ok;
    };
    const Case cases[] = {
        {"<button x=5 y=\"skip\">hi", "begin|start 7|attr 1=5 type 7|end 7|tag 7 1|text hi|end ok|", true},
        {"<12>", "begin|start 12|end 12|tag 12|end ok|", true},
        {"<0x0C x>", "begin|start 12|attr 1= type 0|end 12|tag 12 1|end ok|", true},
        {"<other x=1 a=\"b\" c>after", "begin|text after|end ok|", true},
        {"<BUTTON X=\"a &lt;&amp;&gt; &quot;q&apos; &bad; &\">",
         "begin|start 7|attr 1=a <&> \"q' &bad; & type 32782|end 7|tag 7 1|end ok|", true},
        {"<button x=word>", "begin|start 7|attr 1=word type 32782|end 7|tag 7 1|end ok|", true},
        {"<button x=button>", "begin|start 7|attr 1=7 type 7|end 7|tag 7 1|end ok|", true},
        {"text = more", "begin|text text = more|end ok|", true},
        {"<button>\n<x>", "begin|start 7|end 7|tag 7|text \n|start 1|end 1|tag 1|end ok|", true},
        {"</button>", "begin|end ok|", true},
        {"<>", "begin|end ok|", true},
        {"<button>=", "begin|start 7|end 7|tag 7|text =|end ok|", true},
        {"<=", "begin|end fail|", false},
        {"<button = >", "begin|start 7|end fail|", false},
        {"<button x==>", "begin|start 7|end fail|", false},
        {"<button y=<", "begin|start 7|end fail|", false},
        {"<button <", "begin|start 7|end fail|", false},
        {"<button x=1", "begin|start 7|end ok|", true},
    };
    Reader r;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(r.Parse(c.input), c.log);
        EXPECT_EQ(r.ok, c.ok);
    }
}

TEST(MarkupReader, NameTablesStackAndDecideTopDown) {
    Reader r;
    EXPECT_FALSE(r.reader->AddNameId("BUTTON", 9));  // names ignore case
    cJBRefPtr<cIJBNameTable> table = cJBRefPtr<cIJBNameTable>::Adopt(JBCreateNameTable());
    table->AddInteger("button", 3);
    cJBVariant* text = new cJBVariant("not an id");
    EXPECT_TRUE(table->AddValue("x", text));
    cJBVariant* unsignedId = new cJBVariant(uint32_t{44});
    EXPECT_TRUE(table->AddValue("/button", unsignedId));
    r.reader->PushNameTable(table.Get());
    EXPECT_EQ(r.Parse("<button x=1></button>"), "begin|start 3|end 3|tag 3|start 44|end 44|tag 44|end ok|");
    EXPECT_TRUE(r.reader->RemoveName("x"));
    EXPECT_FALSE(r.reader->RemoveName("x"));
    EXPECT_EQ(r.Parse("<button x=1>"), "begin|start 3|attr 1=1 type 7|end 3|tag 3 1|end ok|");
    EXPECT_TRUE(r.reader->PopNameTable());
    EXPECT_FALSE(r.reader->PopNameTable());
    EXPECT_EQ(r.Parse("<button>"), "begin|start 7|end 7|tag 7|end ok|");
    r.reader->ClearNames();
    EXPECT_EQ(r.Parse("<button>"), "begin|end ok|");

    cIJBVariant* found = nullptr;
    ASSERT_TRUE(table->Find("/BUTTON", &found));
    EXPECT_EQ(found->GetType(), kJBVarUint32);
    found->Release();
    EXPECT_FALSE(table->Find("missing", &found));
    table->Clear();
    EXPECT_FALSE(table->Find("button", &found));
}

TEST(MarkupReader, HandlersAreOptionalAndSwapped) {
    Reader r;
    r.recorder.withElements = false;
    r.reader->SetHandler(&r.recorder);
    EXPECT_EQ(r.Parse("<button x=5>t"), "begin|tag 7 1|text t|end ok|");
    EXPECT_FALSE(r.reader->SetHandler(nullptr));
    EXPECT_EQ(r.recorder.refs, 0u);
    EXPECT_EQ(r.Parse("<button>"), "");
    EXPECT_TRUE(r.ok);

    cJBRefPtr<cXKString> user(new cXKString("user"));
    r.reader->SetUserObject(user.Get());
    EXPECT_EQ(r.reader->GetUserObject(), user.Get());
    EXPECT_EQ(user->Release(), 1u);  // the reader holds one
    user->AddRef();
    r.reader->SetUserObject(nullptr);
}

TEST(MarkupReader, ParsesFilesAndRefusesMissingOnes) {
    k2gtest::TempFolder folder("markup");
    const std::string path = folder.Path() + "/script.txt";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("<button x=2>", file);
    fclose(file);
    Reader r;
    r.recorder.log.clear();
    EXPECT_TRUE(r.reader->ParseFile(cXKString(path.c_str())));
    EXPECT_EQ(r.recorder.Joined(), "begin|start 7|attr 1=2 type 7|end 7|tag 7 1|end ok|");
    r.recorder.log.clear();
    EXPECT_FALSE(r.reader->ParseFile(cXKString((folder.Path() + "/missing.txt").c_str())));
    const std::string empty = folder.Path() + "/empty.txt";
    fclose(fopen(empty.c_str(), "wb"));
    EXPECT_FALSE(r.reader->ParseFile(cXKString(empty.c_str())));
    EXPECT_FALSE(r.reader->ParseResource(cJBResourceKey{0, 0, 5, 0}));  // no resource manager
    EXPECT_TRUE(r.recorder.log.empty());
}

TEST(MarkupReader, ClassesComeFromTheFrameworkDirector) {
    cJBCOMDirector* director = GetFrameWorkClassDirector();
    void* out = nullptr;
    ASSERT_TRUE(director->GetClassObject(kJBCLSID_cXKMarkupReader, kJBIID_cIJBMarkupReader, &out));
    auto* reader = static_cast<cIJBMarkupReader*>(out);
    EXPECT_FALSE(reader->PopNameTable());
    EXPECT_EQ(reader->Release(), 0u);
    ASSERT_TRUE(director->GetClassObject(kJBCLSID_cXKNameTable, kJBIID_cIJBNameTable, &out));
    EXPECT_EQ(static_cast<cIJBNameTable*>(out)->Release(), 0u);
}

}  // namespace
