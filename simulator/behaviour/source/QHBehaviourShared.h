#pragma once
// What the behaviour resources share: the counted base with the resource key
// that the loader sets, and the 64-byte name field at the head of a record.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "framework/system/h/JBMemory.h"
#include "persist/framework/h/JBPersistResource.h"

class cIJBStreamable;
class cIJBString;
class cXKIStream;
class cXKOStream;

// The three base slots and the persisted-resource view of a resource whose
// main interface is I. Used on the main thread only.
template <class I>
class cQHKeyedResource : public I, public cIJBPersistResource, public cJBHeapObject {
public:
    explicit cQHKeyedResource(uint32_t type) { mKey.type = type; }
    cQHKeyedResource(const cQHKeyedResource&) = delete;
    cQHKeyedResource& operator=(const cQHKeyedResource&) = delete;

    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount <= 1) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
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
    uint32_t GetRefCount() override { return mRefCount; }

protected:
    ~cQHKeyedResource() override = default;
    // Ids 1 and 0x456B8F1D give the persisted-resource view.
    bool AnswerResource(uint32_t iid, void** out) {
        if (!out || (iid != 1 && iid != 0x456B8F1D))
            return false;
        *out = static_cast<cIJBPersistResource*>(this);
        AddRef();
        return true;
    }
    bool AnswerMain(void** out) {
        if (!out)
            return false;
        *out = static_cast<I*>(this);
        AddRef();
        return true;
    }

    uint32_t mRefCount = 0;
    cJBResourceKey mKey;
};

// The name field: its text up to the first NUL, or its first 63 bytes when
// it holds none. False when the stream fails.
bool QHReadNameField(cXKIStream& stream, cIJBString& out);
// The name cut to 63 bytes at a character boundary, then zero bytes up to 64.
bool QHWriteNameField(cXKOStream& stream, const cIJBString& name);
// 64 zero bytes read past, or written.
bool QHSkipNameField(cXKIStream& stream);
bool QHWriteEmptyNameField(cXKOStream& stream);

// A label string of a record of the given version: padded in the in-memory
// record below kQHLabelStreamStringsVersion (a stream that is no such
// record fails), the stream's own form from then on.
bool QHReadLabelString(cXKIStream& stream, int32_t version, cIJBString& out);

// Writes what object writes as the record of key, in the best writable
// segment of the key's group (replacing the record there, or making it);
// false when no segment takes it or a step fails.
bool QHWriteRecord(const cJBResourceKey& key, cIJBStreamable& object);
