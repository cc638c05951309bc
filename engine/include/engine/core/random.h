#pragma once
// Random numbers as the game rules use them: a whole number from a up to b excludes b, a
// fractional number from a to b includes both ends.
//
// `Random` is the process-wide generator. It starts from an unpredictable seed; tests call
// Random::Seed for reproducible runs. Main thread only: it is not synchronised.
// `RandomSource` is a separate generator for rules that ask for "a new random source"; a default
// one takes its seed from the process-wide generator, so seeding that makes it reproducible too.
// Sequences depend only on the seed (the standard 64-bit Mersenne Twister underneath).
#include <cstdint>
#include <random>

namespace spire {

class RandomSource {
  public:
    RandomSource();  // seeded from the process-wide generator
    explicit RandomSource(uint64_t seed);

    void Seed(uint64_t seed);
    // Uniform whole number in [min, maxExclusive); min itself when maxExclusive <= min.
    int Range(int min, int maxExclusive);
    // Uniform fraction between min and maxInclusive, both ends reachable. Swapped ends give a
    // value between them as well.
    float Range(float min, float maxInclusive);
    // Uniform fraction in [0, 1], both ends reachable.
    float Value();
    // 64 raw random bits.
    uint64_t NextBits();

  private:
    std::mt19937_64 engine_;
};

class Random {
  public:
    static void Seed(uint64_t seed);
    static int Range(int min, int maxExclusive);
    static float Range(float min, float maxInclusive);
    static float Value();
    // The process-wide generator itself.
    static RandomSource& Shared();
};

}  // namespace spire
