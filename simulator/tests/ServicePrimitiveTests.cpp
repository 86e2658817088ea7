// The primitives that call services outside the interpreter: money, the
// camera, the audio focus, messages, object scripts, sounds and
// cinematics; and the ranking of a person's motives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBFrameWork.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHPersistSystem.h"
#include "persist/game/h/QHResourceFile.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHPeopleDescribe.h"
#include "simulator/sim/h/QHSimulator.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/FakeSceneModel.h"
#include "simulator/tests/PrimitiveServiceFakes.h"

namespace serviceprimitivetests {

using namespace vmbench;
using namespace primfakes;

constexpr int16_t kTree = 0x1000;
constexpr int16_t kMessageTree = 0x1002;
constexpr int32_t kMessageEntry = 36;

struct Bytes {
    uint8_t b[16] = {};
    Bytes& Word(int n, int16_t v) {
        b[2 * n] = static_cast<uint8_t>(v);
        b[2 * n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Bytes& Byte(int n, uint8_t v) {
        b[n] = v;
        return *this;
    }
    // An unaligned 16-bit value at bytes n, n + 1.
    Bytes& At(int n, int16_t v) {
        b[n] = static_cast<uint8_t>(v);
        b[n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
};

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}

class ServicePrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        AddPrimitiveClasses();
        ASSERT_TRUE(com.Init());
        gSentCommands.clear();
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 1});
        // The message tree records its stack object and parameters.
        vm.Put(kMessageTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 8});
        table->EntryAt(kMessageEntry)->SetActionTree(kMessageTree);
        type = NewObjectType(vm, {}, table.Get());
        personType = NewObjectType(vm, {{kQHFieldObjectType, 2}}, table.Get());
        me = New(1);
        other = New(2);
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), nullptr, 0, kTree, 0, 1, 2, 1));
        me->GetTopFrame()->SetStackObjectId(2);
        me->primitives[kScriptOp] = [this](cTestObject&, cQHTreeStackFrame* frame, cIQHTreeNode*) {
            std::vector<int16_t> params;
            for (int32_t i = 0; i < 6; ++i)
                params.push_back(frame->GetParam(i));
            received.push_back({frame->GetStackObjectId(), params});
            return kPrimitiveTrue;
        };
    }
    void TearDown() override {
        persons.clear();
        objects.clear();
        com.Shutdown();
        vm.Stop();
    }
    cTestObject* New(int16_t id) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        vm.objects.runList.push_back(object);
        return object;
    }
    cPersonObject* NewPerson(int16_t id, int16_t personClass) {
        persons.emplace_back(new cPersonObject(personType.type.Get(), &vm.objects));
        cPersonObject* person = persons.back().Get();
        person->SetObjectId(id);
        person->personData.data[32] = personClass;
        vm.objects.Put(id, person);
        vm.objects.runList.push_back(person);
        vm.objects.persons.push_back(&person->personData);
        return person;
    }
    template <class S>
    S* Register(S* service) {
        EXPECT_TRUE(GetFrameWork()->RegisterService(service));
        return service;
    }
    using Executor = int32_t (*)(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*);
    int32_t Run(Executor executor, const Bytes& bytes) {
        try {
            return executor(*me, me->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return E(e.GetCode());
        }
    }
    std::vector<int16_t> Receivers() const {
        std::vector<int16_t> ids;
        for (const auto& r : received)
            ids.push_back(r.first);
        return ids;
    }

    cVMHost vm;
    cJBCOM com;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    sObjectType type;
    sObjectType personType;
    std::vector<cJBRefPtr<cTestObject>> objects;
    std::vector<cJBRefPtr<cPersonObject>> persons;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
    std::vector<std::pair<int16_t, std::vector<int16_t>>> received;
};

TEST_F(ServicePrimitives, ChangeFundsTestsAndBooksTheAmount) {
    struct Case {
        const char* what;
        int32_t funds;
        Bytes bytes;
        int32_t result;
        int32_t fundsAfter;
        int32_t booked;  // the amount booked, 0 for none
    };
    const Case cases[] = {
        {"subtract more than the funds", 499, Bytes().Word(1, 500).At(7, 1), kPrimitiveFalse, 499, 0},
        {"add to empty funds", 0, Bytes().Word(1, 500).Byte(4, 2).At(7, 1), kPrimitiveTrue, 500, -500},
        {"multiplier 0 counts once", 1000, Bytes().Word(1, 300), kPrimitiveTrue, 700, 300},
        {"multiplier", 1000, Bytes().Word(1, 30).At(7, 3), kPrimitiveTrue, 910, 90},
        {"test only passes without booking", 0, Bytes().Byte(4, 1), kPrimitiveTrue, 0, 0},
        {"test only refuses", 10, Bytes().Word(1, 11).Byte(4, 1), kPrimitiveFalse, 10, 0},
        {"temps 2 and 3 as a 32-bit amount", 100000, Bytes().Byte(4, 8), kPrimitiveTrue, 100000 - 30007, 30007},
        {"multiplied by temp 2", 100, Bytes().Word(1, 7).Byte(4, 4), kPrimitiveTrue, 79, 21},
        {"amount from temp 1", 100, Bytes().Byte(0, 3).Byte(1, 8).Word(1, 1), kPrimitiveTrue, 91, 9},
        {"expense type 10 is the last", 50, Bytes().Word(1, 5).Byte(6, 10), kPrimitiveTrue, 45, 5},
        {"expense type 11", 50, Bytes().Word(1, 5).Byte(6, 11), E(56), 50, 0},
    };
    for (const Case& c : cases) {
        vm.simulator.funds = c.funds;
        vm.simulator.spent.clear();
        me->SetTemp(1, 9);
        me->SetTemp(2, 3);
        me->SetTemp(3, 7);
        EXPECT_EQ(Run(&cQHPrimitives::ChangeFunds, c.bytes), c.result) << c.what;
        EXPECT_EQ(vm.simulator.funds, c.fundsAfter) << c.what;
        if (c.booked) {
            ASSERT_EQ(vm.simulator.spent.size(), 1u) << c.what;
            EXPECT_EQ(vm.simulator.spent[0].second, c.booked) << c.what;
            EXPECT_EQ(vm.simulator.spent[0].first, c.bytes.b[6]) << c.what;
        } else {
            EXPECT_TRUE(vm.simulator.spent.empty()) << c.what;
        }
    }
}

TEST_F(ServicePrimitives, FindFiveLowestRanksTheEightMotives) {
    cPersonObject* person = NewPerson(5, 0);
    const float values[] = {10.0f, 10.005f, 50.0f, -20.0f, 30.0f, 0.0f, 5.0f, 99.0f};
    const int motives[] = {5, 6, 7, 8, 9, 13, 14, 15};
    for (int i = 0; i < 8; ++i)
        person->personData.motives[motives[i]] = values[i];
    me->GetTopFrame()->SetStackObjectId(5);
    ASSERT_EQ(Run(&cQHPrimitives::FindFiveLowest, Bytes().Word(2, 1).Word(3, 2)), kPrimitiveTrue);
    EXPECT_EQ(me->GetTemp(0), 8);
    EXPECT_EQ(me->GetTemp(1), 13);
    EXPECT_EQ(me->GetTemp(2), 14);
    EXPECT_EQ(me->GetTemp(3), 5);
    EXPECT_EQ(me->GetTemp(4), 6);

    EXPECT_EQ(Run(&cQHPrimitives::FindFiveLowest, Bytes()), E(10)) << "me is no person";
    EXPECT_EQ(Run(&cQHPrimitives::FindFiveLowest, Bytes().Word(2, 2)), E(10)) << "whose-motives 2";
    EXPECT_EQ(Run(&cQHPrimitives::FindFiveLowest, Bytes().Word(2, 1).Word(3, 3)), E(30));
    me->GetTopFrame()->SetStackObjectId(2);
    EXPECT_EQ(Run(&cQHPrimitives::FindFiveLowest, Bytes().Word(2, 1)), E(10)) << "stack object no person";
}

TEST_F(ServicePrimitives, SendMessageReachesTheGroupThroughTheFilter) {
    NewPerson(10, 0);
    NewPerson(11, 1);
    NewPerson(12, 2);
    struct Case {
        const char* what;
        uint8_t group;
        uint8_t filter;
        std::vector<int16_t> receivers;
    };
    const Case cases[] = {
        {"selectable", 0, 2, {10}},
        {"selectable and neighbours", 1, 2, {10, 11, 12}},
        {"NPCs", 4, 2, {12}},
        {"neighbours take everyone", 3, 2, {10, 11, 12}},
        {"non-persons", 6, 2, {1, 2}},
        {"every object", 7, 2, {1, 2, 10, 11, 12}},
        {"group above 7", 8, 2, {}},
        {"same level", 7, 1, {1, 2}},
    };
    for (const Case& c : cases) {
        received.clear();
        for (auto& p : persons)
            p->SetLevel(p->GetObjectId() == 12 ? 2 : 3);
        me->SetLevel(1);
        other->SetLevel(1);
        const int32_t result = Run(&cQHPrimitives::SendMessage, Bytes().Byte(0, c.filter).Byte(3, c.group));
        EXPECT_EQ(result, c.receivers.empty() ? kPrimitiveFalse : kPrimitiveTrue) << c.what;
        EXPECT_EQ(Receivers(), c.receivers) << c.what;
    }
}

TEST_F(ServicePrimitives, SendMessageToOneTargetCarriesTheRecord) {
    me->SetTemp(0, 77);
    me->SetTemp(1, 2);
    // Message id 5 (literal), user data temp 0 and literal -3, priority 200,
    // target in temp 1.
    const Bytes bytes = Bytes().At(1, 5).Byte(15, 7).Byte(4, 2).Byte(5, 8).At(6, 1).Byte(8, 200)
                            .Byte(9, 8).At(10, 0).Byte(12, 7).At(13, -3);
    ASSERT_EQ(Run(&cQHPrimitives::SendMessage, bytes), kPrimitiveTrue);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].first, 2);
    EXPECT_EQ(received[0].second, (std::vector<int16_t>{5, 2, 200, 77, -3, 77}));
    me->SetTemp(1, 40);
    EXPECT_EQ(Run(&cQHPrimitives::SendMessage, bytes), E(23));
}

TEST_F(ServicePrimitives, CameraShowObjectRunsInPhases) {
    auto* toolbar = Register(new cFakeMainToolbar);
    auto* render = Register(new cFakeRenderService);
    render->levels = 5;
    cQHTreeStackFrame* frame = me->GetTopFrame();
    other->SetLevel(1);
    const Bytes centre = Bytes().Word(0, 300).Byte(3, 2).Byte(4, 1 | 8);
    EXPECT_EQ(Run(&cQHPrimitives::CameraShowObject, centre), kPrimitiveYield);
    EXPECT_EQ(vm.simulator.globals[52], 300);
    EXPECT_EQ(vm.simulator.globals[11], 1);
    EXPECT_EQ(frame->GetPrimitiveState(), 1u);
    // The stack object is not placed: the follow stops and the node ends.
    EXPECT_EQ(Run(&cQHPrimitives::CameraShowObject, centre), kPrimitiveTrue);
    EXPECT_EQ(vm.simulator.speed, 2);
    ASSERT_EQ(toolbar->calls.size(), 1u);
    EXPECT_EQ(toolbar->calls[0], (std::pair<std::string, int16_t>{"follow", 0}));
    EXPECT_EQ(Run(&cQHPrimitives::CameraShowObject, centre), kPrimitiveTrue) << "state 2";

    // A running show passes straight through.
    frame->SetPrimitiveState(0);
    EXPECT_EQ(Run(&cQHPrimitives::CameraShowObject, Bytes().Word(0, 9)), kPrimitiveTrue);
    EXPECT_EQ(vm.simulator.globals[52], 300);

    vm.simulator.globals[52] = 0;
    frame->SetStackObjectId(40);
    frame->SetPrimitiveState(1);
    EXPECT_EQ(Run(&cQHPrimitives::CameraShowObject, centre), E(23));
}

TEST_F(ServicePrimitives, SetAudioFocusPostsTheObject) {
    EXPECT_EQ(Run(&cQHPrimitives::SetAudioFocus, Bytes().Word(0, 1)), kPrimitiveTrue) << "no audio system";
    auto* audio = Register(new cFakeAudioService);
    EXPECT_EQ(Run(&cQHPrimitives::SetAudioFocus, Bytes().Word(0, 1)), kPrimitiveTrue);
    EXPECT_EQ(Run(&cQHPrimitives::SetAudioFocus, Bytes()), kPrimitiveTrue);
    me->GetTopFrame()->SetStackObjectId(40);
    EXPECT_EQ(Run(&cQHPrimitives::SetAudioFocus, Bytes().Word(0, 1)), kPrimitiveTrue) << "no such object";
    ASSERT_EQ(audio->posted.size(), 2u);
    EXPECT_EQ(audio->posted[0].id, 0x2DCAE8EFu);
    EXPECT_EQ(audio->posted[0].ints.at(0xAC5B5B4F), 2);
    EXPECT_EQ(audio->posted[1].ints.at(0xAC5B5B4F), 1);
}

TEST_F(ServicePrimitives, RunLuaScriptNeedsTheScriptManager) {
    EXPECT_EQ(Run(&cQHPrimitives::RunLuaScript, Bytes().Byte(0, 4)), kPrimitiveFalse);
    cFakeScriptRuntime runtime;
    runtime.answer = kPrimitiveYield;
    vm.host.system->scriptRuntime = &runtime;
    EXPECT_EQ(Run(&cQHPrimitives::RunLuaScript, Bytes().Byte(0, 4)), kPrimitiveYield);
    ASSERT_EQ(runtime.runs.size(), 1u);
    EXPECT_EQ(runtime.runs[0].first, static_cast<cIQHObjectInstance*>(me));
    EXPECT_EQ(runtime.runs[0].second, 4);
    vm.host.system->scriptRuntime = nullptr;
}

// Sounds: three sources on the tree finder and names by (source, id).
class SoundPrimitives : public ServicePrimitives {
protected:
    void SetUp() override {
        ServicePrimitives::SetUp();
        for (auto& file : files) {
            cJBRefPtr<cIJBUnknown> made(QHCreateResourceFile());
            ASSERT_TRUE(made->QueryInterface(kJBIID_cIQHResourceFile, reinterpret_cast<void**>(file.ReceiveInto())));
        }
        vm.finder->SetPrivateSource(vm.finder->GetPrivateGroup(), files[0].Get());
        vm.finder->SetGlobalSource(vm.finder->GetGlobalGroup(), files[1].Get());
        vm.finder->SetSemiGlobalSource(vm.finder->GetSemiGlobalGroup(), files[2].Get());
        gSoundNames = {{{files[0].Get(), 5}, "Private_Five"},
                       {{files[1].Get(), 5}, "Global_Five"},
                       {{files[2].Get(), 5}, "SemiGlobal_Five"},
                       {{files[2].Get(), 9}, "vox_Nine"}};
    }
    void TearDown() override {
        gSoundNames.clear();
        ServicePrimitives::TearDown();
    }
    cJBRefPtr<cIQHResourceFile> files[3];
};

TEST_F(SoundPrimitives, PlaySoundChoosesTheSourceByIdRange) {
    Register(new cFakeAudioService);
    me->SetTemp(0, 9);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* name;  // nothing sent for null
        uint32_t command;
        int32_t source;
    };
    const Case cases[] = {
        {"private", Bytes().Word(0, 5), "private_five", 0xCBC78960, 1},
        {"global", Bytes().Word(0, 10005), "global_five", 0xCBC78960, 1},
        {"semi-global", Bytes().Word(0, 20005), "semiglobal_five", 0xCBC78960, 1},
        {"negative id takes the reference unreduced", Bytes().Word(0, -20005).Byte(6, 8).At(7, 0), "vox_nine",
         0xCBC78960, 1},
        {"stack object as source, stopped", Bytes().Word(0, 5).Byte(4, 0x42), "private_five", 0x2BC78968, 2},
        {"0xFF stops at me", Bytes().Word(0, 5).Byte(4, 0xFF), "private_five", 0x2BC78968, 1},
        {"unknown sound", Bytes().Word(0, 6), nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        gSentCommands.clear();
        EXPECT_EQ(Run(&cQHPrimitives::PlaySound, c.bytes), kPrimitiveTrue) << c.what;
        if (!c.name) {
            EXPECT_TRUE(gSentCommands.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(gSentCommands.size(), 1u) << c.what;
        EXPECT_EQ(gSentCommands[0].texts.at(0x2BCB73FC), c.name) << c.what;
        EXPECT_EQ(gSentCommands[0].id, c.command) << c.what;
        EXPECT_EQ(gSentCommands[0].ints.at(0xABD5D0A2), c.source) << c.what;
    }
}

TEST_F(SoundPrimitives, SilentSourcesSendNothing) {
    Register(new cFakeAudioService);
    const Bytes vox = Bytes().Word(0, 20009);
    me->SetObjectData(34, 0x10);
    EXPECT_EQ(Run(&cQHPrimitives::PlaySound, vox), kPrimitiveTrue);
    EXPECT_TRUE(gSentCommands.empty()) << "a vox sound at a source that mutes voices";
    EXPECT_EQ(Run(&cQHPrimitives::PlaySound, Bytes().Word(0, 20005)), kPrimitiveTrue);
    EXPECT_EQ(gSentCommands.size(), 1u) << "other sounds of that source play";
    me->SetObjectData(34, 2);
    EXPECT_EQ(Run(&cQHPrimitives::PlaySound, Bytes().Word(0, 20005)), kPrimitiveTrue);
    EXPECT_EQ(gSentCommands.size(), 1u) << "a silent source";
    me->SetObjectData(34, 0);
    me->SetLevel(2);
    EXPECT_EQ(Run(&cQHPrimitives::PlaySound, vox), kPrimitiveTrue);
    ASSERT_EQ(gSentCommands.size(), 2u);
    EXPECT_EQ(gSentCommands[1].ints.at(0x0C683D7D), 1) << "level - 1";
    const cJBVector3 forward = gSentCommands[1].vectors.at(0xCBCB73F8);
    const float turn = static_cast<float>(me->GetRotationIndex()) * 0.785398163f;
    EXPECT_NEAR(forward.x, -std::sin(turn), 1e-5f);
    EXPECT_NEAR(forward.y, std::cos(turn), 1e-5f);
}

// A person standing in the world.
class cStandingPerson final : public cQHObjectInstance {
public:
    cStandingPerson(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {
        personData.person = this;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            *out = static_cast<cIQHPersonData*>(&personData);
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    bool IsInWorld() override { return inWorld; }
    cFakePersonData personData;
    bool inWorld = true;

protected:
    ~cStandingPerson() override = default;
};

TEST_F(SoundPrimitives, APersonSoundsFromItsModel) {
    Register(new cFakeAudioService);
    cJBRefPtr<cStandingPerson> person(new cStandingPerson(personType.type.Get(), &vm.objects));
    person->SetObjectId(6);
    vm.objects.Put(6, person.Get());
    me->GetTopFrame()->SetStackObjectId(6);
    person->personData.data[58] = 58;
    person->personData.data[65] = 65;
    person->personData.data[88] = 88;
    cJBRefPtr<scenefakes::cFakeSceneModel> scene(new scenefakes::cFakeSceneModel);
    ASSERT_TRUE(person->AttachComponent(kQHCLSID_cQHSceneObject, scene.Get()));
    // The model stands at (4, 5, -2) turned a quarter about z; its
    // "root_rot" sits one unit along the model's x and is turned a quarter
    // about x. An object the person holds (a nested scene object) has a
    // "root_rot" of its own, met first in the walk.
    const float h = std::sqrt(0.5f);
    scene->root.local.translation = {4.0f, 5.0f, -2.0f};
    scene->root.local.rotation = {0.0f, 0.0f, h, h};
    scene->root.Add("held", 1u << kSGSceneObjectNodeKind)->Add("root_rot")->local.translation = {50.0f, 0.0f, 0.0f};
    scenefakes::cFakeNode* turned = scene->root.Add("skeleton")->Add("Root_Rot");
    turned->local.translation = {1.0f, 0.0f, 0.0f};
    turned->local.rotation = {h, 0.0f, 0.0f, h};

    float x = 0.0f, y = 0.0f;
    int32_t level = 0;
    person->GetLocationVector(&x, &y, &level);
    const float turn = static_cast<float>(person->GetRotationIndex()) * 0.785398163f;
    const cJBVector3 fixedPosition{x, y, static_cast<float>(level)};
    const cJBVector3 fixedForward{-std::sin(turn), std::cos(turn), 0.0f};
    struct Case {
        const char* what;
        std::function<void()> setUp;
        cJBVector3 position;
        cJBVector3 forward;
    };
    const Case cases[] = {
        {"the root_rot node's world place and its turned z axis", [] {}, {4.0f, 6.0f, -2.0f}, {1.0f, 0.0f, 0.0f}},
        {"held above the ground", [&] { person->personData.data[64] = 1; }, {4.0f, 6.0f, 0.0f}, {1.0f, 0.0f, 0.0f}},
        {"without root_rot the model's root and its turned y axis",
         [&] {
             person->personData.data[64] = 0;
             turned->name = "spine";
         },
         {4.0f, 5.0f, -2.0f}, {-1.0f, 0.0f, 0.0f}},
        {"a scene object without a model sounds from the location", [&] { scene->hasNodes = false; }, fixedPosition,
         fixedForward},
        {"so does a person without a scene object",
         [&] { ASSERT_TRUE(person->DetachComponentById(kQHCLSID_cQHSceneObject)); }, fixedPosition, fixedForward},
    };
    for (const Case& c : cases) {
        c.setUp();
        gSentCommands.clear();
        EXPECT_EQ(Run(&cQHPrimitives::PlaySound, Bytes().Word(0, 5).Byte(4, 2)), kPrimitiveTrue) << c.what;
        ASSERT_EQ(gSentCommands.size(), 1u) << c.what;
        const sCommandRecord& sent = gSentCommands[0];
        const cJBVector3 position = sent.vectors.at(0xABCB73F3);
        const cJBVector3 forward = sent.vectors.at(0xCBCB73F8);
        EXPECT_NEAR(position.x, c.position.x, 1e-4f) << c.what;
        EXPECT_NEAR(position.y, c.position.y, 1e-4f) << c.what;
        EXPECT_NEAR(position.z, c.position.z, 1e-4f) << c.what;
        EXPECT_NEAR(forward.x, c.forward.x, 1e-4f) << c.what;
        EXPECT_NEAR(forward.y, c.forward.y, 1e-4f) << c.what;
        EXPECT_NEAR(forward.z, c.forward.z, 1e-4f) << c.what;
        EXPECT_EQ(sent.ints.at(0xABD5CE41), 58) << c.what;
        EXPECT_EQ(sent.ints.at(0x8BD5CE44), 65) << c.what;
        EXPECT_EQ(sent.ints.at(0x2BD5CE4D), 88) << c.what;
    }
    person->inWorld = false;
    gSentCommands.clear();
    EXPECT_EQ(Run(&cQHPrimitives::PlaySound, Bytes().Word(0, 5).Byte(4, 2)), kPrimitiveTrue);
    EXPECT_TRUE(gSentCommands.empty()) << "a person out of the world is silent";
}

TEST(SceneNodes, FindNamedNodeWalksDepthFirstAndSkipsAKind) {
    // root (kind 15) - a - deep "Arm"
    //                - "arm" (kind 3) - "hand"
    //                - "hand"
    scenefakes::cFakeNode root{"Root"};
    root.flags = 1u << 15;
    scenefakes::cFakeNode* a = root.Add("a");
    scenefakes::cFakeNode* deep = a->Add("Arm");
    scenefakes::cFakeNode* resource = root.Add("arm", 1u << 3);
    scenefakes::cFakeNode* hiddenHand = resource->Add("hand");
    scenefakes::cFakeNode* hand = root.Add("hand");
    struct Case {
        const char* name;
        int32_t filter;
        cISGTransformNode* found;
    };
    const Case cases[] = {
        {"ARM", -1, deep},         // depth first: the deeper node of the first child wins
        {"root", 15, &root},       // the start node is tested whatever its kind
        {"hand", -1, hiddenHand},  // found inside the kind-3 subtree without a filter
        {"hand", 3, hand},         // the kind-3 subtree is not entered
        {"a", 15, a},              // the start's kind does not keep the walk out
        {"nobody", -1, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindNamedNode(c.name, &root, c.filter), c.found) << c.name << " " << c.filter;
    EXPECT_EQ(FindNamedNode(nullptr, &root, -1), nullptr);
    EXPECT_EQ(FindNamedNode("arm", nullptr, -1), nullptr);
}

TEST_F(ServicePrimitives, CinematicStagesTheArrayOfActors) {
    auto* render = Register(new cFakeRenderService);
    Bytes bytes = Bytes().Byte(5, 0x20 | 0x02 | 0x04 | 0x80).Byte(9, 7).At(10, 2);
    EXPECT_EQ(Run(&cQHPrimitives::Cinematic, bytes), E(108)) << "no object arrays";
    const sObjectType arrayType = NewObjectType(vm, {{59, 1}}, table.Get());
    objects.emplace_back(new cTestObject(arrayType.type.Get(), &vm.objects));
    cTestObject* holder = objects.back().Get();
    holder->SetObjectId(3);
    vm.objects.Put(3, holder);
    bytes.At(10, 3);
    me->SetTemp(0, 1);
    EXPECT_EQ(Run(&cQHPrimitives::Cinematic, bytes), kPrimitiveTrue);
    ASSERT_EQ(render->cinematics.size(), 1u);
    EXPECT_EQ(render->cinematics[0].flags, (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(render->cinematics[0].actors.empty());
    render->answerCode = 136;
    EXPECT_EQ(Run(&cQHPrimitives::Cinematic, bytes), E(136));
    render->answerCode = -1;
    render->answer = false;
    EXPECT_EQ(Run(&cQHPrimitives::Cinematic, bytes), kPrimitiveFalse);
    EXPECT_EQ(Run(&cQHPrimitives::Cinematic, Bytes().Byte(9, 7).At(10, 40)), E(23));
}

std::string Describe(uint16_t opcode, const Bytes& bytes) {
    cXKString out;
    EXPECT_TRUE(QHDescribePeoplePrimitive(nullptr, nullptr, opcode, bytes.b, out, 0x1000));
    return out.CStr();
}

TEST(ServiceDescribe, OperandTexts) {
    struct Case {
        uint16_t opcode;
        Bytes bytes;
        const char* expected;
    };
    const Case cases[] = {
        {25, Bytes().Word(1, 5).At(7, 3).Byte(6, 2), "(subtract 5 Multiplied by 3 as \"2\")"},
        {25, Bytes().Byte(4, 1 | 2 | 8), "(test if amount in temp 2 and 3 may be added as \"0\")"},
        {35, Bytes().Word(0, 30).Byte(3, 3).Byte(4, 1 | 8), "(show stack obj, near zoom, slow down, center, using "
                                                             "timeout of 30)"},
        {35, Bytes(), "(un-show stack obj)"},
        {48, Bytes().Word(0, 1), "(of stack object)"},
        {33, Bytes().Word(2, 1).Word(3, 2), "(\"1\" lowest \"2\" into temps 0-4)"},
        {119, Bytes().Byte(0, 0).Byte(3, 4).Byte(4, 1).Byte(8, 9),
         " ((Sending Message ID inside owner 0 0, priority 9 Targeting NPCS Only using filter In Same Room Only "
         "targeting rooom in owner 0 0, getting user data from owner 0 0, and owner 0 0))"},
        {126, Bytes().Word(2, 1 | 8), " (Global - defined in objLua file, Passing in params where param 0 = owner 0 "
                                      "0, param 1 = owner 0 0, param 2 = owner 0 0)"},
        {23, Bytes().Word(0, 12).Word(1, 512).Byte(4, 0x12).Byte(5, 40),
         "(Play Sound 12, with stack obj as source, auto vary, sampled at 2.000000, volume 40)"},
        {123, Bytes().Byte(5, 0x10 | 1), "(Using scene name index found in owner 0 0, Using array found in objID in "
                                         "owner 0 0, Flip Cinematic Anims Horizontally)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Describe(c.opcode, c.bytes), c.expected) << "opcode " << c.opcode;
}

}  // namespace serviceprimitivetests
