#pragma once
// Attribute connections between objects. An attribute is a 32-bit message id;
// an object fires one of its attributes with two words, and every attribute
// of another object connected to it receives the call. An object can also ask
// its connected peers a yes-or-no question. Every connection of the process
// lives in one table, the object registry, reached through a system service
// that the kernel director registers at start-up.
//
// Objects are keyed by identity: an object answers kJBIID_ObjectIdentity in
// its QueryInterface with its canonical pointer and no reference; one that
// does not is keyed by the pointer it was given as.
//
// Nothing here takes a lock: connections are made and used on one thread at
// a time.

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/kernel/h/JBUnknown.h"
#include "framework/system/h/JBMemory.h"
#include "framework/system/h/JBRefCount.h"

struct JBMessageDescriptor;
class cIJBMessageTarget;
class cIJBAttributeObject;

constexpr uint32_t kJBIID_ObjectIdentity = 0xFB859324;
constexpr uint32_t kJBIID_cIJBAttributeObject = 0x3B253DC7;
constexpr uint32_t kJBIID_cIJBObjectRegistry = 0xBB254040;
constexpr uint32_t kJBIID_cIJBObjectRegistryService = 0x1B1E895A;
constexpr uint32_t kJBIID_cIJBAttributeRelay = 0xAD6C43F1;

constexpr uint32_t kJBCLSID_cJBObjectRegistryService = 0x3B1E8967;
constexpr uint32_t kJBCLSID_cJBInputBindings = 0xBC168268;
constexpr uint32_t kJBCLSID_cJBAttributeRelay = 0xAD6C43E8;

constexpr uint32_t kJBSID_ObjectRegistry = 0x5B1E896F;
constexpr int32_t kJBObjectRegistryServicePriority = 5000001;
constexpr uint32_t kJBDirectorID_Kernel = 0x3B1E8612;

// The type of the framework message a relay hands its listener: data1 is the
// attribute, data2 and data3 its two words.
constexpr uint32_t kJBMsgAttributeRelayed = 0xED6C1159;

// Type ids of the records that accompany notifications.
constexpr uint32_t kJBTypeID_ConnectionChangedData = 0xDB27D6D4;
constexpr uint32_t kJBTypeID_AttributeInfosUpdatedData = 0x7B256782;

// ---------------------------------------------------------------- records

// A typed record passed by pointer in an attribute's second word.
class cJBTypedData {
public:
    virtual ~cJBTypedData() = default;
    // Copies the other record's payload; a record of another type is ignored.
    virtual void Assign(const cJBTypedData& other) = 0;
    virtual void AssignAgain(const cJBTypedData& other) { Assign(other); }
    virtual uint32_t GetTypeID() const = 0;
    virtual uint32_t GetSize() const = 0;      // the whole object
    virtual uint32_t GetDataSize() const = 0;  // the payload
    // Builds a copy in caller storage of GetSize() bytes; nothing for null.
    virtual void CopyTo(void* storage) const = 0;

protected:
    cJBTypedData() = default;
    cJBTypedData(const cJBTypedData&) = default;
    cJBTypedData& operator=(const cJBTypedData&) = default;
};

// What ConnectionChanged carries: which connection was made or removed.
class cJBConnectionChangedData final : public cJBTypedData {
public:
    enum : uint32_t { kConnected = 0, kDisconnected = 1 };
    struct Payload {
        uint32_t kind = kConnected;
        cIJBAttributeObject* source = nullptr;  // identities
        cIJBAttributeObject* target = nullptr;
        uint32_t sourceAttribute = 0;
        uint32_t targetAttribute = 0;

        bool operator==(const Payload&) const = default;
    };

    cJBConnectionChangedData() = default;
    explicit cJBConnectionChangedData(const Payload& payload) : data(payload) {}

    void Assign(const cJBTypedData& other) override {
        if (other.GetTypeID() == kJBTypeID_ConnectionChangedData)
            data = static_cast<const cJBConnectionChangedData&>(other).data;
    }
    uint32_t GetTypeID() const override { return kJBTypeID_ConnectionChangedData; }
    uint32_t GetSize() const override { return sizeof(cJBConnectionChangedData); }
    uint32_t GetDataSize() const override { return sizeof(Payload); }
    void CopyTo(void* storage) const override {
        if (storage)
            new (storage) cJBConnectionChangedData(*this);
    }

    Payload data;
};

// What AttributeInfosUpdated carries: nothing.
class cJBAttributeInfosUpdatedData final : public cJBTypedData {
public:
    void Assign(const cJBTypedData&) override {}
    uint32_t GetTypeID() const override { return kJBTypeID_AttributeInfosUpdatedData; }
    uint32_t GetSize() const override { return sizeof(cJBAttributeInfosUpdatedData); }
    uint32_t GetDataSize() const override { return 0; }
    void CopyTo(void* storage) const override {
        if (storage)
            new (storage) cJBAttributeInfosUpdatedData(*this);
    }
};

// ---------------------------------------------------------------- cursors

// One end of a connection as seen from the other.
struct sJBConnectionPeer {
    cIJBAttributeObject* object = nullptr;  // identity
    uint32_t attribute = 0;

    bool operator==(const sJBConnectionPeer&) const = default;
};

// A position in a list of connections. QueryInterface answers id 1 only.
class cIJBConnectionCursor : public cIJBUnknown {
public:
    // A new cursor at the same position, with one reference for the caller.
    virtual cIJBConnectionCursor* Clone() = 0;
    virtual bool Equals(cIJBConnectionCursor* other) = 0;
    // Writes the peer at the position into out and returns out.
    virtual sJBConnectionPeer& Current(sJBConnectionPeer& out) = 0;
    virtual void Next() = 0;

protected:
    ~cIJBConnectionCursor() = default;
};

// A walk over a sequence: {walker, begin, end}, each held. Walk it with
//   while (!range.walker->Equals(range.end.Get())) { use Current; Next(); }
template <class Cursor>
struct cJBCursorRange {
    // Declared so that destruction releases end, begin, then walker.
    cJBRefPtr<Cursor> walker;
    cJBRefPtr<Cursor> begin;
    cJBRefPtr<Cursor> end;
};

// Fills the range as {begin's clone, begin, end}; each is held by the range.
template <class Cursor>
void InitRefTriple(cJBCursorRange<Cursor>& range, Cursor* begin, Cursor* end) {
    cJBRefPtr<Cursor> b(begin), e(end);
    range.end.Reset();
    range.begin.Reset();
    range.walker = cJBRefPtr<Cursor>::Adopt(b->Clone());
    range.begin = b;
    range.end = e;
}

// Releases end, begin, then walker.
template <class Cursor>
void ReleaseRefTriple(cJBCursorRange<Cursor>& range) {
    range.end.Reset();
    range.begin.Reset();
    range.walker.Reset();
}

using JBConnectionRange = cJBCursorRange<cIJBConnectionCursor>;
// Attribute ids; the cursors keep their list alive.
using JBAttributeIdRange = cJBCursorRange<cJBObjectRef>;

// ---------------------------------------------------------------- interfaces

class cIJBAttributeObject : public cIJBUnknown {
public:
    // A connected source fired attribute at this object (sender is the
    // source; null for a ConnectionChanged notification).
    virtual void OnAttribute(uint32_t attribute, JBWord a, JBWord b, cIJBAttributeObject* sender) = 0;
    virtual bool Query(uint32_t attribute, JBWord a, JBWord b) = 0;
    // Calls OnAttribute(peer attribute, a, b, this) on every peer connected
    // to (this, attribute), in the order they were connected.
    virtual void Fire(uint32_t attribute, JBWord a, JBWord b) = 0;
    // True when there is at least one peer and every one answered true.
    virtual bool QueryConnected(uint32_t attribute, JBWord a, JBWord b) = 0;
    virtual void Reserved7(uint32_t, uint32_t, uint32_t) = 0;
    virtual void Connect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) = 0;
    virtual void Disconnect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) = 0;
    virtual void Reserved10(uint32_t, uint32_t, uint32_t) = 0;
    // True while the object is the source of at least one connection.
    virtual bool HasConnections() = 0;
    virtual uint32_t GetAttributeInfoCount() = 0;
    virtual void EnumerateAttributeInfos(JBAttributeIdRange& out) = 0;
    // The descriptor of id; the empty descriptor (id 0) when there is none.
    virtual void GetAttributeInfo(JBMessageDescriptor& out, uint32_t id) = 0;

protected:
    virtual ~cIJBAttributeObject() = default;
};

// The connection table. AddRef and Release return 1: it lives until exit.
class cIJBObjectRegistry : public cIJBUnknown {
public:
    // Notifies source, then target, with ConnectionChanged (kind 0).
    virtual void Connect(cIJBAttributeObject* source, uint32_t sourceAttribute, cIJBAttributeObject* target,
                         uint32_t targetAttribute) = 0;
    // Removes one such connection and notifies both ends (kind 1). A
    // connection that does not exist is ignored, without notifications.
    virtual void Disconnect(cIJBAttributeObject* source, uint32_t sourceAttribute, cIJBAttributeObject* target,
                            uint32_t targetAttribute) = 0;
    // Removes every connection of the object, on both sides.
    virtual void DisconnectAll(cIJBAttributeObject* object) = 0;
    virtual bool HasOutgoing(cIJBAttributeObject* object) = 0;
    virtual bool HasIncoming(cIJBAttributeObject* object) = 0;
    virtual uint32_t CountOutgoing(cIJBAttributeObject* object, uint32_t attribute) = 0;
    virtual uint32_t CountIncoming(cIJBAttributeObject* object, uint32_t attribute) = 0;
    // The targets of (object, attribute), or for the incoming form its
    // sources. The range reads the live table: changing the connections it
    // walks ends its use.
    virtual void EnumerateOutgoing(JBConnectionRange& out, cIJBAttributeObject* object, uint32_t attribute) = 0;
    virtual void EnumerateIncoming(JBConnectionRange& out, cIJBAttributeObject* object, uint32_t attribute) = 0;
    virtual bool IsConnected(cIJBAttributeObject* source, uint32_t sourceAttribute, cIJBAttributeObject* target,
                             uint32_t targetAttribute) = 0;

protected:
    virtual ~cIJBObjectRegistry() = default;
};

class cIJBObjectRegistryService : public cIJBUnknown {
public:
    // The process's registry; no reference is added.
    virtual cIJBObjectRegistry* GetRegistry() = 0;

protected:
    ~cIJBObjectRegistryService() = default;
};

// Turns attribute calls into framework messages for one listener.
class cIJBAttributeRelay : public cIJBUnknown {
public:
    // Lists every descriptor of the base message registry.
    virtual void AddAllAttributeInfos() = 0;
    // Disconnects the relay from everything, forgets its attributes and its
    // listener.
    virtual void Reset() = 0;
    virtual void SetListener(cIJBMessageTarget* target) = 0;
    // Lists the source's attribute id (once) and connects the source's id to
    // the relay's own id.
    virtual void AddAttributeFrom(cIJBAttributeObject* source, uint32_t id) = 0;

protected:
    ~cIJBAttributeRelay() = default;
};

// ---------------------------------------------------------------- base class

// The base of objects that take part in connections. The count word's top bit
// records whether the object is the source of a connection, so that Fire and
// QueryConnected of an unconnected object never touch the registry. When the
// last reference goes, every connection of the object is removed (with
// notifications) before it is deleted.
class cJBAttributeObject : public cIJBAttributeObject, public cJBHeapObject {
public:
    cJBAttributeObject() = default;
    cJBAttributeObject(const cJBAttributeObject&) = delete;
    cJBAttributeObject& operator=(const cJBAttributeObject&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;
    // ConnectionChanged refreshes the has-connections flag.
    void OnAttribute(uint32_t attribute, JBWord a, JBWord b, cIJBAttributeObject* sender) override;
    bool Query(uint32_t attribute, JBWord a, JBWord b) override;
    void Fire(uint32_t attribute, JBWord a, JBWord b) override;
    bool QueryConnected(uint32_t attribute, JBWord a, JBWord b) override;
    void Reserved7(uint32_t, uint32_t, uint32_t) override {}
    void Connect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) override;
    void Disconnect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) override;
    void Reserved10(uint32_t, uint32_t, uint32_t) override {}
    bool HasConnections() override;
    // The base message registry's descriptors.
    uint32_t GetAttributeInfoCount() override;
    void EnumerateAttributeInfos(JBAttributeIdRange& out) override;
    void GetAttributeInfo(JBMessageDescriptor& out, uint32_t id) override;

    uint32_t GetRefCount() const { return mCount & kCountMask; }

protected:
    ~cJBAttributeObject() override = default;

private:
    static constexpr uint32_t kHasOutgoing = 0x80000000u;
    static constexpr uint32_t kCountMask = 0x7FFFFFFFu;
    uint32_t mCount = 0;
};

// ---------------------------------------------------------------- functions

// The identity an object is keyed by.
cIJBAttributeObject* ObjectIdentity(cIJBAttributeObject* object);

// The registry while the registry service is registered, else null (asked
// again on the next call). No reference for the caller.
cIJBObjectRegistry* GetObjectRegistry();

// The registry service with a reference for the caller, or null.
cJBRefPtr<cIJBObjectRegistryService> FetchObjectRegistryService();

// Class factories: each makes a new object with a count of 0. The relay's
// gives its relay interface.
cIJBUnknown* JBNewObjectRegistryService();
cIJBUnknown* JBNewAttributeRelay();
