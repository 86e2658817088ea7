#include "framework/kernel/h/JBMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/io/h/XKStream.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/text/h/JBString.h"

namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;

// A receiver that writes "name:type" for every message it gets and may run
// extra work from inside its handler or its destructor.
class cRecorder final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    cRecorder(Log* log, std::string name) : mLog(log), mName(std::move(name)) {}
    ~cRecorder() override {
        if (onDestroy)
            onDestroy();
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIJBMessageTarget) {
            *out = static_cast<cIJBMessageTarget*>(this);
            AddRef();
            return true;
        }
        return cJBUnknownImplOf<cIJBMessageTarget>::QueryInterface(iid, out);
    }
    bool DoMessage(cIJBMessage* message) override {
        mLog->push_back(mName + ":" + std::to_string(message->GetType()));
        if (onMessage)
            onMessage(message);
        return true;
    }
    std::function<void(cIJBMessage*)> onMessage;
    std::function<void()> onDestroy;

private:
    Log* mLog;
    std::string mName;
};

using RecorderRef = cJBRefPtr<cRecorder>;
using MessageRef = cJBRefPtr<cIJBMessage>;
using ServerRef = cJBRefPtr<cIJBMessageServer>;

RecorderRef NewRecorder(Log& log, const char* name) { return RecorderRef(new cRecorder(&log, name)); }

MessageRef NewMessage(uint32_t type) { return MessageRef::Adopt(JBNewMessage(type)); }

ServerRef NewServer() {
    void* server = nullptr;
    EXPECT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBMessageServer, &server));
    return ServerRef::Adopt(static_cast<cIJBMessageServer*>(server));
}

// A counted object that records its own destruction.
class cWatched final : public cJBUnknownImpl {
public:
    explicit cWatched(bool* destroyed) : mDestroyed(destroyed) {}
    ~cWatched() override { *mDestroyed = true; }

private:
    bool* mDestroyed;
};

// The reference count of an object without a reader of its own.
template <class T>
uint32_t CountOf(T* object) {
    const uint32_t n = object->AddRef();
    object->Release();
    return n - 1;
}

// ---------------------------------------------------------------- messages

TEST(Message, FlagsFollowWhatWasSet) {
    MessageRef m = NewMessage(0);
    EXPECT_EQ(m->GetType(), 0u);
    EXPECT_FALSE(m->HasData1() || m->HasData2() || m->HasData3() || m->HasData4());
    EXPECT_FALSE(m->HasString() || m->HasInterface() || m->HasObject());

    // Writing a word marks it even when the value is 0; the pointer forms
    // are the same word.
    m->SetData2(0);
    EXPECT_TRUE(m->HasData2());
    EXPECT_FALSE(m->HasData1());
    int local = 0;
    m->SetData3Ptr(&local);
    EXPECT_EQ(m->GetData3Ptr(), &local);
    EXPECT_EQ(m->GetData3(), reinterpret_cast<JBWord>(&local));
    m->SetData4(~JBWord{0});
    EXPECT_EQ(m->GetData4(), ~JBWord{0});  // a full pointer-sized word

    // Interface slots hold a reference, and setting null clears slot and flag.
    bool destroyed = false;
    cJBRefPtr<cWatched> watched(new cWatched(&destroyed));
    m->SetInterface(watched.Get());
    EXPECT_TRUE(m->HasInterface());
    EXPECT_EQ(m->GetInterface(), watched.Get());
    EXPECT_EQ(watched->GetRefCount(), 2u);
    m->SetInterface(watched.Get());  // the same value again keeps it alive
    EXPECT_EQ(watched->GetRefCount(), 2u);
    m->SetInterface(nullptr);
    EXPECT_FALSE(m->HasInterface());
    EXPECT_EQ(watched->GetRefCount(), 1u);

    cJBRefPtr<cIJBString> text(new cXKString("hello"));
    m->SetString(text.Get());
    EXPECT_TRUE(m->HasString());
    void* got = nullptr;
    ASSERT_TRUE(m->GetString(kJBIID_cIJBString, &got));
    EXPECT_STREQ(static_cast<cIJBString*>(got)->CStr(), "hello");
    static_cast<cIJBString*>(got)->Release();

    // The message's last release releases what its slots hold.
    m->SetInterface(watched.Get());
    watched.Reset();
    EXPECT_FALSE(destroyed);
    m.Reset();
    EXPECT_TRUE(destroyed);
}

TEST(Message, TypesCreationAndInterfaces) {
    MessageRef a = NewMessage(5);
    MessageRef b = NewMessage(0xFFFFFFF0u);
    EXPECT_TRUE(a->IsTypeLess(b.Get()));  // unsigned comparison
    EXPECT_FALSE(b->IsTypeLess(a.Get()));
    EXPECT_FALSE(a->IsSameType(b.Get()));
    EXPECT_FALSE(a->IsSameType(nullptr));

    a->SetData1(9);
    void* like = nullptr;
    ASSERT_TRUE(a->CreateLike(kJBIID_cJBMessage, &like));
    MessageRef copy = MessageRef::Adopt(static_cast<cIJBMessage*>(like));
    EXPECT_TRUE(copy->IsSameType(a.Get()));
    EXPECT_FALSE(copy->HasData1());  // only the type is copied
    like = &like;
    EXPECT_FALSE(a->CreateLike(0x12345678, &like));
    EXPECT_EQ(like, &like);

    void* out = &out;
    EXPECT_FALSE(JBCreateMessage(0x11111111, kJBIID_cIJBMessage, &out));
    EXPECT_EQ(out, &out);  // another class leaves out untouched
    EXPECT_FALSE(JBCreateMessage(kJBCLSID_cJBMessage, 0x12345678, &out));
    EXPECT_EQ(out, nullptr);

    ServerRef server = NewServer();
    EXPECT_FALSE(server->CreateMessage(kJBCLSID_cJBSerialMessage, kJBIID_cIJBMessage, &out));
    ASSERT_TRUE(server->CreateMessage(kJBCLSID_cJBMessage, kJBIID_cIJBMessage, &out));
    static_cast<cIJBMessage*>(out)->Release();

    // The serial message's factory gives the embedded message; it shares
    // one count with the serial side.
    cIJBUnknown* made = JBNewSerialMessageObject();
    void* message = nullptr;
    ASSERT_TRUE(made->QueryInterface(kJBIID_cIJBMessage, &message));
    void* serial = nullptr;
    ASSERT_TRUE(static_cast<cIJBMessage*>(message)->QueryInterface(kJBIID_cIJBSerialMessage, &serial));
    EXPECT_EQ(static_cast<cIJBSerialMessage*>(serial)->GetMessage(), message);
    static_cast<cIJBSerialMessage*>(serial)->SetSerialFlag(3);
    EXPECT_EQ(static_cast<cIJBSerialMessage*>(serial)->GetSerialFlag(), 3);
    static_cast<cIJBSerialMessage*>(serial)->Release();
    static_cast<cIJBMessage*>(message)->Release();  // deletes the whole object
}

// A request owns its prepared reply through data4: the reply lives exactly
// as long as someone holds it, and a plain word is never read back as one.
TEST(Message, OwningData4KeepsTheReplyAliveAndNeverReadsPlainWords) {
    Log log;
    bool gone = false;
    cRecorder* reply = new cRecorder(&log, "reply");
    reply->onDestroy = [&] { gone = true; };
    MessageRef request = NewMessage(7);
    request->SetData4Owned(reply);
    EXPECT_TRUE(request->HasData4());
    EXPECT_EQ(request->GetData4Owned(), static_cast<cIJBUnknown*>(reply));
    EXPECT_EQ(JBTakeData4Message(request.Get()), nullptr);  // not a message
    EXPECT_FALSE(gone);

    MessageRef answer = NewMessage(8);
    request->SetData4Owned(answer.Get());  // the first reference is dropped
    EXPECT_TRUE(gone);
    MessageRef taken = MessageRef::Adopt(JBTakeData4Message(request.Get()));
    EXPECT_EQ(taken.Get(), answer.Get());
    request = MessageRef();  // the taker's reference keeps the reply alive
    EXPECT_EQ(taken->GetType(), 8u);

    MessageRef forged = NewMessage(9);
    forged->SetData4(reinterpret_cast<JBWord>(answer.Get()));
    EXPECT_EQ(forged->GetData4Owned(), nullptr);
    EXPECT_EQ(JBTakeData4Message(forged.Get()), nullptr);
    EXPECT_EQ(JBTakeData4Message(nullptr), nullptr);
}

TEST(Message, DirectorCreatesTheFrameworkMessageClasses) {
    cJBPlainDirector director(0x7E57D1);
    JBRegisterMessageClasses(director);
    struct Case {
        uint32_t classId, iid;
    } const cases[] = {
        {kJBCLSID_cJBMessage, kJBIID_cIJBMessage},
        {kJBCLSID_cJBSerialMessage, kJBIID_cIJBSerialMessage},
        {kJBCLSID_cJBMessageServer, kJBIID_cIJBMessageServer},
        {kJBCLSID_cJBMessageQueueRegistry, kJBIID_cIJBMessageQueueRegistry},
    };
    for (const Case& c : cases) {
        void* out = nullptr;
        ASSERT_TRUE(director.GetClassObject(c.classId, c.iid, &out)) << std::hex << c.classId;
        static_cast<cIJBUnknown*>(out)->Release();
        EXPECT_FALSE(director.GetClassObject(c.classId, 0x12345678, &out));
    }
    void* out = nullptr;
    EXPECT_FALSE(director.GetClassObject(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBUnknown, &out));
}

// The serial side of a new serial message, with one reference.
cJBRefPtr<cIJBStreamable> NewSerial(MessageRef& message) {
    void* p = nullptr;
    EXPECT_TRUE(JBCreateMessage(kJBCLSID_cJBSerialMessage, kJBIID_cIJBStreamable, &p));
    auto serial = cJBRefPtr<cIJBStreamable>::Adopt(static_cast<cIJBStreamable*>(p));
    void* m = nullptr;
    EXPECT_TRUE(serial->QueryInterface(kJBIID_cIJBMessage, &m));
    message = MessageRef::Adopt(static_cast<cIJBMessage*>(m));
    return serial;
}

std::vector<uint8_t> Bytes(cXKMemoryStream& stream) {
    return std::vector<uint8_t>(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

TEST(SerialMessage, WritesPresentItemsWithData4Last) {
    MessageRef m;
    auto serial = NewSerial(m);
    EXPECT_EQ(serial->GetClassId(), kJBCLSID_cJBSerialMessage);
    m->SetType(5);
    m->SetData4(0x0102030405060708ull);  // only the low 32 bits travel
    cXKMemoryStream out;
    ASSERT_TRUE(serial->Write(out));
    EXPECT_EQ(Bytes(out), (std::vector<uint8_t>{0x11, 5, 0, 0, 0, 8, 7, 6, 5}));

    cXKMemoryStream full;
    m->SetData1(1);
    m->SetString(cJBRefPtr<cIJBString>(new cXKString("ab")).Get());
    ASSERT_TRUE(serial->Write(full));
    EXPECT_EQ(Bytes(full),
              (std::vector<uint8_t>{0x53, 5, 0, 0, 0, 1, 0, 0, 0, 2, 'a', 'b', 8, 7, 6, 5}));
}

TEST(SerialMessage, ReadsBackAndLeavesTheMessageAloneOnShortInput) {
    MessageRef source;
    auto writer = NewSerial(source);
    source->SetType(0x77);
    source->SetData1(11);
    source->SetData3(0);
    source->SetData4(44);
    source->SetString(cJBRefPtr<cIJBString>(new cXKString("name")).Get());
    int local = 0;
    source->SetData2Ptr(&local);
    cXKMemoryStream stream;
    ASSERT_TRUE(writer->Write(stream));

    MessageRef target;
    auto reader = NewSerial(target);
    ASSERT_TRUE(reader->Read(stream));
    EXPECT_EQ(target->GetType(), 0x77u);
    EXPECT_EQ(target->GetData1(), 11u);
    EXPECT_EQ(target->GetData2(), static_cast<uint32_t>(reinterpret_cast<JBWord>(&local)));
    EXPECT_TRUE(target->HasData3());
    EXPECT_EQ(target->GetData4(), 44u);
    void* text = nullptr;
    ASSERT_TRUE(target->GetString(kJBIID_cIJBString, &text));
    EXPECT_STREQ(static_cast<cIJBString*>(text)->CStr(), "name");
    static_cast<cIJBString*>(text)->Release();
    EXPECT_FALSE(target->HasObject());

    // Every cut of the bytes is refused and changes nothing.
    const std::vector<uint8_t> bytes = Bytes(stream);
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        MessageRef m;
        auto r = NewSerial(m);
        m->SetType(3);
        cXKMemoryStream shortStream;
        shortStream.Write(bytes.data(), static_cast<uint32_t>(cut));
        EXPECT_FALSE(r->Read(shortStream)) << cut;
        EXPECT_EQ(m->GetType(), 3u);
        EXPECT_FALSE(m->HasData1() || m->HasString());
    }
}

// ---------------------------------------------------------------- server

TEST(MessageServer, SendReachesExactReceiversThenCatchAll) {
    Log log;
    ServerRef server = NewServer();
    RecorderRef a = NewRecorder(log, "A"), b = NewRecorder(log, "B"), all = NewRecorder(log, "all");
    server->Subscribe(b.Get(), 7);
    server->Subscribe(a.Get(), 7);
    server->Subscribe(a.Get(), 7);  // kept once
    server->Subscribe(all.Get(), 0);
    EXPECT_EQ(a->GetRefCount(), 2u);

    EXPECT_TRUE(server->Send(NewMessage(7).Get()));
    EXPECT_TRUE(server->Send(NewMessage(0).Get()));
    EXPECT_TRUE(server->Send(NewMessage(8).Get()));
    EXPECT_EQ(log, (Log{"B:7", "A:7", "all:7", "all:0", "all:8"}));

    // One Unsubscribe removes it; unknown ids and receivers are silent.
    log.clear();
    server->Unsubscribe(a.Get(), 7);
    server->Unsubscribe(a.Get(), 7);
    server->Unsubscribe(a.Get(), 99);
    EXPECT_EQ(a->GetRefCount(), 1u);
    server->Subscribe(b.Get(), 0);  // on both lists: twice
    server->Send(NewMessage(7).Get());
    EXPECT_EQ(log, (Log{"B:7", "all:7", "B:7"}));
}

TEST(MessageServer, ChangesDuringDeliveryTakeEffectOnTheNextSend) {
    Log log;
    ServerRef server = NewServer();
    RecorderRef first = NewRecorder(log, "first"), second = NewRecorder(log, "second"),
                late = NewRecorder(log, "late");
    server->Subscribe(first.Get(), 1);
    server->Subscribe(second.Get(), 1);
    first->onMessage = [&](cIJBMessage*) {
        server->Unsubscribe(second.Get(), 1);
        server->Subscribe(late.Get(), 1);
    };
    server->Send(NewMessage(1).Get());
    EXPECT_EQ(log, (Log{"first:1", "second:1"}));  // removed, yet still served
    log.clear();
    first->onMessage = nullptr;
    server->Send(NewMessage(1).Get());
    EXPECT_EQ(log, (Log{"first:1", "late:1"}));
}

TEST(MessageServer, ReceiverDestructorMayChangeSubscriptions) {
    // The last release of one receiver, inside Unsubscribe, unsubscribes
    // another: the change is deferred until the table is consistent.
    Log log;
    ServerRef server = NewServer();
    RecorderRef keeper = NewRecorder(log, "keeper");
    RecorderRef other = NewRecorder(log, "other");
    server->Subscribe(keeper.Get(), 3);
    server->Subscribe(other.Get(), 3);
    server->Subscribe(other.Get(), 4);
    cRecorder* otherRaw = other.Get();
    keeper->onDestroy = [&server, otherRaw] {
        server->Unsubscribe(otherRaw, 3);
        server->Subscribe(otherRaw, 5);
    };
    cRecorder* keeperRaw = keeper.Get();
    keeper.Reset();
    server->Unsubscribe(keeperRaw, 3);  // destroys the keeper
    server->Send(NewMessage(3).Get());
    server->Send(NewMessage(4).Get());
    server->Send(NewMessage(5).Get());
    EXPECT_EQ(log, (Log{"other:4", "other:5"}));
}

TEST(MessageServer, PostedMessagesWaitForTheTick) {
    Log log;
    ServerRef server = NewServer();
    RecorderRef r = NewRecorder(log, "r");
    server->Subscribe(r.Get(), 0);
    server->Post(NewMessage(1).Get(), false);
    server->Post(NewMessage(2).Get(), false);
    server->Post(NewMessage(3).Get(), true);  // before those already waiting
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(server->GetPostedCount(), 3u);
    EXPECT_TRUE(server->DeliverPosted());
    EXPECT_EQ(log, (Log{"r:3", "r:1", "r:2"}));
    EXPECT_EQ(server->GetPostedCount(), 0u);

    // A receiver posts a follow-up while the tick delivers.
    r->onMessage = [&](cIJBMessage* m) {
        if (m->GetType() < 20)
            server->Post(NewMessage(m->GetType() + 10).Get(), false);
    };
    struct Case {
        bool drain;
        Log firstTick, secondTick;
    } const cases[] = {
        {true, {"r:5", "r:15", "r:25"}, {}},
        {false, {"r:5"}, {"r:15"}},
    };
    for (const Case& c : cases) {
        server->SetDrainPosted(c.drain);
        log.clear();
        server->Post(NewMessage(5).Get(), false);
        server->DeliverPosted();
        EXPECT_EQ(log, c.firstTick) << "drain " << c.drain;
        log.clear();
        server->DeliverPosted();
        EXPECT_EQ(log, c.secondTick) << "drain " << c.drain;
        server->DeliverPosted();
    }
}

TEST(MessageServer, PostsFromOtherThreadsArriveOnTheTickingThread) {
    ServerRef server = NewServer();
    Log log;
    RecorderRef r = NewRecorder(log, "r");
    std::vector<std::thread::id> threads;
    r->onMessage = [&](cIJBMessage*) { threads.push_back(std::this_thread::get_id()); };
    server->Subscribe(r.Get(), 0);
    std::vector<std::thread> posters;
    for (uint32_t t = 0; t < 4; ++t)
        posters.emplace_back([&server, t] {
            for (uint32_t i = 0; i < 100; ++i) {
                MessageRef m = NewMessage(1 + t);
                m->SetData1(i);
                server->Post(m.Get(), false);
            }
        });
    for (auto& p : posters)
        p.join();
    server->DeliverPosted();
    ASSERT_EQ(log.size(), 400u);
    for (const auto& id : threads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(MessageServer, NoServerLockIsHeldWhileAReceiverRuns) {
    ServerRef server = NewServer();
    Log log, otherLog;
    RecorderRef r = NewRecorder(log, "r");
    RecorderRef other = NewRecorder(otherLog, "other");
    int blocked = 0;
    std::vector<std::future<void>> pending;
    // From inside the handler, another thread uses every locked operation;
    // it could not finish while the handler's thread held a lock. (Were one
    // held, the handler gives up waiting, so the test fails instead of
    // hanging.)
    r->onMessage = [&](cIJBMessage*) {
        pending.push_back(std::async(std::launch::async, [&] {
            server->Subscribe(other.Get(), 42);
            server->Send(NewMessage(42).Get());
            server->Post(NewMessage(43).Get(), false);
            server->GetPostedCount();
            server->PostTo(NewMessage(44).Get(), other.Get());
            server->CancelPostsTo(other.Get());
            server->Unsubscribe(other.Get(), 42);
        }));
        if (pending.back().wait_for(3s) != std::future_status::ready)
            ++blocked;
    };
    server->Subscribe(r.Get(), 1);
    server->Send(NewMessage(1).Get());        // Send
    server->Post(NewMessage(1).Get(), false);
    server->DeliverPosted();                  // the posted queue
    server->PostTo(NewMessage(1).Get(), r.Get());
    server->DeliverPosted();                  // addressed posts
    for (auto& f : pending)
        f.wait();
    EXPECT_EQ(blocked, 0);
    EXPECT_EQ(log, (Log{"r:1", "r:1", "r:1"}));
    EXPECT_EQ(otherLog, (Log{"other:42", "other:42", "other:42"}));
}

TEST(MessageServer, AddressedPostsGoToTheirTargetOnTheTick) {
    Log log;
    ServerRef server = NewServer();
    RecorderRef a = NewRecorder(log, "a"), b = NewRecorder(log, "b"), catchAll = NewRecorder(log, "all");
    server->Subscribe(catchAll.Get(), 0);  // addressed posts bypass subscriptions
    server->PostTo(NewMessage(1).Get(), a.Get());
    server->PostTo(NewMessage(2).Get(), b.Get());
    server->PostTo(NewMessage(3).Get(), a.Get());
    EXPECT_EQ(a->GetRefCount(), 3u);  // each entry holds its target
    server->CancelPostsTo(a.Get());
    EXPECT_EQ(a->GetRefCount(), 1u);
    server->CancelPostsTo(a.Get());
    server->PostTo(NewMessage(4).Get(), a.Get());
    EXPECT_TRUE(log.empty());
    server->DeliverPosted();
    EXPECT_EQ(log, (Log{"b:2", "a:4"}));

    // A tick run from inside a target continues the walk under way: every
    // entry is delivered once and in order, and entries added during the
    // walk wait for the next one.
    log.clear();
    a->onMessage = [&](cIJBMessage* m) {
        if (m->GetType() == 10) {
            server->PostTo(NewMessage(99).Get(), b.Get());
            server->DeliverPosted();
        }
    };
    server->PostTo(NewMessage(10).Get(), a.Get());
    server->PostTo(NewMessage(11).Get(), b.Get());
    server->PostTo(NewMessage(12).Get(), b.Get());
    server->DeliverPosted();
    EXPECT_EQ(log, (Log{"a:10", "b:11", "b:12"}));
    log.clear();
    server->DeliverPosted();
    EXPECT_EQ(log, (Log{"b:99"}));
}

// ---------------------------------------------------------------- queues

TEST(MessageQueue, RemovesPeeksAndPopsByType) {
    cJBRefPtr<cXKMessageQueue> q(new cXKMessageQueue());
    for (uint32_t type : {1u, 2u, 1u, 3u, 1u}) {
        MessageRef m = NewMessage(type);
        m->SetData1(q->GetCount());  // position, to tell equal types apart
        q->PushBack(m.Get());
    }
    EXPECT_EQ(q->PeekFirstType(), 1u);
    EXPECT_EQ(q->PeekLastType(), 1u);
    EXPECT_TRUE(q->ContainsType(3));
    MessageRef like = NewMessage(1);
    cIJBMessage* out = nullptr;
    ASSERT_TRUE(q->FindFirstLike(like.Get(), &out));
    EXPECT_EQ(out->GetData1(), 0u);
    out->Release();

    EXPECT_TRUE(q->RemoveFirstOfType(1));  // position 0
    EXPECT_TRUE(q->RemoveLastLike(like.Get()));  // position 4
    EXPECT_FALSE(q->RemoveFirstOfType(9));
    ASSERT_TRUE(q->PopFirstLike(like.Get(), &out));
    EXPECT_EQ(out->GetData1(), 2u);
    out->Release();
    ASSERT_TRUE(q->PeekLast(&out));
    EXPECT_EQ(out->GetType(), 3u);
    out->Release();
    EXPECT_EQ(q->GetCount(), 2u);  // 2 and 3 remain

    q->PushFront(NewMessage(2).Get());
    EXPECT_EQ(q->RemoveAllOfType(2), 2u);
    EXPECT_EQ(q->RemoveAllLike(like.Get()), 0u);
    ASSERT_TRUE(q->PopLast(&out));
    EXPECT_EQ(out->GetType(), 3u);
    out->Release();
    EXPECT_FALSE(q->PopFirst(&out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(q->PeekFirstType(), 0u);
    q->PushBack(NewMessage(1).Get());
    EXPECT_EQ(q->Clear(), 1u);
}

TEST(MessageQueue, WorkerBlocksUntilAPush) {
    cJBRefPtr<cXKMessageQueue> q(new cXKMessageQueue());
    std::vector<uint32_t> got;
    std::thread worker([&] {
        for (;;) {
            cIJBMessage* m = nullptr;
            q->WaitPopFirst(&m);
            const uint32_t type = m->GetType();
            m->Release();
            if (type == 0)
                break;
            got.push_back(type);
        }
    });
    for (uint32_t i = 1; i <= 20; ++i) {
        q->PushBack(NewMessage(i).Get());
        if (i % 5 == 0)
            std::this_thread::sleep_for(2ms);
    }
    q->PushBack(NewMessage(0).Get());
    worker.join();
    ASSERT_EQ(got.size(), 20u);
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(got[i], i + 1);
}

TEST(MessageQueueRegistry, NamesQueues) {
    void* p = nullptr;
    ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageQueueRegistry,
                                       kJBIID_cIJBMessageQueueRegistry, &p));
    auto registry = cJBRefPtr<cIJBMessageQueueRegistry>::Adopt(static_cast<cIJBMessageQueueRegistry*>(p));
    EXPECT_TRUE(registry->CreateQueue(1));
    EXPECT_FALSE(registry->CreateQueue(1));
    cJBRefPtr<cXKMessageQueue> own(new cXKMessageQueue());
    EXPECT_TRUE(registry->AddQueue(2, own.Get()));
    EXPECT_FALSE(registry->AddQueue(1, own.Get()));
    EXPECT_EQ(CountOf(own.Get()), 2u);
    cXKMessageQueue* q = nullptr;
    ASSERT_TRUE(registry->GetQueue(2, &q));
    EXPECT_EQ(q, own.Get());
    q->Release();
    EXPECT_FALSE(registry->GetQueue(3, &q));
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(registry->GetQueueCount(), 2u);
    EXPECT_TRUE(registry->RemoveQueueObject(own.Get()));
    EXPECT_FALSE(registry->RemoveQueue(2));
    EXPECT_EQ(CountOf(own.Get()), 1u);
    EXPECT_TRUE(registry->RemoveAll());
    EXPECT_EQ(registry->GetQueueCount(), 0u);
}

// ---------------------------------------------------------------- window messages

class cWinRecorder final : public cJBUnknownImplOf<cIJBWinMessageTarget> {
public:
    cWinRecorder(Log* log, std::string name) : mLog(log), mName(std::move(name)) {}
    bool DoMessage(const cJBWinMessage& record) override {
        mLog->push_back(mName + ":" + std::to_string(record.kind) + "/" + std::to_string(record.arg1));
        return true;
    }

private:
    Log* mLog;
    std::string mName;
};

TEST(WinMessageServer, DeliversRecordsByKindOnly) {
    void* p = nullptr;
    ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBWinMessageServer, &p));
    auto server = cJBRefPtr<cIJBWinMessageServer>::Adopt(static_cast<cIJBWinMessageServer*>(p));
    Log log;
    cJBRefPtr<cWinRecorder> a(new cWinRecorder(&log, "a")), zero(new cWinRecorder(&log, "zero"));
    server->Subscribe(a.Get(), 8);
    server->Subscribe(a.Get(), 8);
    server->Subscribe(zero.Get(), 0);
    EXPECT_EQ(a->GetRefCount(), 2u);  // one reference per subscription
    server->Send({8, 1, 0, 0});
    server->Send({0, 2, 0, 0});  // kind 0 reaches nobody, not even id 0
    EXPECT_EQ(log, (Log{"a:8/1"}));
    server->Unsubscribe(a.Get(), 8);
    EXPECT_EQ(a->GetRefCount(), 1u);
    server->Send({8, 3, 0, 0});
    EXPECT_EQ(log.size(), 1u);

    // Posts wait for the tick; addressed posts keep no reference.
    log.clear();
    server->Subscribe(a.Get(), 8);
    server->Post({8, 1, 0, 0}, false);
    server->Post({8, 2, 0, 0}, true);
    server->PostTo({9, 3, 0, 0}, a.Get());
    server->PostTo({9, 4, 0, 0}, zero.Get());
    EXPECT_EQ(zero->GetRefCount(), 2u);
    server->CancelPostsTo(zero.Get());
    EXPECT_EQ(server->GetPostedCount(), 2u);
    EXPECT_TRUE(log.empty());
    server->DeliverPosted();
    EXPECT_EQ(log, (Log{"a:8/2", "a:8/1", "a:9/3"}));
    server->Unsubscribe(a.Get(), 8);
    server->Unsubscribe(zero.Get(), 0);
}

TEST(WinMessageServer, OneSendReachesAtMost384Receivers) {
    void* p = nullptr;
    ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBWinMessageServer, kJBIID_cIJBWinMessageServer, &p));
    auto server = cJBRefPtr<cIJBWinMessageServer>::Adopt(static_cast<cIJBWinMessageServer*>(p));
    Log log;
    std::vector<cJBRefPtr<cWinRecorder>> receivers;
    for (int i = 0; i < 400; ++i) {
        receivers.emplace_back(new cWinRecorder(&log, std::to_string(i)));
        server->Subscribe(receivers.back().Get(), 5);
    }
    testing::internal::CaptureStderr();
    server->Send({5, 0, 0, 0});
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(log.size(), kJBWinMessageMaxReceivers);
    EXPECT_EQ(log.back(), "383:5/0");  // the first subscribers, in order
}

TEST(WinMessageQueue, RecordsAreCopiedAndComparedWhole) {
    cJBRefPtr<cXKWinMessageQueue> q(new cXKWinMessageQueue());
    q->PushBack({1, 1, 0, 0});
    q->PushBack({2, 0, 0, 0});
    q->PushBack({1, 2, 0, 0});
    q->PushFront({3, 0, 0, 0});
    EXPECT_TRUE(q->ContainsLike({1, 2, 0, 0}));
    EXPECT_FALSE(q->ContainsLike({1, 2, 0, 1}));
    EXPECT_FALSE(q->RemoveLastOfType(1));  // the last-entry removals do nothing
    EXPECT_FALSE(q->RemoveLastLike({1, 2, 0, 0}));
    ASSERT_NE(q->PeekFirst(), nullptr);
    EXPECT_EQ(q->PeekFirst()->kind, 3u);
    EXPECT_EQ(q->PeekLast()->arg1, 2u);
    EXPECT_TRUE(q->RemoveFirstLike({1, 2, 0, 0}));
    EXPECT_EQ(q->RemoveAllOfType(1), 1u);
    EXPECT_EQ(q->PopFirstType(), 3u);
    cJBWinMessage out;
    EXPECT_TRUE(q->PopLast(out));
    EXPECT_EQ(out.kind, 2u);
    EXPECT_EQ(q->PopLastType(), 0u);
    EXPECT_EQ(q->PeekFirst(), nullptr);
    EXPECT_FALSE(q->PopFirst(out));

    std::thread worker([&] { EXPECT_EQ(q->WaitPopFirstType(), 7u); });
    std::this_thread::sleep_for(5ms);
    q->PushBack({7, 0, 0, 0});
    worker.join();
}

// ---------------------------------------------------------------- descriptors

TEST(MessageRegistry, HoldsTheFrameworkDescriptorsAndReplaces) {
    const JBMessageRegistry& base = GetMessageRegistry();
    const std::size_t before = base.size();
    EXPECT_GE(before, 2u);
    const JBMessageDescriptor connection = FindMessageDescriptor(base, kJBMsgConnectionChanged);
    EXPECT_STREQ(connection.name, "ConnectionChanged");
    EXPECT_EQ(connection.dataTypeId, 0xDB27D6D4u);
    EXPECT_EQ(connection.word6, 4u);
    EXPECT_EQ(FindMessageDescriptor(base, kJBMsgAttributeInfosUpdated).word6, 12u);
    const JBMessageDescriptor empty = FindMessageDescriptor(base, 0x1234);
    EXPECT_EQ(empty.id, 0u);
    EXPECT_STREQ(empty.name, "");

    EXPECT_EQ(&MessageRegistryAdd(0, {0, "ignored", 1, 1, 1, 1}), &base);
    EXPECT_EQ(base.size(), before);
    MessageRegistryAdd(0x7E570001, {0x7E570001, "First", 1, 0, 2, 4});
    MessageRegistryAdd(0x7E570001, {0x7E570001, "Second", 1, 0, 2, 4});
    EXPECT_STREQ(FindMessageDescriptor(base, 0x7E570001).name, "Second");
    EXPECT_EQ(base.size(), before + 1);
    // A unit's own registry starts as a copy of the base one.
    JBMessageRegistry own = GetMessageRegistry();
    own[0x7E570002] = {0x7E570002, "Own", 1, 0, 2, 4};
    EXPECT_EQ(FindMessageDescriptor(GetMessageRegistry(), 0x7E570002).id, 0u);
}

// ---------------------------------------------------------------- as a service

TEST(MessageServerService, TickedByTheFrameworkAcrossRestarts) {
    for (int run = 0; run < 3; ++run) {
        cJBFrameWork* framework = new cJBFrameWork;
        SetGlobalFrameWork(framework);
        {
            void* p = nullptr;
            ASSERT_TRUE(JBCreateMessageService(kJBCLSID_cJBMessageServer, kJBIID_cIJBSystemService, &p));
            auto service = cJBRefPtr<cIJBSystemService>::Adopt(static_cast<cIJBSystemService*>(p));
            EXPECT_EQ(service->GetServiceID(), kJBSID_MessageServer);
            EXPECT_EQ(service->GetServicePriority(), kJBMessageServicePriority);
            ASSERT_TRUE(framework->RegisterService(service.Get()));
            ASSERT_TRUE(service->Init());

            ServerRef server = ServerRef::Adopt(FetchMessageServer());
            ASSERT_TRUE(server);
            Log log;
            RecorderRef r = NewRecorder(log, "r");
            const JBMessageIdSet ids = {9, 3, 6};
            ASSERT_TRUE(MessageIdsSubscribe(ids, r.Get()));
            for (uint32_t type : {6u, 1u, 3u})
                server->Post(NewMessage(type).Get(), false);
            EXPECT_TRUE(log.empty());
            framework->Tick(0);
            EXPECT_EQ(log, (Log{"r:6", "r:3"}));
            ASSERT_TRUE(MessageIdsUnsubscribe(ids, r.Get()));
            EXPECT_EQ(r->GetRefCount(), 1u);

            // Once shut down, ticks no longer deliver.
            ASSERT_TRUE(service->Shutdown());
            server->Post(NewMessage(6).Get(), false);
            framework->Tick(1);
            EXPECT_EQ(server->GetPostedCount(), 1u);
            ASSERT_TRUE(framework->UnregisterService(service.Get()));
        }
        FrameWorkShutDown();
        delete framework;
    }
    EXPECT_EQ(FetchMessageServer(), nullptr);
    EXPECT_FALSE(MessageIdsSubscribe({1}, nullptr));
}

}  // namespace
