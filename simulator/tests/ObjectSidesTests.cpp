// The sides and corners of an object's tile: which edge each bit names,
// the lists in their order, the tile forms and the segment comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "simulator/behaviour/h/QHSideSegment.h"
#include "simulator/tests/ObjectTestSupport.h"

namespace objectsides {

using vmbench::cTestObject;

class ObjectSides : public ::testing::Test {
protected:
    void SetUp() override {
        vm.Start();
        type = vmbench::NewObjectType(vm, {}, nullptr);
        object = cJBRefPtr<cTestObject>(new cTestObject(type.type.Get(), &vm.objects));
    }
    void TearDown() override {
        object.Reset();
        type = {};
        vm.Stop();
    }
    using Getter = bool (cQHObjectInstance::*)(sQHSideSegment*, int32_t);
    // Every segment of a list, in order.
    std::vector<sQHSideSegment> List(Getter get) {
        std::vector<sQHSideSegment> out;
        sQHSideSegment s;
        for (int32_t n = 0; ((*object).*get)(&s, n); ++n)
            out.push_back(s);
        // Past the end: false and an empty segment.
        EXPECT_FALSE(((*object).*get)(&s, static_cast<int32_t>(out.size())));
        EXPECT_EQ(s.x1, 0.0f);
        EXPECT_EQ(s.x2, 0.0f);
        return out;
    }

    vmbench::cVMHost vm;
    vmbench::sObjectType type;
    cJBRefPtr<cTestObject> object;
};

constexpr sQHSideSegment kFront{-0.5f, 0.5f, 0.5f, 0.5f, 0};
constexpr sQHSideSegment kRight{0.5f, 0.5f, 0.5f, -0.5f, 0};
constexpr sQHSideSegment kBack{0.5f, -0.5f, -0.5f, -0.5f, 0};
constexpr sQHSideSegment kLeft{-0.5f, -0.5f, -0.5f, 0.5f, 0};
constexpr sQHSideSegment kRising{-0.5f, -0.5f, 0.5f, 0.5f, 0};
constexpr sQHSideSegment kFalling{0.5f, -0.5f, -0.5f, 0.5f, 0};

void ExpectSegments(const std::vector<sQHSideSegment>& got, const std::vector<sQHSideSegment>& want,
                    const char* what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(got[i].x1 == want[i].x1 && got[i].y1 == want[i].y1 && got[i].x2 == want[i].x2 &&
                    got[i].y2 == want[i].y2 && got[i].level == want[i].level)
            << what << " entry " << i;
}

TEST_F(ObjectSides, EachListNamesItsEdgesInTableOrderAndMatchesItsCount) {
    struct Case {
        const char* what;
        int32_t word;
        int16_t value;
        Getter get;
        int32_t (cQHObjectInstance::*count)();
        std::vector<sQHSideSegment> edges;
    };
    const Case cases[] = {
        {"sides", 13, 1 | 4 | 64 | 32, &cQHObjectInstance::GetNthSide, &cQHObjectInstance::CountData13SideBits,
         {kFront, kBack, kFalling}},
        {"all sides", 13, 0x5F, &cQHObjectInstance::GetNthSide, &cQHObjectInstance::CountData13SideBits,
         {kFront, kRight, kBack, kLeft, kRising, kFalling}},
        // The further bits: 256-2048 while set, 32 and 128 while clear.
        {"other sides", 13, 512 | 2048 | 32, &cQHObjectInstance::GetNthOtherSide,
         &cQHObjectInstance::CountData13OtherBits, {kRight, kLeft, kFalling}},
        {"no other sides", 13, 32 | 128, &cQHObjectInstance::GetNthOtherSide, &cQHObjectInstance::CountData13OtherBits,
         {}},
        {"second sides", 103, 2 | 8 | 16, &cQHObjectInstance::GetNthData103Side,
         &cQHObjectInstance::CountData103Bits, {kRight, kLeft}},
        // Corners: half edges round the square from the front-left corner.
        {"corners", 69, 1 | 8 | 128, &cQHObjectInstance::GetNthData69Corner, &cQHObjectInstance::CountData69Bits,
         {{-0.5f, 0.5f, 0.0f, 0.5f, 0}, {0.5f, 0.0f, 0.5f, -0.5f, 0}, {-0.5f, 0.0f, -0.5f, 0.5f, 0}}},
    };
    for (const Case& c : cases) {
        object->SetObjectData(13, 0);
        object->SetObjectData(103, 0);
        object->SetObjectData(69, 0);
        object->SetObjectData(c.word, c.value);
        const std::vector<sQHSideSegment> got = List(c.get);
        ExpectSegments(got, c.edges, c.what);
        EXPECT_EQ(((*object).*(c.count))(), static_cast<int32_t>(got.size())) << c.what;
    }
}

TEST_F(ObjectSides, TileFormsMoveTheEdgeOntoTheObjectAndTheTestsFindThem) {
    object->GetFixedLocation()[0] = 0x38000;  // 3.5
    object->GetFixedLocation()[1] = 0x48000;  // 4.5
    object->SetLevel(2);
    object->SetObjectData(13, 2 | 0x100);  // side: right; other side: front (and both diagonals)
    sQHSideSegment s;
    ASSERT_TRUE(object->GetNthSideTile(&s, 0));
    ExpectSegments({s}, {{4.0f, 5.0f, 4.0f, 4.0f, 2}}, "right side on the tile");
    ASSERT_TRUE(object->GetNthOtherSideTile(&s, 0));
    ExpectSegments({s}, {{3.0f, 5.0f, 4.0f, 5.0f, 2}}, "front on the tile");

    struct Case {
        const char* what;
        sQHSideSegment segment;
        bool a, b;
    };
    const float nearly4 = std::nextafter(std::nextafter(4.0f, 5.0f), 5.0f);
    const Case cases[] = {
        {"the right side", {4.0f, 5.0f, 4.0f, 4.0f, 2}, true, false},
        {"turned round", {4.0f, 4.0f, 4.0f, 5.0f, 2}, true, false},
        {"two units off", {nearly4, 5.0f, 4.0f, 4.0f, 2}, true, false},
        {"far off", {4.001f, 5.0f, 4.0f, 4.0f, 2}, false, false},
        {"another level", {4.0f, 5.0f, 4.0f, 4.0f, 1}, false, false},
        {"the front", {4.0f, 5.0f, 3.0f, 5.0f, 2}, false, true},
        {"a diagonal", {3.0f, 4.0f, 4.0f, 5.0f, 2}, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(object->IsOnSideSegmentA(&c.segment), c.a) << c.what;
        EXPECT_EQ(object->IsOnSideSegmentB(&c.segment), c.b) << c.what;
    }
    EXPECT_FALSE(object->IsOnSideSegmentA(nullptr));
}

TEST(SideSegments, CoordinatesMatchWithinThirtyOneUnitsInTheLastPlace) {
    float up = 1.0f, down = 1.0f;
    for (int i = 0; i < 31; ++i) {
        up = std::nextafter(up, 2.0f);
        down = std::nextafter(down, 0.0f);
    }
    EXPECT_TRUE(QHSideCoordinatesMatch(1.0f, up));
    EXPECT_TRUE(QHSideCoordinatesMatch(down, 1.0f));
    EXPECT_FALSE(QHSideCoordinatesMatch(1.0f, std::nextafter(up, 2.0f)));
    // Across zero: -0 and +0 are the same, a tiny negative is near.
    EXPECT_TRUE(QHSideCoordinatesMatch(-0.0f, 0.0f));
    EXPECT_TRUE(QHSideCoordinatesMatch(-std::nextafter(0.0f, 1.0f), std::nextafter(0.0f, 1.0f)));
    EXPECT_FALSE(QHSideCoordinatesMatch(-0.5f, 0.5f));
}

}  // namespace objectsides
