// What a placed object does to the lot around it: its footprint, the
// rectangles it registers with the routing world (passable at a cost, per
// person through its entry point 5, or blocked), its wall adjacency, the
// tiles faced by objects with entry point 26, and the tile marks under it.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHSceneComponents.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/behaviour/source/QHPlacementShared.h"

namespace {

constexpr int32_t kEntryRouteCost = 5;
constexpr int32_t kEntryWallsChanged = 6;
constexpr int32_t kEntryFacedChanged = 25;
constexpr int16_t kFlagFaced = 1 << 8;
constexpr int32_t kDataOwnTile = 98;
constexpr int32_t kDataLeadLink = 70;
constexpr int32_t kModePassable = 0;
constexpr int32_t kModeCallbackA = 3;
constexpr int32_t kModeCallbackB = 5;
constexpr int32_t kModeBlockedA = 9;
constexpr int32_t kModeBlockedB = 11;

float PassingCost(int16_t penalty) {
    return static_cast<float>(penalty) * 0.01f + 1.0f;
}

// Inward to the eighth-tile grid, keeping very thin rectangles a little wide.
void Snap(float& low, float& high) {
    const float a = std::max(low, std::floor(low * 8.0f + 0.5f) / 8.0f + 0.01f);
    float b = std::min(high, std::ceil(high * 8.0f - 0.5f) / 8.0f - 0.01f);
    if (high > low && b - a < 0.0625f)
        b = a + 0.125f - 0.02f;
    low = a;
    high = b;
}

}  // namespace

uint32_t QHTileOfPosition(const cJBVector3& position) {
    return QHPackTile(static_cast<int32_t>(std::floor(position.x + 0.5f)),
                      static_cast<int32_t>(std::floor(position.y + 0.5f)), static_cast<int32_t>(position.z) + 1);
}

const sQHFootprint* cQHObjectInstance::GetFootprint(float x, float y, int32_t direction) {
    if (!mFootprintCached) {
        if (cIQHLotWorld* world = QHGetLotWorld()) {
            mObjectFootprint.rects.clear();
            world->BuildFootprint(this, mObjectFootprint.rects);
            mFootprintCached = 1;
        }
    }
    mFootprint.rects.clear();
    mFootprint.bounds = {FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const sQHFootprintRect& r : mObjectFootprint.rects) {
        sQHFootprintRect m;
        switch (direction & 7) {
        case 0:
        case 1:
            m = {x + r.minX, y + r.minY, x + r.maxX, y + r.maxY};
            break;
        case 2:
        case 3:
            m = {x - r.maxY, y + r.minX, x - r.minY, y + r.maxX};
            break;
        case 4:
        case 5:
            m = {x - r.maxX, y - r.maxY, x - r.minX, y - r.minY};
            break;
        default:
            m = {x + r.minY, y - r.maxX, x + r.maxY, y - r.minX};
            break;
        }
        Snap(m.minX, m.maxX);
        Snap(m.minY, m.maxY);
        mFootprint.rects.push_back(m);
        sQHFootprintRect& b = mFootprint.bounds;
        b = {std::min(b.minX, m.minX), std::min(b.minY, m.minY), std::max(b.maxX, m.maxX),
             std::max(b.maxY, m.maxY)};
    }
    return &mFootprint;
}

void cQHObjectInstance::AddToWorldIndex() {
    const int32_t kind = GetObjectKind();
    if (IsInUpdate() || IsContained() || IsData42Bit12())
        return;
    // Placed or moved: the portal points are where the object is now.
    mPortalListsDirty = 1;
    if ((kind == 18 || kind == 13) && !IsDefinitionFlag10() && mData[kDataLeadLink] != 0)
        return;
    if (HasLinkRecords())
        RebuildLinkRoutes();
    if ((kind == 8 || kind == 9 || kind == 12) && DefinitionField(75) != 147)
        return;
    SyncLinkedObject();
    cJBRefPtr<cIJBUnknown> scene;
    if (!QueryAnyComponent(kJBIID_cIQHSceneQueries, scene.ReceiveInto()) || !IsInWorld())
        return;
    cIQHRoutingWorldChanges* routing = QHGetRoutingWorldChanges();
    if (!routing)
        return;
    float x = 0.0f;
    float y = 0.0f;
    int32_t level = 0;
    GetLocationVector(&x, &y, &level);
    const sQHFootprint* footprint = GetFootprint(x, y, GetRotationIndex());
    const int16_t penalty = mData[kQHDataRoutePenalty];
    if (mData[kDataOwnTile] & 1) {
        const auto tileX = static_cast<float>(mLocation[0] >> 16);
        const auto tileY = static_cast<float>(mLocation[1] >> 16);
        routing->AddRectangle(mObjectId, tileX, tileY, tileX + 1.0f, tileY + 1.0f, level, PassingCost(penalty),
                              kModePassable, nullptr, nullptr, 1);
    }
    const bool hasCostTree = GetFunctionTableValue8(kEntryRouteCost) != 0;
    float cost = FLT_MAX;
    int32_t mode = IsFlagSet8_0or40_12() ? kModeBlockedA : kModeBlockedB;
    if (IsData8Mask14() && kind != 9) {
        if (penalty <= 0 && !hasCostTree)
            return;
        cost = PassingCost(penalty);
        mode = kModePassable;
    }
    QHRouteCostCallback callback = nullptr;
    cIJBUnknown* context = nullptr;
    if (hasCostTree) {
        if (mode > 1)
            mode = IsFlagSet8_0or40_12() ? kModeCallbackA : kModeCallbackB;
        callback = &cQHObjectInstance::RouteCost;
        context = static_cast<cIQHObjectInstance*>(this);
    }
    for (const sQHFootprintRect& r : footprint->rects)
        if (!r.IsEmpty())
            routing->AddRectangle(mObjectId, r.minX, r.minY, r.maxX, r.maxY, level, cost, mode, callback, context,
                                  0);
}

bool cQHObjectInstance::RemoveFromWorldIndex() {
    if (IsInUpdate() || IsData42Bit12())
        return false;
    if (HasLinkRecords())
        UnregisterRoutePortals();
    SyncLinkedObject();
    if (cIQHRoutingWorldChanges* routing = QHGetRoutingWorldChanges())
        routing->RemoveObject(mObjectId);
    return true;
}

bool cQHObjectInstance::RouteCost(float* first, float* cost, cIJBUnknown* context, const int16_t* personRecord) {
    if (!personRecord || !context)
        return false;
    cJBRefPtr<cIQHObjectInstance> object;
    if (!context->QueryInterface(kJBIID_cIQHObjectInstance, object.ReceiveInto()) || !object)
        return false;
    if (!object->RunEntryPoint(kEntryRouteCost, personRecord[0], nullptr, 1, false))
        return false;
    if (first)
        *first = 0.0f;
    if (cost)
        *cost = PassingCost(object->GetObjectData(kQHDataRoutePenalty));
    return true;
}

void cQHObjectInstance::UpdateWallAdjacency(bool force) {
    if (!force && GetFunctionTableValue8(kEntryWallsChanged) == 0)
        return;
    auto flags = static_cast<int16_t>(mData[kQHDataWallAdjacency] & ~0x3F);
    const int32_t rotation = (-(mData[kQHDataDirection] / 2)) & 3;
    if (cIQHLotWorld* world = QHGetLotWorld()) {
        const uint32_t tile = GetTileLocation(nullptr);
        const uint32_t w = world->GetWallBits(tile, rotation);
        flags = static_cast<int16_t>(flags | (w & 1) | ((w & 2) << 1) | ((w & 4) >> 1) | (w & 8));
        // On the ground floor the walls of the floor above count too.
        if (mLevel <= 1) {
            const uint32_t above = world->GetWallBits(QHPackFixedTile(mLocation, mLevel + 1), rotation);
            flags = static_cast<int16_t>(flags | ((above & 1) << 4) | ((above & 4) << 3));
        }
    }
    if (flags == mData[kQHDataWallAdjacency])
        return;
    mData[kQHDataWallAdjacency] = flags;
    RunEntryPoint(kEntryWallsChanged, 0, nullptr, 0, false);
}

uint8_t cQHObjectInstance::ComputeWallAdjacency(uint32_t packedTile, int32_t direction) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return 0;
    uint32_t flags = 0;
    static constexpr struct {
        int32_t side;
        uint32_t bit;
    } kSides[] = {{2, 0x01}, {4, 0x04}, {8, 0x10}, {16, 0}, {32, 0}};
    for (const auto& s : kSides)
        if (world->HasWallOnSide(packedTile, s.side))
            flags |= s.bit;
    const int32_t turn = ((direction % 8) + 8) % 8;
    if (direction != 0 && turn != 0)
        flags = ((flags >> turn) | (flags << (8 - turn))) & 0xFF;
    return static_cast<uint8_t>(flags);
}

void cQHObjectInstance::UpdateFacedTile(uint32_t packedTile) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world || !world->IsValidTile(packedTile) || !world->GetObjectOnTileSlot(packedTile, 0))
        return;
    bool faced = false;
    for (int32_t i = 0; i < 8 && !faced; i += 2) {
        uint32_t neighbour = 0;
        if (!QHStepTile(packedTile, i, &neighbour) || !world->IsValidTile(neighbour))
            continue;
        cIQHObjectInstance* top = world->GetTopmostObject(neighbour);
        if (top && !world->IsIgnorable(top) && top->HasEntryPoint26() &&
            top->GetObjectData(kQHDataDirection) == ((i - 4) & 7))
            faced = true;
    }
    std::vector<cIQHObjectInstance*> standing;
    world->GetObjectsOnTile(packedTile, standing);
    std::vector<cJBRefPtr<cIQHObjectInstance>> changed;
    for (cIQHObjectInstance* object : standing) {
        const int16_t before = object->GetObjectData(kQHDataObjectFlags);
        const auto after = static_cast<int16_t>(faced ? before | kFlagFaced : before & ~kFlagFaced);
        object->SetObjectData(kQHDataObjectFlags, after);
        if (after != before && object->GetFunctionTableValue8(kEntryFacedChanged) != 0)
            changed.emplace_back(object);
    }
    // Entry 25 only selects who is told; what they run is entry 9.
    for (const auto& object : changed)
        if (object->IsInWorld())
            object->RunEntryPoint9();
}

void cQHObjectInstance::ClearFootprintMarks(const cJBVector3& position) {
    cIQHLotWorld* world = QHGetLotWorld();
    if (!world)
        return;
    const uint32_t tile = QHTileOfPosition(position);
    std::vector<cIQHObjectInstance*> standing;
    world->GetObjectsOnTile(tile, standing);
    bool otherMarks = false;
    for (cIQHObjectInstance* object : standing)
        if (object != static_cast<cIQHObjectInstance*>(this) && object->IsData8Bit14())
            otherMarks = true;
    for (const uint8_t quarter : {uint8_t{1}, uint8_t{2}, uint8_t{4}, uint8_t{8}}) {
        if (otherMarks)
            continue;
        if (world->GetTileLevelValue(tile) != 0 || !world->IsGroundQuarter(tile, quarter))
            world->MarkTile(tile, 1, quarter);
    }
}
