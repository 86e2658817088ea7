#include "persist/framework/h/JBPersistResource.h"

#include "framework/system/h/JBRefCount.h"

// ---------------------------------------------------------------- resource

bool cJBPersistResource::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBPersistResource*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBPersistResource});
}

uint32_t cJBPersistResource::AddRef() { return AtomicAdd(&mRefCount, 1); }

uint32_t cJBPersistResource::Release() {
    uint32_t remaining = 0;
    if (!JBAtomicReleaseIsLast(&mRefCount, remaining))
        return remaining;
    delete this;
    return 0;
}

void cJBPersistResource::GetKey(cJBResourceKey& out) { out = mKey; }

bool cJBPersistResource::SetKey(const cJBResourceKey& key) {
    mKey = key;
    return true;
}

uint32_t cJBPersistResource::GetType() { return mKey.type; }
uint32_t cJBPersistResource::GetGroup() { return mKey.group; }
uint32_t cJBPersistResource::GetInstance() { return mKey.instance; }

bool cJBPersistResource::SetType(uint32_t type) {
    mKey.type = type;
    return true;
}

bool cJBPersistResource::SetGroup(uint32_t group) {
    mKey.group = group;
    return true;
}

bool cJBPersistResource::SetInstance(uint32_t instance) {
    mKey.instance = instance;
    return true;
}

uint32_t cJBPersistResource::GetRefCount() { return __atomic_load_n(&mRefCount, __ATOMIC_ACQUIRE); }

// ---------------------------------------------------------------- factory

bool cJBResourceFactory::QueryInterface(uint32_t iid, void** out) {
    return JBAnswerInterface(static_cast<cIJBResourceFactory*>(this), iid, out,
                             {kJBIID_cIJBUnknown, kJBIID_cIJBResourceFactory});
}

uint32_t cJBResourceFactory::AddRef() {
    ScopedLock hold(mLock);
    return ++mRefCount;
}

uint32_t cJBResourceFactory::Release() {
    mLock.Lock();
    if (mRefCount < 2) {
        mLock.Unlock();
        delete this;
        return 0;
    }
    const uint32_t count = --mRefCount;
    mLock.Unlock();
    return count;
}

bool cJBResourceFactory::CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out,
                                          uint32_t optionA, uint32_t optionB) {
    if (!record)
        return false;
    ScopedLock hold(mLock);
    const cJBResourceKey* stored = record->GetKey();
    if (!stored)
        return false;
    const cJBResourceKey key = *stored;
    cIJBPersistResource* resource = nullptr;
    const bool made = (optionA || optionB)
                          ? CreateResource(key.type, kJBIID_cIJBPersistResource,
                                           reinterpret_cast<void**>(&resource), optionA, optionB)
                          : DoCreateResource(key.type, kJBIID_cIJBPersistResource,
                                             reinterpret_cast<void**>(&resource));
    if (!made || !resource)
        return false;
    resource->SetKey(key);
    const bool ok = ReadResource(resource, record) && resource->QueryInterface(iid, out);
    resource->Release();
    return ok;
}

bool cJBResourceFactory::CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t, uint32_t) {
    return DoCreateResource(type, iid, out);
}

namespace {
// The record's typed view, or null.
cJBRefPtr<cIJBPersistDBSerialRecord> SerialView(cIJBPersistDBRecord* record) {
    cJBRefPtr<cIJBPersistDBSerialRecord> serial;
    if (record)
        record->QueryInterface(kJBIID_cIJBPersistDBSerialRecord, serial.ReceiveInto());
    return serial;
}
}  // namespace

bool cJBResourceFactory::ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) {
    ScopedLock hold(mLock);
    cJBRefPtr<cIJBPersistDBSerialRecord> serial = SerialView(record);
    return serial && DoReadResource(resource, serial.Get());
}

bool cJBResourceFactory::WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) {
    ScopedLock hold(mLock);
    cJBRefPtr<cIJBPersistDBSerialRecord> serial = SerialView(record);
    return serial && DoWriteResource(resource, serial.Get());
}

bool cJBResourceFactory::CreateFromRecord(cIJBPersistDBRecord* record, uint32_t iid, void** out) {
    return CreateFromRecord(record, iid, out, 0, 0);
}
