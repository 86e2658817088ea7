#pragma once
// The slots a simulation resource with several interfaces shares: one
// reference count (the object deletes itself when a release finds it at 1
// or below) and the resource key operations.

#include <cstdint>

#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"
#include "persist/framework/h/JBPersistResource.h"

// The resource key operations over a base that is a persist resource.
template <class Base>
class cQHResourceKeySlots : public Base {
public:
    void GetKey(cJBResourceKey& out) override { out = mKey; }
    bool SetKey(const cJBResourceKey& key) override {
        mKey = key;
        return true;
    }
    uint32_t GetType() override { return mKey.type; }
    uint32_t GetGroup() override { return mKey.group; }
    uint32_t GetInstance() override { return mKey.instance; }
    bool SetType(uint32_t type) override {
        mKey.type = type;
        return true;
    }
    bool SetGroup(uint32_t group) override {
        mKey.group = group;
        return true;
    }
    bool SetInstance(uint32_t instance) override {
        mKey.instance = instance;
        return true;
    }

protected:
    cJBResourceKey mKey;
};

template <class... Interfaces>
class cQHResourceSlots : public Interfaces..., public cQHResourceKeySlots<cIJBPersistResource>, public cJBHeapObject {
public:
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    uint32_t GetRefCount() override { return mRefCount; }

protected:
    ~cQHResourceSlots() override = default;

    uint32_t mRefCount = 0;
};

// A factory for one resource type whose objects read and write themselves
// through the record's own streams. Prepare may ready an object before it
// reads (the default does nothing).
template <class I, uint32_t kIID, class C, uint32_t kType>
class cQHRecordResourceFactory : public cJBResourceFactory {
public:
    bool ReadResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<I> object;
        return resource && resource->QueryInterface(kIID, object.ReceiveInto()) && Prepare(object.Get(), record) &&
               object->ReadFrom(record);
    }
    bool WriteResource(cIJBPersistResource* resource, cIJBPersistDBRecord* record) override {
        cJBRefPtr<I> object;
        return resource && resource->QueryInterface(kIID, object.ReceiveInto()) && object->WriteTo(record);
    }

protected:
    virtual bool Prepare(I*, cIJBPersistDBRecord*) { return true; }
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override {
        if (type != kType)
            return false;
        cJBRefPtr<I> object(new C);
        return object->QueryInterface(iid, out);
    }
    bool DoReadResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
    bool DoWriteResource(cIJBPersistResource*, cIJBPersistDBSerialRecord*) override { return false; }
};
