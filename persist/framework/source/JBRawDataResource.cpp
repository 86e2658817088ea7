#include "persist/framework/h/JBRawDataResource.h"

#include <cstring>
#include <utility>
#include <vector>

#include "framework/system/h/JBRefCount.h"

namespace {

class cJBRawDataResource final : public cJBPersistResource, public cIJBRawDataResource {
public:
    cJBRawDataResource() = default;

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBRawDataResource*>(this), iid, out,
                                 {kJBIID_cIJBRawDataResource}) ||
               cJBPersistResource::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

    bool SetData(const void* bytes, uint32_t size) override {
        if (!bytes || size == 0) {
            JBMemFree(std::exchange(mData, nullptr));
            mCapacity = 0;
            mSize = 0;
            return true;
        }
        if (mCapacity < size) {
            auto* grown = static_cast<uint8_t*>(JBMemAlloc(size));
            if (!grown)
                return false;
            JBMemFree(std::exchange(mData, grown));
            mCapacity = size;
        }
        std::memmove(mData, bytes, size);
        mSize = size;
        return true;
    }
    const uint8_t* GetData() override { return mData; }
    uint32_t GetSize() override { return mSize; }

private:
    ~cJBRawDataResource() override { JBMemFree(mData); }

    uint8_t* mData = nullptr;
    uint32_t mCapacity = 0;
    uint32_t mSize = 0;
};

// The raw-data view of a resource, or null.
cJBRefPtr<cIJBRawDataResource> RawView(cIJBPersistResource* resource) {
    cJBRefPtr<cIJBRawDataResource> raw;
    if (resource)
        resource->QueryInterface(kJBIID_cIJBRawDataResource, raw.ReceiveInto());
    return raw;
}

// Any resource type may be bound to it; the record's bytes are the resource.
class cJBRawDataResourceFactory final : public cJBResourceFactory {
public:
    bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        ScopedLock hold(mLock);
        cJBRefPtr<cIJBRawDataResource> raw = RawView(resource);
        if (!raw || !record)
            return false;
        const uint32_t size = record->GetSize();
        if (size == 0)
            return raw->SetData(nullptr, 0);
        std::vector<uint8_t, JBAllocator<uint8_t>> bytes(size);
        return record->Read(bytes.data(), size) && raw->SetData(bytes.data(), size);
    }
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        ScopedLock hold(mLock);
        cJBRefPtr<cIJBRawDataResource> raw = RawView(resource);
        if (!raw || !record)
            return false;
        if (!raw->GetData() || raw->GetSize() == 0)
            return true;
        return record->Write(raw->GetData(), raw->GetSize());
    }

protected:
    bool DoCreateResource(uint32_t, uint32_t iid, void** out) override {
        cJBRefPtr<cIJBPersistResource> resource(new cJBRawDataResource);
        return resource->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};

}  // namespace

cIJBUnknown* JBCreateRawDataResource() {
    return static_cast<cIJBRawDataResource*>(new cJBRawDataResource);
}

cIJBUnknown* JBCreateRawDataResourceFactory() {
    return static_cast<cIJBResourceFactory*>(new cJBRawDataResourceFactory);
}
