#include "framework/system/h/XKRandom.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "platform/h/PlatClock.h"

namespace {

TEST(XKRandom, LinearCongruentialSequence) {
    // The low fifteen bits are the classic portable rand() of seed 1.
    cXKRandom r(1);
    const uint32_t classic[] = {16838, 5758, 10113, 17515, 31051, 5627, 23010, 7419};
    for (uint32_t expected : classic)
        EXPECT_EQ(r.NextRaw() & 0x7FFFu, expected);
    // The result carries bits 16 to 47 of the 64-bit product, not just 15.
    cXKRandom big(0x7FFFFFFF);
    const uint64_t p = 0x7FFFFFFFull * 1103515245ull + 12345ull;
    EXPECT_EQ(big.NextRaw(), static_cast<uint32_t>(p >> 16));

    cXKRandom a(42), b(42);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(a.NextRaw(), b.NextRaw());
        ASSERT_EQ(a.RandomUnitFloat(), b.RandomUnitFloat());
    }
    b.Seed(42);
    cXKRandom c(42);
    EXPECT_EQ(b.NextRaw(), c.NextRaw());
}

TEST(XKRandom, BoundedDrawsStayInRange) {
    const uint32_t bounds[] = {1, 2, 7, 1000, 0x80000000u, 0xFFFFFFFFu};
    cXKRandom r(7);
    cXKTwisterRandom t(7);
    for (uint32_t n : bounds) {
        uint32_t highest = 0;
        for (int i = 0; i < 2000; ++i) {
            const uint32_t x = r.NextBelow(n), y = t.NextBelow(n);
            ASSERT_LT(x, n);
            ASSERT_LT(y, n);
            highest = std::max({highest, x, y});
        }
        if (n >= 2) {
            EXPECT_GE(highest, n / 2) << n;  // the high word, not the low, is used
        }
    }
    for (int i = 0; i < 2000; ++i) {
        const int32_t v = r.NextInRange(-5, 5);
        ASSERT_GE(v, -5);
        ASSERT_LT(v, 5);
        const int32_t w = r.NextInRange(INT32_MIN, INT32_MAX);
        ASSERT_LT(w, INT32_MAX);
    }
    EXPECT_EQ(r.NextInRange(9, 9), 9);
}

TEST(XKRandom, BelowZeroDoesNotAdvance) {
    cXKRandom r(5), rTwin(5);
    cXKTwisterRandom t(5), tTwin(5);
    EXPECT_EQ(r.NextBelow(0), 0u);
    EXPECT_EQ(t.NextBelow(0), 0u);
    EXPECT_EQ(r.NextRaw(), rTwin.NextRaw());
    EXPECT_EQ(t.NextRaw(), tTwin.NextRaw());
}

TEST(XKRandom, FloatStreams) {
    plat::ScopedVirtualClock clock;
    plat::AdvanceVirtualClock(1234000000ull);  // the process clock reads 1234

    // Seed 0 starts the float stream from the process clock.
    cXKRandom r(0);
    const uint32_t state = 1234u * 663608941u;
    EXPECT_DOUBLE_EQ(r.RandomUnitFloat(), static_cast<int32_t>(state) / 4294967296.0 + 0.5);
    // The clock is read at the first float, not at seeding.
    cXKRandom late(0);
    plat::AdvanceVirtualClock(1000000ull);
    const uint32_t lateState = 1235u * 663608941u;
    EXPECT_DOUBLE_EQ(late.RandomUnitFloat(), static_cast<int32_t>(lateState) / 4294967296.0 + 0.5);
    // The integer stream of seed 0 does not wait for the clock.
    EXPECT_EQ(late.NextRaw(), 12345u >> 16);

    cXKTwisterRandom t(99);
    for (int i = 0; i < 5000; ++i) {
        const double x = r.RandomUnitFloat(), y = t.NextUnitFloat();
        ASSERT_GE(x, 0.0);
        ASSERT_LT(x, 1.0);
        ASSERT_GE(y, 0.0);
        ASSERT_LT(y, 1.0);
        const double z = r.RandomFloatInRange(-2.0, 3.0), w = t.NextFloatInRange(10.0, 10.5);
        ASSERT_GE(z, -2.0);
        ASSERT_LT(z, 3.0);
        ASSERT_GE(w, 10.0);
        ASSERT_LT(w, 10.5);
    }
}

// Seed 0 while the virtual clock still reads 0 (as a deterministic run
// starts): the float stream starts from 1 instead of giving 0.5 for ever.
TEST(XKRandom, AZeroFloatStateNeverSticks) {
    plat::ScopedVirtualClock clock;
    cXKRandom zero(0);
    EXPECT_DOUBLE_EQ(zero.RandomUnitFloat(), static_cast<int32_t>(663608941u) / 4294967296.0 + 0.5);
    const double second = zero.RandomUnitFloat();
    EXPECT_NE(second, 0.5);
    EXPECT_NE(second, zero.RandomUnitFloat());
}

TEST(XKRandom, ClockSeedsRepeatUnderTheVirtualClock) {
    plat::ScopedVirtualClock clock;
    plat::SetVirtualWallSeconds(1100000000);
    plat::AdvanceVirtualClock(77000000ull);
    cXKRandom a(-1), b(-1);
    EXPECT_EQ(a.NextRaw(), b.NextRaw());
    const uint32_t clockTicks = 77;
    cXKRandom expected(static_cast<int32_t>(1100000000u ^ (clockTicks | (clockTicks << 16))));
    EXPECT_EQ(cXKRandom(-1).NextRaw(), expected.NextRaw());
    plat::AdvanceVirtualClock(1000000ull);
    EXPECT_NE(cXKRandom(-1).NextRaw(), expected.NextRaw());

    // A seeding counter keeps twisters seeded in the same millisecond apart;
    // the seed's forced low bit can merge two neighbouring counts, never
    // counts two apart.
    cXKTwisterRandom t1(-1), t2(-1), t3(-1);
    EXPECT_NE(t1.NextRaw(), t3.NextRaw());
}

TEST(XKTwisterRandom, GenerationMatchesTheStandardTwister) {
    // Our seeding fills the state its own way; from that state on, the
    // numbers must be those of the standard MT19937. Load the same state
    // into the standard engine (its text form: 624 words, then the index).
    for (uint32_t seed : {1u, 4357u, 0xDEADBEEFu}) {
        uint32_t x = seed | 1u;
        std::ostringstream text;
        for (int i = 0; i < 624; ++i) {
            text << ((x & 0xFFFF0000u) | ((x * 69069u) >> 16)) << ' ';
            x = x * 475559465u + 69070u;
        }
        text << 624;
        std::mt19937 standard;
        std::istringstream in(text.str());
        in >> standard;
        ASSERT_TRUE(in) << "the standard engine did not take the state";

        cXKTwisterRandom ours(static_cast<int32_t>(seed));
        for (int i = 0; i < 624 * 3; ++i)
            ASSERT_EQ(ours.NextRaw(), standard()) << seed << " at " << i;
    }
}

}  // namespace
