/*
 * Produces random integers and floats from a seedable engine. The static Random calls forward to
 * one shared source, created on first use with a seed from the system's random device. Separate
 * RandomSource objects keep their own sequence, so draws from one don't disturb another.
 */
#include "engine/core/random.h"

#include <algorithm>

namespace spire {

namespace {

uint64_t UnpredictableSeed() {
    std::random_device device;
    // Each device call yields 32 bits, so two are combined to fill the seed.
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace

// Takes one draw from the shared source, so seeding that first makes default-built sources
// repeatable too.
RandomSource::RandomSource() : engine_(Random::Shared().NextBits()) {}

RandomSource::RandomSource(uint64_t seed) : engine_(seed) {}

void RandomSource::Seed(uint64_t seed) {
    engine_.seed(seed);
}

uint64_t RandomSource::NextBits() {
    return engine_();
}

int RandomSource::Range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    // Span up to 2^32 - 1; reject the top partial block so every value is equally likely.
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
    // The limit is a multiple of span. For span 6 the remainder is 3, so the top three values and
    // UINT64_MAX itself are drawn again.
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t bits;
    do {
        bits = engine_();
    } while (bits >= limit);
    return static_cast<int>(static_cast<int64_t>(min) + static_cast<int64_t>(bits % span));
}

float RandomSource::Value() {
    // 24 bits fill a float's significand; dividing by 2^24 - 1 makes 0 and 1 both reachable.
    constexpr double kTop = 16777215.0;
    return static_cast<float>(static_cast<double>(engine_() >> 40) / kTop);
}

float RandomSource::Range(float min, float maxInclusive) {
    const double t = Value();
    const double a = min;
    const double b = maxInclusive;
    const float result = static_cast<float>(a + (b - a) * t);
    // Rounding to float could step past an end. The bounds are ordered here, so min may be the
    // larger one.
    return std::clamp(result, std::min(min, maxInclusive), std::max(min, maxInclusive));
}

RandomSource& Random::Shared() {
    static RandomSource shared(UnpredictableSeed());
    return shared;
}

void Random::Seed(uint64_t seed) {
    Shared().Seed(seed);
}

int Random::Range(int min, int maxExclusive) {
    return Shared().Range(min, maxExclusive);
}

float Random::Range(float min, float maxInclusive) {
    return Shared().Range(min, maxInclusive);
}

float Random::Value() {
    return Shared().Value();
}

}  // namespace spire
