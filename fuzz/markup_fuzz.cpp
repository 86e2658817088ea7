// Window scripts are read from content packs: any bytes must parse or fail
// cleanly, every callback must get readable data, and attribute counts must
// match the attributes reported.

#include <cstddef>
#include <cstdint>

#include "framework/io/h/JBMarkupReader.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "framework/text/h/JBVariant.h"
#include "fuzz/FuzzSupport.h"

namespace {

volatile std::size_t gSink;

class cToucher final : public cIJBMarkupHandler, public cIJBMarkupElementHandler, public cIJBMarkupTagHandler {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBMarkupElementHandler)
            *out = static_cast<cIJBMarkupElementHandler*>(this);
        else if (iid == kJBIID_cIJBMarkupTagHandler)
            *out = static_cast<cIJBMarkupTagHandler*>(this);
        else
            return false;
        return true;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void OnParseBegin(cIJBMarkupReader*) override { attributes = 0; }
    void OnParseEnd(cIJBMarkupReader*, bool) override {}
    void OnText(cIJBMarkupReader*, const cIJBString& text) override {
        for (uint32_t i = 0; i < text.Length(); ++i)
            gSink = gSink + static_cast<unsigned char>(text.Data()[i]);
    }
    void OnElementStart(cIJBMarkupReader*, uint32_t id) override {
        gSink = gSink + id;
        attributes = 0;
    }
    void OnElementEnd(cIJBMarkupReader*, uint32_t id) override { gSink = gSink + id; }
    void OnAttribute(cIJBMarkupReader*, uint32_t id, const cIJBVariant& value) override {
        cXKString text;
        value.GetValString(text, 0, ',');
        gSink = gSink + id + text.Length();
        ++attributes;
    }
    void OnTag(cIJBMarkupReader*, uint32_t, const sJBMarkupAttribute* list, uint32_t count) override {
        k2gfuzz::Check(count == attributes);
        for (uint32_t i = 0; i < count; ++i)
            gSink = gSink + list[i].id + list[i].value->GetType();
    }
    uint32_t attributes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cToucher handler;
    cJBRefPtr<cIJBMarkupReader> reader = cJBRefPtr<cIJBMarkupReader>::Adopt(JBCreateMarkupReader());
    reader->SetHandler(&handler);
    reader->AddNameId("button", 7);
    reader->AddNameId("x", 1);
    reader->AddNameId("/button", 8);
    reader->AddNameValue("word", new cJBVariant("value"));
    reader->ParseString(cXKString(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size)));
    return 0;
}
