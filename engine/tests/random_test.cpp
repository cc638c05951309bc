/*
 * Checks the random number generator, both the shared one behind Random and separate RandomSource
 * objects. The tests seed the shared generator before sampling where the outcome depends on the
 * draws, so a failure repeats on the next run. The sampling tests then check two things: hard
 * bounds on each draw, and a spread or mean with enough slack for chance.
 */
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

namespace spire {
namespace {

// Mixes the three kinds of draw, so a sequence repeats only if whole, fractional and unit draws
// all advance the generator in the same way.
std::vector<float> DrawMixed(int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        out.push_back(static_cast<float>(Random::Range(0, 1000)));
        out.push_back(Random::Range(-0.5f, 0.5f));
        out.push_back(Random::Value());
    }
    return out;
}

TEST(Random, SeededSequencesRepeat) {
    Random::Seed(42);
    std::vector<float> first = DrawMixed(50);
    Random::Seed(42);
    EXPECT_EQ(DrawMixed(50), first);
    Random::Seed(43);
    EXPECT_NE(DrawMixed(50), first);

    // A fresh source takes its seed from the shared generator, so it repeats as well.
    Random::Seed(7);
    RandomSource a;
    Random::Seed(7);
    RandomSource b;
    for (int i = 0; i < 20; ++i) EXPECT_EQ(a.Range(0, 1 << 30), b.Range(0, 1 << 30));

    RandomSource c(99), d(99);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(c.NextBits(), d.NextBits());
}

TEST(Random, WholeRangeExcludesTheUpperBoundAndCoversTheRest) {
    Random::Seed(1);
    // A potion's strength: 80 to 99.
    std::vector<int> seen(100, 0);
    for (int i = 0; i < 20000; ++i) {
        int r = Random::Range(80, 100);
        // These two checks must stay ahead of the count below, because r is used as an index into
        // the 100 entries of seen.
        ASSERT_GE(r, 80);
        ASSERT_LT(r, 100);
        ++seen[r];
    }
    // The count of one value has a standard deviation of about 31, so the margin of 150 is nearly
    // five of them.
    for (int v = 80; v < 100; ++v) {
        // Expected 1000 each; far looser than chance for a fixed seed, tight enough to catch bias.
        EXPECT_GT(seen[v], 850) << v;
        EXPECT_LT(seen[v], 1150) << v;
    }

    for (int i = 0; i < 1000; ++i) {
        int r = Random::Range(-3, 2);
        ASSERT_TRUE(r >= -3 && r < 2) << r;
        ASSERT_EQ(Random::Range(0, 1), 0);
        // The distance between these bounds does not fit in an int, so this covers the widest
        // span.
        int wide = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(wide, INT_MAX);
    }
}

TEST(Random, EmptyOrReversedWholeRangeGivesTheLowerBound) {
    EXPECT_EQ(Random::Range(5, 5), 5);
    // The first argument comes back, not the smaller one.
    EXPECT_EQ(Random::Range(5, 3), 5);
    EXPECT_EQ(Random::Range(INT_MAX, INT_MIN), INT_MAX);
}

TEST(Random, FractionalRangeStaysWithinBothEnds) {
    Random::Seed(2);
    struct Case {
        float a, b;
    };
    // The fields are floats, so the fractional overload is called even for 5 and 10. Unlike whole
    // ranges, {10, 5} is drawn from as if its ends were swapped.
    const Case cases[] = {{5, 10}, {-0.5f, 0.5f}, {0, 2}, {10, 5}, {1e-7f, 2e-7f}, {3, 3}};
    for (const Case& c : cases) {
        const float lo = std::min(c.a, c.b), hi = std::max(c.a, c.b);
        // Each starts at the opposite end, so the first draw replaces it or equals it.
        float smallest = hi, largest = lo;
        for (int i = 0; i < 20000; ++i) {
            float r = Random::Range(c.a, c.b);
            ASSERT_GE(r, lo);
            ASSERT_LE(r, hi);
            smallest = std::min(smallest, r);
            largest = std::max(largest, r);
        }
        // The draws spread over the whole interval.
        EXPECT_LE(smallest, lo + (hi - lo) * 0.01f) << c.a << ".." << c.b;
        EXPECT_GE(largest, hi - (hi - lo) * 0.01f) << c.a << ".." << c.b;
    }
}

TEST(Random, ValueIsWithinZeroAndOneWithMeanOneHalf) {
    Random::Seed(3);
    double sum = 0;
    const int n = 50000;
    for (int i = 0; i < n; ++i) {
        float v = Random::Value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        sum += v;
    }
    // The mean of 50000 draws strays by about 0.0013, so 0.01 is wide enough for chance.
    EXPECT_NEAR(sum / n, 0.5, 0.01);
}

}  // namespace
}  // namespace spire
