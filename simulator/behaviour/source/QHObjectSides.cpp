// The sides of an object's tile that the world model's placement tests ask
// for, and the texts that tell the player where an object may stand.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/kernel/h/JBCOM.h"
#include "framework/kernel/h/JBServiceAccessors.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBLocalizedString.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHBehaviourResources.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSideSegment.h"
#include "simulator/sim/h/QHSimulatorSystem.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr int32_t kDataPlacementSurfaces = 4;
constexpr int32_t kDataCorners = 69;
constexpr int32_t kDataSecondPlacement = 103;
constexpr uint32_t kPlacementIssueBase = 0x980000;

struct sPoint {
    float x;
    float y;
};

// The edges of the unit square around the object, in the object's frame.
// The side bits go round it clockwise from the front (the +y side): 1 the
// front, 2 the right (+x), 4 the back, 8 the left; 16 and 64 are the two
// diagonals, rising and falling. This order is ours: it follows the
// clockwise order in which directions count.
constexpr sPoint kFrontLeft{-0.5f, 0.5f}, kFrontRight{0.5f, 0.5f}, kBackRight{0.5f, -0.5f},
    kBackLeft{-0.5f, -0.5f};
enum eEdge { kFront, kRight, kBack, kLeft, kRising, kFalling };
constexpr std::array<std::array<sPoint, 2>, 6> kEdges{{{kFrontLeft, kFrontRight},
                                                       {kFrontRight, kBackRight},
                                                       {kBackRight, kBackLeft},
                                                       {kBackLeft, kFrontLeft},
                                                       {kBackLeft, kFrontRight},
                                                       {kBackRight, kFrontLeft}}};

// A list entry: the bit, whether it counts when set or when clear, and the
// edge it names.
struct sSideBit {
    uint16_t bit;
    bool whenSet;
    eEdge edge;
};
constexpr sSideBit kSideBits[] = {{1, true, kFront}, {2, true, kRight},   {4, true, kBack},
                                  {8, true, kLeft},  {16, true, kRising}, {64, true, kFalling}};
// The further bits name the same edges: 256 as 1, 512 as 2, 1024 as 4,
// 2048 as 8, and 32 and 128, which count while clear, as 16 and 64.
constexpr sSideBit kOtherSideBits[] = {{256, true, kFront}, {512, true, kRight},  {1024, true, kBack},
                                       {2048, true, kLeft}, {32, false, kRising}, {128, false, kFalling}};
constexpr sSideBit kSecondSideBits[] = {{1, true, kFront}, {2, true, kRight}, {4, true, kBack}, {8, true, kLeft}};

// The eight points round the square clockwise from the front-left corner,
// corners and edge midpoints in turn. Corner bit k is the half edge from
// point k to point k + 1: each touches one corner, two per corner.
constexpr sPoint kRim[8] = {kFrontLeft, {0.0f, 0.5f},  kFrontRight, {0.5f, 0.0f},
                            kBackRight, {0.0f, -0.5f}, kBackLeft,   {-0.5f, 0.0f}};

template <std::size_t N>
bool NthEdge(const sSideBit (&bits)[N], uint16_t word, int32_t n, sQHSideSegment& out) {
    for (const sSideBit& entry : bits) {
        if (((word & entry.bit) != 0) != entry.whenSet)
            continue;
        if (n-- == 0) {
            const auto& edge = kEdges[entry.edge];
            out = {edge[0].x, edge[0].y, edge[1].x, edge[1].y, 0};
            return true;
        }
    }
    return false;
}

// The n-th of the list into segment (empty when there is none).
template <std::size_t N>
bool Side(const sSideBit (&bits)[N], int16_t word, int32_t n, sQHSideSegment* segment) {
    if (!segment)
        return false;
    *segment = {};
    return NthEdge(bits, static_cast<uint16_t>(word), n, *segment);
}

int32_t OrderedBits(float value) {
    int32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // Negative floats count down from the sign bit: mirrored they line up
    // with the positive ones, so that -0 and +0 are neighbours.
    return bits < 0 ? static_cast<int32_t>(0x80000000u - static_cast<uint32_t>(bits)) : bits;
}

// The text of a placement height bit (items: the form a list takes).
bool HeightText(cIQHSimulatorSystem& system, uint32_t bit, bool item, cIJBString& out) {
    return item ? system.LookupAgeText2(static_cast<int32_t>(bit), out)
                : system.LookupAgeText(static_cast<int32_t>(bit), out);
}
bool SurfaceText(cIQHSimulatorSystem& system, int32_t code, bool item, cIJBString& out) {
    return item ? system.LookupGroupText2(code, out) : system.LookupGroupText(code, out);
}

}  // namespace

bool QHSideCoordinatesMatch(float a, float b) {
    return std::llabs(static_cast<int64_t>(OrderedBits(a)) - OrderedBits(b)) <= 31;
}

bool QHSideSegmentsMatch(const sQHSideSegment& a, const sQHSideSegment& b) {
    if (a.level != b.level)
        return false;
    auto same = [](float ax, float ay, float bx, float by) {
        return QHSideCoordinatesMatch(ax, bx) && QHSideCoordinatesMatch(ay, by);
    };
    return (same(a.x1, a.y1, b.x1, b.y1) && same(a.x2, a.y2, b.x2, b.y2)) ||
           (same(a.x1, a.y1, b.x2, b.y2) && same(a.x2, a.y2, b.x1, b.y1));
}

// ---- Sides.

bool cQHObjectInstance::GetNthSide(sQHSideSegment* segment, int32_t n) {
    return Side(kSideBits, mData[kQHDataPlacementFlags], n, segment);
}

bool cQHObjectInstance::GetNthOtherSide(sQHSideSegment* segment, int32_t n) {
    return Side(kOtherSideBits, mData[kQHDataPlacementFlags], n, segment);
}

bool cQHObjectInstance::GetNthData103Side(sQHSideSegment* segment, int32_t n) {
    return Side(kSecondSideBits, mData[kDataSecondPlacement], n, segment);
}

bool cQHObjectInstance::GetNthData69Corner(sQHSideSegment* segment, int32_t n) {
    if (!segment)
        return false;
    *segment = {};
    const auto word = static_cast<uint16_t>(mData[kDataCorners]);
    for (int32_t k = 0; k < 8; ++k) {
        if (!(word & (1u << k)) || n-- != 0)
            continue;
        const sPoint& from = kRim[k];
        const sPoint& to = kRim[(k + 1) % 8];
        *segment = {from.x, from.y, to.x, to.y, 0};
        return true;
    }
    return false;
}

namespace {

// The side moved onto the object's location and level.
bool OnTile(cQHObjectInstance& object, bool found, sQHSideSegment* segment) {
    if (!found)
        return false;
    float x = 0.0f, y = 0.0f;
    int32_t levelBelow = 0;
    object.GetLocationVector(&x, &y, &levelBelow);
    segment->x1 += x;
    segment->y1 += y;
    segment->x2 += x;
    segment->y2 += y;
    segment->level = object.GetLevel();
    return true;
}

}  // namespace

bool cQHObjectInstance::GetNthSideTile(sQHSideSegment* segment, int32_t n) {
    return OnTile(*this, GetNthSide(segment, n), segment);
}

bool cQHObjectInstance::GetNthOtherSideTile(sQHSideSegment* segment, int32_t n) {
    return OnTile(*this, GetNthOtherSide(segment, n), segment);
}

bool cQHObjectInstance::GetNthData103Tile(sQHSideSegment* segment, int32_t n) {
    return OnTile(*this, GetNthData103Side(segment, n), segment);
}

bool cQHObjectInstance::IsOnSideSegmentA(const sQHSideSegment* segment) {
    sQHSideSegment side;
    for (int32_t n = 0; segment && GetNthSideTile(&side, n); ++n)
        if (QHSideSegmentsMatch(side, *segment))
            return true;
    return false;
}

bool cQHObjectInstance::IsOnSideSegmentB(const sQHSideSegment* segment) {
    sQHSideSegment side;
    for (int32_t n = 0; segment && GetNthOtherSideTile(&side, n); ++n)
        if (QHSideSegmentsMatch(side, *segment))
            return true;
    return false;
}

// ---- Placement texts.

bool cQHObjectInstance::GetPlacementIssueText(int16_t issue, cIJBString& out) {
    if (!mRecord)
        return false;
    const uint32_t instance = kPlacementIssueBase + static_cast<uint16_t>(issue);
    std::vector<uint32_t> groups{mRecord->GetGroup()};
    if (cIQHTreeFinder* source = GetTreeSource())
        groups.push_back(source->GetSemiGlobalGroup());
    for (uint32_t group : groups) {
        cXKLocalizedString text = cXKLocalizedString::FromInstance(group, instance);
        if (text.IsLoaded()) {
            out.AssignString(text);
            return true;
        }
    }
    return false;
}

bool cQHObjectInstance::GetPlacementRuleText(cIJBString& out) {
    static constexpr uint32_t kHeightBits[] = {0x1, 0x2, 0x4000, 0x4, 0x800, 0x2000};
    static constexpr int32_t kSurfaceCodes[] = {2, 3, 4, 7, 8, 9, 10, 12};
    const auto surfaces = static_cast<uint16_t>(mData[kDataPlacementSurfaces]);
    const auto heights = static_cast<uint16_t>(mData[kQHDataObjectFlags3]);
    // The slot record knows which mask bit each surface code takes.
    cJBRefPtr<cIQHContainmentSlot> masks;
    cIJBCOM* com = GetCOM();
    if (!com || !com->GetClassObject(kQHCLSID_cQHContainmentSlot, kJBIID_cIQHContainmentSlot, masks.ReceiveInto()) ||
        !masks)
        return false;
    std::vector<uint32_t> heightOptions;
    std::vector<int32_t> surfaceOptions;
    if (surfaces & masks->HeightClassMask(1))
        for (uint32_t bit : kHeightBits)
            if (heights & bit)
                heightOptions.push_back(bit);
    if (surfaces != 0)
        for (int32_t code : kSurfaceCodes)
            if (masks->HeightClassMask(code) & surfaces)
                surfaceOptions.push_back(code);
    const std::size_t options = heightOptions.size() + surfaceOptions.size();
    if (options == 0)
        return true;
    cIQHSimulatorSystem* system = GetKynSystem();
    if (!system)
        return false;
    if (options == 1)
        return heightOptions.empty() ? SurfaceText(*system, surfaceOptions[0], false, out)
                                     : HeightText(*system, heightOptions[0], false, out);
    cXKString separator;
    if (!system->LookupText137Entry91(out) || !system->LookupText137Entry92(separator))
        return false;
    for (uint32_t bit : heightOptions) {
        out.AppendString(separator);
        cXKString item;
        if (HeightText(*system, bit, true, item))
            out.AppendString(item);
    }
    for (int32_t code : surfaceOptions) {
        out.AppendString(separator);
        cXKString item;
        if (SurfaceText(*system, code, true, item))
            out.AppendString(item);
    }
    return true;
}
