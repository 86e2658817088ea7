#include "framework/kernel/h/JBXMLWriter.h"

#include <cstring>
#include <new>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"

namespace {

// What the last written construct left open.
enum class eOpen { kNone, kStartTag, kProcessingInstruction, kCData };

class cJBXmlWriter : public cIJBXmlWriter, public cJBHeapObject {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBXmlWriter*>(this), iid, out,
                                 {kJBIID_cIJBXmlWriter, kJBIID_cIJBUnknown});
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

    bool WriteHeader() override {
        return StartProcessingInstruction("xml") && WriteAttribute("version", "1.0") &&
               WriteAttribute("encoding", "UTF-8") && EndProcessingInstruction();
    }

    bool StartElement(const char* name) override {
        if (!CloseOpen() || !Indent())
            return false;
        // The depth counts the element once its tag has begun, so that a
        // failed write still leaves the caller's EndElement balanced.
        ++mDepth;
        mOpen = eOpen::kStartTag;
        mJustStarted = true;
        return Put("<") && Put(name);
    }

    bool EndElement(const char* name) override {
        --mDepth;
        switch (mOpen) {
        case eOpen::kProcessingInstruction:
            return false;
        case eOpen::kStartTag:
            mOpen = eOpen::kNone;
            mJustStarted = false;
            return Put("/>");
        case eOpen::kCData:
            mOpen = eOpen::kNone;
            if (!Put("]]>"))
                return false;
            break;
        case eOpen::kNone:
            break;
        }
        const bool sameLine = mJustStarted;
        mJustStarted = false;
        if (!sameLine && !Indent())
            return false;
        return Put("</") && Put(name) && Put(">");
    }

    bool StartProcessingInstruction(const char* target) override {
        if (!CloseOpen())
            return false;
        mOpen = eOpen::kProcessingInstruction;
        mJustStarted = false;
        return Put("<?") && Put(target);
    }

    bool EndProcessingInstruction() override {
        mJustStarted = false;
        if (mOpen != eOpen::kProcessingInstruction) {
            if (mOpen == eOpen::kStartTag)
                mOpen = eOpen::kNone;
            return false;
        }
        mOpen = eOpen::kNone;
        return Put("?>");
    }

    bool WriteAttribute(const char* name, const char* value) override {
        if (mOpen != eOpen::kStartTag && mOpen != eOpen::kProcessingInstruction)
            return false;
        return Put(" ") && Put(name) && Put("=\"") && PutEscaped(value) && Put("\"");
    }

    bool WriteText(const char* text) override { return CloseOpen() && PutEscaped(text); }

    bool WriteCData(const char* text) override {
        if (mOpen != eOpen::kCData) {
            if (!CloseOpen())
                return false;
            mOpen = eOpen::kCData;
            if (!Put("<![CDATA["))
                return false;
        }
        return Put(text);
    }

    bool WriteComment(const char* text) override {
        if (!CloseOpen() || !Put("<!-- "))
            return false;
        // A comment may not hold "--"; runs of hyphens collapse to one.
        const char* p = text ? text : "";
        while (*p) {
            const char* run = p;
            while (*p && *p != '-')
                ++p;
            if (p != run && !WriteRaw(run, static_cast<uint32_t>(p - run)))
                return false;
            if (*p == '-') {
                if (!Put("-"))
                    return false;
                while (*p == '-')
                    ++p;
            }
        }
        return Put(" -->");
    }

protected:
    cJBXmlWriter() = default;
    virtual ~cJBXmlWriter() = default;

    bool mIndent = true;

private:
    bool Put(const char* text) {
        if (!text)
            return true;
        return WriteRaw(text, static_cast<uint32_t>(std::strlen(text)));
    }

    bool PutEscaped(const char* text) {
        const char* p = text ? text : "";
        while (*p) {
            const char* run = p;
            while (*p && !std::strchr("\"&'<>", *p))
                ++p;
            if (p != run && !WriteRaw(run, static_cast<uint32_t>(p - run)))
                return false;
            if (!*p)
                break;
            const char* entity = "";
            switch (*p) {
            case '"': entity = "&quot;"; break;
            case '&': entity = "&amp;"; break;
            case '\'': entity = "&apos;"; break;
            case '<': entity = "&lt;"; break;
            default: entity = "&gt;"; break;
            }
            if (!Put(entity))
                return false;
            ++p;
        }
        return true;
    }

    bool CloseOpen() {
        const eOpen open = mOpen;
        mOpen = eOpen::kNone;
        switch (open) {
        case eOpen::kStartTag: return Put(">");
        case eOpen::kProcessingInstruction: return Put("?>");
        case eOpen::kCData: return Put("]]>");
        case eOpen::kNone: break;
        }
        return true;
    }

    bool Indent() {
        if (!mIndent)
            return true;
        if (!Put("\n"))
            return false;
        static const char kSpaces[] = "                                ";
        int64_t columns = static_cast<int64_t>(mDepth) * 2;
        while (columns > 0) {
            const uint32_t n = columns > 32 ? 32u : static_cast<uint32_t>(columns);
            if (!WriteRaw(kSpaces, n))
                return false;
            columns -= n;
        }
        return true;
    }

    uint32_t mRefCount = 0;
    eOpen mOpen = eOpen::kNone;
    int32_t mDepth = 0;
    bool mJustStarted = false;
};

class cJBXmlFileWriter final : public cJBXmlWriter, public cIJBXmlWriterOutput {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBXmlWriterOutput*>(this), iid, out, {kJBIID_cIJBXmlWriterOutput}) ||
               cJBXmlWriter::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBXmlWriter::AddRef(); }
    uint32_t Release() override { return cJBXmlWriter::Release(); }

    bool WriteRaw(const char* chars, uint32_t length) override {
        if (!mOutput)
            return false;
        return length == 0 || mOutput->Write(chars, length);
    }

    bool SetOutput(cXKOStream* output, bool indent) override {
        mOutput = output;
        mIndent = indent;
        return true;
    }

private:
    cJBRefPtr<cXKOStream> mOutput;
};

class cJBXmlStringWriter final : public cJBXmlWriter, public cIJBXmlStringWriter {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBXmlStringWriter*>(this), iid, out, {kJBIID_cIJBXmlStringWriter}) ||
               cJBXmlWriter::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBXmlWriter::AddRef(); }
    uint32_t Release() override { return cJBXmlWriter::Release(); }

    bool WriteRaw(const char* chars, uint32_t length) override {
        if (length != 0)
            mText.AppendChars(chars, length);
        return true;
    }

    cIJBString* GetString() override { return &mText; }
    const char* GetText() override { return mText.CStr(); }
    uint32_t GetLength() override { return mText.Length(); }

    ~cJBXmlStringWriter() override = default;

private:
    cXKString mText;
};

class cJBXmlWriterDirector final : public cJBCOMDirector {
public:
    cJBXmlWriterDirector() {
        RegisterClassFactory(kJBCLSID_cJBXmlFileWriter, &CreateXmlFileWriter);
        RegisterClassFactory(kJBCLSID_cJBXmlStringWriter, &CreateXmlStringWriter);
    }
    uint32_t GetDirectorID() override { return kJBDirectorID_XmlWriter; }
};

}  // namespace

cIJBUnknown* CreateXmlFileWriter() {
    try {
        return static_cast<cIJBXmlWriter*>(new cJBXmlFileWriter());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cIJBUnknown* CreateXmlStringWriter() {
    try {
        return static_cast<cIJBXmlWriter*>(new cJBXmlStringWriter());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

cJBCOMDirector* GetXmlWriterDirector() {
    static cJBXmlWriterDirector director;
    return &director;
}
