#pragma once
// The route style the routing world hands the planner with every request:
// with a mover that minds its facing, the planner's facings are rounded to
// eighth turns relative to where the mover faces now.

#include <cstdint>

#include "simulator/sim/h/QHRoutePlanner.h"

// Whole eighth turns from a to b (radians); differences up to 40 degrees
// count as none.
int32_t QHEighthTurnsBetween(float a, float b);

class cQHRouteFacingQuantiser final : public cIQHRouteStyle {
public:
    // Takes the mover's facing when the mover is a person that does not
    // ignore its facing; otherwise angles pass unchanged.
    void Prepare(QHRouteWalker walker) override;
    float DecayBase() override { return 0.35f; }
    bool SnapEnabled() override { return mNoMover == 0; }
    float SnapFacing(float angle, int32_t mode) override;

    // For tests: a mover facing the angle.
    void SetFacing(int16_t moverId, float facingAngle);
    int16_t GetMoverId() const { return mMoverId; }
    float GetFacingAngle() const { return mFacingAngle; }

private:
    int16_t mMoverId = 0;
    uint8_t mHasFacing = 0;
    uint8_t mNoMover = 1;
    float mFacingAngle = 0.0f;
};
