#pragma once
// Values that ease toward a target over time. Each Update moves the current
// value by a step proportional to the remaining distance and the elapsed
// time (in units of the duration), but at least by the minimum step, and
// lands exactly on the target once close enough.

#include <cstdint>

#include "framework/maths/h/JBVector.h"

struct cXKSmoothedValue {
    uint32_t user = 0;      // left to the owner
    uint32_t duration = 1;  // time base of elapsed times
    float tolerance = 0.0f;  // compared with squared distances
    float minStep = 0.0f;
    float current = 0.0f;
    float target = 0.0f;

    void Update(uint32_t elapsed);
    // As Update, on angles: the current value is first wrapped into
    // [0, 2*pi) and the distance is taken the short way round.
    void UpdateAngle(uint32_t elapsed);
};

struct cXKSmoothedVector {
    uint32_t user = 0;
    uint32_t duration = 1;
    float tolerance = 0.0f;
    float minStep = 0.0f;
    cJBVector3 current;
    cJBVector3 target;

    void Update(uint32_t elapsed);
};

// Component-wise, without spherical interpolation.
struct cXKSmoothedVector4 {
    uint32_t user = 0;
    uint32_t duration = 1;
    float tolerance = 0.0f;
    float minStep = 0.0f;
    cJBVector4 current;
    cJBVector4 target;

    void Update(uint32_t elapsed);
};
