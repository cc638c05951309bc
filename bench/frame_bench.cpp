// One engine frame of a busy scene: 5,000 objects with three behaviours and a collider each, a
// quarter of them walking on kinematic bodies, and 200 running routines. The frame is split into
// its physics part (the physics system's AfterUpdate: transform sync, step, write-back, contact
// delivery) and everything else, each reported per object.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "bench_scene.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/routine.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"

namespace spire::bench {
namespace {

using Clock = std::chrono::steady_clock;

// A cooldown that rearms itself, like attack and skill timers.
struct Cooldown : Component {
    float left = 1;
    int fired = 0;
    void Update() override {
        left -= Time::DeltaTime();
        if (left <= 0) {
            left += 1;
            ++fired;
        }
    }
    Routine EveryFrame() {
        for (;;) {
            co_await WaitNextFrame();
            ++fired;
        }
    }
    Routine EveryQuarterSecond() {
        for (;;) {
            co_await WaitSeconds(0.25);
            ++fired;
        }
    }
};

// Health regeneration up to a cap.
struct Regen : Component {
    float health = 10, maxHealth = 100, perSecond = 2;
    void Update() override { health = std::min(maxHealth, health + perSecond * Time::DeltaTime()); }
};

// Walks around home (walkers only); the others return at once. Counts the contacts it hears.
struct Wanderer : Component {
    static inline long contacts = 0;
    Walk walk;
    bool walking;
    void OnTriggerEnter2D(Collider2D*) override { ++contacts; }
    Wanderer(int index, bool walks) : walk(index), walking(walks) {}
    void Update() override {
        if (!walking) return;
        Transform* t = GetTransform();
        t->SetPosition(walk.Step(t->Position()));
    }
};

// Stamps the time when the systems before and after the physics system run.
struct Stamp : EngineSystem {
    Clock::time_point at;
    void AfterUpdate(float) override { at = Clock::now(); }
};

void BuildScene(Stamp*& beforePhysics, Stamp*& afterPhysics, Engine& engine) {
    beforePhysics = engine.InstallSystem(std::make_unique<Stamp>());
    int routines = 0;
    for (int i = 0; i < kObjects; ++i) {
        GameObject* o = GameObject::Create("object");
        o->GetTransform()->SetPosition(HomeOf(i));
        auto* cooldown = o->AddComponent<Cooldown>();
        o->AddComponent<Regen>();
        o->AddComponent<Wanderer>(i, IsWalker(i));
        auto* collider = o->AddComponent<CircleCollider2D>();
        collider->SetRadius(kRadius);
        if (IsWalker(i)) {
            o->AddComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        } else {
            collider->SetTrigger(true);
        }
        if (i % 25 == 0 && routines < 200) {
            cooldown->StartRoutine(routines % 2 ? cooldown->EveryQuarterSecond()
                                                : cooldown->EveryFrame());
            ++routines;
        }
    }
    // The first collider installed the physics system; this one runs right after it.
    afterPhysics = engine.InstallSystem(std::make_unique<Stamp>());
}

void BM_EngineFrame(benchmark::State& state) {
    Engine engine;
    Stamp* before = nullptr;
    Stamp* after = nullptr;
    BuildScene(before, after, engine);
    for (int i = 0; i < 60; ++i) engine.Tick(kDt);  // Starts, first contacts

    double physicsNs = 0, otherNs = 0;
    Wanderer::contacts = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        engine.Tick(kDt);
        const Clock::time_point end = Clock::now();
        const double physics =
            std::chrono::duration<double, std::nano>(after->at - before->at).count();
        physicsNs += physics;
        otherNs += std::chrono::duration<double, std::nano>(end - start).count() - physics;
    }
    state.counters["objects"] = kObjects;
    state.counters["routines"] = static_cast<double>(engine.Routines().RunningCount());
    // Both sides hear each begin.
    state.counters["begins_per_frame"] =
        static_cast<double>(Wanderer::contacts) / 2 / static_cast<double>(state.iterations());
    state.counters["non_physics_ns_per_object"] =
        benchmark::Counter(otherNs / kObjects, benchmark::Counter::kAvgIterations);
    state.counters["physics_ns_per_object"] =
        benchmark::Counter(physicsNs / kObjects, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace spire::bench
