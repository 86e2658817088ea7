#include "framework/system/h/XKRandom.h"

#include <atomic>

#include "platform/h/PlatClock.h"

namespace {

uint32_t ClockTicks() { return static_cast<uint32_t>(plat::ProcessMilliseconds()); }
uint32_t TimeNow() { return static_cast<uint32_t>(plat::WallSeconds()); }

// Bits 31..0 of a signed 32-bit reading of x, scaled into [0, 1).
double UnitFromWord(uint32_t x) {
    return static_cast<double>(static_cast<int32_t>(x)) * (1.0 / 4294967296.0) + 0.5;
}

uint32_t HighWordOfProduct(uint32_t x, uint32_t n) {
    return static_cast<uint32_t>((static_cast<uint64_t>(x) * n) >> 32);
}

// Hashes the four bytes of a word in memory (little-endian) order.
uint32_t FoldBytes(uint32_t word) {
    uint32_t h = 0;
    for (int i = 0; i < 4; ++i)
        h = h * 257u + ((word >> (8 * i)) & 0xFFu);
    return h;
}

// Two twisters seeded from the clock in the same millisecond still differ.
std::atomic<uint32_t> gTwisterSeedCounter{0};

}  // namespace

// ---- cXKRandom

cXKRandom::cXKRandom(int32_t seed) { Seed(seed); }

void cXKRandom::Seed(int32_t seed) {
    uint32_t s = static_cast<uint32_t>(seed);
    if (seed == -1) {
        const uint32_t clock = ClockTicks();
        s = TimeNow() ^ (clock | (clock << 16));
    }
    mState = s;
    mFloatState = s;
}

uint32_t cXKRandom::NextRaw() {
    const uint64_t p = static_cast<uint64_t>(mState) * 1103515245u + 12345u;
    mState = static_cast<uint32_t>(p);
    return static_cast<uint32_t>(p >> 16);
}

uint32_t cXKRandom::NextBelow(uint32_t n) {
    if (n == 0)
        return 0;
    return HighWordOfProduct(NextRaw(), n);
}

int32_t cXKRandom::NextInRange(int32_t a, int32_t b) {
    const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a);
    return static_cast<int32_t>(static_cast<uint32_t>(a) + NextBelow(span));
}

double cXKRandom::RandomUnitFloat() {
    // The stream only multiplies: a state of 0 would give 0.5 for ever. A
    // clock reading of 0 (the virtual clock starts there) becomes 1.
    if (mFloatState == 0)
        mFloatState = ClockTicks();
    if (mFloatState == 0)
        mFloatState = 1;
    mFloatState *= 663608941u;
    return UnitFromWord(mFloatState);
}

double cXKRandom::RandomFloatInRange(double a, double b) { return a + RandomUnitFloat() * (b - a); }

// ---- cXKTwisterRandom

cXKTwisterRandom::cXKTwisterRandom(int32_t seed) {
    uint32_t x = static_cast<uint32_t>(seed);
    if (seed == -1) {
        const uint32_t h1 = FoldBytes(TimeNow());
        const uint32_t h2 = FoldBytes(ClockTicks());
        x = (h1 + gTwisterSeedCounter.fetch_add(1, std::memory_order_relaxed)) ^ h2;
    }
    x |= 1;
    for (uint32_t& word : mState) {
        word = (x & 0xFFFF0000u) | ((x * 69069u) >> 16);
        x = x * 475559465u + 69070u;
    }
    Regenerate();
}

void cXKTwisterRandom::Regenerate() {
    constexpr int kM = 397;
    constexpr uint32_t kMatrix = 0x9908B0DFu;
    for (int i = 0; i < kStateWords; ++i) {
        const uint32_t y = (mState[i] & 0x80000000u) | (mState[(i + 1) % kStateWords] & 0x7FFFFFFFu);
        mState[i] = mState[(i + kM) % kStateWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    mNext = 0;
    mLeft = kStateWords;
}

uint32_t cXKTwisterRandom::NextRaw() {
    if (mLeft == 0)
        Regenerate();
    --mLeft;
    uint32_t y = mState[mNext++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

uint32_t cXKTwisterRandom::NextBelow(uint32_t n) {
    if (n == 0)
        return 0;
    return HighWordOfProduct(NextRaw(), n);
}

double cXKTwisterRandom::NextUnitFloat() { return UnitFromWord(NextRaw()); }

double cXKTwisterRandom::NextFloatInRange(double a, double b) { return a + NextUnitFloat() * (b - a); }
