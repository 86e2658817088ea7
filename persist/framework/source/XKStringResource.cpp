#include "persist/framework/h/XKStringResource.h"

#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBPersistResource.h"

namespace {

// A framework string that is also a resource. The resource part's count is
// the object's count.
class cXKStringResource final : public cXKString, public cJBPersistResource {
public:
    using cXKString::operator new;
    using cXKString::operator delete;

    cXKStringResource() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kJBIID_cIJBPersistResource)
            return cJBPersistResource::QueryInterface(iid, out);
        return cXKString::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

private:
    ~cXKStringResource() override = default;
};

class cXKStringResourceFactory final : public cJBResourceFactory {
protected:
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        cJBRefPtr<cIJBPersistResource> resource(new cXKStringResource);
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBString> text;
        if (!resource || !record || !resource->QueryInterface(kJBIID_cIJBString, text.ReceiveInto()) || !text)
            return false;
        return record->ReadString(*text);
    }
    bool DoWriteResource(cIJBPersistResource* resource, cIJBPersistDBSerialRecord* record) override {
        cJBRefPtr<cIJBString> text;
        if (!resource || !record || !resource->QueryInterface(kJBIID_cIJBString, text.ReceiveInto()) || !text)
            return false;
        return record->WriteString(*text);
    }
};

}  // namespace

cIJBUnknown* JBCreateStringResource() { return static_cast<cIJBString*>(new cXKStringResource); }

cIJBUnknown* JBCreateStringResourceFactory() {
    return static_cast<cIJBResourceFactory*>(new cXKStringResourceFactory);
}
