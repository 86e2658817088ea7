// The numbered global calls: dispatch, engine state, notifications, lots,
// placement, people and wants, over recording fakes of the services; and
// the describe texts of the global call, material and effect nodes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "framework/diagnostics/h/JBPropertySet.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/kernel/h/JBMessage.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/kernel/h/JBSystemService.h"
#include "framework/maths/h/JBVector.h"
#include "framework/static/h/JBGuid.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/tests/FakeResourceManager.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersonDescription.h"
#include "simulator/behaviour/h/QHEffectServices.h"
#include "simulator/behaviour/h/QHFamilyLinks.h"
#include "simulator/behaviour/h/QHGlobalCallServices.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHSceneObject.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonDescriptions.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHGlobalCalls.h"
#include "simulator/primitives/source/QHGlobalDescribe.h"
#include "simulator/tests/FakeNeighbourRegistry.h"
#include "simulator/tests/FakePersons.h"
#include "simulator/tests/FakeRouter.h"
#include "simulator/tests/MessageRecorder.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/PrimitiveServiceFakes.h"
#include "simulator/tests/FakeTextLists.h"

namespace globalcalltests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;
constexpr int32_t kError = 100000;

// ---------------------------------------------------------------- fakes

using cRouter = simfake::cFakeRouter;

using cTextLists = simfake::cFakeTextLists;

// Every effect operation as a line.
class cEffect final : public cIQHEffect, public cIQHTimedAction {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void SetAttachment(int32_t kind, const cIJBString& name) override {
        log->push_back("attach " + std::to_string(kind) + " " + name.CStr());
    }
    void SetAttachmentObject(int32_t kind, cIJBUnknown*) override { log->push_back("attach object " + std::to_string(kind)); }
    void SetFloatParameter(int32_t p, float v, int32_t f) override {
        log->push_back("parameter " + std::to_string(p) + " " + std::to_string(static_cast<int>(v)) + " " +
                       std::to_string(f));
    }
    void Start(bool) override {}
    bool IsRunning() override { return false; }
    std::vector<std::string>* log = nullptr;
};

class cEffects final : public cIQHObjectEffects {
public:
    cEffects() { effect.log = &log; }
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool SaveBlock(cXKOStream&) override { return false; }
    bool LoadBlock(cXKIStream&) override { return false; }
    void ClearEffects(int32_t flags) override { log.push_back("clear " + std::to_string(flags)); }
    bool PlayEffect(int32_t kind, const cIJBString& name, const cIJBString& bone, int32_t flags, int32_t id) override {
        log.push_back("play " + std::to_string(kind) + " " + name.CStr() + " " + bone.CStr() + " " +
                      std::to_string(flags) + " " + std::to_string(id));
        return true;
    }
    cIQHTimedAction* QueueEffect(int32_t kind, const cIJBString& name, const cIJBString& bone, int32_t id) override {
        log.push_back("queue " + std::to_string(kind) + " " + name.CStr() + " " + bone.CStr() + " " +
                      std::to_string(id));
        return &effect;
    }
    void StopAllEffects(int32_t a, int32_t b) override {
        log.push_back("stop all " + std::to_string(a) + " " + std::to_string(b));
    }
    void SetStateForAll(int32_t a, float state, int32_t b) override {
        log.push_back("state " + std::to_string(a) + " " + std::to_string(static_cast<int>(state)) + " " +
                      std::to_string(b));
    }
    void ListEffectIdsOnBone(const cIJBString&, std::vector<int16_t>& out) override { out = {7, 9}; }
    cIQHEffect* FindEffect(const cIJBString&, const cIJBString&, int32_t) override { return found ? &effect : nullptr; }

    cEffect effect;
    bool found = true;
    std::vector<std::string> log;
};

class cScene final : public cIQHSceneObject {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool SetSubsetMaterial(const cIJBString& material, const cIJBString& subset, int32_t flags) override {
        materials.push_back(std::string(material.CStr()) + "|" + subset.CStr() + "|" + std::to_string(flags));
        return true;
    }
    std::vector<std::string> materials;
    void HoldUpdates(int32_t) override {}
    bool SaveBlock(cXKOStream&) override { return false; }
    bool LoadBlock(cXKIStream&, int32_t) override { return false; }
    bool GetSceneExtension(uint32_t, void**, int32_t) override { return false; }
    cIQHObjectEffects* GetOrAddObjectEffectsExtension() override { return &effects; }
    void SetSceneObjectState(bool, int32_t) override {}
    cEffects effects;
};

class cPainting final : public primfakes::cFakeService<cIQHUIPaintingService, kJBIID_cIQHUIPaintingService> {
public:
    cPainting() : cFakeService(kJBSID_UIPaintingService) {}
    bool GetIconName(int32_t index, cIJBString& out) override {
        out.SetCStr(("icon" + std::to_string(index)).c_str());
        return true;
    }
    bool MakeModelIcon(cIQHObjectType*, bool flag, int32_t index, cIJBString& out) override {
        out.SetCStr(("model" + std::to_string(index) + (flag ? "f" : "")).c_str());
        return true;
    }
    bool ComposePicture(const cIJBString& name, const std::vector<sQHPictureLayer>& layers) override {
        composed.push_back(std::string(name.CStr()) + " " + std::to_string(layers.size()));
        return true;
    }
    std::vector<std::string> composed;
};

// An object that records what the calls ask of it; a person when it has
// person data.
class cCallObject final : public cQHObjectInstance {
public:
    cCallObject(cIQHObjectType* record, cIQHObjectManager* owner, bool person) : cQHObjectInstance(record, owner) {
        if (person) {
            personData.person = this;
            isPerson = true;
        }
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && isPerson && iid == kJBIID_cIQHPersonData) {
            *out = static_cast<cIQHPersonData*>(&personData);
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    bool QueryComponent(uint32_t id, uint32_t iid, void** out) override {
        if (router && id == kQHCLSID_cQHRouter && iid == kJBIID_cIQHRouter) {
            *out = static_cast<cIQHRouter*>(router);
            return true;
        }
        if (scene && id == kQHCLSID_cQHSceneObject && iid == kJBIID_cIQHSceneObject) {
            *out = static_cast<cIQHSceneObject*>(scene);
            return true;
        }
        return cQHObjectInstance::QueryComponent(id, iid, out);
    }
    bool ResetObject(cIQHObjectInstance* requester, int16_t word) override {
        calls.push_back("reset by " + std::to_string(requester->GetObjectId()) + " " + std::to_string(word));
        return true;
    }
    void BeginWorldIndexChange() override { calls.push_back("index change"); }
    bool OverrideTreeTable(uint8_t instance, uint8_t scope, uint8_t notice) override {
        calls.push_back("override " + std::to_string(instance) + " " + std::to_string(scope) + " " +
                        std::to_string(notice));
        return instance != 0;
    }
    bool IsData62Positive() override { return data62; }
    void UpdateWallAdjacency(bool force) override { calls.push_back(force ? "walls forced" : "walls"); }
    cJBVector3& GetCentre(cJBVector3& out) override {
        out = centre;
        return out;
    }

    cIJBUnknown* GetSlotEntry(int32_t slot) override { return SlotOf(2, slot); }
    cIJBUnknown* GetRoutingSlotEntry(int32_t slot) override { return SlotOf(1, slot); }
    cIJBUnknown* GetTargetingSlotEntry(int32_t slot) override { return SlotOf(0, slot); }
    bool GetSlotName(cIJBUnknown* entry, int32_t, cIJBString& out, bool) override {
        for (const auto& [key, value] : slots)
            if (&value == entry)
                out.SetCStr(("bone" + std::to_string(key.first) + std::to_string(key.second)).c_str());
        return true;
    }
    void QueueEvent(int32_t kind, cIQHTimedAction*, int32_t priority, int32_t delay,
                    cIQHTimedEventListener*) override {
        calls.push_back("queue event " + std::to_string(kind) + " " + std::to_string(priority) + " " +
                        std::to_string(delay));
    }
    void FlushEvents() override { calls.push_back("flush events"); }
    bool IsInWorld() override { return inWorld; }
    int32_t GetObjectKind() override { return isPerson ? 2 : 1; }
    cIJBUnknown* SlotOf(int32_t type, int32_t slot) {
        auto it = slots.find({type, slot});
        return it == slots.end() ? nullptr : &it->second;
    }

    struct cSlot final : cIJBUnknown {
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    };
    std::map<std::pair<int32_t, int32_t>, cSlot> slots;
    cScene* scene = nullptr;
    bool inWorld = true;
    primfakes::cFakePersonData personData;
    bool isPerson = false;
    cRouter* router = nullptr;
    bool data62 = false;
    cJBVector3 centre{1.5f, 2.5f, 0.0f};
    std::vector<std::string> calls;
};

class cLots final : public cIQHLotTable, public cIQHLotRegistry {
public:
    // Lives inside the test's world: no counting.
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    int16_t NextLotId(int16_t id) override {
        auto it = id == 0 ? states.begin() : states.upper_bound(id);
        return it == states.end() ? static_cast<int16_t>(0) : it->first;
    }
    bool GetLotBounds(int16_t id, int32_t out[4]) override {
        auto it = bounds.find(id);
        if (it == bounds.end())
            return false;
        for (int i = 0; i < 4; ++i)
            out[i] = it->second[i];
        return true;
    }
    bool GetLotState(int16_t id, int32_t& state) override {
        auto it = states.find(id);
        if (it == states.end())
            return false;
        state = it->second;
        return true;
    }
    cIJBUnknown* GetLotRecord(int32_t id) override { return records.count(id) ? &record : nullptr; }
    bool GetLotName(int32_t, cIJBString&) override { return false; }
    bool GetSavedLotFunds(int32_t, int32_t&) override { return false; }

    std::map<int16_t, int32_t> states;
    std::map<int16_t, std::vector<int32_t>> bounds;
    std::map<int32_t, bool> records;
    struct cRecord final : cIJBUnknown {
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
    } record;
};

class cWants final : public cIQHWantsAndFears {
public:
    bool GetWantCounts(int16_t id, int32_t& first, int32_t& second) override {
        auto it = counts.find(id);
        if (it == counts.end())
            return false;
        first = it->second[0];
        second = it->second[1];
        return true;
    }
    void SetWantCounts(int16_t id, int32_t first, int32_t second) override {
        counts[id].resize(3, 1);
        counts[id][0] = first;
        counts[id][1] = second;
    }
    bool GetThirdWantCount(int16_t id, int32_t& third) override {
        auto it = thirds.find(id);
        if (it == thirds.end())
            return false;
        third = it->second;
        return true;
    }
    void SetThirdWantCount(int16_t id, int32_t third) override { thirds[id] = third; }
    void SetWantLevel(int16_t id, int32_t v) override { Log("level", id, v); }
    void RefreshWants(int16_t id) override { Log("refresh", id); }
    void AddWantObject(cIQHObjectInstance* person, int32_t v, int32_t f) override {
        Log("object", person->GetObjectId(), v, f);
    }
    void AddWantNeighbour(cIQHPersonDescription* n, int32_t v, int32_t f) override { Log("neighbour", n->GetId(), v, f); }
    void ClearWants(int16_t id) override { Log("clear", id); }
    void LockWants(int16_t id, int32_t s) override { Log("lock wants", id, s); }
    void LockFears(int16_t id, int32_t s) override { Log("lock fears", id, s); }
    void RerollWants(int16_t id, int32_t a, int32_t b) override { Log("reroll", id, a, b); }

    void Log(const char* what, int32_t a, int32_t b = -99, int32_t c = -99) {
        std::string text = std::string(what) + " " + std::to_string(a);
        if (b != -99)
            text += " " + std::to_string(b);
        if (c != -99)
            text += " " + std::to_string(c);
        log.push_back(text);
    }
    std::map<int16_t, std::vector<int32_t>> counts;
    std::map<int16_t, int32_t> thirds;
    std::vector<std::string> log;
};

class cTree final : public cIQHFamilyTreeService {
public:
    cIQHFamilyLinkRecord* GetLinkRecord(int16_t) override { return nullptr; }
    bool Link(int16_t a, int16_t b, int32_t kind) override {
        log.push_back("link " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(kind));
        return true;
    }
    bool Unlink(int16_t a, int16_t b) override {
        log.push_back("unlink " + std::to_string(a) + " " + std::to_string(b));
        return true;
    }
    std::vector<std::string> log;
};

using cNeighbours = cFakeNeighbourRegistry;

class cToolbar final : public primfakes::cFakeService<cIQHMainToolbar, kJBIID_cIQHMainToolbar> {
public:
    cToolbar() : cFakeService(kJBSID_MainToolbar) {}
    bool IsBlocking() override { return false; }
    void CenterCameraOnObject(int16_t) override {}
    void FollowObject(int16_t) override {}
    int32_t GetMode() override { return mode; }
    int32_t mode = 0;
};

// What a message carried when it was delivered; the amount and the centre
// are read at once, as receivers must.
struct sSeen {
    uint32_t type;
    JBWord data1;
    JBWord data2;
    bool hasInterface;
    int32_t amount = 0;
    cJBVector3 centre;
};

class cTarget final : public cJBUnknownImplOf<cIJBMessageTarget> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        return JBAnswerInterface(static_cast<cIJBMessageTarget*>(this), iid, out, {kJBIID_cIJBUnknown});
    }
    bool DoMessage(cIJBMessage* m) override {
        sSeen s{m->GetType(), m->HasData1() ? m->GetData1() : 0, m->HasData2() ? m->GetData2() : 0,
                m->HasInterface(), 0, cJBVector3{}};
        if (s.type == 214) {
            s.amount = *static_cast<int32_t*>(m->GetData1Ptr());
            s.centre = *static_cast<cJBVector3*>(m->GetData2Ptr());
        }
        seen.push_back(s);
        return true;
    }
    std::vector<sSeen> seen;
};

// ---------------------------------------------------------------- fixture

class GlobalCalls : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.UseLotWorld(&world);
        now = this;
        sQHVMComponents components = QHGetVMComponents();
        components.lotTable = [] { return static_cast<cIQHLotTable*>(&now->lots); };
        components.lotRegistry = [] { return static_cast<cIQHLotRegistry*>(&now->lots); };
        components.wantsAndFears = [] { return now->wantsOn ? static_cast<cIQHWantsAndFears*>(&now->wants) : nullptr; };
        components.familyTree = [] { return static_cast<cIQHFamilyTreeService*>(&now->tree); };
        components.neighbourRegistry = [] { return static_cast<cIQHNeighbourRegistry*>(&now->neighbours); };
        QHSetVMComponents(components);
        messages.Start(vm.host.frameWork, {});
        for (uint32_t type : {0xCBEA26D7u, 0xEBF16AACu, 214u, 0xAD750CAAu, 0xCD91ECE9u, 0xED9217DEu, 0x6CC07514u,
                              0x4DD5C36Cu})
            GetMessageServer()->Subscribe(target.Get(), type);
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 4});
        plainType = NewObjectType(vm, {{204, 7}}, nullptr);
        me = New(1, true);
        stack = New(2, false);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 2, 1));
        me->GetTopFrame()->SetStackObjectId(2);
        for (int16_t id : {10, 20}) {
            records.emplace(id, new persontests::cFakeRecord(0x50000000u + static_cast<uint32_t>(id)));
            cJBRefPtr<cIQHPersonDescription> d =
                behaviourtests::Make<cIQHPersonDescription>(&QHCreatePersonDescription, kJBIID_cIQHPersonDescription);
            d->Init(id, records.at(id).get());
            neighbours.records[id] = d;
        }
    }
    void TearDown() override {
        for (uint32_t type : {0xCBEA26D7u, 0xEBF16AACu, 214u, 0xAD750CAAu, 0xCD91ECE9u, 0xED9217DEu, 0x6CC07514u,
                              0x4DD5C36Cu})
            GetMessageServer()->Unsubscribe(target.Get(), type);
        messages.Stop();
        neighbours.records.clear();
        vm.objects.persons.clear();
        objects.clear();
        vm.Stop();
        now = nullptr;
    }
    cCallObject* New(int16_t id, bool person) {
        objects.emplace_back(new cCallObject(plainType.type.Get(), &vm.objects, person));
        cCallObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        if (person)
            vm.objects.persons.push_back(&object->personData);
        return object;
    }
    static void Place(cIQHObjectInstance* object, float x, float y) {
        const int32_t fixed[2] = {static_cast<int32_t>(x * 65536.0f), static_cast<int32_t>(y * 65536.0f)};
        object->SetLocation(fixed, 1, 0);
    }
    // Runs call n with the temps given; an error answers kError + code.
    int32_t Call(int16_t n, std::initializer_list<int16_t> temps = {}) {
        int i = 0;
        for (int16_t t : temps)
            me->SetTemp(i++, t);
        uint8_t bytes[16] = {static_cast<uint8_t>(n), static_cast<uint8_t>(static_cast<uint16_t>(n) >> 8)};
        try {
            return cQHPrimitives::GlobalCall(*me, me->GetTopFrame(), bytes);
        } catch (const cQHVMError& e) {
            return kError + e.GetCode();
        }
    }
    std::vector<uint32_t> SeenTypes() {
        GetMessageServer()->DeliverPosted();
        std::vector<uint32_t> types;
        for (const sSeen& s : target->seen)
            types.push_back(s.type);
        return types;
    }

    static inline GlobalCalls* now = nullptr;
    cVMHost vm;
    cLotWorldStub world;
    behaviourtests::cMessageHost messages;
    cJBRefPtr<cTarget> target{new cTarget};
    sObjectType plainType;
    std::vector<cJBRefPtr<cCallObject>> objects;
    cCallObject* me = nullptr;
    cCallObject* stack = nullptr;
    cLots lots;
    cWants wants;
    bool wantsOn = true;
    cTree tree;
    cNeighbours neighbours;
    std::map<int16_t, std::unique_ptr<persontests::cFakeRecord>> records;
};

// ---------------------------------------------------------------- dispatch

TEST_F(GlobalCalls, OnlyListedCallNumbersRun) {
    for (int16_t n : {7, 8, 9, 15, 16, 77, -1, 0x7FFF})
        EXPECT_EQ(Call(n), kError + 42) << n;
    int32_t run = 0;
    for (int16_t n = 0; n <= 76; ++n)
        run += QHIsGlobalCallNumber(n);
    EXPECT_EQ(run, 72);
    EXPECT_EQ(Call(76), kPrimitiveFalse);
}

// ---------------------------------------------------------------- engine

TEST_F(GlobalCalls, EngineStateCalls) {
    cToolbar* toolbar = new cToolbar;
    ASSERT_TRUE(GetFrameWork()->RegisterService(toolbar));
    // Speed: the snapshot mode holds the node back, changing nothing.
    toolbar->mode = 10;
    EXPECT_EQ(Call(18, {3}), kPrimitiveYield);
    EXPECT_EQ(vm.simulator.speed, 0);
    toolbar->mode = 0;
    EXPECT_EQ(Call(18, {3}), kPrimitiveTrue);
    EXPECT_EQ(vm.simulator.speed, 3);
    EXPECT_EQ(Call(14, {-5}), kPrimitiveTrue);
    EXPECT_EQ(vm.simulator.globals[31], -5);
    // Call 71: missing object, a positive data 62, then the override.
    EXPECT_EQ(Call(71, {99}), kError + 23);
    EXPECT_EQ(Call(71, {2, 3, 4}), kPrimitiveTrue);
    EXPECT_EQ(Call(71, {2, 0, 4}), kPrimitiveFalse);
    stack->data62 = true;
    EXPECT_EQ(Call(71, {2, 3, 4}), kPrimitiveFalse);
    EXPECT_EQ(stack->calls, (std::vector<std::string>{"override 3 4 1", "override 0 4 1"}));
    stack->calls.clear();
    EXPECT_EQ(Call(73, {2}), kPrimitiveTrue);
    EXPECT_EQ(Call(73, {99}), kPrimitiveTrue);
    EXPECT_EQ(Call(33), kPrimitiveTrue);
    EXPECT_EQ(stack->calls, (std::vector<std::string>{"walls forced", "index change"}));
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Call(33), kError + 10);
}

TEST_F(GlobalCalls, ResetOtherPeopleSparesTheStackObjectAndNonPersons) {
    cCallObject* a = New(3, true);
    cCallObject* b = New(4, true);
    cCallObject* thing = New(5, false);
    me->GetTopFrame()->SetStackObjectId(3);
    EXPECT_EQ(Call(13), kPrimitiveTrue);
    EXPECT_TRUE(a->calls.empty());
    EXPECT_EQ(b->calls, std::vector<std::string>{"reset by 3 0"});
    EXPECT_EQ(me->calls, std::vector<std::string>{"reset by 3 0"});
    EXPECT_TRUE(thing->calls.empty());
}

TEST_F(GlobalCalls, StackObjectDiagonalReadsSignedTileBytes) {
    const int32_t fixed[2] = {3 * 65536, 5 * 65536};
    stack->SetLocation(fixed, 1, 0);
    EXPECT_EQ(Call(12), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), -8);
}

// ---------------------------------------------------------------- messages

TEST_F(GlobalCalls, NotificationsCarryTheirWords) {
    lots.records[0x9000] = true;  // reached through an unsigned temp
    EXPECT_EQ(Call(0, {static_cast<int16_t>(0x9000)}), kPrimitiveTrue);
    EXPECT_EQ(Call(0, {5}), kPrimitiveTrue);
    EXPECT_EQ(Call(37), kPrimitiveTrue);
    EXPECT_EQ(Call(40, {6}), kPrimitiveTrue);
    EXPECT_EQ(Call(44, {0}), kPrimitiveTrue);
    EXPECT_EQ(Call(51, {9}), kPrimitiveTrue);
    // Sent ones arrive at once, posted ones at the server's next tick.
    EXPECT_EQ(SeenTypes(), (std::vector<uint32_t>{0xAD750CAA, 0xCD91ECE9, 0xED9217DE, 0x6CC07514, 0xCBEA26D7,
                                                  0xEBF16AAC, 0x4DD5C36C}));
    const auto& s = target->seen;
    EXPECT_EQ(s[1].data1, 6u);
    EXPECT_EQ(s[2].data1, 6u);
    EXPECT_EQ(s[3].data1, 1u);
    EXPECT_EQ(s[3].data2, 1u);
    EXPECT_EQ(s[4].data1, 0x40000u);
    EXPECT_TRUE(s[4].hasInterface);
    EXPECT_FALSE(s[5].hasInterface);
    EXPECT_EQ(s[6].data1, 9u);
}

TEST_F(GlobalCalls, AmountsShowAtTheObjectsCentre) {
    EXPECT_EQ(Call(28, {-25, 2, 0}), kPrimitiveTrue);
    EXPECT_EQ(Call(28, {25, 2, 3}), kPrimitiveTrue);
    EXPECT_EQ(Call(72, {12, 3456, 2}), kPrimitiveTrue);
    EXPECT_EQ(Call(28, {1, 99, 1}), kPrimitiveTrue);  // no such object: nothing sent
    ASSERT_EQ(target->seen.size(), 3u);
    EXPECT_EQ(target->seen[0].amount, -25);
    EXPECT_EQ(target->seen[1].amount, 75);
    EXPECT_EQ(target->seen[2].amount, 123456);
    EXPECT_EQ(target->seen[2].centre.y, 2.5f);
}

// ---------------------------------------------------------------- lots

TEST_F(GlobalCalls, LotQueries) {
    lots.states = {{3, 1}, {4, 0}, {6, 1}};
    lots.bounds[3] = {0, 0, 10, 10};
    lots.bounds[6] = {30, 40, 40, 51};
    EXPECT_EQ(Call(27), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 2);
    EXPECT_EQ(Call(34, {3, 6}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 50);  // centres (5, 5) and (35, 45)
    EXPECT_EQ(Call(34, {3, 4}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 32767);
    EXPECT_EQ(Call(35, {6}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(1), 1);
    EXPECT_EQ(Call(35, {7}), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(1), -1);
}

// ---------------------------------------------------------------- placement

TEST_F(GlobalCalls, PersonStandsWhereNoOneIsNear) {
    struct cWorld final : cLotWorldStub {
        bool IsNearWall(const cJBVector3&, float, bool, bool) override { return nearWall; }
        bool CanPlaceObjectAt(cIQHObjectInstance*, const cJBVector3&, int32_t, cPlacementIssueSet&) override {
            return fits;
        }
        bool nearWall = false;
        bool fits = true;
    } lotWorld;
    vm.UseLotWorld(&lotWorld);
    cRouter mine, theirs;
    me->router = &mine;
    cCallObject* other = New(3, true);
    other->router = &theirs;
    Place(me, 2.0f, 2.0f);
    Place(other, 2.5f, 2.0f);
    // A router with steps queued stands anywhere.
    mine.steps = true;
    EXPECT_EQ(Call(43), kPrimitiveTrue);
    mine.steps = false;
    EXPECT_EQ(Call(43), kPrimitiveFalse);  // the other stands 0.5 away
    theirs.steps = true;                   // a walking person does not count
    EXPECT_EQ(Call(43), kPrimitiveTrue);
    lotWorld.nearWall = true;
    EXPECT_EQ(Call(43), kPrimitiveFalse);
    lotWorld.nearWall = false;
    lotWorld.fits = false;
    EXPECT_EQ(Call(43), kPrimitiveFalse);
    me->isPerson = false;
    EXPECT_EQ(Call(43), kError + 28);
    // Level test: word 9 already matching passes without a test.
    lotWorld.fits = false;
    stack->SetData9(2);
    EXPECT_EQ(Call(49, {2}), kPrimitiveTrue);
    EXPECT_EQ(Call(49, {3}), kPrimitiveFalse);
    EXPECT_EQ(stack->GetObjectData(9), 2);
    lotWorld.fits = true;
    EXPECT_EQ(Call(68), kPrimitiveTrue);
    vm.UseLotWorld(&world);
}

// ---------------------------------------------------------------- people

TEST_F(GlobalCalls, InteractionIconTakesTheStackObject) {
    me->isPerson = false;
    EXPECT_EQ(Call(2), kError + 28);
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Call(2), kError + 10);
}

TEST_F(GlobalCalls, FamilyTreeLinksCheckBothNeighbours) {
    EXPECT_EQ(Call(21, {10, 20}), kPrimitiveTrue);
    EXPECT_EQ(Call(22, {20, 10}), kPrimitiveTrue);
    EXPECT_EQ(Call(23, {10, 20}), kPrimitiveTrue);
    EXPECT_EQ(Call(21, {11, 20}), kError + 55);
    EXPECT_EQ(Call(21, {10, 21}), kError + 55);
    EXPECT_EQ(tree.log, (std::vector<std::string>{"link 10 20 4", "link 20 10 2", "unlink 10 20"}));
    // The neighbour table's own call, also without a neighbour.
    EXPECT_EQ(Call(38, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(38, {11}), kPrimitiveTrue);
    EXPECT_EQ(neighbours.called, (std::vector<std::pair<int16_t, int32_t>>{{10, 1}}));
}

TEST_F(GlobalCalls, WantCountsKeepTheirDefaults) {
    EXPECT_EQ(Call(58, {10}), kPrimitiveTrue);
    EXPECT_EQ((std::vector<int16_t>{me->GetTemp(1), me->GetTemp(2), me->GetTemp(3)}), (std::vector<int16_t>{4, 3, 1}));
    EXPECT_EQ(Call(54, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(55, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(55, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(56, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(58, {10}), kPrimitiveTrue);
    EXPECT_EQ((std::vector<int16_t>{me->GetTemp(1), me->GetTemp(2), me->GetTemp(3)}), (std::vector<int16_t>{5, 5, 2}));
    EXPECT_EQ(Call(57, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(58, {10}), kPrimitiveTrue);
    EXPECT_EQ((std::vector<int16_t>{me->GetTemp(1), me->GetTemp(2), me->GetTemp(3)}), (std::vector<int16_t>{4, 3, 1}));
    EXPECT_EQ(Call(54, {11}), kError + 55);
    // Counts already at the largest value stay there.
    constexpr int32_t kMost = std::numeric_limits<int32_t>::max();
    wants.counts[10] = {kMost, kMost, 1};
    wants.thirds[10] = kMost;
    EXPECT_EQ(Call(54, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(55, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(56, {10}), kPrimitiveTrue);
    EXPECT_EQ(wants.counts[10][0], kMost);
    EXPECT_EQ(wants.counts[10][1], kMost);
    EXPECT_EQ(wants.thirds[10], kMost);
    // Without the service: zeros, and the counting calls do nothing.
    wantsOn = false;
    EXPECT_EQ(Call(54, {10}), kPrimitiveTrue);
    EXPECT_EQ(Call(58, {10}), kPrimitiveTrue);
    EXPECT_EQ((std::vector<int16_t>{me->GetTemp(1), me->GetTemp(2), me->GetTemp(3)}), (std::vector<int16_t>{0, 0, 0}));
}

TEST_F(GlobalCalls, WantActions) {
    me->personData.data[31] = 20;  // my neighbour id
    struct Case {
        int16_t action;
        int16_t value;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, 2, {"level 20 2"}},
        {0, 4, {"level 20 0"}},
        {1, 0, {"refresh 20"}},
        {2, 5, {"object 1 5 1", "neighbour 20 5 1"}},
        {3, 5, {"object 1 50 0", "neighbour 20 50 0"}},
        {4, 0, {"clear 20"}},
        {5, 0, {}},
        {5, 2, {"lock wants 20 7200"}},
        {6, -1, {"lock fears 20 -3600"}},
        {7, 1, {"reroll 20 1 0"}},
        {7, 2, {"reroll 20 0 0"}},
        {7, 3, {"reroll 20 1 1"}},
        {8, 1, {}},
        {9, 1, {}},
        {18, 10, {}},
        {-1, 1, {}},
    };
    for (const Case& c : cases) {
        wants.log.clear();
        EXPECT_EQ(Call(39, {c.action, c.value}), kPrimitiveTrue) << c.action;
        EXPECT_EQ(wants.log, c.log) << c.action << " " << c.value;
    }
    // Ten and above act on the neighbour in temp 1 with the value in temp 2;
    // it has no person on the lot.
    wants.log.clear();
    EXPECT_EQ(Call(39, {12, 10, 3}), kPrimitiveTrue);
    EXPECT_EQ(wants.log, std::vector<std::string>{"neighbour 10 3 1"});
    EXPECT_EQ(Call(39, {12, 11, 3}), kError + 55);
    me->isPerson = false;
    EXPECT_EQ(Call(39, {1, 0}), kError + 28);
}

TEST_F(GlobalCalls, SelectPerson) {
    EXPECT_EQ(Call(25, {2}), kError + 28);
    EXPECT_EQ(Call(25, {99}), kError + 10);
    EXPECT_EQ(Call(25, {1}), kPrimitiveTrue);
    EXPECT_EQ(Call(25, {0}), kPrimitiveTrue);
}

TEST_F(GlobalCalls, MotiveFromPersonDataNeedsFourLocals) {
    cQHTreeStackFrame* frame = me->GetTopFrame();
    frame->SetLocal(0, -1);
    EXPECT_EQ(Call(66), kError + 26);
    frame->SetLocalCount(3);
    EXPECT_EQ(Call(66), kError + 124);
    frame->SetLocalCount(4);
    frame->SetLocal(0, 2);
    frame->SetLocal(1, -1002);  // out of range: nothing happens
    EXPECT_EQ(Call(66), kPrimitiveTrue);
}

TEST_F(GlobalCalls, RouteRequestGoesToTheNeighboursRouter) {
    EXPECT_EQ(Call(67, {11}), kError + 55);
    EXPECT_EQ(Call(67, {10}), kError + 28);  // no person of that neighbour here
}

// ---------------------------------------------------------------- appearance

TEST_F(GlobalCalls, AgeAndGenderFlags) {
    const std::pair<int32_t, int32_t> ages[] = {{60, 16}, {51, 16}, {50, 8}, {19, 8}, {18, 4}, {16, 4}, {15, 2},
                                                {3, 2},   {2, 1},   {1, 32}, {-1, 64}, {0, -1}, {-2, -1}};
    for (const auto& [age, flag] : ages)
        EXPECT_EQ(QHAgeFlag(age), flag) << age;
    EXPECT_EQ(QHGenderFlag(1), 1);
    EXPECT_EQ(QHGenderFlag(0), 2);
    EXPECT_EQ(QHGenderFlag(5), -1);
}

TEST_F(GlobalCalls, AppearanceWithoutAModel) {
    EXPECT_EQ(Call(24, {1}), kPrimitiveTrue);
    EXPECT_EQ(Call(47), kPrimitiveFalse);
    EXPECT_EQ(Call(41), kError + 28);  // the stack object has no model
    EXPECT_EQ(Call(42), kError + 28);  // nor is it a person
    // The variant bit: matching changes nothing.
    me->personData.data[84] = 4;
    EXPECT_EQ(Call(69, {1}), kPrimitiveTrue);
    EXPECT_EQ(Call(69, {0}), kPrimitiveFalse);  // no character file to load
    EXPECT_EQ(me->personData.data[84], 0);
}

// ---------------------------------------------------------------- effects

class ObjectEffects : public GlobalCalls {
protected:
    void SetUp() override {
        GlobalCalls::SetUp();
        lists = new cTextLists;
        ASSERT_TRUE(vm.host.frameWork->RegisterService(lists));
        lists->Put(143, 3, "sparkles");
        lists->Put(149, 1, "talk");
        stack->scene = &scene;
        stack->slots[{2, 4}];
        stack->slots[{0, 1}];
    }
    // Action on the stack object (the frame's stack object id, owner 10),
    // the global effect entry 2, slot type and number, flags.
    int32_t Effect(uint8_t action, uint16_t flags = 0x1, uint8_t slotType = 0, uint8_t slot = 1, int16_t effect = 2,
                   uint8_t iconOwner = 0, int16_t iconIndex = 0) {
        uint8_t b[16] = {action, 10, 0, 0, static_cast<uint8_t>(effect), static_cast<uint8_t>(effect >> 8), slot, 0,
                         0, slotType, static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8), iconOwner,
                         static_cast<uint8_t>(iconIndex), static_cast<uint8_t>(iconIndex >> 8), 0};
        try {
            return cQHPrimitives::ObjectEffect(*me, me->GetTopFrame(), b);
        } catch (const cQHVMError& e) {
            return kError + e.GetCode();
        }
    }
    std::vector<std::string>& Log() { return scene.effects.log; }

    cTextLists* lists = nullptr;
    cScene scene;
};

TEST_F(ObjectEffects, ActionsReachTheExtension) {
    struct Case {
        uint8_t action;
        uint16_t flags;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0, 0x1, {"play 0 sparkles bone01 2 0", "attach object 3"}},
        {1, 0x41, {"play 2 sparkles bone01 2 5", "attach object 3"}},
        {6, 0x1, {"play 4 sparkles bone01 2 0"}},
        {2, 0x41, {"play 1 sparkles bone01 2 0"}},
        {3, 0x1, {"play 3 sparkles bone01 2 0"}},
        {4, 0x1, {"stop all 0 2", "stop all 0 5"}},
        {5, 0x1, {"stop all 1 7"}},
        {8, 0x1, {"stop all 1 2"}},
        {9, 0x1, {"clear 0"}},
        {14, 0x1, {"stop all 0 0"}},
        {10, 0x1, {"state 15 0 1"}},
        {13, 0x1, {"state 15 3 1"}},
        {15, 0x1, {}},
    };
    me->SetTemp(1, 5);
    for (const Case& c : cases) {
        Log().clear();
        EXPECT_EQ(Effect(c.action, c.flags), kPrimitiveTrue) << int(c.action);
        EXPECT_EQ(Log(), c.log) << int(c.action);
    }
    EXPECT_EQ(stack->calls, std::vector<std::string>{"flush events"});
    // Queued starts go through the object's timed-event queue.
    Log().clear();
    stack->calls.clear();
    me->SetTemp(2, 3);
    me->SetTemp(3, 40);
    EXPECT_EQ(Effect(1, 0x81), kPrimitiveTrue);
    EXPECT_EQ(Log(), (std::vector<std::string>{"queue 5 sparkles bone01 0", "attach object 3"}));
    EXPECT_EQ(stack->calls, std::vector<std::string>{"queue event 0 3 40"});
    // Starts need the object in the world.
    Log().clear();
    stack->inWorld = false;
    EXPECT_EQ(Effect(0), kPrimitiveTrue);
    EXPECT_TRUE(Log().empty());
}

TEST_F(ObjectEffects, Errors) {
    EXPECT_EQ(Effect(0, 0x1, 0, 1, 5), kError + 79);  // no such name
    EXPECT_EQ(Effect(0, 0x0), kError + 79);           // no tree owner group
    EXPECT_EQ(Effect(0, 0x1, 0, 2), kError + 27);     // no such slot
    EXPECT_EQ(Effect(0, 0x1, 3, 1), kError + 27);     // no such slot type
    EXPECT_EQ(Effect(0, 0x1, 0, 1, -1), kError + 131);
    EXPECT_EQ(Effect(9, 0x1, 0, 1, -1), kPrimitiveTrue);
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Effect(9), kError + 23);
    me->GetTopFrame()->SetStackObjectId(1);  // me has no model
    EXPECT_EQ(Effect(9), kError + 80);
    me->scene = &scene;
    EXPECT_EQ(Effect(7), kError + 27);  // me has no slot 1
    me->slots[{0, 1}];
    EXPECT_EQ(Effect(7), kError + 108);  // nor object arrays
}

// The application's properties, as a framework service.
class cProperties final : public cJBSystemService {
public:
    cProperties() : cJBSystemService(0x0AC1887E, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cXKPropertyHolderBase) {
            holder->AddRef();
            *out = holder.Get();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
    cJBRefPtr<cJBPropertySetString> holder{new cJBPropertySetString};
};

TEST_F(ObjectEffects, HeadlinesFollowTheProperty) {
    stack->isPerson = true;
    EXPECT_EQ(Effect(0, 0x1, 2, 4), kPrimitiveTrue);  // no property: it runs
    EXPECT_EQ(Log().size(), 2u);
    cProperties* properties = new cProperties;
    ASSERT_TRUE(GetFrameWork()->RegisterService(properties));
    properties->holder->SetProperty("ShowHeadlines", AnyBoolean(false));
    Log().clear();
    EXPECT_EQ(Effect(0, 0x1, 2, 4), kPrimitiveTrue);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Effect(1, 0x1, 0, 1), kPrimitiveTrue);  // other slots still run
    EXPECT_EQ(Log().size(), 2u);
    properties->holder->SetProperty("ShowHeadlines", AnyBoolean(true));
    Log().clear();
    EXPECT_EQ(Effect(0, 0x1, 2, 4), kPrimitiveTrue);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(ObjectEffects, IconsByFlag) {
    cPainting* painting = new cPainting;
    ASSERT_TRUE(GetFrameWork()->RegisterService(painting));
    me->SetTemp(6, 12);
    struct Case {
        uint16_t flags;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {0x1001, {"attach 0 icon12"}},
        {0x0105, {}},  // my own definition: the test has no registry
        {0x0005, {"attach 0 model7"}},
        {0x0A05, {"attach 0 model12f"}},
        {0x0025, {"attach 0 model7"}},  // 0x4 takes precedence over 0x20
        {0x0021, {"parameter 13 2 1", "attach 0 talk"}},
    };
    for (const Case& c : cases) {
        Log().clear();
        std::vector<std::string> expected = {"play 0 sparkles bone01 2 0"};
        expected.insert(expected.end(), c.log.begin(), c.log.end());
        expected.push_back("attach object 3");
        EXPECT_EQ(Effect(0, c.flags, 0, 1, 2, 10, 0), kPrimitiveTrue) << c.flags;
        EXPECT_EQ(Log(), expected) << c.flags;
    }
    // The icon object of the reference must exist.
    EXPECT_EQ(Effect(0, 0x5, 0, 1, 2, 7, 99), kError + 23);
}

TEST_F(ObjectEffects, BalloonsNeedAPersonAndAnEntry) {
    EXPECT_EQ(Effect(0, 0x2001, 0, 1, 2, 10, 0), kError + 9);  // the stack object is no person
    stack->isPerson = true;
    stack->personData.data[31] = 10;
    me->SetTemp(4, 1);
    me->SetTemp(5, 0);
    EXPECT_EQ(Effect(0, 0x2001, 0, 1, 2, 10, 0), kError + 2);  // no fears
}

// ---------------------------------------------------------------- materials

// Stands for the scene-graph services: only their presence counts here.
class cSceneGraph final : public cJBSystemService {
public:
    cSceneGraph() : cJBSystemService(kJBSID_SGServices, 0) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == 0x25074B4D) {
            *out = static_cast<cIJBUnknown*>(static_cast<cJBSystemService*>(this));
            cJBSystemService::AddRef();
            return true;
        }
        return cJBSystemService::QueryInterface(iid, out);
    }
};

class Materials : public ObjectEffects {
protected:
    void SetUp() override {
        ObjectEffects::SetUp();
        ASSERT_TRUE(GetFrameWork()->RegisterService(new cSceneGraph));
        lists->Put(136, 1, "wood");
        lists->Put(136, 4, "tvstation_none");
        lists->Put(135, 3, "legs");
    }
    // Target the stack object; material index, flags A, mesh index, flags B.
    int32_t Material(uint16_t index, uint8_t flagsA, int16_t mesh, uint8_t flagsB = 0) {
        uint8_t b[16] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), flagsA,
                         static_cast<uint8_t>(mesh), static_cast<uint8_t>(static_cast<uint16_t>(mesh) >> 8), 10, 0, 0,
                         7, 99, 0, 0, 0, flagsB, 0, 0};
        try {
            return cQHPrimitives::ChangeMaterial(*me, me->GetTopFrame(), b);
        } catch (const cQHVMError& e) {
            return kError + e.GetCode();
        }
    }
};

TEST_F(Materials, NamesByFlagsOnAMeshGroupOrTheWholeModel) {
    EXPECT_EQ(Material(0, 0x42, 2), kPrimitiveTrue);
    EXPECT_EQ(Material(0, 0x42, -1), kPrimitiveTrue);
    me->SetTemp(0, 3);
    me->SetTemp(1, -1);
    EXPECT_EQ(Material(9, 0x32, 2), kPrimitiveTrue);  // both indexes from temps
    me->SetTemp(1, 5);
    EXPECT_EQ(Material(0, 0x62, 0), kPrimitiveTrue);  // no such mesh group: the whole model
    // A video station without the video manager is a plain material.
    EXPECT_EQ(Material(3, 0x02, -1, 0x01), kPrimitiveTrue);
    EXPECT_EQ(scene.materials, (std::vector<std::string>{"wood|legs|1", "wood||1", "tvstation_none||1", "wood||1",
                                                         "tvstation_none||1"}));
}

TEST_F(Materials, Errors) {
    EXPECT_EQ(Material(1, 0x02, -1), kError + 70);  // no entry 2
    EXPECT_EQ(Material(0, 0x00, -1), kError + 70);  // no string list, no tree owner
    EXPECT_EQ(Material(0, 0x0A, -1), kError + 23);  // the source (owner 7, 99) is missing
    EXPECT_EQ(Material(0, 0x43, 2), kError + 23);  // the mesh group's source is missing
    me->GetTopFrame()->SetStackObjectId(1);  // me: no model
    EXPECT_EQ(Material(0, 0x02, -1), kError + 69);
    me->GetTopFrame()->SetStackObjectId(99);
    EXPECT_EQ(Material(0, 0x02, -1), kError + 23);
}

TEST_F(Materials, PaintingsAndGeneratedPictures) {
    // A painting id with a low half of 0x8000 or more still names itself.
    me->SetTemp(5, 0x1234);
    me->SetTemp(4, static_cast<int16_t>(0x8001));
    EXPECT_EQ(Material(0, 0x02, -1, 0x08), kPrimitiveTrue);
    // Generated pictures fail without a picture service: temp 2 = 0.
    me->SetTemp(2, 7);
    EXPECT_EQ(Material(0, 0x00, -1, 0x02), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 0);
    me->SetTemp(2, 7);
    EXPECT_EQ(Material(0, 0x02, -1, 0x10), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(2), 0);
    EXPECT_EQ(scene.materials, std::vector<std::string>{"painting_12348001||1"});
}

// ---------------------------------------------------------------- describe

std::string Describe(uint16_t opcode, std::initializer_list<uint8_t> bytes) {
    uint8_t b[16] = {};
    int i = 0;
    for (uint8_t v : bytes)
        b[i++] = v;
    cXKString out;
    EXPECT_TRUE(QHDescribeGlobalPrimitive(nullptr, nullptr, opcode, b, out, kTree));
    return std::string(out.Data(), out.Length());
}

TEST(GlobalDescribe, Texts) {
    struct Case {
        uint16_t opcode;
        std::initializer_list<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {1, {12, 0}, "(\"12\")"},
        {1, {0xFF, 0xFF}, "(\"-1\")"},
        {109, {3, 0, 0, 0xFF, 0xFF, 0, 1, 0}, "(change Material, found in me, to: ??" "?, over all model, affecting ID "
                                              "in owner 0 1)"},
        {109, {3, 0, 0x39, 2, 0, 0, 1, 0, 9, 4, 0, 0, 0, 1},
         "(change Material, found in obj in owner 9 4, using Moving Texture Name index from temp 0, mesh found in "
         "obj in owner 9 4, using mesh group index from temp 1, affecting ID in owner 0 1)"},
        {109, {3, 0, 0, 2, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2},
         "(change Material using snap shot generated material, On Mesh Group: ??" "?, affecting ID in owner 0 1)"},
        {112, {0, 0, 1, 0, 255, 0, 4, 0, 0, 2, 0x80, 0}, "( Soft Start Effect on object in owner 0 1, Affecting "
                                                         "default effect, of Slot Type Containment,using slot number "
                                                         "4, putting effect in priority Queue)"},
        {112, {9, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}, "( Hard stop ALL effects on object in owner 0 1, getting icon "
                                                       "value from Temp6)"},
        {112, {5, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0x40, 0x04}, "( Hard stop all effects on object in owner 0 1Passing in "
                                                          "effect ID in temp 1, of Slot Type Routing,using slot "
                                                          "number 0, putting in Icon with GUID in temp4/5  using "
                                                          "default object model)"},
        {112, {11, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0x20, 0, 9, 3, 0, 1}, "( Set State 2 for all effects on object in "
                                                                    "owner 0 1, of Slot Type Target,using slot number "
                                                                    "2, putting in Conversation Icon index found in "
                                                                    "owner 9 3 using sheet ??" "?)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.opcode, c.bytes), c.text) << c.opcode;
}

}  // namespace globalcalltests
