#pragma once
// The scene the engine-frame and raw-Box2D benchmarks share: a grid of objects with circle
// colliders, a quarter of them walkers that wander around their home on kinematic bodies, the rest
// static triggers (drops, doors, spawners). Walkers move identically in both, so both worlds see
// the same contacts.
#include <cstdint>

#include "engine/core/math.h"

namespace spire::bench {

constexpr int kObjects = 5000;
constexpr int kColumns = 100;
constexpr float kSpacing = 1.5f;
constexpr float kRadius = 0.5f;
constexpr int kWalkerEvery = 4;  // every fourth object walks
constexpr float kDt = 1.f / 60.f;
constexpr float kWalkSpeed = 1.f;  // world units per second
constexpr float kWander = 0.6f;    // how far from home a walker goes on each axis

inline Vector2 HomeOf(int index) {
    return {static_cast<float>(index % kColumns) * kSpacing,
            static_cast<float>(index / kColumns) * kSpacing};
}
inline bool IsWalker(int index) {
    return index % kWalkerEvery == 0;
}

// The walk of one walker: towards a goal near home, a new goal on arrival.
struct Walk {
    Vector2 home;
    Vector2 goal;
    uint32_t seed;

    explicit Walk(int index)
        : home(HomeOf(index)), goal(home), seed(2654435761u * static_cast<uint32_t>(index + 1)) {}

    float Next() {  // -1..1, xorshift
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return static_cast<float>(seed % 2001u) / 1000.f - 1.f;
    }
    Vector2 Step(Vector2 at) {
        const Vector2 next = Vector2::MoveTowards(at, goal, kWalkSpeed * kDt);
        if (next.x == goal.x && next.y == goal.y)
            goal = home + Vector2{Next() * kWander, Next() * kWander};
        return next;
    }
};

}  // namespace spire::bench
