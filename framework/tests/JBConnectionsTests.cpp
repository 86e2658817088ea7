#include "framework/kernel/h/JBConnections.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/tests/TestApplication.h"
#include "framework/text/h/JBCommandLine.h"

namespace {

struct Heard {
    uint32_t attribute;
    JBWord a;
    JBWord b;
    cIJBAttributeObject* sender;
    bool operator==(const Heard&) const = default;
};

// Records what reaches it and answers queries as told.
class cProbe : public cJBAttributeObject {
public:
    explicit cProbe(bool* destroyed = nullptr) : mDestroyed(destroyed) {}

    void OnAttribute(uint32_t attribute, JBWord a, JBWord b, cIJBAttributeObject* sender) override {
        if (attribute == kJBMsgConnectionChanged) {
            const auto* data = reinterpret_cast<const cJBConnectionChangedData*>(b);
            changes.push_back(data->data);
        } else {
            heard.push_back({attribute, a, b, sender});
            if (readRecords)
                recordTypes.push_back(reinterpret_cast<const cJBTypedData*>(b)->GetTypeID());
        }
        cJBAttributeObject::OnAttribute(attribute, a, b, sender);
    }
    bool Query(uint32_t attribute, JBWord a, JBWord b) override {
        heard.push_back({attribute, a, b, nullptr});
        return answer;
    }
    // Describes id 9 beside the base registry's descriptors.
    void GetAttributeInfo(JBMessageDescriptor& out, uint32_t id) override {
        if (id == 9)
            out = JBMessageDescriptor{9, "Nine", 1, 0, 2, 0};
        else
            cJBAttributeObject::GetAttributeInfo(out, id);
    }

    std::vector<cJBConnectionChangedData::Payload> changes;
    std::vector<Heard> heard;
    bool answer = true;
    // Take the second word as a typed record and note its type.
    bool readRecords = false;
    std::vector<uint32_t> recordTypes;

protected:
    ~cProbe() override {
        if (mDestroyed)
            *mDestroyed = true;
    }

private:
    bool* mDestroyed;
};

// An object that does not answer the identity id.
class cAnonymous : public cProbe {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return iid != kJBIID_ObjectIdentity && cProbe::QueryInterface(iid, out);
    }
};

class cListener : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool DoMessage(cIJBMessage* message) override {
        received.push_back({message->GetType(), static_cast<uint32_t>(message->GetData1()), message->GetData2(),
                            message->GetData3()});
        return answer;
    }
    struct Message {
        uint32_t type;
        uint32_t data1;
        JBWord data2;
        JBWord data3;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> received;
    bool answer = true;
};

using Payload = cJBConnectionChangedData::Payload;
constexpr uint32_t kConnected = cJBConnectionChangedData::kConnected;
constexpr uint32_t kDisconnected = cJBConnectionChangedData::kDisconnected;

std::vector<sJBConnectionPeer> Walk(JBConnectionRange& range) {
    std::vector<sJBConnectionPeer> peers;
    sJBConnectionPeer peer;
    for (; !range.walker->Equals(range.end.Get()); range.walker->Next())
        peers.push_back(range.walker->Current(peer));
    return peers;
}

std::vector<uint32_t> Walk(JBAttributeIdRange& range) {
    std::vector<uint32_t> ids;
    for (; !range.walker->Equals(range.end.Get()); range.walker->Next())
        ids.push_back(static_cast<uint32_t>(range.walker->Current()));
    return ids;
}

// A framework with the object registry service, made by the kernel director.
class ConnectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        mFrameWork = new cJBFrameWork;
        SetGlobalFrameWork(mFrameWork);
        void* service = nullptr;
        ASSERT_TRUE(
            GetKernelDirector()->GetClassObject(kJBCLSID_cJBObjectRegistryService, kJBIID_cIJBSystemService, &service));
        ASSERT_TRUE(mFrameWork->RegisterService(static_cast<cIJBSystemService*>(service)));
        static_cast<cIJBSystemService*>(service)->Release();
        registry = GetObjectRegistry();
        ASSERT_NE(registry, nullptr);
    }
    void TearDown() override {
        FrameWorkShutDown();
        delete mFrameWork;
    }

    template <class T = cProbe>
    cJBRefPtr<T> Make(bool* destroyed = nullptr) {
        return cJBRefPtr<T>(new T(destroyed));
    }

    cJBFrameWork* mFrameWork = nullptr;
    cIJBObjectRegistry* registry = nullptr;
};

TEST_F(ConnectionsTest, ConnectNotifiesBothEndsAndIsSeenFromBothSides) {
    auto a = Make(), b = Make(), c = Make();
    a->Connect(5, b.Get(), 7);
    EXPECT_TRUE(a->HasConnections());
    EXPECT_FALSE(b->HasConnections());
    const Payload made{kConnected, a.Get(), b.Get(), 5, 7};
    EXPECT_EQ(a->changes, std::vector<Payload>{made});
    EXPECT_EQ(b->changes, std::vector<Payload>{made});

    EXPECT_TRUE(registry->HasOutgoing(a.Get()));
    EXPECT_FALSE(registry->HasIncoming(a.Get()));
    EXPECT_TRUE(registry->HasIncoming(b.Get()));
    EXPECT_EQ(registry->CountOutgoing(a.Get(), 5), 1u);
    EXPECT_EQ(registry->CountOutgoing(a.Get(), 7), 0u);
    EXPECT_EQ(registry->CountIncoming(b.Get(), 7), 1u);
    EXPECT_EQ(registry->CountOutgoing(c.Get(), 5), 0u);
    EXPECT_TRUE(registry->IsConnected(a.Get(), 5, b.Get(), 7));
    EXPECT_FALSE(registry->IsConnected(a.Get(), 5, b.Get(), 8));
    EXPECT_FALSE(registry->IsConnected(b.Get(), 7, a.Get(), 5));

    // Ranges: entries of one attribute only; an unconnected object's ends at once.
    a->Connect(6, c.Get(), 1);
    JBConnectionRange range;
    registry->EnumerateOutgoing(range, a.Get(), 5);
    EXPECT_EQ(Walk(range), (std::vector<sJBConnectionPeer>{{b.Get(), 7}}));
    registry->EnumerateIncoming(range, b.Get(), 7);
    EXPECT_EQ(Walk(range), (std::vector<sJBConnectionPeer>{{a.Get(), 5}}));
    registry->EnumerateOutgoing(range, c.Get(), 5);
    EXPECT_EQ(Walk(range), std::vector<sJBConnectionPeer>{});
    ReleaseRefTriple(range);
    EXPECT_FALSE(range.walker);

    a->Disconnect(5, b.Get(), 7);
    EXPECT_TRUE(a->HasConnections());  // still the one to c
    EXPECT_EQ(b->changes.back(), (Payload{kDisconnected, a.Get(), b.Get(), 5, 7}));
    EXPECT_FALSE(registry->HasIncoming(b.Get()));
    // Removing what does not exist changes nothing and tells nobody.
    const auto told = b->changes.size();
    a->Disconnect(5, b.Get(), 7);
    EXPECT_EQ(b->changes.size(), told);
    a->Disconnect(6, c.Get(), 1);
    EXPECT_FALSE(a->HasConnections());
    EXPECT_FALSE(registry->HasOutgoing(a.Get()));
}

TEST_F(ConnectionsTest, FireCallsEveryConnectionInOrderAndDoublesCount) {
    auto a = Make(), b = Make(), c = Make();
    a->Fire(5, 1, 2);  // nothing connected: nothing called
    a->Connect(5, b.Get(), 7);
    a->Connect(5, c.Get(), 8);
    a->Connect(4, c.Get(), 3);
    a->Connect(5, b.Get(), 7);  // the same pair again: a second connection
    EXPECT_EQ(registry->CountOutgoing(a.Get(), 5), 3u);
    a->Fire(5, 10, 20);
    EXPECT_EQ(b->heard, (std::vector<Heard>{{7, 10, 20, a.Get()}, {7, 10, 20, a.Get()}}));
    EXPECT_EQ(c->heard, (std::vector<Heard>{{8, 10, 20, a.Get()}}));

    a->Disconnect(5, b.Get(), 7);
    b->heard.clear();
    a->Fire(5, 1, 2);
    EXPECT_EQ(b->heard.size(), 1u);
    registry->DisconnectAll(a.Get());
    EXPECT_FALSE(a->HasConnections());
}

// A receiver that cuts connections of the firing attribute while it runs.
class cCutter : public cProbe {
public:
    using cProbe::cProbe;
    void OnAttribute(uint32_t attribute, JBWord a, JBWord b, cIJBAttributeObject* sender) override {
        cProbe::OnAttribute(attribute, a, b, sender);
        if (attribute == 1 && victim) {
            auto* v = victim;
            victim = nullptr;
            sender->Disconnect(0, v, 2);
            v->Release();  // its last reference: it goes away
        }
    }
    cIJBAttributeObject* victim = nullptr;
};

TEST_F(ConnectionsTest, FireSkipsAPeerDisconnectedDuringTheWalk) {
    bool victimGone = false;
    auto source = Make(), after = Make();
    auto cutter = Make<cCutter>();
    auto* victim = new cProbe(&victimGone);
    victim->AddRef();
    source->Connect(0, cutter.Get(), 1);
    source->Connect(0, victim, 2);
    source->Connect(0, after.Get(), 3);
    cutter->victim = victim;
    source->Fire(0, 5, 6);
    EXPECT_TRUE(victimGone);
    EXPECT_EQ(after->heard, (std::vector<Heard>{{3, 5, 6, source.Get()}}));
    registry->DisconnectAll(source.Get());
}

TEST_F(ConnectionsTest, QueryConnectedAsksEveryPeer) {
    auto a = Make(), yes = Make(), no = Make();
    EXPECT_FALSE(a->QueryConnected(5, 0, 0));
    EXPECT_FALSE(a->cJBAttributeObject::Query(5, 0, 0));
    no->answer = false;
    a->Connect(5, no.Get(), 1);
    a->Connect(5, yes.Get(), 2);
    EXPECT_FALSE(a->QueryConnected(5, 3, 4));
    EXPECT_EQ(no->heard.size(), 1u);
    EXPECT_EQ(yes->heard, (std::vector<Heard>{{2, 3, 4, nullptr}}));
    no->answer = true;
    EXPECT_TRUE(a->cJBAttributeObject::Query(5, 3, 4));
    EXPECT_FALSE(a->QueryConnected(6, 3, 4));  // nobody on that attribute
    registry->DisconnectAll(a.Get());
}

TEST_F(ConnectionsTest, LastReleaseDisconnectsBothSidesWithNotifications) {
    bool gone = false;
    auto b = Make(), c = Make();
    auto* a = new cProbe(&gone);
    EXPECT_EQ(a->AddRef(), 1u);
    a->Connect(5, b.Get(), 7);
    c->Connect(2, a, 3);
    EXPECT_EQ(a->AddRef(), 2u);  // the flag bit is not part of the count
    EXPECT_EQ(a->Release(), 1u);
    b->changes.clear();
    c->changes.clear();
    a->Release();
    EXPECT_TRUE(gone);
    EXPECT_EQ(b->changes, (std::vector<Payload>{{kDisconnected, a, b.Get(), 5, 7}}));
    EXPECT_EQ(c->changes, (std::vector<Payload>{{kDisconnected, c.Get(), a, 2, 3}}));
    EXPECT_FALSE(c->HasConnections());
    EXPECT_FALSE(registry->HasIncoming(b.Get()));
}

TEST_F(ConnectionsTest, ObjectsAreKeyedByIdentity) {
    auto plain = Make();
    cJBRefPtr<cAnonymous> anonymous(new cAnonymous);
    EXPECT_EQ(ObjectIdentity(plain.Get()), plain.Get());
    EXPECT_EQ(ObjectIdentity(anonymous.Get()), anonymous.Get());
    EXPECT_EQ(ObjectIdentity(nullptr), nullptr);
    EXPECT_EQ(plain->GetRefCount(), 1u);  // the identity takes no reference

    // A relay answers with its primary face whichever face is asked.
    void* relayFace = nullptr;
    ASSERT_TRUE(GetKernelDirector()->GetClassObject(kJBCLSID_cJBAttributeRelay, kJBIID_cIJBAttributeRelay, &relayFace));
    cJBRefPtr<cIJBAttributeRelay> relay = cJBRefPtr<cIJBAttributeRelay>::Adopt(static_cast<cIJBAttributeRelay*>(relayFace));
    cJBRefPtr<cIJBAttributeObject> primary;
    ASSERT_TRUE(relay->QueryInterface(kJBIID_cIJBAttributeObject, primary.ReceiveInto()));
    void* identity = nullptr;
    ASSERT_TRUE(relay->QueryInterface(kJBIID_ObjectIdentity, &identity));
    EXPECT_EQ(identity, primary.Get());

    anonymous->Connect(1, plain.Get(), 2);
    EXPECT_TRUE(registry->IsConnected(anonymous.Get(), 1, plain.Get(), 2));
    EXPECT_EQ(plain->changes.back(), (Payload{kConnected, anonymous.Get(), plain.Get(), 1, 2}));
    registry->DisconnectAll(plain.Get());
    EXPECT_FALSE(anonymous->HasConnections());
}

TEST_F(ConnectionsTest, BaseAttributeInfosAreTheMessageRegistry) {
    auto a = Make();
    const JBMessageRegistry& messages = GetMessageRegistry();
    EXPECT_EQ(a->GetAttributeInfoCount(), messages.size());
    std::vector<uint32_t> ids;
    for (const auto& entry : messages)
        ids.push_back(entry.first);
    JBAttributeIdRange range;
    a->EnumerateAttributeInfos(range);
    EXPECT_EQ(Walk(range), ids);

    JBMessageDescriptor info;
    a->cJBAttributeObject::GetAttributeInfo(info, kJBMsgConnectionChanged);
    EXPECT_STREQ(info.name, "ConnectionChanged");
    EXPECT_EQ(info.dataTypeId, kJBTypeID_ConnectionChangedData);
    a->cJBAttributeObject::GetAttributeInfo(info, 0x7E57FFFF);
    EXPECT_EQ(info.id, 0u);
    EXPECT_STREQ(info.name, "");
    EXPECT_EQ(info.dataTypeId, 0u);
}

TEST_F(ConnectionsTest, RelayPassesItsListedAttributesToTheListener) {
    void* face = nullptr;
    ASSERT_TRUE(GetKernelDirector()->GetClassObject(kJBCLSID_cJBAttributeRelay, kJBIID_cIJBAttributeRelay, &face));
    cJBRefPtr<cIJBAttributeRelay> relay = cJBRefPtr<cIJBAttributeRelay>::Adopt(static_cast<cIJBAttributeRelay*>(face));
    cJBRefPtr<cIJBAttributeObject> object;
    ASSERT_TRUE(relay->QueryInterface(kJBIID_cIJBAttributeObject, object.ReceiveInto()));
    cJBRefPtr<cListener> listener(new cListener);
    relay->SetListener(listener.Get());
    EXPECT_EQ(object->GetAttributeInfoCount(), 0u);

    auto source = Make(), watcher = Make();
    watcher->readRecords = true;
    object->Connect(kJBMsgAttributeInfosUpdated, watcher.Get(), 44);
    relay->AddAttributeFrom(source.Get(), 77);  // not described: nothing
    EXPECT_EQ(object->GetAttributeInfoCount(), 0u);
    EXPECT_FALSE(source->HasConnections());

    relay->AddAttributeFrom(source.Get(), 9);
    ASSERT_EQ(watcher->heard.size(), 1u);
    EXPECT_EQ(watcher->heard[0].attribute, 44u);
    EXPECT_EQ(watcher->recordTypes, std::vector<uint32_t>{kJBTypeID_AttributeInfosUpdatedData});
    JBMessageDescriptor info;
    object->GetAttributeInfo(info, 9);
    EXPECT_STREQ(info.name, "Nine");
    EXPECT_EQ(info.word6, 4u);
    EXPECT_TRUE(registry->IsConnected(source.Get(), 9, object.Get(), 9));

    source->Fire(9, 1, 2);
    EXPECT_EQ(listener->received, (std::vector<cListener::Message>{{kJBMsgAttributeRelayed, 9, 1, 2}}));
    object->OnAttribute(10, 1, 2, source.Get());  // not listed
    EXPECT_EQ(listener->received.size(), 1u);
    EXPECT_TRUE(object->Query(9, 3, 4));
    listener->answer = false;
    EXPECT_FALSE(object->Query(9, 3, 4));  // then its own connections: none
    EXPECT_EQ(listener->received.size(), 3u);

    // The same id again: no second info, but a second connection.
    relay->AddAttributeFrom(source.Get(), 9);
    EXPECT_EQ(object->GetAttributeInfoCount(), 1u);
    EXPECT_EQ(registry->CountOutgoing(source.Get(), 9), 2u);
    EXPECT_EQ(watcher->heard.size(), 1u);

    relay->AddAllAttributeInfos();
    EXPECT_EQ(object->GetAttributeInfoCount(), 1 + GetMessageRegistry().size());
    JBAttributeIdRange ids;
    object->EnumerateAttributeInfos(ids);
    EXPECT_EQ(Walk(ids).front(), 9u);

    relay->Reset();
    EXPECT_EQ(object->GetAttributeInfoCount(), 0u);
    EXPECT_FALSE(source->HasConnections());
    EXPECT_FALSE(object->HasConnections());
    EXPECT_EQ(listener->GetRefCount(), 1u);
}

TEST(ConnectionRecords, SizesCopiesAndTypes) {
    const cJBConnectionChangedData::Payload payload{1, nullptr, nullptr, 5, 7};
    cJBConnectionChangedData changed(payload);
    EXPECT_EQ(changed.GetTypeID(), kJBTypeID_ConnectionChangedData);
    EXPECT_EQ(changed.GetSize(), sizeof(cJBConnectionChangedData));
    EXPECT_EQ(changed.GetDataSize(), sizeof(cJBConnectionChangedData::Payload));
    cJBConnectionChangedData other;
    other.Assign(changed);
    EXPECT_EQ(other.data, payload);
    cJBAttributeInfosUpdatedData updated;
    EXPECT_EQ(updated.GetDataSize(), 0u);
    other.AssignAgain(updated);  // another type: ignored
    EXPECT_EQ(other.data, payload);

    alignas(cJBConnectionChangedData) unsigned char storage[sizeof(cJBConnectionChangedData)];
    changed.CopyTo(storage);
    auto* copy = reinterpret_cast<cJBConnectionChangedData*>(storage);
    EXPECT_EQ(copy->data, payload);
    copy->~cJBConnectionChangedData();
    changed.CopyTo(nullptr);
}

TEST(ConnectionsWithoutService, NothingIsConnectedAndReleaseStillDeletes) {
    ASSERT_EQ(GetFrameWork(), nullptr);
    EXPECT_EQ(GetObjectRegistry(), nullptr);
    EXPECT_FALSE(FetchObjectRegistryService());
    bool gone = false;
    auto* a = new cProbe(&gone);
    cJBRefPtr<cProbe> b(new cProbe);
    a->AddRef();
    a->Connect(1, b.Get(), 2);
    EXPECT_FALSE(a->HasConnections());
    EXPECT_TRUE(b->changes.empty());
    a->Fire(1, 0, 0);
    EXPECT_FALSE(a->QueryConnected(1, 0, 0));
    EXPECT_TRUE(b->heard.empty());
    a->Release();
    EXPECT_TRUE(gone);
}

TEST(KernelDirector, StartRegistersTheObjectRegistryServiceThreeTimes) {
    EXPECT_EQ(GetKernelDirector()->GetDirectorID(), kJBDirectorID_Kernel);
    cJBFrameWork* framework = new cJBFrameWork;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        SetGlobalFrameWork(framework);
        cJBRefPtr<cTestApplication> app(new cTestApplication);
        app->registerPathsService = false;
        app->onCall = [](cTestApplication&, const std::string& hook) {
            if (hook != "StartDirectors")
                return;
            GetProgramDirector()->AddDirector(GetKernelDirector());
            EXPECT_TRUE(GetKernelDirector()->OnStart(GetCOM()));
        };
        cIJBApplication* iface = nullptr;
        ASSERT_TRUE(app->QueryInterface(kJBIID_cIJBApplication, reinterpret_cast<void**>(&iface)));
        SetGlobalApp(iface);
        iface->Release();

        ASSERT_TRUE(FrameWorkStartUp(cJBCommandLine("game.exe"), false));
        cJBRefPtr<cIJBObjectRegistryService> service = FetchObjectRegistryService();
        ASSERT_TRUE(service);
        cJBRefPtr<cIJBSystemService> asService;
        ASSERT_TRUE(service->QueryInterface(kJBIID_cIJBSystemService, asService.ReceiveInto()));
        EXPECT_EQ(asService->GetServicePriority(), kJBObjectRegistryServicePriority);
        EXPECT_TRUE(asService->IsServiceRunning());
        EXPECT_EQ(GetObjectRegistry(), service->GetRegistry());
        cJBRefPtr<cIJBObjectRegistry> registry;
        ASSERT_TRUE(service->GetRegistry()->QueryInterface(kJBIID_cIJBObjectRegistry, registry.ReceiveInto()));
        EXPECT_EQ(registry->AddRef(), 1u);
        EXPECT_EQ(registry->Release(), 1u);
        registry.Reset();
        asService.Reset();
        service.Reset();

        EXPECT_TRUE(FrameWorkRun());
        EXPECT_TRUE(FrameWorkShutDown());
        EXPECT_EQ(GetObjectRegistry(), nullptr);
    }
    delete framework;
}

}  // namespace
