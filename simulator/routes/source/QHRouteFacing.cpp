// The routing world's route style: facings rounded to eighth turns, relative
// to the mover's own facing unless asked for absolute ones.
#include <cmath>

#include "framework/system/h/JBRefCount.h"
#include "simulator/behaviour/h/QHObjectInstance.h"
#include "simulator/behaviour/h/QHVMServices.h"
#include "simulator/people/h/QHPersonState.h"
#include "simulator/routes/h/QHRouteFacing.h"
#include "simulator/sim/h/QHObjectManager.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kEighthsPerRadian = 1.2732395f;
constexpr float kEighthTurn = 0.7853982f;
constexpr float kForty = 40.0f * kPi / 180.0f;
constexpr float kFortyFive = 45.0f * kPi / 180.0f;

// The nearest whole number, ties to even.
float NearestEven(float v) {
    const float down = std::floor(v);
    const float rest = v - down;
    if (rest > 0.5f)
        return down + 1.0f;
    if (rest < 0.5f)
        return down;
    return std::fmod(down, 2.0f) == 0.0f ? down : down + 1.0f;
}

// A compass direction 0..7 as an angle.
float DirectionToAngle(int32_t direction) {
    return static_cast<float>(2 - direction) * (kPi / 4.0f);
}

}  // namespace

int32_t QHEighthTurnsBetween(float a, float b) {
    float d = b - a;
    if (!std::isfinite(d))
        return 0;
    while (d < -kPi)
        d += 2.0f * kPi;
    while (d > kPi)
        d -= 2.0f * kPi;
    int32_t turns = 0;
    while (d < -kForty) {
        d += kFortyFive;
        --turns;
    }
    while (d > kForty) {
        d -= kFortyFive;
        ++turns;
    }
    return turns;
}

void cQHRouteFacingQuantiser::Prepare(QHRouteWalker walker) {
    mMoverId = 0;
    mFacingAngle = 0.0f;
    mHasFacing = 0;
    mNoMover = 1;
    if (!walker || *walker == 0)
        return;
    cIQHObjectManager* objects = QHGetObjectManager();
    cIQHObjectInstance* mover = objects ? objects->GetObjectById(*walker) : nullptr;
    cJBRefPtr<cIQHPersonState> person;
    if (!mover || !mover->QueryInterface(kJBIID_cIQHPersonState, person.ReceiveInto()) || !person ||
        person->IgnoresFacing())
        return;
    SetFacing(*walker, -DirectionToAngle(mover->GetObjectData(kQHDataDirection)));
}

void cQHRouteFacingQuantiser::SetFacing(int16_t moverId, float facingAngle) {
    mMoverId = moverId;
    mFacingAngle = facingAngle;
    mHasFacing = 1;
    mNoMover = 0;
}

float cQHRouteFacingQuantiser::SnapFacing(float angle, int32_t mode) {
    if (!mHasFacing)
        return angle;
    if (mode != 0)
        return NearestEven(angle * kEighthsPerRadian) * kEighthTurn;
    const auto turns = static_cast<float>(QHEighthTurnsBetween(mFacingAngle, angle));
    return (turns + NearestEven(mFacingAngle * kEighthsPerRadian)) * kEighthTurn;
}
