// Portal points and links: an object that joins places (a door, a stair, a
// linked pair of objects) publishes a point per portal slot and links
// between points. The room graph receives the rooms each link joins; the
// routing world receives portals and links to route through, with boxes
// that steer routes onto them.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "framework/maths/h/JBVector.h"
#include "framework/system/h/JBRefCount.h"
#include "framework/text/h/JBString.h"
#include "persist/game/h/QHObjectType.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/objects/h/QHRoomGraph.h"
#include "simulator/sim/h/QHObjectManager.h"
#include "simulator/sim/h/QHRoutingWorld.h"
#include "simulator/sim/h/QHSlots.h"

namespace {

constexpr int32_t kEntryPortalCheck = 15;
constexpr int32_t kEntrySideSelector = 48;
constexpr int32_t kDataPortalFlags = 22;
constexpr int32_t kDataPortalCost = 53;
constexpr int32_t kDataDefinitionLink = 59;
constexpr int32_t kFlagLinkSlot = 1 << 21;
constexpr int32_t kFlagSideA = 1 << 22;
constexpr int32_t kFlagSideB = 1 << 23;
constexpr int32_t kFlagNamedSlot = 1 << 25;
constexpr int32_t kLinkWords[2] = {88, 93};  // own slot, linked slot, id, GUID low, GUID high
constexpr float kPi = 3.1415927f;
constexpr float kMargin = 0.12499f;
constexpr float kReach = 0.32499f;

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

cIQHObjectInstance* ObjectById(int16_t id) {
    cIQHObjectManager* objects = QHGetObjectManager();
    return objects && id != 0 ? objects->GetObjectById(id) : nullptr;
}

cIQHRoutingWorld* RoutingWorld() {
    cIJBUnknown* world = QHGetRoutingWorld();
    cIQHRoutingWorld* routing = nullptr;
    if (!world || !world->QueryInterface(kJBIID_cIQHRoutingWorld, reinterpret_cast<void**>(&routing)) || !routing)
        return nullptr;
    // The application service keeps the world for as long as it is read.
    routing->Release();
    return routing;
}

// The routing slot's description (its position and name) and flag word.
cIQHSlot* RoutingSlot(cIQHObjectInstance* obj, int32_t i, int32_t* flags) {
    cJBRefPtr<cIQHRoutingSlot> routing;
    cIJBUnknown* entry = obj->GetRoutingSlotEntry(i);
    if (!entry || !entry->QueryInterface(kJBIID_cIQHRoutingSlot, routing.ReceiveInto()) || !routing) {
        *flags = 0;
        return nullptr;
    }
    *flags = routing->GetFlags();
    return routing->GetSlot();
}

bool SlotName(cIQHObjectInstance* obj, cIQHSlot* slot, int32_t part, std::string& out) {
    cXKString name;
    if (!slot || !obj->GetSlotName(slot, part, name, false) || name.Length() == 0)
        return false;
    out.assign(name.Data(), name.Length());
    return true;
}

// The 1-based position of the first of obj's containment slots named
// exactly name; 0 for none. The planner tags a held object with its
// container's id and this same 1-based slot, so a portal end or a goal that
// names the slot meets the routes of whoever sits in it.
int16_t SecondListIndex(cIQHObjectInstance* obj, const std::string& name) {
    for (int32_t j = 0, n = obj->GetSlotCount(); j < n; ++j) {
        cJBRefPtr<cIQHContainmentSlot> containment;
        cIJBUnknown* entry = obj->GetSlotEntry(j);
        if (!entry || !entry->QueryInterface(kJBIID_cIQHContainmentSlot, containment.ReceiveInto()) || !containment)
            continue;
        std::string other;
        if (SlotName(obj, containment->GetSlot(), 0, other) && other == name)
            return static_cast<int16_t>(j + 1);
    }
    return 0;
}

int16_t NamedSlotIndex(cIQHObjectInstance* obj, cIQHSlot* slot, int32_t flags) {
    std::string name;
    if (!obj || !(flags & kFlagLinkSlot) || !SlotName(obj, slot, 0, name))
        return 0;
    return (flags & kFlagNamedSlot) ? SecondListIndex(obj, name) : 0;
}

int32_t FindPointByName(const std::vector<sQHPortalPoint>& points, const std::string& name) {
    for (size_t i = points.size(); i-- > 0;)
        if (points[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

sQHPortalPoint MakePoint(cIQHObjectInstance* obj, int32_t i, cIQHSlot* slot, std::string name) {
    sQHPortalPoint p;
    p.objectId = obj->GetObjectId();
    p.slotIndex = i;
    p.name = std::move(name);
    obj->GetRoutingSlotOffset(p.offset, i, 0.0f);
    p.slotFacing = obj->GetSlotFacing(slot, 0);
    return p;
}

int16_t RoomAt(float x, float y, int32_t level) {
    cIQHLotWorld* world = QHGetLotWorld();
    return world ? world->GetRoomAt(cJBVector3{x, y, static_cast<float>(level)}, 2, 1) : int16_t{-1};
}

int16_t PointRoom(const sQHPortalPoint& point) {
    float x = 0.0f, y = 0.0f;
    int32_t level = 0;
    if (!cQHObjectInstance::GetPortalPointPosition(point, &x, &y, &level))
        return -1;
    return RoomAt(x, y, level);
}

// Whether both ends of a link name points of a list of count points.
bool Joins(const sQHPortalLink& link, int32_t count) {
    return link.fromPoint >= 0 && link.fromPoint < count && link.toPoint >= 0 && link.toPoint < count;
}

float ToFixedAndBack(float v) {
    return static_cast<float>(static_cast<int32_t>(v * 65536.0f)) / 65536.0f;
}

float DirectionToAngle(int32_t direction) {
    return static_cast<float>(2 - direction) * (kPi / 4.0f);
}

struct sEnd {
    float x = -1.0f;
    float y = -1.0f;
    int32_t level = 0;
    bool valid = false;
    int16_t facing = 0;
    bool facingValid = false;
};

struct sCentre {
    float y, x;
    int16_t level;
    int16_t portal;
    int16_t which;
};

}  // namespace

std::string QHMakeOppositePortalName(const std::string& nameIn) {
    const std::string name = Lower(nameIn);
    static const struct {
        const char* ending;
        const char* opposite;
    } kEndings[] = {{"_n", "_s"},   {"_s", "_n"},   {"_e", "_w"},   {"_w", "_e"},       {"_nw", "_se"},
                    {"_ne", "_sw"}, {"_sw", "_ne"}, {"_se", "_nw"}, {"_top", "_bottom"}, {"_bottom", "_top"}};
    for (const auto& e : kEndings) {
        const size_t n = std::char_traits<char>::length(e.ending);
        if (name.size() >= n && name.compare(name.size() - n, n, e.ending) == 0)
            return name.substr(0, name.size() - n) + e.opposite;
    }
    return {};
}

// ---- Building the lists.

void cQHObjectInstance::RebuildPortalListsIfDirty() {
    if (!mPortalListsDirty || !mPlaced)
        return;
    mPortalPoints.clear();
    mPortalLinks.clear();
    CollectPortalPoints(this);
    if (mPortalPoints.size() >= 2)
        ResolvePortalLinks();
    mPortalListsDirty = 0;
}

void cQHObjectInstance::CollectPortalPoints(cQHObjectInstance* target) {
    if (GetObjectKind() == 12) {
        if (cIQHObjectInstance* partner = GetPortalPartner()) {
            target->AddSlotPortalPoints(this);
            target->AddSlotPortalPoints(partner);
        }
    } else {
        target->AddSlotPortalPoints(this);
    }
    target->AddLinkedObjectPortalPoints(this, true);
    target->AddLinkedObjectPortalPoints(this, false);
}

void cQHObjectInstance::AddSlotPortalPoints(cIQHObjectInstance* obj) {
    if (!mPlaced || !obj)
        return;
    const int32_t kind = obj->GetObjectKind();
    const bool portalObject = kind == 8 || kind == 10 || kind == 11 || kind == 12;
    for (int32_t i = 0, n = obj->GetRoutingSlotCount(); i < n; ++i) {
        int32_t flags = 0;
        cIQHSlot* slot = RoutingSlot(obj, i, &flags);
        std::string name;
        if (flags & kFlagLinkSlot) {
            std::string partner;
            const bool hasPartner = SlotName(obj, slot, 1, partner);
            if (!SlotName(obj, slot, 0, name))
                continue;
            name = Lower(name);
            partner = Lower(partner);
            int32_t from = FindPointByName(mPortalPoints, name);
            if (from < 0) {
                sQHPortalPoint p = MakePoint(obj, i, slot, name);
                p.pointFlags = static_cast<int16_t>(((flags & kFlagSideA) ? 0 : 1) | ((flags & kFlagSideB) ? 0 : 2));
                if ((flags & kFlagNamedSlot) && (p.namedSlotIndex = SecondListIndex(obj, name)) == 0)
                    continue;  // its partner link would start at an unrelated point
                mPortalPoints.push_back(std::move(p));
                from = static_cast<int32_t>(mPortalPoints.size()) - 1;
            }
            if (hasPartner) {
                sQHPortalLink link;
                link.fromPoint = from;
                link.toName = partner;
                mPortalLinks.push_back(std::move(link));
            }
        } else if (portalObject) {
            if (!SlotName(obj, slot, 0, name))
                continue;
            name = Lower(name);
            const int32_t found = FindPointByName(mPortalPoints, name);
            if (found < 0) {
                sQHPortalPoint p = MakePoint(obj, i, slot, name);
                p.pointFlags = 3;
                mPortalPoints.push_back(p);
                std::string opposite = QHMakeOppositePortalName(name);
                if (!opposite.empty()) {
                    sQHPortalLink link;
                    link.fromPoint = static_cast<int32_t>(mPortalPoints.size()) - 1;
                    link.fromName = name;
                    link.toName = std::move(opposite);
                    mPortalLinks.push_back(std::move(link));
                }
            } else if (kind == 8) {
                // A later door of the same name takes the point's place.
                const sQHPortalPoint fresh = MakePoint(obj, i, slot, name);
                sQHPortalPoint& p = mPortalPoints[static_cast<size_t>(found)];
                p.objectId = fresh.objectId;
                p.offset = fresh.offset;
                p.slotFacing = fresh.slotFacing;
                p.namedSlotIndex = 0;
            }
        }
    }
}

void cQHObjectInstance::AddLinkedObjectPortalPoints(cIQHObjectInstance* obj, bool first) {
    const int32_t base = kLinkWords[first ? 0 : 1];
    const int16_t linkedId = obj->GetObjectData(base + 2);
    const int16_t ownSlot = obj->GetObjectData(base);
    if (linkedId == 0 || ownSlot < 0 || ownSlot >= obj->GetRoutingSlotCount())
        return;
    cIQHObjectInstance* linked = ObjectById(linkedId);
    cIQHObjectType* record = linked ? linked->GetObjectDefinition() : nullptr;
    if (!record)
        return;
    const uint32_t guid = record->Field202();
    if (static_cast<uint16_t>(guid >> 16) != static_cast<uint16_t>(obj->GetObjectData(base + 4)) ||
        static_cast<uint16_t>(guid) != static_cast<uint16_t>(obj->GetObjectData(base + 3)))
        return;
    const int16_t linkedSlot = obj->GetObjectData(base + 1);
    if (linkedSlot < 0 || linkedSlot >= linked->GetRoutingSlotCount())
        return;
    sQHPortalLink link;
    link.linkKind = 1;
    int32_t flags = 0;
    if (cIQHSlot* slot = RoutingSlot(obj, ownSlot, &flags)) {
        sQHPortalPoint p = MakePoint(obj, ownSlot, slot, first ? "#IOPL1" : "#IOPL2");
        p.namedSlotIndex = (flags & kFlagLinkSlot) && (flags & kFlagNamedSlot) ? NamedSlotIndex(obj, slot, flags) : 0;
        mPortalPoints.push_back(std::move(p));
        link.fromPoint = static_cast<int32_t>(mPortalPoints.size()) - 1;
    }
    if (cIQHSlot* slot = RoutingSlot(linked, linkedSlot, &flags)) {
        sQHPortalPoint p = MakePoint(linked, linkedSlot, slot, first ? "#IOPL1 linked object" : "#IOPL2 linked object");
        p.namedSlotIndex =
            (flags & kFlagLinkSlot) && (flags & kFlagNamedSlot) ? NamedSlotIndex(linked, slot, flags) : 0;
        mPortalPoints.push_back(std::move(p));
        link.toPoint = static_cast<int32_t>(mPortalPoints.size()) - 1;
    }
    mPortalLinks.push_back(std::move(link));
}

void cQHObjectInstance::ResolvePortalLinks() {
    auto firstNamed = [this](const std::string& name, int32_t skip) {
        for (size_t i = 0; i < mPortalPoints.size(); ++i)
            if (static_cast<int32_t>(i) != skip && mPortalPoints[i].name == name)
                return static_cast<int32_t>(i);
        return -1;
    };
    for (sQHPortalLink& link : mPortalLinks) {
        if (link.fromPoint < 0 && !link.fromName.empty())
            link.fromPoint = firstNamed(link.fromName, -1);
        if (link.toPoint < 0 && !link.toName.empty())
            link.toPoint = firstNamed(link.toName, link.fromPoint);
    }
    mPortalLinks.erase(std::remove_if(mPortalLinks.begin(), mPortalLinks.end(),
                                      [](const sQHPortalLink& l) {
                                          return l.fromPoint < 0 || l.toPoint < 0 || l.fromPoint == l.toPoint;
                                      }),
                       mPortalLinks.end());
}

int16_t cQHObjectInstance::GetNamedSlotIndex(cIJBUnknown* slotEntry) {
    cJBRefPtr<cIQHRoutingSlot> routing;
    if (!slotEntry || !slotEntry->QueryInterface(kJBIID_cIQHRoutingSlot, routing.ReceiveInto()) || !routing)
        return 0;
    return NamedSlotIndex(this, routing->GetSlot(), routing->GetFlags());
}

// ---- Positions and rooms.

bool cQHObjectInstance::GetPortalPointPosition(const sQHPortalPoint& point, float* x, float* y, int32_t* level) {
    cIQHObjectInstance* obj = ObjectById(point.objectId);
    if (!obj || !obj->IsInWorld())
        return false;
    const float angle = static_cast<float>(obj->GetObjectData(kQHDataDirection)) * (kPi / 4.0f);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    float ox = 0.0f, oy = 0.0f;
    int32_t ignored = 0;
    obj->GetLocationVector(&ox, &oy, &ignored);
    *x = ox + point.offset.x * c - point.offset.y * s;
    *y = oy + point.offset.x * s + point.offset.y * c;
    *level = obj->GetLevel() - 1;
    return true;
}

bool cQHObjectInstance::GetPortalPointFacing(const sQHPortalPoint& point, int16_t* facing) {
    cIQHObjectInstance* obj = ObjectById(point.objectId);
    if (!obj || !obj->IsInWorld())
        return false;
    *facing = static_cast<int16_t>(obj->GetObjectData(kQHDataDirection) + (8 - point.slotFacing) % 8);
    return true;
}

int16_t cQHObjectInstance::GetPortalPointRoom(int16_t objectId, int32_t slotIndex) {
    RebuildPortalListsIfDirty();
    for (const sQHPortalPoint& p : mPortalPoints)
        if (p.objectId == objectId && p.slotIndex == slotIndex)
            return PointRoom(p);
    return -1;
}

bool cQHObjectInstance::FindPortalLinkBetweenRooms(int16_t roomA, int16_t roomB, int16_t* objectA, int32_t* slotA,
                                                   int16_t* objectB, int32_t* slotB) {
    const auto count = static_cast<int32_t>(mPortalPoints.size());
    for (const sQHPortalLink& link : mPortalLinks) {
        if (!Joins(link, count))
            continue;
        const sQHPortalPoint& from = mPortalPoints[static_cast<size_t>(link.fromPoint)];
        const sQHPortalPoint& to = mPortalPoints[static_cast<size_t>(link.toPoint)];
        const int16_t fromRoom = PointRoom(from);
        if (fromRoom != roomA && fromRoom != roomB)
            continue;
        const int16_t toRoom = PointRoom(to);
        const sQHPortalPoint* first = nullptr;
        const sQHPortalPoint* second = nullptr;
        if (fromRoom == roomA && toRoom == roomB) {
            first = &from;
            second = &to;
        } else if (fromRoom == roomB && toRoom == roomA) {
            first = &to;
            second = &from;
        } else {
            continue;
        }
        if (objectA)
            *objectA = first->objectId;
        if (slotA)
            *slotA = first->slotIndex;
        if (objectB)
            *objectB = second->objectId;
        if (slotB)
            *slotB = second->slotIndex;
        return true;
    }
    return false;
}

bool cQHObjectInstance::UpdatePortalRoomPair(int16_t* roomA, int16_t* roomB) {
    RebuildPortalListsIfDirty();
    const auto count = static_cast<int32_t>(mPortalPoints.size());
    int32_t seen = 0;
    int16_t a = -1;
    int16_t b = -1;
    bool done = false;
    for (const sQHPortalLink& link : mPortalLinks) {
        if (!Joins(link, count))
            continue;
        for (int32_t index : {link.fromPoint, link.toPoint}) {
            const int16_t room = PointRoom(mPortalPoints[static_cast<size_t>(index)]);
            if (room == -1)
                continue;
            if (seen++ == 0) {
                a = room;
                continue;
            }
            b = room;
            if (b != a) {
                done = true;
                break;
            }
        }
        if (done)
            break;
    }
    if (seen < 2)
        return false;
    if (roomA)
        *roomA = a;
    if (roomB)
        *roomB = b;
    if (mLastRoomPair[0] == a && mLastRoomPair[1] == b)
        return false;
    mLastRoomPair[0] = a;
    mLastRoomPair[1] = b;
    return true;
}

void cQHObjectInstance::AddRoomConnections(cIQHRoomGraph* graph, int16_t objectId) {
    if (!graph)
        return;
    RebuildPortalListsIfDirty();
    const bool twoWay = GetObjectKind() == 12 || !GetDefinitionData() || DefinitionField(10) == 0 ||
                        (mData[kDataDefinitionLink] == 26 && DefinitionField(207) != 0);
    const auto count = static_cast<int32_t>(mPortalPoints.size());
    for (const sQHPortalLink& link : mPortalLinks) {
        if (!Joins(link, count))
            continue;
        const sQHPortalPoint& from = mPortalPoints[static_cast<size_t>(link.fromPoint)];
        const sQHPortalPoint& to = mPortalPoints[static_cast<size_t>(link.toPoint)];
        float x = 0.0f, y = 0.0f;
        int32_t fromLevel = 0, toLevel = 0;
        const int16_t c = GetPortalPointPosition(from, &x, &y, &fromLevel) ? RoomAt(x, y, fromLevel) : int16_t{-1};
        const int16_t d = GetPortalPointPosition(to, &x, &y, &toLevel) ? RoomAt(x, y, toLevel) : int16_t{-1};
        if (c == -1 || d == -1 || c == d)
            continue;
        auto record = [&](const sQHPortalPoint& p, const sQHPortalPoint& q, int16_t pr, int16_t qr, int32_t pl,
                          int32_t ql) {
            sQHRoomConnection r;
            r.fromRoom = pr;
            r.toRoom = qr;
            r.owner = mObjectId;
            r.part = objectId;
            r.fromObject = p.objectId;
            r.toObject = q.objectId;
            r.fromLevel = static_cast<int16_t>(pl + 1);
            r.toLevel = static_cast<int16_t>(ql + 1);
            r.fromSlot = static_cast<int16_t>(p.slotIndex);
            r.toSlot = static_cast<int16_t>(q.slotIndex);
            r.fromObject2 = p.objectId;
            r.toObject2 = q.objectId;
            graph->AddConnection(r);
        };
        record(from, to, c, d, fromLevel, toLevel);
        if (twoWay)
            record(to, from, d, c, toLevel, fromLevel);
    }
}

// ---- The object interface's portal slots.

bool cQHObjectInstance::HasLinkRecords() {
    if (!HasEntryPoint15() || !mPlaced)
        return false;
    RebuildPortalListsIfDirty();
    return !mPortalLinks.empty();
}

// The argument packs the point's object id (high 16 bits) and slot index.
int16_t cQHObjectInstance::FindLinkRoom(JBWord argument) {
    return GetPortalPointRoom(static_cast<int16_t>((argument >> 16) & 0xFFFF), static_cast<int32_t>(argument & 0xFFFF));
}

bool cQHObjectInstance::UpdateLinkEnds(int16_t* first, int16_t* second) {
    return UpdatePortalRoomPair(first, second);
}

// In: two rooms; out: the objects at the two ends of the link joining them.
bool cQHObjectInstance::GetLinkRecordEnds(int16_t* first, int16_t* second) {
    if (!first || !second)
        return false;
    int16_t a = 0, b = 0;
    if (!FindPortalLinkBetweenRooms(*first, *second, &a, nullptr, &b, nullptr))
        return false;
    *first = a;
    *second = b;
    return true;
}

void cQHObjectInstance::ConnectOwnLinkedRooms(JBWord argument) {
    AddRoomConnections(reinterpret_cast<cIQHRoomGraph*>(argument), mObjectId);
}

// ---- Route portals.

void cQHObjectInstance::UnregisterRoutePortals() {
    if (IsInUpdate())
        return;
    cIQHRoutingWorld* routing = RoutingWorld();
    if (!routing)
        return;
    routing->RemoveObjectPortals(mObjectId);
    if (GetObjectKind() == 8 && IsInWorld())
        routing->RemovePortalOwner(mObjectId);
}

void cQHObjectInstance::RebuildLinkRoutes() {
    UnregisterRoutePortals();
    RegisterRoutePortalsNow();
}

void cQHObjectInstance::RegisterRoutePortalsNow() {
    if (!IsInWorld() || IsInUpdate())
        return;
    cIQHRoutingWorld* routing = RoutingWorld();
    if (!routing || !routing->IsReady())
        return;
    RebuildPortalListsIfDirty();
    const int32_t ownerKind = GetKindClass();
    const uint8_t ownerIsKind2 = ownerKind == 2 ? 1 : 0;
    if (mPortalPoints.size() < 2)
        return;
    const int32_t ownerLevel = GetLevel() - 1;
    std::vector<sEnd> ends(mPortalPoints.size());
    for (size_t i = 0; i < mPortalPoints.size(); ++i) {
        sEnd& e = ends[i];
        e.valid = GetPortalPointPosition(mPortalPoints[i], &e.x, &e.y, &e.level);
        e.facingValid = GetPortalPointFacing(mPortalPoints[i], &e.facing);
    }
    auto descriptor = [ownerKind](const sQHPortalPoint& p) {
        sQHRouteTag tag;
        tag.values[0] = static_cast<int16_t>(ownerKind);
        tag.values[1] = p.objectId;
        tag.values[2] = p.pointFlags;
        tag.values[3] = static_cast<int16_t>(p.slotIndex);
        return tag;
    };
    std::vector<sCentre> centres;
    const auto count = static_cast<int32_t>(mPortalPoints.size());
    for (const sQHPortalLink& link : mPortalLinks) {
        if (!Joins(link, count))
            continue;
        const sEnd& fromEnd = ends[static_cast<size_t>(link.fromPoint)];
        const sEnd& toEnd = ends[static_cast<size_t>(link.toPoint)];
        if (!fromEnd.valid || !toEnd.valid)
            continue;
        const sQHPortalPoint& from = mPortalPoints[static_cast<size_t>(link.fromPoint)];
        const sQHPortalPoint& to = mPortalPoints[static_cast<size_t>(link.toPoint)];
        const float fromX = ToFixedAndBack(fromEnd.x);
        const float fromY = ToFixedAndBack(fromEnd.y);
        const float toX = ToFixedAndBack(toEnd.x);
        const float toY = ToFixedAndBack(toEnd.y);
        cIQHObjectInstance* decider = ObjectById(from.objectId);
        if (!decider || decider->GetFunctionTableValue8(kEntryPortalCheck) == 0)
            continue;
        const QHRouteCrossingCallback check =
            decider->GetFunctionTableValue9(kEntryPortalCheck) != 0 ? &PortalCrossingCheck : nullptr;
        const float cost = 1.0f + 0.01f * static_cast<float>(decider->GetObjectData(kDataPortalCost));
        const int32_t kind = decider->GetObjectKind();
        if (kind == 8) {
            const float mx = (fromX + toX) / 2.0f;
            const float my = (fromY + toY) / 2.0f;
            const float dx = toX - fromX;
            const float dy = toY - fromY;
            const auto d = static_cast<int32_t>(std::floor(std::atan2(dx, dy) / (2.0f * kPi) * 8.0f + 0.5f));
            const bool diagonal = ((d + 8) % 8) % 2 == 1;
            auto low = [](float m) { return static_cast<float>(static_cast<int32_t>((m - 0.2f) * 65536.0f)) / 65536.0f; };
            auto high = [](float m) {
                return static_cast<float>(static_cast<int32_t>(m * 65536.0f + 13107.2f)) / 65536.0f;
            };
            const int16_t portal = routing->AddPortal(mObjectId, fromY, fromX, descriptor(from), toY, toX,
                                                      descriptor(to), cost, ownerIsKind2, check, &PortalFlagsCombine,
                                                      ownerLevel);
            centres.push_back({fromY, fromX, static_cast<int16_t>(ownerLevel), portal, 0});
            centres.push_back({toY, toX, static_cast<int16_t>(ownerLevel), portal, 1});
            routing->AddPortalCrossingBox(portal, low(my), low(mx), high(my), high(mx), ownerLevel, 1.0f, 0);
            if (diagonal) {
                float length = std::sqrt(dx * dx + dy * dy);
                if (length == 0.0f)
                    length = 1.0f;
                const float sx = dx / (4.0f * length);
                const float sy = dy / (4.0f * length);
                for (float sign : {1.0f, -1.0f})
                    routing->AddPortalCrossingBox(portal, low(my) + sign * sy, low(mx) + sign * sx,
                                                  high(my) + sign * sy, high(mx) + sign * sx, ownerLevel, 1.0f, 0);
            }
            continue;
        }
        auto end = [&](const sQHPortalPoint& p, const sEnd& e, float x, float y, bool turned) {
            sQHRouteLinkEnd r;
            r.objectId = p.objectId;
            r.y = y;
            r.x = x;
            r.level = e.level;
            r.facing = e.facingValid ? DirectionToAngle(e.facing) + (turned ? kPi : 0.0f) : -999.0f;
            r.namedSlot = p.namedSlotIndex;
            r.descriptor = descriptor(p);
            return r;
        };
        if (kind == 10 || kind == 11 || kind == 12) {
            if (from.slotIndex == 0)
                routing->AddLink(mObjectId, end(from, fromEnd, fromX, fromY, false), end(to, toEnd, toX, toY, true),
                                 cost, ownerIsKind2, 1, check);
            else if (to.slotIndex == 0)
                routing->AddLink(mObjectId, end(to, toEnd, toX, toY, false), end(from, fromEnd, fromX, fromY, true),
                                 cost, ownerIsKind2, 1, check);
            else
                routing->AddLink(mObjectId, end(from, fromEnd, fromX, fromY, false), end(to, toEnd, toX, toY, false),
                                 cost, ownerIsKind2, 0, check);
        } else {
            routing->AddLink(mObjectId, end(from, fromEnd, fromX, fromY, false), end(to, toEnd, toX, toY, false), cost,
                             ownerIsKind2, 1, check);
        }
    }

    const int32_t ownKind = GetObjectKind();
    float ox = 0.0f, oy = 0.0f;
    int32_t ignored = 0;
    GetLocationVector(&ox, &oy, &ignored);
    if (ownKind == 8) {
        // The door's footprint steers routes onto the nearest crossing.
        const sQHFootprint* footprint = GetFootprint(ox, oy, GetRotationIndex());
        for (const sQHFootprintRect& r : footprint ? footprint->rects : std::vector<sQHFootprintRect>{}) {
            if (!(r.minX < r.maxX && r.minY < r.maxY))
                continue;
            const float cx = (r.minX + r.maxX) / 2.0f;
            const float cy = (r.minY + r.maxY) / 2.0f;
            const sCentre* nearest = nullptr;
            float best = 1.0e32f;
            for (const sCentre& c : centres) {
                const float distance = std::sqrt((c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy));
                if (distance < best) {
                    best = distance;
                    nearest = &c;
                }
            }
            if (!nearest)
                continue;
            routing->AddPortalFootprintBox(nearest->portal, r.minY, r.minX, r.maxY, r.maxX, ownerLevel, 17.0f, 1);
            routing->AddPortalFootprintBox(nearest->portal, r.minY - kMargin, r.minX - kMargin, r.maxY + kMargin,
                                           r.maxX + kMargin, ownerLevel, 13.0f, 1);
        }
    }
    if (ownKind == 10 || ownKind == 12) {
        if (!RunEntryPoint(kEntrySideSelector, mObjectId, nullptr, 0, false))
            return;
        const int16_t s = GetTemp(0);
        if (s == 1)
            return;
        cIQHObjectInstance* partner = GetPortalPartner();
        cIQHObjectInstance* self = this;
        cIQHObjectInstance* upper = partner && partner->GetLevel() > GetLevel() ? partner : self;
        cIQHObjectInstance* lower = partner ? (upper == self ? partner : self) : nullptr;
        auto boxes = [&](cIQHObjectInstance* obj, bool isUpper) {
            if (!obj)
                return;
            float x = 0.0f, y = 0.0f;
            int32_t level = 0;
            obj->GetLocationVector(&x, &y, &level);
            const sQHFootprint* footprint = obj->GetFootprint(x, y, obj->GetRotationIndex());
            if (!footprint)
                return;
            const sQHFootprintRect& b = footprint->bounds;
            if (!(b.minX < b.maxX && b.minY < b.maxY))
                return;
            const float lowX = isUpper ? b.minX - kReach : b.maxX;
            const float highX = isUpper ? b.minX : b.maxX + kReach;
            const int32_t objLevel = obj->GetLevel() - 1;
            if (s == 2 || s == 4)
                routing->AddRampedObstacle(mObjectId, b.minY - kReach, lowX, b.minY + kMargin, highX, objLevel, 10.0f,
                                           0, nullptr, nullptr, 0);
            if (s == 3 || s == 4)
                routing->AddRampedObstacle(mObjectId, b.maxY - kMargin, lowX, b.maxY + kReach, highX, objLevel, 10.0f,
                                           0, nullptr, nullptr, 0);
        };
        boxes(upper, true);
        boxes(lower, false);
    }
}

bool cQHObjectInstance::PortalCrossingCheck(uint8_t* blocked, float* costFactor, const sQHRouteTag& endA,
                                            const sQHRouteTag& endB, const int16_t* walker) {
    cIQHObjectInstance* owner = walker ? ObjectById(*walker) : nullptr;
    cIQHObjectInstance* a = ObjectById(endA.values[1]);
    cIQHObjectInstance* b = ObjectById(endB.values[1]);
    if (!owner || !a || !b)
        return false;
    auto decides = [](cIQHObjectInstance* o) {
        return o->HasLinkRecords() && o->GetFunctionTableValue9(kEntryPortalCheck) != 0;
    };
    cIQHObjectInstance* decider = decides(a) ? a : decides(b) ? b : nullptr;
    if (!decider)
        return false;
    auto pack = [](const sQHRouteTag& t) {
        return (static_cast<JBWord>(static_cast<uint16_t>(t.values[1])) << 16) | static_cast<uint16_t>(t.values[3]);
    };
    const int16_t parameters[9] = {decider->FindLinkRoom(pack(endA)),
                                   decider->FindLinkRoom(pack(endB)),
                                   a->GetLevel(),
                                   b->GetLevel(),
                                   a->GetObjectId(),
                                   b->GetObjectId(),
                                   endA.values[3],
                                   endB.values[3],
                                   0};
    const bool passes = decider->RunGuardTree(kEntryPortalCheck, a->GetObjectId(), parameters, 0, false) != 0;
    if (blocked)
        *blocked = passes ? 0 : 1;
    if (costFactor)
        *costFactor = 1.0f + 0.01f * static_cast<float>(decider->GetObjectData(kDataPortalCost));
    return true;
}

bool cQHObjectInstance::PortalFlagsCombine(int32_t* flags, const sQHRouteTag& endA, const sQHRouteTag& endB,
                                           const int16_t* walker) {
    if (!walker)
        return false;
    cIQHObjectInstance* a = ObjectById(endA.values[1]);
    cIQHObjectInstance* b = ObjectById(endB.values[1]);
    if (!a || !b)
        return false;
    if (flags)
        *flags = (a->GetObjectData(kDataPortalFlags) | b->GetObjectData(kDataPortalFlags)) & 3;
    return true;
}
