#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHPortals.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/sim/h/QHSlots.h"
#include "simulator/tests/NullRoutingWorld.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace portaltests {

using vmbench::cVMHost;

// An object on the lot whose kind, place, routing slot names and portal
// entries are set by the test.
class cPortalObject final : public cQHObjectInstance {
public:
    cPortalObject(cIQHObjectType* record, cIQHObjectManager* owner) : cQHObjectInstance(record, owner) {
        mPlaced = 1;
    }
    // A routing slot at (x, y) in object space with its names.
    void AddSlot(float x, float y, std::vector<std::string> slotNames, int32_t facing = 0) {
        cJBRefPtr<cIQHRoutingSlot> slot = behaviourtests::Make<cIQHRoutingSlot>(&QHCreateRoutingSlot,
                                                                                kJBIID_cIQHRoutingSlot);
        slot->GetSlot()->SetX(x);
        slot->GetSlot()->SetY(-y);
        slot->SetFacing(facing);
        names[slot->GetSlot()] = std::move(slotNames);
        AddRoutingSlotEntry(slot.Get());
    }
    bool GetSlotName(cIJBUnknown* description, int32_t index, cIJBString& out, bool) override {
        out.SetCStr("");
        cJBRefPtr<cIQHSlot> slot;
        if (!description || !description->QueryInterface(kJBIID_cIQHSlot, slot.ReceiveInto()))
            return false;
        auto it = names.find(slot.Get());
        if (it == names.end() || index < 0 || static_cast<size_t>(index) >= it->second.size())
            return false;
        out.SetCStr(it->second[static_cast<size_t>(index)].c_str());
        return true;
    }
    int32_t GetObjectKind() override { return kind; }
    bool IsInWorld() override { return onLot; }
    bool IsInUpdate() override { return false; }
    void GetLocationVector(float* px, float* py, int32_t* plevel) override {
        *px = x;
        *py = y;
        *plevel = level - 1;
    }
    int16_t GetLevel() override { return static_cast<int16_t>(level); }
    int16_t GetFunctionTableValue8(int32_t entry) override { return entry == 15 && portalEntry ? 1 : 0; }
    int16_t GetFunctionTableValue9(int32_t entry) override { return entry == 15 && checkEntry ? 1 : 0; }
    uint8_t RunEntryPoint(int32_t entry, int16_t, const int16_t*, uint8_t, bool) override {
        return entry == 48 && sideSelector >= 0 ? 1 : 0;
    }
    int16_t GetTemp(int32_t index) override { return index == 0 ? sideSelector : 0; }
    cIQHObjectInstance* GetPortalPartner() override { return partner; }
    const sQHFootprint* GetFootprint(float, float, int32_t) override {
        mFootprint.rects = footprint;
        mFootprint.bounds = footprint.empty() ? sQHFootprintRect{1, 1, -1, -1} : footprint[0];
        return &mFootprint;
    }

    std::map<cIQHSlot*, std::vector<std::string>> names;
    int32_t kind = 8;
    bool onLot = true;
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 1;
    bool portalEntry = true;
    bool checkEntry = false;
    int16_t sideSelector = -1;
    cIQHObjectInstance* partner = nullptr;
    std::vector<sQHFootprintRect> footprint;
};

// Rooms: 1 west of x = 5, 2 east of it.
class cRoomWorld final : public vmbench::cLotWorldStub {
public:
    int16_t GetRoomAt(const cJBVector3& at, int32_t, int32_t) override { return at.x < 5.0f ? 1 : 2; }
};

class cPortalRouting final : public routetests::cNullRoutingWorld {
public:
    bool IsReady() override { return true; }
    int16_t AddPortal(int16_t, float fromY, float fromX, const sQHRouteTag&, float toY, float toX, const sQHRouteTag&,
                      float, uint8_t, QHRouteCrossingCallback, QHRouteAccessCallback flags, int32_t) override {
        portals.push_back({fromY, fromX, toY, toX});
        flagCallback = flags;
        return static_cast<int16_t>(portals.size());
    }
    bool AddPortalCrossingBox(int16_t, float lowY, float lowX, float highY, float highX, int32_t, float,
                              int32_t) override {
        crossingBoxes.push_back({lowY, lowX, highY, highX});
        return true;
    }
    bool AddLink(int16_t, const sQHRouteLinkEnd& a, const sQHRouteLinkEnd& b, float, uint8_t, uint8_t ordered,
                 QHRouteCrossingCallback) override {
        links.push_back({a, b, ordered});
        return true;
    }
    bool AddRampedObstacle(int16_t, float lowY, float lowX, float highY, float highX, int32_t, float, int32_t,
                           QHRouteObstacleCallback, cIJBUnknown*, uint8_t) override {
        ramps.push_back({lowY, lowX, highY, highX});
        return true;
    }
    bool RemoveObjectPortals(int16_t id) override {
        removed.push_back(id);
        return true;
    }

    struct sLink {
        sQHRouteLinkEnd a, b;
        uint8_t ordered;
    };
    std::vector<std::vector<float>> portals;
    std::vector<std::vector<float>> crossingBoxes;
    std::vector<std::vector<float>> ramps;
    std::vector<sLink> links;
    std::vector<int16_t> removed;
    QHRouteAccessCallback flagCallback = nullptr;
};

class Portals : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        type = vmbench::NewObjectType(vm, {}, nullptr);
        vm.UseLotWorld(&world);
        current = this;
        sQHVMComponents components = QHGetVMComponents();
        components.routingWorld = [] { return static_cast<cIJBUnknown*>(&current->routing); };
        QHSetVMComponents(components);
    }
    void TearDown() override {
        for (int16_t id = 1; id <= 9; ++id)
            vm.objects.Put(id, nullptr);
        objects.clear();
        type = {};
        vm.Stop();
        current = nullptr;
    }
    cPortalObject* Spawn(int16_t id, int32_t kind = 8) {
        cJBRefPtr<cPortalObject> object(new cPortalObject(type.type.Get(), &vm.objects));
        object->SetObjectId(id);
        object->kind = kind;
        vm.objects.Put(id, object.Get());
        objects.push_back(object);
        return object.Get();
    }
    static std::vector<std::pair<int32_t, int32_t>> Links(cPortalObject* o) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const sQHPortalLink& l : o->GetPortalLinks())
            out.emplace_back(l.fromPoint, l.toPoint);
        return out;
    }

    cVMHost vm;
    vmbench::sObjectType type;
    cRoomWorld world;
    cPortalRouting routing;
    std::vector<cJBRefPtr<cPortalObject>> objects;
    static inline Portals* current = nullptr;
};

TEST(PortalNames, OppositeNamesSwapTheDirectionEnding) {
    static const struct {
        const char* name;
        const char* opposite;
    } kCases[] = {{"door_n", "door_s"},   {"door_S", "door_n"},         {"x_E", "x_w"},   {"x_NE", "x_sw"},
                  {"x_nw", "x_se"},       {"stair_top", "stair_bottom"}, {"x_bottom", "x_top"},
                  {"plain", ""},          {"x_north", ""}};
    for (const auto& c : kCases)
        EXPECT_EQ(QHMakeOppositePortalName(c.name), c.opposite) << c.name;
}

TEST_F(Portals, ADoorsTwoSidesAreTwoPointsLinkedBothWays) {
    cPortalObject* door = Spawn(1);
    door->AddSlot(0.0f, 1.0f, {"x_n"});
    door->AddSlot(0.0f, -1.0f, {"x_s"});
    EXPECT_TRUE(door->HasLinkRecords());
    ASSERT_EQ(door->GetPortalPoints().size(), 2u);
    EXPECT_EQ(door->GetPortalPoints()[0].pointFlags, 3);
    EXPECT_EQ(Links(door), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}}));

    cPortalObject* other = Spawn(2);
    other->AddSlot(0.0f, 1.0f, {"x_NE"});
    other->AddSlot(0.0f, -1.0f, {"x_sw"});
    other->AddSlot(1.0f, 0.0f, {"lamp"});
    EXPECT_TRUE(other->HasLinkRecords());
    EXPECT_EQ(other->GetPortalPoints()[0].name, "x_ne");
    EXPECT_EQ(other->GetPortalPoints().size(), 3u);
    EXPECT_EQ(Links(other), (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 0}}));

    // Without the portal entry there are no links to speak of.
    other->portalEntry = false;
    EXPECT_FALSE(other->HasLinkRecords());
}

TEST_F(Portals, ALonePointKeepsItsLinkButJoinsNoRooms) {
    cPortalObject* door = Spawn(1);
    door->AddSlot(0.0f, 1.0f, {"x_n"});
    EXPECT_TRUE(door->HasLinkRecords());
    int16_t a = 0;
    int16_t b = 0;
    EXPECT_FALSE(door->UpdateLinkEnds(&a, &b));
    EXPECT_FALSE(door->FindPortalLinkBetweenRooms(1, 2, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(Portals, TheRoomPairIsReportedOnceAndLinksAreFoundBetweenRooms) {
    cPortalObject* door = Spawn(1);
    door->x = 5.0f;
    door->y = 3.0f;
    door->AddSlot(-1.0f, 0.0f, {"x_w"});
    door->AddSlot(1.0f, 0.0f, {"x_e"});
    int16_t a = 0;
    int16_t b = 0;
    EXPECT_TRUE(door->UpdateLinkEnds(&a, &b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_FALSE(door->UpdateLinkEnds(&a, &b));
    int16_t objectA = 0, objectB = 0;
    int32_t slotA = -1, slotB = -1;
    EXPECT_TRUE(door->FindPortalLinkBetweenRooms(2, 1, &objectA, &slotA, &objectB, &slotB));
    EXPECT_EQ(slotA, 1);
    EXPECT_EQ(slotB, 0);
    EXPECT_EQ(door->GetPortalPointRoom(1, 1), 2);
    EXPECT_EQ(door->GetPortalPointRoom(1, 7), -1);
}

TEST_F(Portals, ADoorRegistersAPortalWithOneCrossingBoxOrThreeOnADiagonal) {
    static const struct {
        const char* name;
        float ax, ay, bx, by;
        size_t boxes;
    } kCases[] = {
        {"axis-aligned", 0.0f, 1.0f, 0.0f, -1.0f, 1},
        {"diagonal", -1.0f, -1.0f, 1.0f, 1.0f, 3},
        {"equal ends", 0.5f, 0.5f, 0.5f, 0.5f, 1},
    };
    for (const auto& c : kCases) {
        cPortalObject* door = Spawn(1);
        door->x = 4.0f;
        door->y = 4.0f;
        door->AddSlot(c.ax, c.ay, {"x_n"});
        door->AddSlot(c.bx, c.by, {"x_s"});
        routing.crossingBoxes.clear();
        routing.portals.clear();
        door->RebuildLinkRoutes();
        // One portal per direction of the link.
        EXPECT_EQ(routing.portals.size(), 2u) << c.name;
        EXPECT_EQ(routing.crossingBoxes.size(), 2 * c.boxes) << c.name;
        EXPECT_EQ(routing.removed.back(), 1) << c.name;
        objects.clear();
        vm.objects.Put(1, nullptr);
    }
    ASSERT_FALSE(routing.crossingBoxes.empty());
    // The box is 0.4 tiles wide around the middle of the link.
    EXPECT_NEAR(routing.crossingBoxes[0][2] - routing.crossingBoxes[0][0], 0.4f, 1e-4);
}

TEST_F(Portals, PortalFlagsCombineOrsTheEndsFlagWords) {
    cPortalObject* a = Spawn(1);
    cPortalObject* b = Spawn(2);
    a->SetObjectData(22, 5);
    b->SetObjectData(22, 2);
    sQHRouteTag endA;
    endA.values[1] = 1;
    sQHRouteTag endB;
    endB.values[1] = 2;
    const int16_t walker = 7;
    int32_t flags = 0;
    EXPECT_TRUE(cQHObjectInstance::PortalFlagsCombine(&flags, endA, endB, &walker));
    EXPECT_EQ(flags, 3);
    EXPECT_FALSE(cQHObjectInstance::PortalFlagsCombine(&flags, endA, endB, nullptr));
    endB.values[1] = 9;
    EXPECT_FALSE(cQHObjectInstance::PortalFlagsCombine(&flags, endA, endB, &walker));
}

TEST_F(Portals, AStairSideSelectorAddsRampedBoxesBesideBothObjects) {
    static const struct {
        int16_t selector;
        size_t boxes;
    } kCases[] = {{4, 4}, {2, 2}, {1, 0}, {-1, 0}};
    for (const auto& c : kCases) {
        cPortalObject* stair = Spawn(1, 10);
        cPortalObject* top = Spawn(2, 12);
        stair->partner = top;
        top->level = 2;
        stair->sideSelector = c.selector;
        for (cPortalObject* o : {stair, top})
            o->footprint = {{0.0f, 0.0f, 1.0f, 1.0f}};
        stair->AddSlot(0.0f, 0.0f, {"up_bottom"});
        stair->AddSlot(0.0f, 2.0f, {"up_top"});
        routing.ramps.clear();
        stair->RebuildLinkRoutes();
        EXPECT_EQ(routing.ramps.size(), c.boxes) << c.selector;
        objects.clear();
        vm.objects.Put(1, nullptr);
        vm.objects.Put(2, nullptr);
    }
}

}  // namespace portaltests
