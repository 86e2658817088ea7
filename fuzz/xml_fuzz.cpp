// XML comes from content packs and user folders: any bytes, fed in two
// chunks, must parse or fail cleanly, and every string handed to a handler
// must be readable.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBXMLParser.h"
#include "framework/text/h/JBString.h"

namespace {

volatile std::size_t gSink;

void Touch(const char* s) {
    if (s)
        gSink = gSink + std::strlen(s);
}
void Touch(const char* s, int n) {
    if (n < 0)
        __builtin_trap();
    for (int i = 0; i < n; ++i)
        gSink = gSink + static_cast<unsigned char>(s[i]);
}

class cToucher final : public cIJBXMLDocumentHandler,
                       public cIJBXMLDeclHandler,
                       public cIJBXMLDefaultHandler,
                       public cIJBXMLCommentHandler,
                       public cIJBXMLPIHandler {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Lives on the stack for the whole input.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    bool StartElement(const char* name, const char** atts, int count, int specified) override {
        Touch(name);
        if (specified > count)
            __builtin_trap();
        for (int i = 0; i < count; ++i)
            Touch(atts[i]);
        if (atts[count] != nullptr)
            __builtin_trap();
        return true;
    }
    bool EndElement(const char* name) override { return Touch(name), true; }
    bool Characters(const char* text, int length) override { return Touch(text, length), true; }
    bool StartCdata() override { return true; }
    bool EndCdata() override { return true; }
    bool Reserved8() override { __builtin_trap(); }
    bool Reserved9() override { __builtin_trap(); }
    bool StartNamespace(const char* prefix, const char* uri) override {
        Touch(prefix);
        Touch(uri);
        return true;
    }
    bool NotationDecl(const char* name, const char* base, const char* systemId,
                      const char* publicId) override {
        Touch(name);
        Touch(base);
        Touch(systemId);
        Touch(publicId);
        return true;
    }
    bool UnparsedEntityDecl(const char* name, const char* base, const char* systemId,
                            const char* publicId, const char* notation) override {
        Touch(name);
        Touch(base);
        Touch(systemId);
        Touch(publicId);
        Touch(notation);
        return true;
    }
    bool DefaultText(const char* text, int length) override { return Touch(text, length), true; }
    bool Comment(const char* text) override { return Touch(text), true; }
    bool ProcessingInstruction(const char* target, const char* data) override {
        Touch(target);
        Touch(data);
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 16))
        return 0;
    const uint8_t flags = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const uint32_t length = static_cast<uint32_t>(size - 1);
    const uint32_t split = length == 0 ? 0 : (flags >> 2) % (length + 1);

    cIJBUnknown* object = CreateXMLParser();
    cIJBXMLParser* parser = nullptr;
    if (!object->QueryInterface(kJBIID_cIJBXMLParser, reinterpret_cast<void**>(&parser)))
        __builtin_trap();
    cToucher toucher;
    parser->SetNoNamespaces(flags & 1);
    parser->SetDocumentHandler(&toucher);
    parser->SetDeclHandler(&toucher);
    if (flags & 2) {
        parser->SetDefaultHandler(&toucher);
        parser->SetCommentHandler(&toucher);
        parser->SetPIHandler(&toucher);
    }
    // Exact-size heap copies of each chunk.
    std::vector<char> first(text, text + split);
    std::vector<char> second(text + split, text + length);
    bool ok = first.empty() || parser->Parse(first.data(), split, false);
    if (ok)
        ok = parser->Parse(second.data(), length - split, true);
    parser->GetErrorCode();
    parser->GetLine();
    parser->GetColumn();
    parser->GetByteIndex();
    parser->GetByteCount();
    cXKString base;
    parser->GetBase(base);
    (void)ok;
    parser->Release();
    return 0;
}
