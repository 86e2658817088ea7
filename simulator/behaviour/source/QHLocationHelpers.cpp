#include "simulator/behaviour/h/QHLocationHelpers.h"

#include "framework/maths/h/JBFloat.h"
#include "simulator/behaviour/h/QHObjectInstance.h"

namespace {

constexpr int8_t kStepX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
constexpr int8_t kStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

float QuantizeCoordinate(float v) { return static_cast<float>(QHFixedFromFloat(v)) * kQHFixedUnit; }

}  // namespace

void StepByDirection(int32_t code, int32_t& y, int32_t& x) {
    x += kStepX[code & 7];
    y += kStepY[code & 7];
}

cFixedLoc FixedOffsetFromDirection(int32_t code) {
    int32_t x = 0;
    int32_t y = 0;
    StepByDirection(code, y, x);
    return {x * 65536, y * 65536};
}

cFixedLoc ScaleFixedVector(float factor, cFixedLoc location) {
    return {FloatToInt32Saturated(factor * static_cast<float>(location.x)),
            FloatToInt32Saturated(factor * static_cast<float>(location.y))};
}

float FixedDistanceSquared(cFixedLoc a, cFixedLoc b) {
    const float dx = static_cast<float>((static_cast<double>(b.x) - a.x) / 65536.0);
    const float dy = static_cast<float>((static_cast<double>(b.y) - a.y) / 65536.0);
    return dx * dx + dy * dy;
}

cQHLotPosition QuantizePosition(const cQHLotPosition& position) {
    return {QuantizeCoordinate(position.y), QuantizeCoordinate(position.x), position.level};
}

bool IsListedObjectId(uint32_t id) {
    switch (id) {
        case 0x505FDC28:
        case 0x705FDC8F:
        case 0x905FDBB5:
        case 0x505FDBC6:
        case 0xB05FDC1B:
        case 0x105FDC52:
        case 0xD05FDB91:
            return true;
        default:
            return false;
    }
}

bool IsItemAtState3(cIQHRouteItem* item, cIQHObjectIdFilter* filter) {
    if (!item || !filter)
        return false;
    cIQHObjectInstance* target = item->Target();
    return target && filter->Accepts(target->GetObjectId()) && item->State() == 3;
}

bool RouteHasItemAtState3(cIQHRouteItems* route, cIQHObjectIdFilter* filter) {
    if (!route)
        return false;
    if (IsItemAtState3(route->CurrentItem(), filter))
        return true;
    for (int32_t i = route->ItemCount() - 1; i >= 0; --i) {
        if (IsItemAtState3(route->Item(i), filter))
            return true;
    }
    return false;
}
