#pragma once
// What the behaviour resources share: the counted base with the resource key
// that the loader sets, and the 64-byte name field at the head of a record.

#include <cstdint>

#include "framework/kernel/h/JBPersistKey.h"
#include "persist/framework/h/JBPersistResource.h"

class cIJBStreamable;
class cIJBString;
class cXKIStream;
class cXKOStream;

// A resource whose main interface is I, with the persisted-resource view
// (count and key) of the resource database's base. The final overriders of
// the three base slots serve both interfaces.
template <class I>
class cQHKeyedResource : public I, public cJBPersistResource {
public:
    explicit cQHKeyedResource(uint32_t type) { mKey.type = type; }

    uint32_t AddRef() override { return cJBPersistResource::AddRef(); }
    uint32_t Release() override { return cJBPersistResource::Release(); }

protected:
    ~cQHKeyedResource() override = default;
    // Ids 1 and 0x456B8F1D give the persisted-resource view.
    bool AnswerResource(uint32_t iid, void** out) { return cJBPersistResource::QueryInterface(iid, out); }
    bool AnswerMain(void** out) {
        if (!out)
            return false;
        *out = static_cast<I*>(this);
        AddRef();
        return true;
    }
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
