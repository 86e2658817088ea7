#include <algorithm>
#include <vector>

#include "framework/kernel/h/JBConnections.h"
#include "framework/kernel/h/JBMessage.h"

namespace {

using Peers = std::vector<sJBConnectionPeer, JBAllocator<sJBConnectionPeer>>;

Peers CollectOutgoing(cIJBObjectRegistry& registry, cIJBAttributeObject* object, uint32_t attribute) {
    Peers peers;
    JBConnectionRange range;
    registry.EnumerateOutgoing(range, object, attribute);
    sJBConnectionPeer peer;
    for (; !range.walker->Equals(range.end.Get()); range.walker->Next())
        peers.push_back(range.walker->Current(peer));
    return peers;
}

// Calls visit on every peer of (object, attribute) as they were when the
// walk began, skipping those that a receiver disconnected meanwhile: a peer
// whose last connection went may already be gone, so it is never called.
// Peers are compared as pointers, never asked anything.
template <class Visit>
void ForEachPeer(cIJBObjectRegistry& registry, cIJBAttributeObject* object, uint32_t attribute, Visit visit) {
    const Peers snapshot = CollectOutgoing(registry, object, attribute);
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        // The n-th copy of a doubled connection is called while n remain.
        const auto seen = std::count(snapshot.begin(), it + 1, *it);
        const Peers now = CollectOutgoing(registry, object, attribute);
        if (std::count(now.begin(), now.end(), *it) < seen)
            continue;
        visit(*it);
    }
}

void FillIdRange(JBAttributeIdRange& out, cJBUnknownList* list) {
    cJBRefPtr<cJBUnknownList> hold(list);
    InitRefTriple(out, new cJBObjectRef(list, 0), new cJBObjectRef(list, list->GetWords().size()));
}

}  // namespace

// ---------------------------------------------------------------- base

bool cJBAttributeObject::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    switch (iid) {
    case kJBIID_cIJBUnknown:
    case kJBIID_cIJBAttributeObject:
        *out = static_cast<cIJBAttributeObject*>(this);
        AddRef();
        return true;
    case kJBIID_ObjectIdentity:
        *out = static_cast<cIJBAttributeObject*>(this);
        return true;
    default:
        return false;
    }
}

uint32_t cJBAttributeObject::AddRef() {
    mCount = (mCount & kHasOutgoing) | (((mCount & kCountMask) + 1) & kCountMask);
    return mCount & kCountMask;
}

uint32_t cJBAttributeObject::Release() {
    if ((mCount & kCountMask) <= 1) {
        if (cIJBObjectRegistry* registry = GetObjectRegistry())
            registry->DisconnectAll(this);
        delete this;
        return 0;
    }
    --mCount;
    return mCount & kCountMask;
}

void cJBAttributeObject::OnAttribute(uint32_t attribute, JBWord, JBWord, cIJBAttributeObject*) {
    if (attribute != kJBMsgConnectionChanged)
        return;
    cIJBObjectRegistry* registry = GetObjectRegistry();
    if (registry && registry->HasOutgoing(this))
        mCount |= kHasOutgoing;
    else
        mCount &= kCountMask;
}

bool cJBAttributeObject::Query(uint32_t attribute, JBWord a, JBWord b) { return QueryConnected(attribute, a, b); }

void cJBAttributeObject::Fire(uint32_t attribute, JBWord a, JBWord b) {
    if (!(mCount & kHasOutgoing))
        return;
    cIJBObjectRegistry* registry = GetObjectRegistry();
    if (!registry)
        return;
    ForEachPeer(*registry, this, attribute, [&](const sJBConnectionPeer& peer) {
        peer.object->OnAttribute(peer.attribute, a, b, this);
    });
}

bool cJBAttributeObject::QueryConnected(uint32_t attribute, JBWord a, JBWord b) {
    if (!(mCount & kHasOutgoing))
        return false;
    cIJBObjectRegistry* registry = GetObjectRegistry();
    if (!registry)
        return false;
    bool any = false;
    bool all = true;
    // Every peer is asked, even after one said no.
    ForEachPeer(*registry, this, attribute, [&](const sJBConnectionPeer& peer) {
        any = true;
        if (!peer.object->Query(peer.attribute, a, b))
            all = false;
    });
    return any && all;
}

void cJBAttributeObject::Connect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) {
    if (cIJBObjectRegistry* registry = GetObjectRegistry())
        registry->Connect(this, attribute, target, targetAttribute);
}

void cJBAttributeObject::Disconnect(uint32_t attribute, cIJBAttributeObject* target, uint32_t targetAttribute) {
    if (cIJBObjectRegistry* registry = GetObjectRegistry())
        registry->Disconnect(this, attribute, target, targetAttribute);
}

bool cJBAttributeObject::HasConnections() { return (mCount & kHasOutgoing) != 0; }

uint32_t cJBAttributeObject::GetAttributeInfoCount() {
    return static_cast<uint32_t>(GetMessageRegistry().size());
}

void cJBAttributeObject::EnumerateAttributeInfos(JBAttributeIdRange& out) {
    auto* list = new cJBUnknownList;
    for (const auto& entry : GetMessageRegistry())
        list->GetWords().push_back(entry.first);
    FillIdRange(out, list);
}

void cJBAttributeObject::GetAttributeInfo(JBMessageDescriptor& out, uint32_t id) {
    out = FindMessageDescriptor(GetMessageRegistry(), id);
}

// ---------------------------------------------------------------- relay

namespace {

// Passes the attributes it lists to one listener as framework messages.
class cJBAttributeRelay final : public cJBAttributeObject, public cIJBAttributeRelay {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBAttributeRelay*>(this), iid, out, {kJBIID_cIJBAttributeRelay}) ||
               cJBAttributeObject::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cJBAttributeObject::AddRef(); }
    uint32_t Release() override { return cJBAttributeObject::Release(); }

    void OnAttribute(uint32_t attribute, JBWord a, JBWord b, cIJBAttributeObject* sender) override {
        if (Lists(attribute))
            Deliver(attribute, a, b);
        // ConnectionChanged still keeps the flag right.
        cJBAttributeObject::OnAttribute(attribute, a, b, sender);
    }

    bool Query(uint32_t attribute, JBWord a, JBWord b) override {
        if (Lists(attribute) && Deliver(attribute, a, b))
            return true;
        return QueryConnected(attribute, a, b);
    }

    uint32_t GetAttributeInfoCount() override { return static_cast<uint32_t>(mInfos.size()); }

    void EnumerateAttributeInfos(JBAttributeIdRange& out) override {
        auto* list = new cJBUnknownList;
        for (const JBMessageDescriptor& info : mInfos)
            list->GetWords().push_back(info.id);
        FillIdRange(out, list);
    }

    void GetAttributeInfo(JBMessageDescriptor& out, uint32_t id) override {
        auto it = Find(id);
        out = it != mInfos.end() ? *it : JBMessageDescriptor{};
    }

    void AddAllAttributeInfos() override {
        for (const auto& entry : GetMessageRegistry())
            mInfos.push_back(entry.second);
    }

    void Reset() override {
        if (cJBRefPtr<cIJBObjectRegistryService> service = FetchObjectRegistryService())
            service->GetRegistry()->DisconnectAll(static_cast<cIJBAttributeObject*>(this));
        mInfos.clear();
        mListener.Reset();
    }

    void SetListener(cIJBMessageTarget* target) override { mListener = target; }

    void AddAttributeFrom(cIJBAttributeObject* source, uint32_t id) override {
        if (!source)
            return;
        JBMessageDescriptor info;
        source->GetAttributeInfo(info, id);
        if (info.id == 0)
            return;
        if (!Lists(id)) {
            info.word6 = 4;
            mInfos.push_back(info);
            cJBAttributeInfosUpdatedData updated;
            Fire(kJBMsgAttributeInfosUpdated, 0, reinterpret_cast<JBWord>(&updated));
        }
        // What the source fires under id reaches the relay under the same id.
        source->Connect(id, static_cast<cIJBAttributeObject*>(this), id);
    }

private:
    ~cJBAttributeRelay() override = default;

    using Infos = std::vector<JBMessageDescriptor, JBAllocator<JBMessageDescriptor>>;

    Infos::iterator Find(uint32_t id) {
        return std::find_if(mInfos.begin(), mInfos.end(), [id](const JBMessageDescriptor& d) { return d.id == id; });
    }
    bool Lists(uint32_t id) { return Find(id) != mInfos.end(); }

    // A listed attribute without a listener goes nowhere.
    bool Deliver(uint32_t attribute, JBWord a, JBWord b) {
        cJBRefPtr<cIJBMessageTarget> listener = mListener;  // it may replace itself
        if (!listener)
            return false;
        cJBRefPtr<cIJBMessage> message = cJBRefPtr<cIJBMessage>::Adopt(JBNewMessage(kJBMsgAttributeRelayed));
        if (!message)
            return false;
        message->SetData1(attribute);
        message->SetData2(a);
        message->SetData3(b);
        return listener->DoMessage(message.Get());
    }

    cJBRefPtr<cIJBMessageTarget> mListener;
    Infos mInfos;
};

}  // namespace

cIJBUnknown* JBNewAttributeRelay() { return static_cast<cIJBAttributeRelay*>(new cJBAttributeRelay); }
