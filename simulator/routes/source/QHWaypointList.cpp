#include "simulator/routes/h/QHWaypointList.h"

#include <cmath>

cQHWaypoint::cQHWaypoint(float x, float y, int32_t level, float facing, float weight, float cost, int32_t kind,
                         const int16_t (&tag)[4])
    : x(x), y(y), level(level), cost(cost), facing(facing), weight(weight), createdX(x), createdY(y), createdX2(x),
      createdY2(y), kind(kind), tag{tag[0], tag[1], tag[2], tag[3]} {}

bool cQHWaypointList::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIQHWaypointList)
        *out = static_cast<cIQHWaypointList*>(this);
    else if (iid == kJBCLSID_cQHWaypointList)
        *out = this;
    else
        return false;
    AddRef();
    return true;
}

uint32_t cQHWaypointList::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

cQHWaypoint* cQHWaypointList::Get(int32_t index) {
    return index >= 0 && index < Count() ? &mPoints[static_cast<std::size_t>(index)] : nullptr;
}

float cQHWaypointList::PathLength(int32_t first, int32_t last) {
    if (mPoints.empty())
        return 0.0f;
    if (last > Count() - 1)
        last = Count() - 1;
    if (first < 0)
        first = 0;
    float length = 0.0f;
    for (int32_t k = first; k < last; ++k) {
        const cQHWaypoint& a = mPoints[static_cast<std::size_t>(k)];
        const cQHWaypoint& b = mPoints[static_cast<std::size_t>(k + 1)];
        length += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    }
    return length;
}

bool cQHIdPairList::QueryInterface(uint32_t iid, void** out) {
    if (!out)
        return false;
    if (iid == kJBIID_cIJBUnknown || iid == kJBIID_cIQHIdPairList)
        *out = static_cast<cIQHIdPairList*>(this);
    else if (iid == kJBCLSID_cQHIdPairList)
        *out = this;
    else
        return false;
    AddRef();
    return true;
}

uint32_t cQHIdPairList::Release() {
    if (mRefCount <= 1) {
        delete this;
        return 0;
    }
    return --mRefCount;
}

int32_t cQHIdPairList::First(int32_t index) {
    return index >= 0 && index < Count() ? mPairs[static_cast<std::size_t>(index)].first : 0;
}

int32_t cQHIdPairList::Second(int32_t index) {
    return index >= 0 && index < Count() ? mPairs[static_cast<std::size_t>(index)].second : 0;
}

cIJBUnknown* QHCreateWaypointList() { return static_cast<cIQHWaypointList*>(new cQHWaypointList); }
cIJBUnknown* QHCreateIdPairList() { return static_cast<cIQHIdPairList*>(new cQHIdPairList); }
