#pragma once
// Values that ease toward a target over time. Each Update moves the current
// value by a step proportional to the remaining distance and the elapsed
// time (in units of the duration), but at least by the minimum step, and
// lands exactly on the target once close enough.

#include <cstdint>

#include "framework/maths/h/JBVector.h"

// The three records share their fields and their rule; T is float,
// cJBVector3 or cJBVector4 (eased component-wise, without spherical
// interpolation).
template <class T>
struct cXKSmoothedOf {
    uint32_t user = 0;      // left to the owner
    uint32_t duration = 1;  // time base of elapsed times
    float tolerance = 0.0f;  // compared with squared distances
    float minStep = 0.0f;
    T current{};
    T target{};

    void Update(uint32_t elapsed);
    // As Update, on angles: the current value is first wrapped into
    // [0, 2*pi) and the distance is taken the short way round. Defined for
    // the float record only.
    void UpdateAngle(uint32_t elapsed);
};

template <>
void cXKSmoothedOf<float>::UpdateAngle(uint32_t elapsed);

using cXKSmoothedValue = cXKSmoothedOf<float>;
using cXKSmoothedVector = cXKSmoothedOf<cJBVector3>;
using cXKSmoothedVector4 = cXKSmoothedOf<cJBVector4>;

extern template struct cXKSmoothedOf<float>;
extern template struct cXKSmoothedOf<cJBVector3>;
extern template struct cXKSmoothedOf<cJBVector4>;
