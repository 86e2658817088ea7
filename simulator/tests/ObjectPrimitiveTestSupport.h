#pragma once
// The object primitives' test bench: a flat lot of a few tiles (rooms, walls,
// placement refusals and a line-of-sight tester from sets), plain objects
// that stand on it, a registry of three definitions and a fixture whose me
// runs a tree with two parameters and two locals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "simulator/behaviour/h/QHLocationSearch.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPlacementIssues.h"
#include "simulator/behaviour/h/QHVMError.h"
#include "simulator/people/h/QHInteraction.h"
#include "simulator/people/h/QHPersonAutonomy.h"
#include "simulator/primitives/h/QHPrimitives.h"
#include "simulator/primitives/source/QHDescribeTexts.h"
#include "simulator/tests/FakeObjectFolder.h"
#include "simulator/tests/ObjectTestSupport.h"
#include "simulator/tests/PersonDataTestBase.h"

namespace objectprimitivetests {

using namespace vmbench;

constexpr int16_t kTree = 0x1000;
constexpr int16_t kCalled = 0x1002;
constexpr uint32_t kLampGuid = 0x11112222;
constexpr uint32_t kChairGuid = 0x33334444;
constexpr uint32_t kTemplateGuid = 0x55556666;

struct Bytes {
    uint8_t b[16] = {};
    Bytes& Word(int n, int16_t v) { return At(2 * n, v); }
    Bytes& At(int n, int16_t v) {
        b[n] = static_cast<uint8_t>(v);
        b[n + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
        return *this;
    }
    Bytes& Byte(int n, uint8_t v) {
        b[n] = v;
        return *this;
    }
    Bytes& Guid(int n, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[n + i] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
};

constexpr int32_t E(int32_t code) {
    return 100000 + code;
}


inline uint32_t Tile(int32_t x, int32_t y, int32_t level = 1) {
    return (static_cast<uint32_t>(y) & 0xFF) | ((static_cast<uint32_t>(x) & 0xFF) << 8) |
           ((static_cast<uint32_t>(level) & 0xFF) << 16);
}

inline uint32_t TileOf(const cJBVector3& p) {
    return Tile(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), static_cast<int32_t>(p.z) + 1);
}

// A lot of size x size tiles on levels 1 and 2.
class cFlatWorld final : public cLotWorldStub {
public:
    bool IsValidTile(uint32_t tile) override {
        const uint32_t level = (tile >> 16) & 0xFF;
        return ((tile >> 8) & 0xFF) < size && (tile & 0xFF) < size && level >= 1 && level <= 2;
    }
    int16_t GetRoomAt(const cJBVector3& p, int32_t, int32_t) override {
        auto it = rooms.find(TileOf(p));
        return it == rooms.end() ? static_cast<int16_t>(0) : it->second;
    }
    uint32_t GetWallBits(uint32_t tile, int32_t) override {
        auto it = walls.find(tile);
        return it == walls.end() ? 0u : it->second;
    }
    void GetObjectsOnTile(uint32_t tile, std::vector<cIQHObjectInstance*>& out) override {
        auto it = tiles.find(tile);
        if (it != tiles.end())
            out = it->second;
    }
    cIQHObjectInstance* GetObjectOnTileSlot(uint32_t tile, int32_t) override { return Standing(tile, false); }
    cIQHObjectInstance* GetObjectOnTileSlotFromTop(uint32_t tile, int32_t) override { return Standing(tile, true); }
    bool WallCrossingTest(const cJBVector3& from, const cJBVector3& to) override {
        return crossings.count({TileOf(from), TileOf(to)}) != 0;
    }
    bool IsNearWall(const cJBVector3& p, float, bool, bool) override { return nearWall.count(TileOf(p)) != 0; }
    bool CanPlaceObjectAt(cIQHObjectInstance*, const cJBVector3& p, int32_t direction,
                          cPlacementIssueSet& issues) override {
        directions.push_back(direction);
        return Refuse(TileOf(p), issues);
    }
    bool CanPlaceObjectAtPacked(cIQHObjectInstance*, const cJBVector3& p, cPlacementIssueSet& issues) override {
        return Refuse(TileOf(p), issues);
    }
    bool CanPlaceInContainerSlot(cIQHObjectInstance*, cIQHObjectInstance* container, int32_t slot,
                                 cPlacementIssueSet& issues) override {
        return SlotRefuses(container, slot, issues);
    }
    bool CanPlaceMultiTileObject(cIQHObjectInstance*, cIQHObjectInstance* container, int32_t slot,
                                 cPlacementIssueSet& issues) override {
        return SlotRefuses(container, slot, issues);
    }
    bool HasLineOfSightTester() override { return lineOfSight; }
    bool IsLineOfSightBlocked(const cJBVector3&, const cJBVector3& to) override { return hidden.count(TileOf(to)) != 0; }

    // Puts the object on the tile (x, y) of the level, at the tile's corner.
    void Put(cIQHObjectInstance* object, int32_t x, int32_t y, int32_t level = 1) {
        const int32_t fixed[2] = {x * 65536, y * 65536};
        object->SetLocation(fixed, static_cast<int16_t>(level), 0);
        tiles[Tile(x, y, level)].push_back(object);
    }

    uint32_t size = 8;
    std::map<uint32_t, std::vector<cIQHObjectInstance*>> tiles;
    std::map<uint32_t, int16_t> rooms;
    std::map<uint32_t, uint32_t> walls;
    std::set<std::pair<uint32_t, uint32_t>> crossings;
    std::set<uint32_t> nearWall;
    // Placement refusals by tile (and by slot): the issue code and the
    // object concerned.
    std::map<uint32_t, std::pair<int16_t, cIQHObjectInstance*>> refusals;
    std::map<int32_t, int16_t> slotRefusals;
    bool lineOfSight = false;
    std::set<uint32_t> hidden;
    std::vector<int32_t> directions;

private:
    cIQHObjectInstance* Standing(uint32_t tile, bool fromTop) {
        if (!IsValidTile(tile))
            return nullptr;
        std::vector<cIQHObjectInstance*> here;
        GetObjectsOnTile(tile, here);
        if (fromTop)
            std::reverse(here.begin(), here.end());
        for (cIQHObjectInstance* o : here)
            if (!o->TestStateFlags(0x10000))
                return o;
        return nullptr;
    }
    bool Refuse(uint32_t tile, cPlacementIssueSet& issues) {
        auto it = refusals.find(tile);
        if (it == refusals.end())
            return true;
        if (it->second.first)
            issues.Add(it->second.first, tile, it->second.second);
        return false;
    }
    bool SlotRefuses(cIQHObjectInstance*, int32_t slot, cPlacementIssueSet& issues) {
        auto it = slotRefusals.find(slot);
        if (it == slotRefusals.end())
            return true;
        issues.Add(it->second, 0, nullptr);
        return false;
    }
};

// An object that stands in the world when the flat world says its tile is
// valid and it was placed.
class cPlainObject final : public cQHObjectInstance {
public:
    cPlainObject(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {}
    bool IsInWorld() override { return inWorld; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonAutonomy && autonomy) {
            autonomy->AddRef();
            *out = autonomy;
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    bool PutInSlot(cIQHObjectInstance* container, int32_t slot, uint32_t) override {
        puts.push_back({container ? container->GetObjectId() : 0, slot});
        return true;
    }
    bool MoveToPosition(const cJBVector3& position, float, bool) override {
        moves.push_back(position);
        const int32_t fixed[2] = {static_cast<int32_t>(position.x * 65536), static_cast<int32_t>(position.y * 65536)};
        SetLocation(fixed, static_cast<int16_t>(position.z + 1), 0);
        return true;
    }
    bool MoveToDirection(int32_t& direction, int32_t) override {
        SetObjectData(kQHDataDirection, static_cast<int16_t>(direction));
        return true;
    }
    bool ApplyMaterialOverrides(cIQHObjectInstance* other) override {
        materialsFrom = other ? other->GetObjectId() : 0;
        return true;
    }
    // The location search answers from a script: each call takes the next
    // answer; none left: nothing found.
    bool FindLocation(const sQHSearchRequest* request, cJBVector3* position, int32_t* direction) override {
        requests.push_back(*request);
        if (answers.empty())
            return false;
        const sAnswer answer = answers.front();
        answers.erase(answers.begin());
        if (!answer.found)
            return false;
        *position = answer.position;
        *direction = answer.direction;
        return true;
    }
    void RemoveFromWorld(uint8_t, uint8_t) override { ++removals; }

    struct sAnswer {
        bool found;
        cJBVector3 position;
        int32_t direction;
    };
    std::vector<sAnswer> answers;
    std::vector<sQHSearchRequest> requests;
    int32_t removals = 0;

    bool inWorld = true;
    cIQHPersonAutonomy* autonomy = nullptr;  // answered when set: a person
    std::vector<std::pair<int16_t, int32_t>> puts;
    std::vector<cJBVector3> moves;
    int16_t materialsFrom = 0;
};

// A person with a plain data array and a current interaction; its moves
// are only recorded.
class cPlainPerson final : public cQHObjectInstance, public cTestPersonDataBase {
public:
    cPlainPerson(cIQHObjectType* type, cIQHObjectManager* owner) : cQHObjectInstance(type, owner) { person = this; }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == kJBIID_cIQHPersonData) {
            cQHObjectInstance::AddRef();
            *out = static_cast<cIQHPersonData*>(this);
            return true;
        }
        return cQHObjectInstance::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cQHObjectInstance::AddRef(); }
    uint32_t Release() override { return cQHObjectInstance::Release(); }
    cIQHInteraction* GetCurrentInteraction() override { return interaction.Get(); }
    bool MoveToPosition(const cJBVector3& position, float, bool) override {
        moves.push_back(position);
        return true;
    }
    cJBRefPtr<cIQHInteraction> interaction = cJBRefPtr<cIQHInteraction>::Adopt(QHCreateInteraction());
    std::vector<cJBVector3> moves;
};

class ObjectPrimitives : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        vm.UseLotWorld(&world);
        current = this;
        sQHVMComponents components = QHGetVMComponents();
        components.definitionRegistry = [] { return static_cast<cIJBUnknown*>(current->folder.Get()); };
        QHSetVMComponents(components);
        vm.Put(kTree, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2, .locals = 2});
        vm.Put(kCalled, {{kScriptOp, kQHExitReturnTrue, kQHExitReturnTrue}}, {.arguments = 2});
        lamp = NewObjectType(vm, {{202, static_cast<int32_t>(kLampGuid)}, {59, 2}}, table.Get());
        chair = NewObjectType(vm, {{202, static_cast<int32_t>(kChairGuid)}, {203, static_cast<int32_t>(kTemplateGuid)}},
                              table.Get());
        original = NewObjectType(vm, {{202, static_cast<int32_t>(kTemplateGuid)}}, nullptr);
        folder->Add(lamp.type.Get());
        folder->Add(chair.type.Get());
        folder->Add(original.type.Get());
        me = New(1, lamp);
        other = New(2, chair);
        const int16_t params[2] = {4, -2};
        ASSERT_TRUE(me->PushTree(vm.finder.Get(), params, 2, kTree, 0, 1, 2, 1));
        me->GetTopFrame()->SetStackObjectId(2);
    }
    void TearDown() override {
        world.tiles.clear();
        world.refusals.clear();
        vm.objects.runList.clear();
        vm.objects.persons.clear();
        vm.objects.kind13And18.clear();
        vm.objects.ofDefinition.clear();
        objects.clear();
        plains.clear();
        vm.Stop();
        current = nullptr;
    }
    cTestObject* New(int16_t id, const sObjectType& type) {
        objects.emplace_back(new cTestObject(type.type.Get(), &vm.objects));
        cTestObject* object = objects.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    cPlainObject* Plain(int16_t id, const sObjectType& type) {
        plains.emplace_back(new cPlainObject(type.type.Get(), &vm.objects));
        cPlainObject* object = plains.back().Get();
        object->SetObjectId(id);
        vm.objects.Put(id, object);
        return object;
    }
    static void Place(cIQHObjectInstance* object, float x, float y, int16_t level) {
        const int32_t fixed[2] = {static_cast<int32_t>(x * 65536.0f), static_cast<int32_t>(y * 65536.0f)};
        object->SetLocation(fixed, level, 0);
    }
    using Executor = int32_t (*)(cQHObjectInstance&, cQHTreeStackFrame*, const uint8_t*);
    int32_t Run(Executor executor, const Bytes& bytes) {
        try {
            return executor(*me, me->GetTopFrame(), bytes.b);
        } catch (const cQHVMError& e) {
            return 100000 + e.GetCode();
        }
    }
    static std::string Describe(uint16_t opcode, const Bytes& bytes) {
        cXKString out;
        EXPECT_TRUE(QHDescribeObjectPrimitive(nullptr, nullptr, opcode, bytes.b, out, kTree)) << opcode;
        return std::string(out.Data(), out.Length());
    }

    static inline ObjectPrimitives* current = nullptr;
    cVMHost vm;
    cJBRefPtr<simfake::cFakeObjectFolder> folder{new simfake::cFakeObjectFolder};
    cJBRefPtr<cIQHObjectFunctionTable> table = NewFunctionTable();
    sObjectType lamp, chair, original;
    std::vector<cJBRefPtr<cTestObject>> objects;
    std::vector<cJBRefPtr<cPlainObject>> plains;
    cFlatWorld world;
    cTestObject* me = nullptr;
    cTestObject* other = nullptr;
};

}  // namespace objectprimitivetests
