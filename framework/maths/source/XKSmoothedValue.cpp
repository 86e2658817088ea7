#include "framework/maths/h/XKSmoothedValue.h"

#include <cmath>

#include "framework/maths/h/JBFloat.h"

namespace {

// The shared easing rule over N components. The step is the remaining
// distance scaled by elapsed/duration; below the tolerance the value still
// creeps by the minimum step so it never stalls short of the target.
template <int N>
void Ease(float* current, const float* target, uint32_t duration, float tolerance, float minStep,
          uint32_t elapsed, const float* diffOverride = nullptr) {
    float diff[N];
    for (int i = 0; i < N; ++i)
        diff[i] = diffOverride ? diffOverride[i] : target[i] - current[i];
    if (duration == 0) {
        // No time base: there is nothing to ease over, so arrive at once
        // instead of dividing by zero.
        for (int i = 0; i < N; ++i)
            current[i] = target[i];
        return;
    }
    const float k = static_cast<float>(elapsed) * 0.02f / static_cast<float>(duration);
    float step[N];
    float D = 0.0f, S = 0.0f;
    for (int i = 0; i < N; ++i) {
        step[i] = diff[i] * k;
        D += diff[i] * diff[i];
        S += step[i] * step[i];
    }
    if (S < tolerance) {
        // A minimum step that would jump past the target lands on it instead;
        // otherwise a value could swing around the target for ever.
        if (D <= tolerance || minStep * minStep >= D) {
            for (int i = 0; i < N; ++i)
                current[i] = target[i];
        } else if (N == 1) {
            current[0] += minStep * Sign(diff[0]);
        } else {
            const float inv = minStep / std::sqrt(D);
            for (int i = 0; i < N; ++i)
                current[i] += diff[i] * inv;
        }
    } else if (D < S) {
        for (int i = 0; i < N; ++i)
            current[i] = target[i];
    } else {
        for (int i = 0; i < N; ++i)
            current[i] += step[i];
    }
}

// The records' values as plain components for Ease, and back.
void Load(float v, float* c) { c[0] = v; }
void Load(const cJBVector3& v, float* c) {
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
}
void Load(const cJBVector4& v, float* c) {
    c[0] = v.x;
    c[1] = v.y;
    c[2] = v.z;
    c[3] = v.w;
}
void Store(float& v, const float* c) { v = c[0]; }
void Store(cJBVector3& v, const float* c) { v = {c[0], c[1], c[2]}; }
void Store(cJBVector4& v, const float* c) { v = {c[0], c[1], c[2], c[3]}; }

template <class T>
constexpr int kComponents = sizeof(T) / sizeof(float);

}  // namespace

template <class T>
void cXKSmoothedOf<T>::Update(uint32_t elapsed) {
    constexpr int n = kComponents<T>;
    float c[n];
    float t[n];
    Load(current, c);
    Load(target, t);
    Ease<n>(c, t, duration, tolerance, minStep, elapsed);
    Store(current, c);
}

template <>
void cXKSmoothedOf<float>::UpdateAngle(uint32_t elapsed) {
    current = NormalizeAngle(current);
    const float diff = WrapAngleDifference(current, target);
    Ease<1>(&current, &target, duration, tolerance, minStep, elapsed, &diff);
}

template struct cXKSmoothedOf<float>;
template struct cXKSmoothedOf<cJBVector3>;
template struct cXKSmoothedOf<cJBVector4>;
