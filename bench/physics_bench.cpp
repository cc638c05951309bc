// Physics benchmarks: line casts through the engine against 5,000 colliders, and the peers that
// drive Box2D directly — the same line casts, and the same 5,000 bodies as the engine frame of
// frame_bench.cpp, moved and stepped exactly as the physics system does it.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench_scene.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/physics/rigidbody2d.h"

namespace spire::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCastsPerFrame = 200;
constexpr float kCastLength = 10;  // about a ranged attack or a walk goal

struct Segment {
    Vector2 from, to;
};

// Segments from random points of the grid, in random directions, kCastLength long.
std::vector<Segment> Segments() {
    std::vector<Segment> out;
    Walk random(7);
    const Vector2 extent = HomeOf(kObjects - 1);
    for (int i = 0; i < 1024; ++i) {
        const Vector2 from{(random.Next() + 1) / 2 * extent.x, (random.Next() + 1) / 2 * extent.y};
        const Vector2 direction = Vector2{random.Next(), random.Next()}.Normalized();
        out.push_back({from, from + (direction.SqrMagnitude() > 0 ? direction : Vector2{1, 0}) *
                                        kCastLength});
    }
    return out;
}

// Casts inside a frame, as game code does (the frame's first query brings the world up to date;
// it is made before the timed casts, its cost belongs to the frame's physics part).
struct Caster : Component {
    std::vector<Segment> segments = Segments();
    size_t next = 0;
    double seconds = 0;
    size_t hits = 0;
    void Update() override {
        benchmark::DoNotOptimize(Physics2D::OverlapPoint({-100, -100}));
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < kCastsPerFrame; ++i) {
            const Segment& s = segments[next++ % segments.size()];
            hits += Physics2D::LinecastAll(s.from, s.to).size();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
};

void BM_EngineLinecastAll(benchmark::State& state) {
    Engine engine;
    for (int i = 0; i < kObjects; ++i) {
        GameObject* o = GameObject::Create("object");
        o->GetTransform()->SetPosition(HomeOf(i));
        auto* c = o->AddComponent<CircleCollider2D>();
        c->SetRadius(kRadius);
        c->SetTrigger(!IsWalker(i));
    }
    auto* caster = GameObject::Create("caster")->AddComponent<Caster>();
    engine.Tick(kDt);
    caster->hits = 0;
    for (auto _ : state) {
        engine.Tick(kDt);
        state.SetIterationTime(caster->seconds);
    }
    state.SetItemsProcessed(state.iterations() * kCastsPerFrame);
    state.counters["hits_per_cast"] = static_cast<double>(caster->hits) /
                                      static_cast<double>(state.iterations() * kCastsPerFrame);
    state.counters["colliders"] = kObjects;
}
BENCHMARK(BM_EngineLinecastAll)->UseManualTime()->Unit(benchmark::kMicrosecond);

// --- raw Box2D peers ---

constexpr uint16 kStaticCategory = 0x1;
constexpr uint16 kWalkerCategory = 0x2;

struct BeginCounter final : b2ContactListener {
    int begins = 0;
    void BeginContact(b2Contact*) override { ++begins; }
};

// The frame bench's world in plain Box2D: static sensors, and walkers as dynamic bodies that touch
// only those (a Box2D kinematic body would not sense a static sensor; filter bits keep walkers
// from touching each other, as kinematic bodies do not).
struct RawWorld {
    b2World world{b2Vec2_zero};
    BeginCounter listener;
    std::vector<b2Body*> walkers;
    std::vector<Walk> walks;

    RawWorld() {
        world.SetAllowSleeping(false);
        world.SetContactListener(&listener);
        for (int i = 0; i < kObjects; ++i) {
            b2BodyDef body;
            const Vector2 home = HomeOf(i);
            body.position.Set(home.x, home.y);
            body.type = IsWalker(i) ? b2_dynamicBody : b2_staticBody;
            body.fixedRotation = true;
            b2Body* b = world.CreateBody(&body);
            b2CircleShape circle;
            circle.m_radius = kRadius;
            b2FixtureDef fixture;
            fixture.shape = &circle;
            fixture.density = 1;
            fixture.isSensor = !IsWalker(i);
            fixture.filter.categoryBits = IsWalker(i) ? kWalkerCategory : kStaticCategory;
            fixture.filter.maskBits = IsWalker(i) ? kStaticCategory : kWalkerCategory;
            b->CreateFixture(&fixture);
            if (IsWalker(i)) {
                walkers.push_back(b);
                walks.emplace_back(i);
            }
        }
    }
};

void BM_RawBox2DFrame(benchmark::State& state) {
    RawWorld raw;
    std::vector<b2Vec2> next(raw.walkers.size());
    auto plan = [&] {
        for (size_t i = 0; i < raw.walkers.size(); ++i) {
            const b2Vec2& p = raw.walkers[i]->GetPosition();
            const Vector2 to = raw.walks[i].Step({p.x, p.y});
            next[i].Set(to.x, to.y);
        }
    };
    for (int i = 0; i < 60; ++i) {
        plan();
        for (size_t w = 0; w < raw.walkers.size(); ++w) raw.walkers[w]->SetTransform(next[w], 0);
        raw.world.Step(kDt, 8, 3);
    }
    raw.listener.begins = 0;
    double physicsNs = 0;
    for (auto _ : state) {
        plan();  // the walking itself is the frame's Updates, not physics
        const Clock::time_point start = Clock::now();
        for (size_t w = 0; w < raw.walkers.size(); ++w) raw.walkers[w]->SetTransform(next[w], 0);
        raw.world.Step(kDt, 8, 3);
        const std::chrono::duration<double> took = Clock::now() - start;
        state.SetIterationTime(took.count());
        physicsNs += took.count() * 1e9;
    }
    state.counters["objects"] = kObjects;
    state.counters["begins_per_frame"] =
        static_cast<double>(raw.listener.begins) / static_cast<double>(state.iterations());
    state.counters["physics_ns_per_object"] =
        benchmark::Counter(physicsNs / kObjects, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RawBox2DFrame)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Every fixture on the segment, the way LinecastAll asks Box2D.
struct AllHits final : b2RayCastCallback {
    size_t hits = 0;
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float) override {
        ++hits;
        return 1;
    }
};

void BM_RawBox2DRayCastAll(benchmark::State& state) {
    RawWorld raw;
    const std::vector<Segment> segments = Segments();
    AllHits callback;
    size_t next = 0;
    for (auto _ : state) {
        const Segment& s = segments[next++ % segments.size()];
        raw.world.RayCast(&callback, {s.from.x, s.from.y}, {s.to.x, s.to.y});
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hits_per_cast"] =
        static_cast<double>(callback.hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RawBox2DRayCastAll);

}  // namespace
}  // namespace spire::bench
