#include "simulator/sim/h/QHFixedLoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "simulator/behaviour/h/QHLocationHelpers.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/tests/NullObjectInstance.h"

namespace fixedloctests {

constexpr int32_t kOne = 65536;

TEST(FixedLoc, DirectionBetweenLocations) {
    struct Case {
        cFixedLoc to;
        int32_t direction;
    };
    const Case cases[] = {
        {{0, 0}, 3},                 // the same place
        {{kOne, 27146}, 3},          // just above tan 22.5: diagonal
        {{kOne, 27145}, 4},          // just below: straight along +x
        {{0, -5 * kOne}, 6},
        {{-5 * kOne, 0}, 0},
        {{0, kOne}, 2},
        {{-kOne, kOne}, 1},
        {{kOne, -kOne}, 5},
        {{-kOne, -kOne}, 7},
        {{-kOne, 27145}, 0},
        {{27145, -kOne}, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirectionBetweenFixedLocs({0, 0}, c.to), c.direction) << c.to.x << "," << c.to.y;
        // Only the difference counts.
        const cFixedLoc from{3 * kOne, -7 * kOne};
        EXPECT_EQ(DirectionBetweenFixedLocs(from, FixedLocAdd(from, c.to)), c.direction);
    }
}

TEST(FixedLoc, RotateTurnsDirectionsBySteps) {
    struct Case {
        cFixedLoc v;
        int16_t steps;
        cFixedLoc out;
    };
    const Case cases[] = {
        {{kOne, 0}, 2, {0, -kOne}},
        {{kOne, 0}, 6, {0, kOne}},
        {{kOne, 0}, 8, {kOne, 0}},
        {{kOne, 0}, 0, {kOne, 0}},
        {{kOne, 0}, -2, {kOne, 0}},  // negative remainders leave it alone
        {{kOne, 0}, 1, {46340, -46340}},
        {{kOne, 0}, 4, {-kOne, 0}},
        {{kOne, 0}, 9, {46340, -46340}},
    };
    for (const Case& c : cases) {
        const cFixedLoc out = RotateFixedVector(c.v, c.steps);
        EXPECT_EQ(out, c.out) << c.steps << ": " << out.x << "," << out.y;
    }
    // A step in direction d becomes one in direction d + k.
    for (int32_t d = 0; d < 8; ++d) {
        for (int16_t k = 1; k < 8; ++k) {
            const cFixedLoc turned = RotateFixedVector(FixedOffsetFromDirection(d), k);
            EXPECT_EQ(DirectionBetweenFixedLocs({0, 0}, turned), (d + k) % 8) << d << "+" << k;
        }
    }
}

TEST(FixedLoc, SmallAlgebra) {
    EXPECT_EQ(WidenDirectionMask(0x01), 0x83);
    EXPECT_EQ(WidenDirectionMask(0x02), 0x07);
    EXPECT_EQ(WidenDirectionMask(0x80), 0xC1);
    EXPECT_EQ(WidenDirectionMask(0xFF), 0xFF);
    EXPECT_EQ(WidenDirectionMask(0x00), 0x00);

    const cFixedLoc f = FixedLocFromFloats(1.99999f, -0.00001f);
    EXPECT_EQ(f.x, 0);
    EXPECT_EQ(f.y, 131071);
    EXPECT_EQ(FixedLocFromFloats(-2.5f, 0.25f), (cFixedLoc{16384, -163840}));

    EXPECT_EQ(FixedLocAdd({1, -2}, {10, 20}), (cFixedLoc{11, 18}));
    EXPECT_FALSE(FixedLocsDiffer({5, 6}, {5, 6}));
    EXPECT_TRUE(FixedLocsDiffer({5, 6}, {5, 7}));
    EXPECT_TRUE(FixedLocsDiffer({4, 6}, {5, 6}));
}

TEST(LocationHelpers, StepsAndOffsets) {
    const int32_t dx[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int32_t dy[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    for (int32_t code = 0; code < 16; ++code) {
        int32_t y = 10;
        int32_t x = 20;
        StepByDirection(code, y, x);
        EXPECT_EQ(x, 20 + dx[code & 7]) << code;
        EXPECT_EQ(y, 10 + dy[code & 7]) << code;
        EXPECT_EQ(FixedOffsetFromDirection(code), (cFixedLoc{dx[code & 7] * kOne, dy[code & 7] * kOne}));
    }
    EXPECT_EQ(FixedOffsetFromDirection(9), (cFixedLoc{-kOne, kOne}));
    EXPECT_EQ(ScaleFixedVector(0.5f, {3, -3}), (cFixedLoc{1, -1}));
    EXPECT_EQ(ScaleFixedVector(-2.0f, {kOne, 7}), (cFixedLoc{-2 * kOne, -14}));
    EXPECT_FLOAT_EQ(FixedDistanceSquared({0, 0}, {3 * kOne, 4 * kOne}), 25.0f);
    EXPECT_FLOAT_EQ(FixedDistanceSquared({kOne, kOne}, {kOne / 2, kOne}), 0.25f);
}

TEST(LocationHelpers, QuantizeSwapsAndRounds) {
    const cQHLotPosition q = QuantizePosition({1.25f, 2.5f, 1});
    EXPECT_FLOAT_EQ(q.x, 2.5f);
    EXPECT_FLOAT_EQ(q.y, 1.25f);
    EXPECT_EQ(q.level, 1);
    // Below one 65536th of a tile goes, toward zero on both sides.
    const cQHLotPosition r = QuantizePosition({-1.0f - 1e-6f, 3.0f + 1e-6f, 0});
    EXPECT_FLOAT_EQ(r.x, 3.0f);
    EXPECT_FLOAT_EQ(r.y, -1.0f);
}

TEST(LocationHelpers, ListedIds) {
    for (uint32_t id : {0x505FDC28u, 0x705FDC8Fu, 0x905FDBB5u, 0x505FDBC6u, 0xB05FDC1Bu, 0x105FDC52u, 0xD05FDB91u})
        EXPECT_TRUE(IsListedObjectId(id)) << std::hex << id;
    for (uint32_t id : {0u, 0x505FDC29u, 0xFFFFFFFFu, 0x105FDC53u})
        EXPECT_FALSE(IsListedObjectId(id)) << std::hex << id;
}

struct Target final : behaviourtests::cNullObjectInstance {
    explicit Target(int16_t id) : id(id) {}
    int16_t GetObjectId() override { return id; }
    int16_t id;
};

struct Item final : cIQHRouteItem {
    Item(cIQHObjectInstance* target, int32_t state) : target(target), state(state) {}
    cIQHObjectInstance* Target() override { return target; }
    int32_t State() override { return state; }
    cIQHObjectInstance* target;
    int32_t state;
};

struct Route final : cIQHRouteItems {
    cIQHRouteItem* CurrentItem() override { return current; }
    int32_t ItemCount() override { return static_cast<int32_t>(items.size()); }
    cIQHRouteItem* Item(int32_t index) override { return items.at(static_cast<size_t>(index)); }
    cIQHRouteItem* current = nullptr;
    std::vector<cIQHRouteItem*> items;
};

struct EvenIds final : cIQHObjectIdFilter {
    bool Accepts(int16_t id) override { return id % 2 == 0; }
};

TEST(LocationHelpers, RouteItemChecks) {
    Target even(4);
    Target odd(5);
    Item good(&even, 3);
    Item wrongState(&even, 2);
    Item refused(&odd, 3);
    Item noTarget(nullptr, 3);
    EvenIds filter;
    EXPECT_TRUE(IsItemAtState3(&good, &filter));
    EXPECT_FALSE(IsItemAtState3(&good, nullptr));
    EXPECT_FALSE(IsItemAtState3(&wrongState, &filter));
    EXPECT_FALSE(IsItemAtState3(&refused, &filter));
    EXPECT_FALSE(IsItemAtState3(&noTarget, &filter));
    EXPECT_FALSE(IsItemAtState3(nullptr, &filter));

    Route route;
    EXPECT_FALSE(RouteHasItemAtState3(&route, &filter));
    EXPECT_FALSE(RouteHasItemAtState3(nullptr, &filter));
    route.current = &good;
    EXPECT_TRUE(RouteHasItemAtState3(&route, &filter));  // the current item alone
    route.current = &refused;
    route.items = {&good, &wrongState, &noTarget};
    EXPECT_TRUE(RouteHasItemAtState3(&route, &filter));  // found walking the list
    route.items = {&wrongState, &refused};
    EXPECT_FALSE(RouteHasItemAtState3(&route, &filter));
}

}  // namespace fixedloctests
