#pragma once
// Sixteen motive values of a person (current and a copy taken at each
// update) advanced from a source of 16-bit rates and the environment score.

#include <cstdint>

#include "framework/kernel/h/JBUnknown.h"

constexpr uint32_t kQHCLSID_cQHMotiveVector = 0xFB71A71A;
constexpr uint32_t kJBIID_cIQHMotiveVector = 0xFB71A710;
constexpr int32_t kQHMotiveCount = 16;

// What a motive vector reads its rates from.
class cIQHMotiveRateSource : public cIJBUnknown {
public:
    virtual int16_t GetRateValue(int32_t index, int32_t selector) = 0;

protected:
    ~cIQHMotiveRateSource() = default;
};

class cIQHMotiveVector : public cIJBUnknown {
public:
    virtual void Reset() = 0;
    // Nothing without a source.
    virtual void Update() = 0;
    virtual int32_t GetCount() = 0;
    virtual cIQHMotiveRateSource* GetSource() = 0;  // no reference added
    virtual void SetSource(cIQHMotiveRateSource* source) = 0;
    // 0 outside 0-15.
    virtual float GetCurrent(int32_t index) = 0;
    virtual float GetCopied(int32_t index) = 0;
    // Ignored outside 0-15; both answer the index.
    virtual int32_t SetCurrent(int32_t index, float value) = 0;
    virtual int32_t SetCopied(int32_t index, float value) = 0;
    // The storage of value 0 outside 0-15.
    virtual float* GetCurrentRef(int32_t index) = 0;
    virtual float* GetCopiedRef(int32_t index) = 0;
    virtual void Destroy() = 0;

protected:
    ~cIQHMotiveVector() = default;
};

// The class factory: a new vector with a count of 0.
cIJBUnknown* QHCreateMotiveVector();
