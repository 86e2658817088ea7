#pragma once
// Random generators of the framework: a linear congruential one with a
// companion float stream, and a Mersenne twister. A seed of -1 takes the
// time and the process clock from the platform clock, so runs under its
// virtual mode repeat.

#include <cstdint>

class cXKRandom {
public:
    explicit cXKRandom(int32_t seed);
    void Seed(int32_t seed);  // both streams take the seed
    // The integer stream's state word alone, for a caller that swaps a
    // saved stream in and out (any value is a state, -1 included; the float
    // stream is not touched).
    uint32_t GetState() const { return mState; }
    void SetState(uint32_t state) { mState = state; }

    uint32_t NextRaw();
    // Uniform in [0, n); 0 for n = 0, without using a number.
    uint32_t NextBelow(uint32_t n);
    // a + NextBelow(b - a), in wrapping 32-bit arithmetic.
    int32_t NextInRange(int32_t a, int32_t b);

    // The float stream: [0, 1). A float state of 0 restarts from the process
    // clock (from 1 when the clock reads 0), so the stream never sticks.
    double RandomUnitFloat();
    double RandomFloatInRange(double a, double b);

private:
    uint32_t mState = 0;
    uint32_t mFloatState = 0;
    uint32_t mReserved = 0;
};

class cXKTwisterRandom {
public:
    static constexpr int kStateWords = 624;

    explicit cXKTwisterRandom(int32_t seed);

    uint32_t NextRaw();
    uint32_t NextBelow(uint32_t n);  // as cXKRandom::NextBelow
    double NextUnitFloat();          // [0, 1)
    double NextFloatInRange(double a, double b);

private:
    void Regenerate();

    uint32_t mState[kStateWords];
    int mNext = 0;  // index of the next state word
    int mLeft = 0;  // words left before the next regeneration
};
