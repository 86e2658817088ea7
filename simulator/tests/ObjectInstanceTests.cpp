#include "simulator/behaviour/h/QHObjectInstance.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/glue/h/JBTaggedValue.h"
#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHBehaviourTables.h"
#include "simulator/behaviour/h/QHObjectComponent.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/sim/h/QHObjectDefinition.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace objectinstancetests {

using namespace vmbench;
using behaviourtests::Make;

constexpr int16_t kEntryTree = 0x1000;
constexpr int16_t kOtherTree = 0x1001;

class ObjectInstance : public ::testing::Test {
protected:
    void SetUp() override { vm.Start(); }
    void TearDown() override {
        objects.clear();
        vm.Stop();
    }
    cTestObject* New(std::initializer_list<std::pair<int32_t, int32_t>> fields = {}, int16_t id = 1) {
        type = NewObjectType(vm, fields, table.Get());
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }

    cVMHost vm;
    sObjectType type;
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    std::vector<cJBRefPtr<cTestObject>> objects;
};

TEST_F(ObjectInstance, ConstructionSizesTheStorageFromTheDefinition) {
    struct Case {
        int32_t field58, field59;
        int16_t attributes;
        std::size_t rows;
    };
    for (const Case& c : {Case{5, 0, 8, 0}, Case{12, 3, 12, 3}, Case{0, 300, 8, 256}}) {
        cTestObject* object = New({{58, c.field58}, {59, c.field59}, {45, 77}});
        EXPECT_EQ(object->GetAttributeCount(), c.attributes);
        EXPECT_EQ(static_cast<std::size_t>(object->GetObjectArrayCount()), c.rows);
        if (c.rows) {
            EXPECT_EQ(object->GetArrayCursor(static_cast<int32_t>(c.rows) - 1), -1);
        }
        EXPECT_EQ(object->GetObjectData(57), 255);
        EXPECT_EQ(object->GetObjectData(72), 255);
        EXPECT_EQ(object->GetObjectData(75), 255);
        EXPECT_EQ(object->GetObjectData(79), 0);
        EXPECT_EQ(object->GetCustomValue(), -1);
        EXPECT_EQ(object->GetLevel(), 1);
        EXPECT_EQ(object->GetObjectData(11), 1);
    }
}

TEST_F(ObjectInstance, InterfacesAndCountingAreThoseOfOneObject) {
    auto* object = new cTestObject(nullptr, &vm.objects);
    object->AddRef();
    bool destroyed = false;
    object->onDestroy = [&] { destroyed = true; };
    for (uint32_t iid : {kJBIID_cIQHObjectInstance, kJBIID_cIQHObjectInstanceA, kJBIID_cIQHObjectInstanceB}) {
        void* out = nullptr;
        ASSERT_TRUE(object->QueryInterface(iid, &out));
        EXPECT_EQ(out, static_cast<cIQHObjectInstance*>(object));
    }
    void* stack = nullptr;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cIQHTreeStack, &stack));
    EXPECT_EQ(stack, static_cast<cQHTreeStack*>(object));
    void* list = nullptr;
    ASSERT_TRUE(object->QueryInterface(kJBIID_cQHComponentList, &list));
    EXPECT_EQ(list, object->GetComponentList());
    EXPECT_FALSE(object->QueryInterface(0x12345678, &list));
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(object->Release(), 0u);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_TRUE(destroyed);
}

// The operations of the object's data, one case per edge.
TEST_F(ObjectInstance, DataOperationsKeepTheirBoundsAndFormulas) {
    struct Case {
        const char* what;
        std::function<int64_t(cTestObject&)> run;
        int64_t expected;
    };
    const std::vector<Case> cases = {
        {"last word", [](auto& o) { o.SetObjectData(107, 9); return o.GetObjectData(107); }, 9},
        {"word 108", [](auto& o) { o.SetObjectData(108, 9); return o.GetObjectData(108); }, 0},
        {"word -1", [](auto& o) { return o.GetObjectData(-1); }, 0},
        {"attribute 0 of none", [](auto& o) { o.SetAttributeCount(0); o.SetAttribute(0, 4); return o.GetAttribute(0); }, 0},
        {"attribute -1 as 16 bits", [](auto& o) { o.SetAttribute(0x1FFFF, 4); return o.GetAttribute(-1); }, 0},
        {"semi attribute out of range", [](auto& o) { o.SetSemiAttribute(0, 4); return o.GetSemiAttribute(0); }, 0},
        {"temp 7", [](auto& o) { o.SetTemp(7, -3); return o.GetTemp(7); }, -3},
        {"temp 8", [](auto& o) { o.SetTemp(8, -3); return o.GetTemp(8); }, 0},
        {"clear flags", [](auto& o) { o.SetStateFlags(7); return o.ChangeStateFlags(5, false); }, 2},
        {"set flags", [](auto& o) { o.SetStateFlags(2); return o.ChangeStateFlags(5, true); }, 7},
        {"state level", [](auto& o) { o.SetStateFlags(0x100); return o.SetStateLevel(0x25); }, 0x105},
        {"flags 2", [](auto& o) { o.ChangeStateFlags2(0x8001, true); return o.ChangeStateFlags2(1, false); }, 0x8000},
        // The scheduler's one call: flagged, the data word is left alone.
        {"flagged, no data read",
         [](auto& o) {
             int16_t data = -5;
             o.SetObjectData(56, 3);
             o.SetStateFlags(0x10001);
             return o.TestStateFlagsOrReadData(0x10000, 56, &data) * 100 + data;
         },
         95},
        {"not flagged, data read",
         [](auto& o) {
             int16_t data = -5;
             o.SetObjectData(56, 3);
             o.SetStateFlags(0x20000);
             return o.TestStateFlagsOrReadData(0x10000, 56, &data) * 100 + data;
         },
         3},
        {"not flagged, word 108",
         [](auto& o) {
             int16_t data = -5;
             return o.TestStateFlagsOrReadData(0x10000, 108, &data) * 100 + data;
         },
         0},
        {"rotation 3", [](auto& o) { o.SetObjectData(1, 3); return o.GetRotationIndex(); }, 7},
        {"rotation 2", [](auto& o) { o.SetObjectData(1, 2); return o.GetRotationIndex(); }, 0},
        {"rotation 11", [](auto& o) { o.SetObjectData(1, 11); return o.GetRotationIndex(); }, 7},
        {"rotation -7", [](auto& o) { o.SetObjectData(1, -7); return o.GetRotationIndex(); }, 1},
        {"packed tile",
         [](auto& o) {
             o.GetFixedLocation()[0] = 0x50000;
             o.GetFixedLocation()[1] = 0x30000;
             o.SetLevel(2);
             uint32_t out = 0;
             o.GetTileLocation(&out);
             return static_cast<int64_t>(out);
         },
         0x020503},
        {"side bits", [](auto& o) { o.SetObjectData(13, 0x7F); return o.CountData13SideBits(); }, 6},
        {"other bits", [](auto& o) { o.SetObjectData(13, 0x3A0); return o.CountData13OtherBits(); }, 2},
        {"other bits, none set", [](auto& o) { return o.CountData13OtherBits(); }, 2},
        {"corner bits", [](auto& o) { o.SetObjectData(69, 0x1F3); return o.CountData69Bits(); }, 6},
        {"value by flags 41", [](auto& o) { o.SetObjectData(41, 10); return o.GetValueByFlags(); }, 10},
        {"value by flags 105", [](auto& o) { o.SetObjectData(106, 1); o.SetObjectData(105, 6); return o.GetValueByFlags(); }, 6},
        {"value by flags 0", [](auto& o) { o.SetObjectData(106, 3); o.SetObjectData(105, 6); return o.GetValueByFlags(); }, 0},
        {"halved", [](auto& o) { o.SetObjectData(41, 7); o.SetObjectData(15, 1); return o.GetEffectiveValue109(); }, 3},
        {"blocking by word 43", [](auto& o) { o.SetObjectData(43, 0x10); return o.IsBlockingFlag(); }, 0},
        {"blocking", [](auto& o) { return o.IsBlockingFlag(); }, 1},
        {"pending value",
         [](auto& o) {
             o.SetPendingValue(true, 42);
             int32_t v = 0;
             return o.GetPendingValue(&v) ? v : -1;
         },
         42},
        {"default flags",
         [](auto& o) {
             o.ApplyDefaultDataFlags();
             return (o.GetObjectData(40) == 0x2020) + (o.GetObjectData(42) == 3) + (o.GetObjectData(43) == 0xA) +
                    (o.GetObjectData(4) == 1) + (o.GetObjectData(78) == 5);
         },
         5},
        {"saved temps",
         [](auto& o) {
             o.SetTemp(2, 5);
             o.SaveTemps();
             o.SetTemp(2, 6);
             o.SaveTemps();  // a backup is held: no new copy
             o.RestoreTemps();
             o.SetTemp(2, 8);
             o.RestoreTemps();  // nothing held any more
             return o.GetTemp(2);
         },
         8},
    };
    for (const Case& c : cases) {
        cTestObject* object = New();
        EXPECT_EQ(c.run(*object), c.expected) << c.what;
    }
}

TEST_F(ObjectInstance, DefinitionFieldsGiveKindsAndTests) {
    struct Case {
        int32_t kind;
        int32_t kindClass;
        bool person, portal;
    };
    for (const Case& c : {Case{8, 0, false, true}, Case{9, 2, false, false}, Case{12, 1, false, false},
                          Case{2, 3, true, false}}) {
        cTestObject* object = New({{9, c.kind}});
        object->SetObjectData(13, 0x10);
        EXPECT_EQ(object->GetKindClass(), c.kindClass) << c.kind;
        EXPECT_EQ(object->IsPersonOrGroupLead(), c.person) << c.kind;
        EXPECT_EQ(object->IsPortalLike(), c.portal) << c.kind;
        EXPECT_EQ(object->CanSleep(), !c.person) << c.kind;
    }
    cTestObject* object = New({{10, 1}, {9, 8}});
    object->SetObjectData(13, 0x10);
    EXPECT_FALSE(object->IsPortalLike());
    object->SetObjectData(25, 1);
    EXPECT_FALSE(object->CanSleep());
}

TEST_F(ObjectInstance, DistanceAndClockWordsFollowTheirFormulas) {
    cTestObject* a = New({}, 1);
    cTestObject* b = New({}, 2);
    b->GetFixedLocation()[0] = 3 << 16;
    b->GetFixedLocation()[1] = 4 << 16;
    EXPECT_FLOAT_EQ(a->DistanceTo(b, 1.0f), 5.0f);
    b->SetLevel(2);
    EXPECT_FLOAT_EQ(a->DistanceTo(b, 12.0f), 13.0f);

    vm.simulator.globals[8] = 10;  // hours of the remembered clock
    vm.simulator.globals[7] = 30;
    vm.simulator.globals[1] = 5;
    a->RememberClock();
    EXPECT_EQ(a->GetObjectData(45), 10);
    EXPECT_EQ(a->GetObjectData(46), 30);
    vm.simulator.globals[8] = 12;
    vm.simulator.globals[7] = 20;
    vm.simulator.globals[1] = 4;  // below the remembered value: borrow
    a->UpdateElapsedTime();
    // m = 20 - 1 - 30 = -11, word 18 = 12 - 1 - 10 = 1, word 48 = -11 + 24.
    EXPECT_EQ(a->GetObjectData(18), 1);
    EXPECT_EQ(a->GetObjectData(48), 13);
}

TEST_F(ObjectInstance, ComponentsAttachOnceAndAreQueriedById) {
    cTestObject* object = New();
    cJBRefPtr<cCountingComponent> first(new cCountingComponent);
    cJBRefPtr<cCountingComponent> second(new cCountingComponent);
    EXPECT_TRUE(object->AttachComponent(7, first.Get()));
    EXPECT_FALSE(object->AttachComponent(7, second.Get()));
    EXPECT_TRUE(object->AttachComponent(8, second.Get()));
    void* out = nullptr;
    ASSERT_TRUE(object->QueryComponent(8, kJBIID_cIJBUnknown, &out));
    EXPECT_EQ(out, static_cast<cIJBUnknown*>(second.Get()));
    second->Release();
    EXPECT_FALSE(object->QueryComponent(9, kJBIID_cIJBUnknown, &out));
    object->NotifyComponentsReady();
    object->PrepareDelete();
    EXPECT_EQ(first->ready, 1);
    EXPECT_EQ(second->deleting, 1);
    EXPECT_TRUE(object->DetachComponent(first.Get()));
    EXPECT_FALSE(object->DetachComponent(first.Get()));
    EXPECT_TRUE(object->DetachComponentById(8));
    EXPECT_FALSE(object->DetachComponentById(8));
}

// Each container adds its slot offset turned by its direction; a cycle of
// containers ends after a bounded walk.
TEST_F(ObjectInstance, WorldPositionsWalkTheContainers) {
    cFakeLotWorld world;
    vm.UseLotWorld(&world);
    cTestObject* cup = New({}, 1);
    cTestObject* table = New({}, 2);
    cup->GetFixedLocation()[0] = 1 << 16;
    cup->SetLevel(2);
    cup->SetObjectData(kQHDataContainerId, 2);
    cup->SetObjectData(kQHDataContainerSlot, 0);
    table->slotOffset = {0.5f, 0.0f, 1.0f};
    table->SetObjectData(kQHDataDirection, 2);  // world turns by quarter steps
    cJBVector3 p;
    cup->GetWorldPosition(p);
    // (1, 0, level 1) * 10 + the offset turned a quarter: (0, 0.5, 1).
    EXPECT_FLOAT_EQ(p.x, 10.0f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);
    EXPECT_FLOAT_EQ(p.z, 11.0f);
    cup->GetWorldPosition2(p);
    EXPECT_FLOAT_EQ(p.y, 0.5f);
    EXPECT_FLOAT_EQ(p.z, 10.0f);

    table->SetObjectData(kQHDataContainerId, 1);  // a cycle
    table->SetObjectData(kQHDataDirection, 0);
    cup->slotOffset = {1.0f, 0.0f, 0.0f};
    cup->GetWorldPosition(p);
    EXPECT_FLOAT_EQ(p.x, 10.0f + 0.5f * 32 + 1.0f * 32);
    vm.UseLotWorld(nullptr);
}

TEST_F(ObjectInstance, EntryPointsRunTheirTreesAtOnce) {
    vm.Put(kEntryTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnFalse}}, {.arguments = 4});
    table->EntryAt(4)->SetActionTree(kEntryTree);
    table->EntryAt(5)->SetGuardTree(kEntryTree);
    cTestObject* object = New();
    int32_t runs = 0;
    object->primitive = [&](cTestObject& o, cQHTreeStackFrame* frame, cIQHTreeNode*) {
        ++runs;
        o.SetTemp(3, 99);
        return frame->GetParam(0) == 7 ? kPrimitiveTrue : kPrimitiveFalse;
    };
    const int16_t params[4] = {7, 0, 0, 0};
    EXPECT_EQ(object->RunEntryPoint(4, 0, params, 0, false), 1);
    EXPECT_EQ(object->GetTemp(3), 99);
    object->SetTemp(3, 1);
    EXPECT_EQ(object->RunEntryPoint(4, 0, nullptr, 0, true), 0);
    EXPECT_EQ(object->GetTemp(3), 1);  // kept across the run
    EXPECT_EQ(runs, 2);

    EXPECT_EQ(object->RunEntryPoint(6, 0, params, 0, false), 0);  // no tree
    EXPECT_EQ(object->GetFrameCount(), 0);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(object->HasGuardTree(5));
    EXPECT_FALSE(object->HasGuardTree(4));
    EXPECT_EQ(object->RunGuardTree(5, 0, params, 0, false), 1);
    EXPECT_THROW(object->RunBehaviourStep(0, false, 0), cQHMissingFrameError);  // nothing to run
}

TEST_F(ObjectInstance, EntriesTheDefinitionSuppressesDoNotRun) {
    vm.Put(kEntryTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}});
    for (int32_t entry : {11, 12, 49, 50})
        table->EntryAt(entry)->SetActionTree(kEntryTree);
    cTestObject* object = New({{10, 1}});
    int32_t runs = 0;
    object->primitive = [&](auto&, auto*, auto*) { return ++runs, kPrimitiveTrue; };
    EXPECT_EQ(object->RunEntryPoint12(), 1);
    EXPECT_EQ(object->RunEntryPoint50(), 1);
    object->RunEntryPoint49();
    int32_t direction = 0;
    object->MoveToDirectionAndCheck(direction, 0);
    EXPECT_EQ(runs, 0);
    object->RunEntryPoint11();  // asked for directly it runs
    EXPECT_EQ(runs, 1);
}

TEST_F(ObjectInstance, RoomChangesRunEntrySevenOncePerRoom) {
    vm.Put(kEntryTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 4});
    table->EntryAt(7)->SetActionTree(kEntryTree);
    struct Case {
        int32_t kind;
        int16_t word13;
        int32_t runs;
    };
    for (const Case& c : {Case{0, 0x50, 1}, Case{8, 0, 1}, Case{8, 0x40, 3}}) {
        cTestObject* object = New({{9, c.kind}});
        object->SetObjectData(13, c.word13);
        std::vector<int16_t> rooms;
        object->primitive = [&](auto&, cQHTreeStackFrame* frame, auto*) {
            rooms.push_back(frame->GetParam(0));
            EXPECT_EQ(frame->GetParam(1), -1);
            return kPrimitiveTrue;
        };
        object->SetRoom(4, 0, false);
        for (int i = 0; i < 3; ++i)
            object->OnRoomChanged();
        EXPECT_EQ(static_cast<int32_t>(rooms.size()), c.runs) << c.kind;
        EXPECT_EQ(rooms.front(), 4);
    }
}

TEST_F(ObjectInstance, ErrorsMarkTheObjectAndResetsWaitForTheOutermostRun) {
    vm.Put(kEntryTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}});
    vm.Put(kOtherTree, {{kScriptOp + 1, kQHExitReturnTrue, kQHExitReturnTrue}});
    table->EntryAt(3)->SetActionTree(kOtherTree);  // the reset tree
    table->EntryAt(1)->SetActionTree(kEntryTree);  // main
    cTestObject* object = New();
    int32_t resets = 0;
    bool resetInside = false;
    object->primitives[kScriptOp] = [&](cTestObject& o, auto*, auto*) {
        if (o.GetImmediateNesting() < 2) {
            // Nested: the reset asked inside waits for the outer run.
            o.ResetObject(nullptr, 0);
            o.RunTree(o.GetTreeSource(), 0, kEntryTree, nullptr, 0, 0, false);
            resetInside = resets != 0;
        }
        return kPrimitiveTrue;
    };
    object->primitives[kScriptOp + 1] = [&](auto&, auto*, auto*) { return ++resets, kPrimitiveTrue; };
    object->RunTree(object->GetTreeSource(), 0, kEntryTree, nullptr, 0, 0, false);
    EXPECT_FALSE(resetInside);
    EXPECT_EQ(resets, 1);
    EXPECT_FALSE(object->HasDeferredReset());
    ASSERT_EQ(object->GetFrameCount(), 1);  // main pushed by the reset
    EXPECT_EQ(object->GetTopFrame()->GetTreeId(), static_cast<uint16_t>(kEntryTree));

    object->SetCacheEnabled(1);
    object->ClearError();
    EXPECT_EQ(object->RunTree(object->GetTreeSource(), 0, kOtherTree + 5, nullptr, 0, 0, false), 0);
    object->SetError(1103);
    EXPECT_TRUE(object->TestStateFlags(kQHStateNeedsReset));
    EXPECT_EQ(object->IsCacheEnabled(), 0);
    EXPECT_TRUE(vm.objects.TestIdFlags(1, 4));
}

TEST_F(ObjectInstance, OwnNamesFromTheDataTablesComeBeforeTheCatalog) {
    cTestObject* object = New();
    type.type->SetName("Lamp");
    cXKString catalogName, catalogDescription, text;
    object->GetDisplayName(catalogName, 1);
    object->GetDisplayDescription(catalogDescription, true);

    auto tables = Make<cIQHDataTables>(&JBNewDataTablesObject, kJBIID_cIQHDataTables);
    object->SetObjectDataTables(tables.Get());
    ASSERT_TRUE(tables->AddTable(3, cXKString("Desk lamp")));
    ASSERT_TRUE(tables->AddTable(4, cXKString("Bright")));
    ASSERT_TRUE(tables->AddTable(5, cXKString("Mine")));
    struct Case {
        const char* what;
        std::function<bool(cIJBString&)> read;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"plain name", [&](cIJBString& t) { return object->GetDisplayName(t, 1); }, "Desk lamp"},
        {"catalog name", [&](cIJBString& t) { return object->GetDisplayName(t, 0); },
         std::string(catalogName.CStr())},
        {"description with note", [&](cIJBString& t) { return object->GetDisplayDescription(t, true); },
         "Bright\nMine"},
        {"description", [&](cIJBString& t) { return object->GetDisplayDescription(t, false); }, "Bright"},
    };
    for (const Case& c : cases) {
        c.read(text);
        EXPECT_EQ(std::string(text.CStr()), c.text) << c.what;
    }
    // Empty texts fall back to the catalog's.
    tables->SetTableName(3, cXKString(""));
    tables->RemoveTable(4);
    tables->SetTableName(5, cXKString(""));
    object->GetDisplayName(text, 1);
    EXPECT_EQ(std::string(text.CStr()), std::string(catalogName.CStr()));
    object->GetDisplayDescription(text, true);
    EXPECT_EQ(std::string(text.CStr()), std::string(catalogDescription.CStr()));
}

}  // namespace objectinstancetests
