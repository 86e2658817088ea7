#include <functional>
#include <map>
#include <unordered_map>

#include "framework/kernel/h/JBConnections.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"

namespace {

using Peer = sJBConnectionPeer;
using PeerMap = std::multimap<uint32_t, Peer>;
using Table = std::unordered_map<cIJBAttributeObject*, PeerMap>;

// A position in one multimap of the registry. It holds no reference on the
// registry, which lives until exit.
class cJBConnectionCursor final : public cJBCountedSlotsOf<cJBConnectionCursor, cIJBConnectionCursor> {
public:
    explicit cJBConnectionCursor(PeerMap::iterator position) : mPosition(position) {}

    cIJBConnectionCursor* Clone() override {
        auto* copy = new cJBConnectionCursor(mPosition);
        copy->AddRef();
        return copy;
    }
    bool Equals(cIJBConnectionCursor* other) override {
        auto* same = dynamic_cast<cJBConnectionCursor*>(other);
        return same && same->mPosition == mPosition;
    }
    sJBConnectionPeer& Current(sJBConnectionPeer& out) override {
        out = mPosition->second;
        return out;
    }
    void Next() override { ++mPosition; }
    virtual ~cJBConnectionCursor() = default;

private:
    PeerMap::iterator mPosition;
};

// The cursor of an object without connections on that side: the walk ends at
// once.
class cJBEmptyCursor final : public cJBCountedSlotsOf<cJBEmptyCursor, cIJBConnectionCursor> {
public:
    cIJBConnectionCursor* Clone() override {
        auto* copy = new cJBEmptyCursor;
        copy->AddRef();
        return copy;
    }
    bool Equals(cIJBConnectionCursor*) override { return true; }
    sJBConnectionPeer& Current(sJBConnectionPeer& out) override {
        out = sJBConnectionPeer{};
        return out;
    }
    void Next() override {}
    virtual void Reserved7() {}
    virtual void Reserved8() {}
    virtual sJBConnectionPeer& CurrentAgain(sJBConnectionPeer& out) { return Current(out); }
    virtual ~cJBEmptyCursor() = default;
};

void Notify(uint32_t kind, cIJBAttributeObject* s, uint32_t sa, cIJBAttributeObject* t, uint32_t ta) {
    cJBConnectionChangedData record({kind, s, t, sa, ta});
    const JBWord data = reinterpret_cast<JBWord>(&record);
    s->OnAttribute(kJBMsgConnectionChanged, 0, data, nullptr);
    t->OnAttribute(kJBMsgConnectionChanged, 0, data, nullptr);
}

// Finds the first entry key -> value in map.
PeerMap::iterator FindEntry(PeerMap& map, uint32_t key, const Peer& value) {
    auto [it, end] = map.equal_range(key);
    for (; it != end; ++it)
        if (it->second == value)
            return it;
    return map.end();
}

class cJBObjectRegistry final : public cIJBObjectRegistry {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out || (iid != kJBIID_cIJBUnknown && iid != kJBIID_cIJBObjectRegistry))
            return false;
        *out = static_cast<cIJBObjectRegistry*>(this);
        return true;
    }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }

    void Connect(cIJBAttributeObject* source, uint32_t sa, cIJBAttributeObject* target, uint32_t ta) override {
        cIJBAttributeObject* s = ObjectIdentity(source);
        cIJBAttributeObject* t = ObjectIdentity(target);
        if (!s || !t)
            return;
        // A multimap puts a new entry after those of an equal key, so peers
        // keep the order they were connected in.
        mOutgoing[s].emplace(sa, Peer{t, ta});
        mIncoming[t].emplace(ta, Peer{s, sa});
        Notify(cJBConnectionChangedData::kConnected, s, sa, t, ta);
    }

    void Disconnect(cIJBAttributeObject* source, uint32_t sa, cIJBAttributeObject* target, uint32_t ta) override {
        cIJBAttributeObject* s = ObjectIdentity(source);
        cIJBAttributeObject* t = ObjectIdentity(target);
        if (s && t)
            Remove(s, sa, t, ta);
    }

    void DisconnectAll(cIJBAttributeObject* object) override {
        cIJBAttributeObject* o = ObjectIdentity(object);
        if (!o)
            return;
        // One at a time from the front: each removal notifies, and the
        // receivers may change the tables.
        for (auto it = mOutgoing.find(o); it != mOutgoing.end(); it = mOutgoing.find(o)) {
            const auto first = *it->second.begin();
            Remove(o, first.first, first.second.object, first.second.attribute);
        }
        for (auto it = mIncoming.find(o); it != mIncoming.end(); it = mIncoming.find(o)) {
            const auto first = *it->second.begin();
            Remove(first.second.object, first.second.attribute, o, first.first);
        }
    }

    bool HasOutgoing(cIJBAttributeObject* object) override { return mOutgoing.count(ObjectIdentity(object)) != 0; }
    bool HasIncoming(cIJBAttributeObject* object) override { return mIncoming.count(ObjectIdentity(object)) != 0; }

    uint32_t CountOutgoing(cIJBAttributeObject* object, uint32_t attribute) override {
        return Count(mOutgoing, object, attribute);
    }
    uint32_t CountIncoming(cIJBAttributeObject* object, uint32_t attribute) override {
        return Count(mIncoming, object, attribute);
    }

    void EnumerateOutgoing(JBConnectionRange& out, cIJBAttributeObject* object, uint32_t attribute) override {
        Enumerate(mOutgoing, out, object, attribute);
    }
    void EnumerateIncoming(JBConnectionRange& out, cIJBAttributeObject* object, uint32_t attribute) override {
        Enumerate(mIncoming, out, object, attribute);
    }

    bool IsConnected(cIJBAttributeObject* source, uint32_t sa, cIJBAttributeObject* target, uint32_t ta) override {
        auto it = mOutgoing.find(ObjectIdentity(source));
        if (it == mOutgoing.end())
            return false;
        return FindEntry(it->second, sa, Peer{ObjectIdentity(target), ta}) != it->second.end();
    }

    // Static: connections left at exit are dropped without notification.
    ~cJBObjectRegistry() override = default;

private:
    // Works on identities. A connection that does not exist changes nothing
    // and notifies nobody.
    void Remove(cIJBAttributeObject* s, uint32_t sa, cIJBAttributeObject* t, uint32_t ta) {
        auto out = mOutgoing.find(s);
        if (out == mOutgoing.end())
            return;
        auto entry = FindEntry(out->second, sa, Peer{t, ta});
        if (entry == out->second.end())
            return;
        out->second.erase(entry);
        if (out->second.empty())
            mOutgoing.erase(out);
        auto in = mIncoming.find(t);
        if (in != mIncoming.end()) {
            auto back = FindEntry(in->second, ta, Peer{s, sa});
            if (back != in->second.end())
                in->second.erase(back);
            if (in->second.empty())
                mIncoming.erase(in);
        }
        Notify(cJBConnectionChangedData::kDisconnected, s, sa, t, ta);
    }

    static uint32_t Count(Table& table, cIJBAttributeObject* object, uint32_t attribute) {
        auto it = table.find(ObjectIdentity(object));
        return it == table.end() ? 0 : static_cast<uint32_t>(it->second.count(attribute));
    }

    static void Enumerate(Table& table, JBConnectionRange& out, cIJBAttributeObject* object, uint32_t attribute) {
        auto it = table.find(ObjectIdentity(object));
        if (it == table.end()) {
            InitRefTriple<cIJBConnectionCursor>(out, new cJBEmptyCursor, new cJBEmptyCursor);
            return;
        }
        InitRefTriple<cIJBConnectionCursor>(out, new cJBConnectionCursor(it->second.lower_bound(attribute)),
                                            new cJBConnectionCursor(it->second.upper_bound(attribute)));
    }

    Table mOutgoing;
    Table mIncoming;
};

class cJBObjectRegistryService final : public cJBSystemService, public cIJBObjectRegistryService {
public:
    cJBObjectRegistryService() : cJBSystemService(kJBSID_ObjectRegistry, kJBObjectRegistryServicePriority) {}

    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBObjectRegistryService*>(this), iid, out,
                                 {kJBIID_cIJBObjectRegistryService}) ||
               cJBSystemService::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBSystemService::AddRef(); }
    uint32_t Release() override { return cJBSystemService::Release(); }

    // The registry does not depend on the service's life: it is built on
    // first use and lives until exit.
    cIJBObjectRegistry* GetRegistry() override {
        static cJBObjectRegistry registry;
        return &registry;
    }
};

}  // namespace

cIJBAttributeObject* ObjectIdentity(cIJBAttributeObject* object) {
    if (!object)
        return nullptr;
    void* identity = object;
    object->QueryInterface(kJBIID_ObjectIdentity, &identity);
    return static_cast<cIJBAttributeObject*>(identity);
}

cIJBObjectRegistry* GetObjectRegistry() {
    // The service, not the registry, is cached: the framework's shut-down
    // clears the cache, so without a running service this answers null.
    static cJBCachedService service(kJBSID_ObjectRegistry, kJBIID_cIJBObjectRegistryService);
    auto* registryService = service.As<cIJBObjectRegistryService>();
    return registryService ? registryService->GetRegistry() : nullptr;
}

cJBRefPtr<cIJBObjectRegistryService> FetchObjectRegistryService() {
    cIJBFrameWork* framework = GetFrameWork();
    void* out = nullptr;
    if (!framework || !framework->FindService(kJBSID_ObjectRegistry, kJBIID_cIJBObjectRegistryService, &out))
        return nullptr;
    return cJBRefPtr<cIJBObjectRegistryService>::Adopt(static_cast<cIJBObjectRegistryService*>(out));
}

cIJBUnknown* JBNewObjectRegistryService() {
    return static_cast<cIJBSystemService*>(new cJBObjectRegistryService);
}
