#pragma once
// The slots a simulation resource with several interfaces shares: one
// reference count (the object deletes itself when a release finds it at 1
// or below) and the resource key operations.

#include <cstdint>

#include "framework/system/h/JBMemory.h"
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
