// The neighbourhood manager driven through its messages, with stub workers
// that answer each request the way the real workers do: every request in
// every stable state, the chains that must end in a stable state, the
// locks and the window-close relay, the view entry and the shut-down.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBCOMDirector.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/io/h/XKStream.h"
#include "framework/tests/FakePersistSystem.h"
#include "framework/text/h/JBString.h"
#include "persist/framework/h/JBDBRecord.h"
#include "platform/h/PlatMessageQueue.h"
#include "persist/game/h/QHLotDescription.h"
#include "persist/game/h/QHNeighborhood.h"
#include "persist/game/h/QHNeighbourhoodObjects.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/neighborhood/h/QHNeighborhoodDirectory.h"
#include "simulator/neighborhood/h/QHNeighborhoodLot.h"
#include "simulator/neighborhood/h/QHNeighborhoodManager.h"
#include "simulator/neighborhood/h/QHNeighborhoodObject.h"
#include "simulator/neighborhood/h/QHNeighborhoodWorkers.h"
#include "simulator/sim/h/QHInventories.h"
#include "simulator/sim/h/QHTuning.h"
#include "simulator/tests/BehaviourTestSupport.h"
#include "simulator/tests/MessageRecorder.h"

namespace managertests {

using MessageRef = cJBRefPtr<cIJBMessage>;

// What the stub workers answer, by request id: 1 success, 0 failure, -1
// never. Unlisted requests succeed.
std::map<uint32_t, int> gAnswers;
std::vector<uint32_t> gRequests;
cIQHNeighborhood* gNeighborhoodObject = nullptr;

MessageRef NewMessage(uint32_t type) { return MessageRef::Adopt(JBNewMessage(type)); }

void PostMessage(cIJBMessage* m) { GetMessageServer()->Post(m, false); }

class cStubWorker final : public cJBUnknownImplOf<cIQHSteppedWorker> {
public:
    explicit cStubWorker(uint32_t request) : mRequest(request) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool Subscribe() override { return GetMessageServer()->Subscribe(this, mRequest); }
    bool Unsubscribe() override { return GetMessageServer()->Unsubscribe(this, mRequest); }
    bool DoMessage(cIJBMessage* m) override {
        if (m->GetType() != mRequest)
            return false;
        gRequests.push_back(mRequest);
        auto found = gAnswers.find(mRequest);
        const int result = found == gAnswers.end() ? 1 : found->second;
        if (result < 0)
            return true;
        switch (mRequest) {
        case kQHMsgStartupRequest: {
            MessageRef reply = NewMessage(static_cast<uint32_t>(m->GetData2()));
            reply->SetData1(m->GetData1());
            reply->SetData2(static_cast<JBWord>(result));
            cJBRefPtr<cIJBString> name;
            if (m->GetString(kJBIID_cIJBString, name.ReceiveInto()))
                reply->SetString(name.Get());
            PostMessage(reply.Get());
            break;
        }
        case kQHMsgLotSaveRequest: {
            cJBRefPtr<cIJBMessage> inner;
            if (m->GetInterface() && m->GetInterface()->QueryInterface(kJBIID_cIJBMessage, inner.ReceiveInto())) {
                inner->SetData2(static_cast<JBWord>(result));
                PostMessage(inner.Get());
            }
            break;
        }
        default: {
            if (mRequest == kQHMsgPackageLoaderRequest && result == 1) {
                cJBRefPtr<cIQHDescribedRecord> d;
                if (m->GetInterface() &&
                    m->GetInterface()->QueryInterface(kJBIID_cIQHDescribedRecord, d.ReceiveInto()))
                    if (cIQHNeighborhoodManager* manager = QHGetNeighbourhoodManager())
                        manager->SetCurrentNeighborhood(d.Get());
                QHSetComponentEntry(eQHComponentEntry::kCurrentNeighborhood, gNeighborhoodObject);
            }
            MessageRef reply = MessageRef::Adopt(JBTakeData4Message(m));
            if (reply) {
                reply->SetData2(static_cast<JBWord>(result));
                PostMessage(reply.Get());
            }
        }
        }
        return true;
    }

private:
    uint32_t mRequest;
};

// The stub of a worker class (its class id is its request id).
cIJBMessageTarget* NewStub(uint32_t classId) {
    auto* stub = new cStubWorker(classId);
    stub->AddRef();
    return stub;
}

void InstallDirector() {
    struct cDirector final : cJBPlainDirector {
        cDirector() : cJBPlainDirector(0x7E57AB54) {
            RegisterClassFactory(kQHCLSID_cQHLot, &QHCreateNeighborhoodLot);
            RegisterClassFactory(kQHCLSID_cQHDescribedRecord, &QHCreateDescribedRecord);
        }
    };
    static cDirector director;
    static const bool added = [] {
        GetProgramDirector()->AddDirector(&director);
        return true;
    }();
    (void)added;
}

cIQHNeighborhoodManager* gManager = nullptr;

class cTypeRecorder final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out,
                                 {kJBIID_cIJBUnknown, kJBIID_cIJBMessageTarget});
    }
    bool DoMessage(cIJBMessage* m) override {
        seen.push_back(m->GetType());
        return false;
    }
    std::vector<uint32_t> seen;
};

// The exit code the last quit asked the framework for (taken off the
// thread's queue); -1 when none was asked.
int32_t TakeQuitCode() {
    plat::EnsureMessageQueue();
    plat::Message m;
    int32_t code = -1;
    while (plat::PeekMessage(m, 0, 0, 0, plat::kPmRemove))
        if (m.message == plat::kWmQuit)
            code = static_cast<int32_t>(m.wParam);
    return code;
}

cJBRefPtr<cIQHDescribedRecord> Descriptor(const char* folder, uint32_t kind) {
    auto d = behaviourtests::Make<cIQHDescribedRecord>(&QHCreateDescribedRecord, kJBIID_cIQHDescribedRecord);
    d->SetFurtherA(folder);
    d->SetKind(kind);
    return d;
}

class NeighborhoodManager : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }

    void Start() {
        TakeQuitCode();
        QHClearComponentEntries();
        InstallDirector();
        gAnswers.clear();
        gRequests.clear();
        host.Start();
        ASSERT_TRUE(com.Init());
        messages.Start(host.frameWork, {});
        types = cJBRefPtr<cTypeRecorder>(new cTypeRecorder);
        GetMessageServer()->Subscribe(types.Get(), 0);
        directory = behaviourtests::Make<cIQHNeighborhoodDirectory>(&QHCreateNeighborhoodDirectory,
                                                                    kJBIID_cIQHNeighborhoodDirectory);
        first = Descriptor("N001", 1);
        second = Descriptor("N002", 1);
        ASSERT_TRUE(directory->AddNeighborhood(first.Get()));
        ASSERT_TRUE(directory->AddNeighborhood(second.Get()));
        QHSetComponentEntry(eQHComponentEntry::kNeighborhoodDirectory, directory.Get());
        neighborhood = behaviourtests::Make<cIQHNeighborhood>(&QHCreateNeighborhood, kJBIID_cIQHNeighborhood);
        for (int32_t id : {1, 2}) {
            auto lot = behaviourtests::Make<cIQHLot>(&QHCreateNeighborhoodLot, kJBIID_cIQHLot);
            lot->SetId(id);
            lot->GetDescription()->SetName(id == 1 ? "N001_Lot1" : "N001_Lot2");
            lot->GetDescription()->SetSize(1, 1);
            neighborhood->AddLot(lot.Get());
        }
        gNeighborhoodObject = neighborhood.Get();
        QHSetNeighborhoodWorkerFactory(&NewStub);
        cJBRefPtr<cIJBUnknown> made(QHCreateNeighborhoodManager());
        ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHNeighborhoodManager, manager.ReceiveInto()));
        gManager = manager.Get();
        sQHVMComponents components;
        components.neighbourhoodManager = [] { return gManager; };
        QHSetVMComponents(components);
        ASSERT_TRUE(manager->Init());
    }
    void Stop() {
        if (!manager)
            return;
        manager->Shutdown();
        manager.Reset();
        QHSetNeighborhoodWorkerFactory(nullptr);
        gManager = nullptr;
        QHSetVMComponents({});
        QHClearComponentEntries();
        gNeighborhoodObject = nullptr;
        neighborhood.Reset();
        first.Reset();
        second.Reset();
        directory.Reset();
        GetMessageServer()->Unsubscribe(types.Get(), 0);
        types.Reset();
        messages.Stop();
        com.Shutdown();
        host.Stop();
    }

    // Delivers posted messages until the queue is empty (or a stuck chain
    // has had its 2000 deliveries).
    void Pump() {
        for (int i = 0; i < 2000 && GetMessageServer()->GetPostedCount() > 0; ++i)
            GetMessageServer()->DeliverPosted();
    }
    void Request(uint32_t type, uint32_t flags, const char* text = nullptr, cIJBUnknown* object = nullptr,
                 JBWord data2 = 0, bool withData2 = false) {
        MessageRef m = NewMessage(type);
        m->SetData1(flags);
        if (withData2)
            m->SetData2(data2);
        if (text) {
            cJBRefPtr<cXKString> s(new cXKString);
            s->SetCStr(text);
            m->SetString(s.Get());
        }
        if (object)
            m->SetInterface(object);
        PostMessage(m.Get());
        Pump();
    }
    void ToNeighborhood() {
        Request(kQHMsgRequestNeighborhood, 0, "N001");
        ASSERT_EQ(manager->GetState(), kQHStateNeighborhood);
    }
    void ToLot() {
        ToNeighborhood();
        Request(kQHMsgRequestLot, 0, "N001_Lot1", nullptr, static_cast<JBWord>(-1), true);
        ASSERT_EQ(manager->GetState(), kQHStateLot);
    }
    void ToChooser() {
        Request(kQHMsgRequestChooser, 0);
        ASSERT_EQ(manager->GetState(), kQHStateChooser);
    }
    // The types in delivery order (one message object may be sent again
    // under another type, so the type is taken at delivery).
    std::vector<uint32_t> Seen() { return types->seen; }
    bool SawType(uint32_t type) {
        for (uint32_t t : Seen())
            if (t == type)
                return true;
        return false;
    }

    behaviourtests::cSimHost host;
    cJBCOM com;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cIQHNeighborhoodDirectory> directory;
    cJBRefPtr<cIQHDescribedRecord> first, second;
    cJBRefPtr<cIQHNeighborhood> neighborhood;
    cJBRefPtr<cIQHNeighborhoodManager> manager;
    cJBRefPtr<cTypeRecorder> types;
};

TEST_F(NeighborhoodManager, StartsWithEmptyDescriptorsAndAnswersItsQueries) {
    EXPECT_EQ(manager->GetState(), kQHStateStartup);
    ASSERT_NE(manager->GetCurrentNeighborhood(), nullptr);
    EXPECT_EQ(manager->GetCurrentNeighborhood()->GetValueA(), -1);
    ASSERT_NE(manager->GetCurrentLot(), nullptr);
    EXPECT_EQ(manager->GetCurrentLotId(), -1);
    EXPECT_EQ(manager->GetCurrentLot(), manager->GetPendingLot());
    EXPECT_EQ(manager->GetRequestData(), -1);
    EXPECT_TRUE(manager->CanChangeView());
    cXKString name;
    manager->GetCurrentFamilyName(name);
    EXPECT_STREQ(name.CStr(), "*undefined*");

    manager->SetCurrentNeighborhood(first.Get());
    EXPECT_EQ(manager->GetCurrentNeighborhood(), first.Get());
    EXPECT_EQ(manager->GetRequestedNeighborhood(), first.Get());
    manager->SetCurrentNeighborhood(nullptr);
    EXPECT_EQ(manager->GetCurrentNeighborhood()->GetValueA(), -1);
    EXPECT_EQ(manager->GetPreviousNeighborhood(), first.Get());
}

TEST(NeighborhoodManagerNames, CharacterCreationLotIgnoresCase) {
    for (const char* name : {"BDK!", "bdk!", "YABDK!", "yaBdk!"})
        EXPECT_TRUE(QHIsCharacterCreationLotName(name)) << name;
    for (const char* name : {"BDK", "N001_Lot1", "", "YABDK!x"})
        EXPECT_FALSE(QHIsCharacterCreationLotName(name)) << name;
    EXPECT_FALSE(QHIsCharacterCreationLotName(nullptr));
}

// Every request in every stable state: where the manager ends, after the
// chain the request starts has run through the stub workers.
TEST_F(NeighborhoodManager, EveryRequestInEveryStableState) {
    enum eFrom { kStartup, kChooser, kView, kOnLot };
    enum eAsk { kOwnNeighborhood, kOtherNeighborhood, kNamedLot, kChooserAsk, kQuitAsk };
    struct sCase {
        eFrom from;
        eAsk ask;
        uint32_t expected;
        const char* neighborhood;  // the current one's folder afterwards, or null
    };
    const sCase cases[] = {
        {kStartup, kOwnNeighborhood, kQHStateNeighborhood, "N001"},
        {kStartup, kNamedLot, kQHStateLot, "N001"},
        {kStartup, kChooserAsk, kQHStateChooser, nullptr},
        {kStartup, kQuitAsk, kQHStateShutDown, nullptr},
        {kChooser, kOwnNeighborhood, kQHStateNeighborhood, "N001"},
        {kChooser, kNamedLot, kQHStateLot, "N001"},
        {kChooser, kChooserAsk, kQHStateChooser, nullptr},  // no-op
        {kChooser, kQuitAsk, kQHStateShutDown, nullptr},
        {kView, kOwnNeighborhood, kQHStateNeighborhood, "N001"},  // no-op
        {kView, kOtherNeighborhood, kQHStateNeighborhood, "N002"},
        {kView, kNamedLot, kQHStateLot, "N001"},
        {kView, kChooserAsk, kQHStateChooser, nullptr},
        {kView, kQuitAsk, kQHStateShutDown, nullptr},
        {kOnLot, kOwnNeighborhood, kQHStateNeighborhood, "N001"},
        {kOnLot, kOtherNeighborhood, kQHStateNeighborhood, "N002"},
        {kOnLot, kNamedLot, kQHStateLot, "N001"},  // the same lot: no-op
        {kOnLot, kChooserAsk, kQHStateChooser, nullptr},
        {kOnLot, kQuitAsk, kQHStateShutDown, nullptr},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " ask " << c.ask);
        Stop();
        Start();
        switch (c.from) {
        case kStartup: break;
        case kChooser: ToChooser(); break;
        case kView: ToNeighborhood(); break;
        case kOnLot: ToLot(); break;
        }
        const size_t before = gRequests.size();
        switch (c.ask) {
        case kOwnNeighborhood:
            Request(kQHMsgRequestNeighborhood, 0, c.from == kStartup ? "N001" : nullptr,
                    c.from == kStartup ? nullptr : first.Get());
            break;
        case kOtherNeighborhood: Request(kQHMsgRequestNeighborhood, 0, nullptr, second.Get()); break;
        case kNamedLot:
            Request(kQHMsgRequestLot, 0, c.from == kStartup ? "N001;N001_Lot1" : "N001_Lot1",
                    c.from == kChooser ? first.Get() : nullptr, static_cast<JBWord>(-1), true);
            break;
        case kChooserAsk: Request(kQHMsgRequestChooser, 0); break;
        case kQuitAsk: Request(kQHMsgRequestQuit, 0); break;
        }
        EXPECT_EQ(manager->GetState(), c.expected);
        if (c.neighborhood) {
            EXPECT_STREQ(manager->GetCurrentNeighborhood()->GetFurtherA().CStr(), c.neighborhood);
        }
        const bool noOp = (c.from == kChooser && c.ask == kChooserAsk) ||
                          (c.from == kView && c.ask == kOwnNeighborhood) ||
                          (c.from == kOnLot && c.ask == kNamedLot);
        if (noOp) {
            EXPECT_EQ(gRequests.size(), before) << "a no-op asked a worker";
        }
        if (c.expected == kQHStateLot) {
            EXPECT_EQ(manager->GetCurrentLotId(), 1);
        }
    }
}

// With the view lock at 0 every request is refused and the state stays;
// the lock message or flag 0x40000 opens the gate again.
TEST_F(NeighborhoodManager, LocksRefuseRequestsUntilReopened) {
    ToNeighborhood();
    Request(kQHMsgViewLock, 0);
    EXPECT_FALSE(manager->CanChangeView());
    const size_t before = gRequests.size();
    Request(kQHMsgRequestLot, 0, "N001_Lot1", nullptr, 0, true);
    Request(kQHMsgRequestChooser, 0);
    Request(kQHMsgRequestQuit, 0);
    Request(kQHMsgRequestNeighborhood, 0, nullptr, second.Get());
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    EXPECT_EQ(gRequests.size(), before);

    Request(kQHMsgRequestNeighborhood, 0x40000, nullptr, second.Get());
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    EXPECT_STREQ(manager->GetCurrentNeighborhood()->GetFurtherA().CStr(), "N002");

    Request(kQHMsgViewLock, 0);
    Request(kQHMsgViewLock, 1);
    EXPECT_TRUE(manager->CanChangeView());
    Request(kQHMsgSaveLock, 0);
    EXPECT_FALSE(manager->CanSave());
    Request(kQHMsgSaveLock, 1);
    EXPECT_TRUE(manager->CanSave());
}

// The window-close relay quits only when views may change and the user
// interface does not hold window closes back.
TEST_F(NeighborhoodManager, WindowCloseRelayQuitsOnlyWhenAllowed) {
    ToNeighborhood();
    // The event relay talks to the manager's message target directly.
    cJBRefPtr<cIJBMessageTarget> target;
    ASSERT_TRUE(manager->QueryInterface(kJBIID_cIJBMessageTarget, target.ReceiveInto()));
    auto relay = [&](JBWord event) {
        MessageRef m = NewMessage(kQHMsgEventRelay);
        m->SetData1(event);
        target->DoMessage(m.Get());
        Pump();
    };
    manager->SetIgnoreWindowClose(true);
    relay(kQHEventWindowClose);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    manager->SetIgnoreWindowClose(false);
    relay(0x1234);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    relay(kQHEventWindowClose);
    EXPECT_EQ(manager->GetState(), kQHStateShutDown);
    EXPECT_EQ(TakeQuitCode(), 0);
}

// The view is entered with its notifications in order; the alternate flag
// ends in the alternate state.
TEST_F(NeighborhoodManager, EnteringTheViewNormalAndAlternate) {
    ToNeighborhood();
    std::vector<uint32_t> order;
    for (uint32_t t : Seen())
        if (t == 0xC96153B4 || t == 182 || t == 184 || t == 183 || t == 186)
            order.push_back(t);
    EXPECT_EQ(order, (std::vector<uint32_t>{0xC96153B4, 182, 184, 183, 186}));

    ToLot();
    types->seen.clear();
    Request(kQHMsgRequestNeighborhood, 0x100);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhoodAlt);
    EXPECT_TRUE(SawType(0x4CB33CA7));
    EXPECT_FALSE(SawType(0xC96153B4));
    EXPECT_TRUE(manager->IsNeighborhoodViewActive());
}

// Chains that would stop in a transitional state end in a stable one.
TEST_F(NeighborhoodManager, FailedStepsEndInAStableState) {
    // A lot of the chooser that fails to load: the chooser again.
    ToChooser();
    gAnswers[kQHMsgLotLoaderRequest] = 0;
    Request(kQHMsgRequestLot, 0, "N001_Lot1", first.Get(), static_cast<JBWord>(-1), true);
    EXPECT_EQ(manager->GetState(), kQHStateChooser);
    EXPECT_EQ(manager->GetCurrentLotId(), -1);

    // A lot of the view that fails to load: the view again.
    Stop();
    Start();
    ToNeighborhood();
    gAnswers[kQHMsgLotLoaderRequest] = 0;
    Request(kQHMsgRequestLot, 0, "N001_Lot1", nullptr, static_cast<JBWord>(-1), true);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);

    // The all-lots pass visits both lots and returns to the view; with a
    // failing leave it still returns there.
    Stop();
    Start();
    ToNeighborhood();
    const size_t before = gRequests.size();
    Request(0xCCA60B55, 0);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    size_t loads = 0;
    for (size_t i = before; i < gRequests.size(); ++i)
        loads += gRequests[i] == kQHMsgLotLoaderRequest;
    EXPECT_EQ(loads, 2u);
    gAnswers[kQHMsgLotSaveRequest] = 0;
    gAnswers[kQHMsgViewTransition] = 0;
    Request(0xCCA60B55, 0);
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
}

// A start whose neighbourhood cannot be loaded, even after the fall-back,
// quits with exit code 1; a quit by request exits 0.
TEST_F(NeighborhoodManager, FailedStartQuitsWithExitCodeOne) {
    gAnswers[kQHMsgPackageLoaderRequest] = 0;
    Request(kQHMsgRequestNeighborhood, 0, "NXXX");
    EXPECT_EQ(manager->GetState(), kQHStateShutDown);
    EXPECT_EQ(TakeQuitCode(), kQHExitLoadFailed);

    // A switch whose new and previous neighbourhoods both fail to load
    // ends the game from outside the views, with the same exit code.
    Stop();
    Start();
    ToNeighborhood();
    gAnswers[kQHMsgPackageLoaderRequest] = 0;
    Request(kQHMsgRequestNeighborhood, 0, nullptr, second.Get());
    EXPECT_EQ(manager->GetState(), kQHStateShutDown);
    EXPECT_EQ(TakeQuitCode(), kQHExitLoadFailed);

    Stop();
    Start();
    ToNeighborhood();
    Request(kQHMsgRequestQuit, 0);
    EXPECT_EQ(manager->GetState(), kQHStateShutDown);
    EXPECT_EQ(TakeQuitCode(), 0);
}

// An unknown name falls back to the directory's first neighbourhood.
TEST_F(NeighborhoodManager, UnknownStartingNameFallsBackToTheFirst) {
    Request(kQHMsgRequestNeighborhood, 0, "NXXX");
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    EXPECT_STREQ(manager->GetCurrentNeighborhood()->GetFurtherA().CStr(), "N001");
}

// Requests that lack a word, or carry a forged reply word, are dropped
// without touching anything (the sanitizer build checks for leaks).
TEST_F(NeighborhoodManager, MalformedMessagesAreIgnored) {
    ToNeighborhood();
    MessageRef bare = NewMessage(kQHMsgRequestLot);
    PostMessage(bare.Get());
    MessageRef forged = NewMessage(0x8D0D69CA);
    forged->SetData1(0);
    forged->SetData4(0x1234);
    forged->SetInterface(first.Get());
    PostMessage(forged.Get());
    MessageRef reply = NewMessage(0x6CB0B925);  // a reply out of its chain
    reply->SetData1(0);
    reply->SetData2(1);
    PostMessage(reply.Get());
    MessageRef saved = NewMessage(0xED51B0E4);  // "saved before a switch", unasked
    saved->SetData1(0);
    saved->SetData2(1);
    saved->SetInterface(second.Get());
    const size_t before = gRequests.size();
    PostMessage(saved.Get());
    Pump();
    EXPECT_EQ(manager->GetState(), kQHStateNeighborhood);
    EXPECT_EQ(gRequests.size(), before);
    EXPECT_STREQ(manager->GetCurrentNeighborhood()->GetFurtherA().CStr(), "N001");
}

// Starting and stopping the manager three times in one process leaves the
// message server as it found it.
TEST_F(NeighborhoodManager, StartsAndStopsThreeTimes) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        ToLot();
        Stop();
        Start();
    }
}

// The package the owner record goes into at the end of the game: it takes
// a new record, keeps what was written and counts its flushes.
class cOwnerSegment final : public cFakeSegmentBase {
public:
    bool OpenRecordCreate(const cJBResourceKey& key, cIJBPersistDBRecord** out) override {
        auto* record = new cJBDBRecordWriteBuffer(key, 2);
        record->AddRef();
        *out = record;
        created = key;
        return true;
    }
    bool CloseRecord(cIJBPersistDBRecord* record) override {
        auto* buffer = static_cast<cJBDBRecordWriteBuffer*>(record);
        bytes.assign(buffer->GetBytes().begin(), buffer->GetBytes().end());
        return true;
    }
    bool Flush() override { return ++flushes, true; }
    cJBResourceKey created;
    std::vector<uint8_t> bytes;
    int flushes = 0;
};

class cOwnerPersist final : public cFakePersistSystemBase {
public:
    uint32_t GetLocalGroupId(const char* name) override {
        return std::string(name) == "NeighborhoodManager" ? 0x6F000042u : 0u;
    }
    bool FindBestSegmentInGroup(const cJBResourceKey&, uint32_t, void** out) override {
        segment->AddRef();
        *out = static_cast<cIJBPersistDBSegment*>(segment.Get());
        return true;
    }
    cJBRefPtr<cOwnerSegment> segment{new cOwnerSegment};
};

// The end of the game writes the game-wide owner record, version first,
// into its own record and flushes the package, then lets the record go.
TEST_F(NeighborhoodManager, ShutdownWritesTheOwnerRecordWithItsVersion) {
    cJBRefPtr<cOwnerPersist> persist(new cOwnerPersist);
    ASSERT_TRUE(host.frameWork->RegisterService(persist.Get()));
    cJBRefPtr<cIJBUnknown> owner(QHCreateInventory());
    QHSetComponentEntry(eQHComponentEntry::kGlobalOwnerRecord, owner.Get());
    cJBRefPtr<cIJBStreamable> streamable;
    ASSERT_TRUE(owner->QueryInterface(kJBIID_cIJBStreamable, streamable.ReceiveInto()));
    cJBRefPtr<cXKMemoryStream> alone(new cXKMemoryStream);
    ASSERT_TRUE(streamable->Write(*alone));

    Request(kQHMsgRequestQuit, 0);
    EXPECT_EQ(manager->GetState(), kQHStateShutDown);
    const cOwnerSegment& segment = *persist->segment;
    EXPECT_EQ(segment.created, (cJBResourceKey{0x0ABA73AF, 0x6F000042u, 1, 0}));
    ASSERT_EQ(segment.bytes.size(), 16u);
    const std::vector<uint8_t> version(segment.bytes.begin(), segment.bytes.begin() + 4);
    EXPECT_EQ(version, (std::vector<uint8_t>{197, 0, 0, 0}));
    const uint8_t* rest = static_cast<const uint8_t*>(alone->GetBuffer());
    EXPECT_EQ(std::vector<uint8_t>(segment.bytes.begin() + 4, segment.bytes.end()),
              std::vector<uint8_t>(rest, rest + alone->GetSize()));
    EXPECT_EQ(segment.flushes, 1);
    EXPECT_EQ(QHGetComponentEntry(eQHComponentEntry::kGlobalOwnerRecord), nullptr);
    EXPECT_EQ(TakeQuitCode(), 0);
    Stop();
}

// The entries hold one counted reference each: a new component replaces
// the old one, setting the held one again keeps it, null clears.
TEST(ComponentEntries, HoldOneCountedReferenceEach) {
    cJBRefPtr<cIJBUnknown> a(QHCreateInventory());
    cJBRefPtr<cIJBUnknown> b(QHCreateInventory());
    const uint32_t base = a->AddRef() - 1;
    a->Release();
    QHSetComponentEntry(eQHComponentEntry::kHouseTable, a.Get());
    QHSetComponentEntry(eQHComponentEntry::kHouseTable, a.Get());
    EXPECT_EQ(a->AddRef() - 1, base + 1);
    a->Release();
    QHSetComponentEntry(eQHComponentEntry::kHouseTable, b.Get());
    EXPECT_EQ(QHGetComponentEntry(eQHComponentEntry::kHouseTable), b.Get());
    EXPECT_EQ(a->AddRef() - 1, base);
    a->Release();
    QHSetComponentEntry(eQHComponentEntry::kCount, a.Get());  // out of range: ignored
    EXPECT_EQ(QHGetComponentEntry(eQHComponentEntry::kCount), nullptr);
    QHClearComponentEntries();
    EXPECT_EQ(QHGetComponentEntry(eQHComponentEntry::kHouseTable), nullptr);
}

}  // namespace managertests
