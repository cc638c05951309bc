/*
 * Wraps a Box2D world behind generation-checked handles, reports contact begins once per shape
 * pair and answers point and ray queries. Callers create bodies, then shapes on them; each shape
 * becomes one to three fixtures that carry its slot index, which leads callbacks and queries back
 * to the shape's record. Step runs Box2D, whose listener callbacks fold fixture contacts into pair
 * counts and queue begins, and TakeContactBegins hands them out afterwards. Edits that replace
 * fixtures or change a body's type between Steps put touching pairs in a grace state, so the next
 * Step does not report them as new.
 */
#include "physics/physics_world.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace spire::detail {
namespace {

constexpr int32 kVelocityIterations = 8;
constexpr int32 kPositionIterations = 3;
// Callers pass and receive degrees while Box2D works in radians, so each angle is converted as it
// crosses: 90 degrees goes in as about 1.5708.
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;
constexpr float kRadToDeg = 180.f / std::numbers::pi_v<float>;
// Box2D simulates a kinematic body as a dynamic one (see BodyKind handling below) with this mass,
// large enough that no dynamic body moves it measurably.
constexpr float kKinematicMass = 1e9f;
// Mass per unit of area, so a dynamic 2 x 3 box has mass 6.
constexpr float kDynamicDensity = 1.f;
// Half extents below Box2D's slop make degenerate polygons; sizes are floored to it.
constexpr float kMinExtent = b2_linearSlop;
// Keeps an infinite distance out of the end point computation, where infinity times a zero
// direction component would give NaN.
constexpr float kMaxRayDistance = 1e5f;
// A capsule needs the most fixtures: one box and two circles. BuildFixtures appends without a
// bounds check, so a geometry made of more pieces needs this raised first.
constexpr uint32_t kMaxFixturesPerShape = 3;

b2Vec2 ToB2(Vector2 v) {
    return {v.x, v.y};
}
Vector2 FromB2(const b2Vec2& v) {
    return {v.x, v.y};
}

// Kinematic bodies are Box2D dynamic bodies: Box2D never lets two non-dynamic bodies touch, so a
// real kinematic body would not sense a static trigger. The contact filter keeps them out of solid
// contacts with static and kinematic bodies, fixed rotation and a huge mass keep dynamic ones from
// pushing them.
b2BodyType ToB2(BodyKind kind) {
    return kind == BodyKind::Static ? b2_staticBody : b2_dynamicBody;
}

// Puts the smaller index in the high half, so a pair has one key whichever fixture Box2D lists
// first: (5, 2) and (2, 5) both give 2 << 32 | 5. Only slot indices go in, not generations, so a
// released shape's keys must not outlive it.
uint64_t PairKey(uint32_t a, uint32_t b) {
    if (a > b) std::swap(a, b);
    return (uint64_t{a} << 32) | b;
}

// Ranks overlapping shapes in queries. A capsule is one full circle plus the straight part: a
// vertical 1 x 3 one gives 0.785 + 1 * 2 = 2.785. The max keeps a capsule shorter than it is wide
// at its circle's area, matching the single circle BuildFixtures makes for it.
float Area(const ShapeGeometry& geometry) {
    constexpr float kPi = std::numbers::pi_v<float>;
    if (auto* c = std::get_if<CircleGeometry>(&geometry)) return kPi * c->radius * c->radius;
    if (auto* b = std::get_if<BoxGeometry>(&geometry)) return b->size.x * b->size.y;
    const auto& k = std::get<CapsuleGeometry>(geometry);
    const float across = k.direction == CapsuleDirection::Vertical ? k.size.x : k.size.y;
    const float along = k.direction == CapsuleDirection::Vertical ? k.size.y : k.size.x;
    const float r = across / 2;
    return kPi * r * r + across * std::max(0.f, along - across);
}

}  // namespace

// The Box2D world together with the slots that the public handles index. Creating a body or shape
// can reallocate its vector, so links between records are stored as indices, and a reference into
// a vector must not be held across the creation of another entry in it.
struct PhysicsWorld::Impl final : b2ContactListener, b2ContactFilter {
    struct BodyRecord {
        b2Body* body = nullptr;  // null while the slot is free
        BodyKind kind = BodyKind::Static;
        // What the caller asked for, not what Box2D has: a kinematic body is fixed regardless, and
        // this value is restored when it turns dynamic.
        bool fixedRotation = false;
        // Starts at 1 and goes up when the slot is freed, so a default handle (generation 0) or a
        // handle to an earlier occupant fails the check in Find.
        uint32_t generation = 1;
        // Slot indices of the shapes on this body. CreateShape adds to it and DestroyShape removes
        // from it, so destroying the body releases exactly the shapes still attached.
        std::vector<uint32_t> shapes;
    };
    struct ShapeRecord {
        bool alive = false;
        bool isTrigger = false;
        bool enabled = true;
        bool rebuilding = false;  // its fixtures are being replaced: ends now are not separations
        uint32_t generation = 1;
        uint32_t body = 0;
        void* userData = nullptr;
        // The whole shape's area, cached when the geometry is set. A hit on one end circle of a
        // capsule still ranks by the full capsule.
        float area = 0;
        ShapeGeometry geometry;
        std::array<b2Fixture*, kMaxFixturesPerShape> fixtures{};
        uint32_t fixtureCount = 0;
    };
    // Touching fixture pairs of one shape pair. A pair whose shapes were rebuilt while touching is
    // kept at zero with `grace` until the next Step shows whether they still touch.
    struct PairState {
        // The number of fixture contacts now touching. A capsule whose box and one end circle both
        // overlap a wall counts 2, and the pair ends only when both have ended.
        int32_t touching = 0;
        bool grace = false;
    };
    // Holds handles rather than user data, so a shape destroyed before the begin is taken can be
    // recognised as gone, even if its slot has been reused.
    struct PendingBegin {
        ShapeId a, b;
        bool isTrigger;
    };

    std::vector<BodyRecord> bodies;
    std::vector<uint32_t> freeBodies;
    std::vector<ShapeRecord> shapes;
    std::vector<uint32_t> freeShapes;
    std::unordered_map<uint64_t, PairState> pairs;
    // Keys of the pairs put in grace since the last Step, so Step can settle them without walking
    // the whole map.
    std::vector<uint64_t> graceKeys;
    std::vector<PendingBegin> pending;
    // Declared last and so destroyed first, while the records used by the callbacks still exist.
    b2World world{b2Vec2_zero};

    Impl() {
        world.SetContactListener(this);
        world.SetContactFilter(this);
        world.SetAllowSleeping(false);
    }

    // Returns null for an index out of range, a free slot or an old generation; the public calls
    // rely on this to ignore stale handles. The pointer is good only until the vector next grows.
    BodyRecord* Find(BodyId id) {
        if (id.index >= bodies.size()) return nullptr;
        BodyRecord& b = bodies[id.index];
        return b.body && b.generation == id.generation ? &b : nullptr;
    }
    ShapeRecord* Find(ShapeId id) {
        if (id.index >= shapes.size()) return nullptr;
        ShapeRecord& s = shapes[id.index];
        return s.alive && s.generation == id.generation ? &s : nullptr;
    }
    ShapeRecord& ShapeOf(const b2Fixture* f) {
        return shapes[const_cast<b2Fixture*>(f)->GetUserData().pointer];
    }
    ShapeId IdOf(uint32_t index) const { return {index, shapes[index].generation}; }

    // Box2D resets the mass of a dynamic body whenever its fixtures or type change.
    void ApplyMass(BodyRecord& b) {
        if (b.kind == BodyKind::Kinematic) {
            b2MassData mass;
            mass.mass = kKinematicMass;
            mass.center = b2Vec2_zero;
            mass.I = 0;
            b.body->SetMassData(&mass);
        } else if (b.kind == BodyKind::Dynamic) {
            b.body->ResetMassData();
        }
    }

    // Creates the fixtures for the record's current geometry and trigger flag. It appends from
    // fixtureCount, so the count must be 0 on entry; ReleaseShape and DestroyFixtures leave it
    // that way.
    void BuildFixtures(uint32_t index) {
        ShapeRecord& s = shapes[index];
        BodyRecord& b = bodies[s.body];
        b2FixtureDef def;
        def.isSensor = s.isTrigger;
        // Only dynamic bodies take their mass from fixtures; a kinematic body's mass is set by
        // hand in ApplyMass.
        def.density = b.kind == BodyKind::Dynamic ? kDynamicDensity : 0.f;
        // The index rather than a pointer to the record, because the shapes vector may move its
        // elements when it grows.
        def.userData.pointer = index;
        auto add = [&](const b2Shape& shape) {
            def.shape = &shape;
            s.fixtures[s.fixtureCount++] = b.body->CreateFixture(&def);
        };
        auto addCircle = [&](b2Vec2 center, float radius) {
            b2CircleShape circle;
            circle.m_p = center;
            circle.m_radius = std::max(radius, kMinExtent);
            add(circle);
        };
        auto addBox = [&](b2Vec2 center, Vector2 half, float angleRadians) {
            b2PolygonShape box;
            // SetAsBox takes half extents, which is why callers pass half of the size.
            box.SetAsBox(std::max(half.x, kMinExtent), std::max(half.y, kMinExtent), center,
                         angleRadians);
            add(box);
        };

        if (auto* c = std::get_if<CircleGeometry>(&s.geometry)) {
            addCircle(ToB2(c->offset), c->radius);
        } else if (auto* box = std::get_if<BoxGeometry>(&s.geometry)) {
            addBox(ToB2(box->offset), box->size / 2, box->angleDegrees * kDegToRad);
        } else {
            // A capsule is a box between two circles; the shape-level pair counts make the three
            // fixtures act as one.
            const auto& k = std::get<CapsuleGeometry>(s.geometry);
            const bool vertical = k.direction == CapsuleDirection::Vertical;
            const float radius = (vertical ? k.size.x : k.size.y) / 2;
            // Half the length of the straight part. A vertical 1 x 3 capsule has radius 0.5 and
            // halfSegment 1.5 - 0.5 = 1, giving a box with half extents (0.5, 1) and circles at 1
            // above and below the offset.
            const float halfSegment = (vertical ? k.size.y : k.size.x) / 2 - radius;
            // Also covers negative values: a vertical 2 x 1 capsule has radius 1 and halfSegment
            // -0.5, so it becomes one circle of radius 1.
            if (halfSegment <= kMinExtent) {
                addCircle(ToB2(k.offset), radius);
            } else {
                const Vector2 axis = vertical ? Vector2{0, halfSegment} : Vector2{halfSegment, 0};
                addBox(ToB2(k.offset),
                       vertical ? Vector2{radius, halfSegment} : Vector2{halfSegment, radius}, 0);
                addCircle(ToB2(k.offset + axis), radius);
                addCircle(ToB2(k.offset - axis), radius);
            }
        }
        ApplyMass(b);
    }

    // Box2D calls EndContact from inside DestroyFixture for touching contacts, so the record must
    // still be alive here, and `rebuilding` must already be set if the pairs are to survive in
    // grace.
    void DestroyFixtures(ShapeRecord& s) {
        BodyRecord& b = bodies[s.body];
        for (uint32_t i = 0; i < s.fixtureCount; ++i) b.body->DestroyFixture(s.fixtures[i]);
        s.fixtureCount = 0;
        ApplyMass(b);
    }

    // Makes Box2D re-ask the filter for this shape's pairs.
    void Refilter(ShapeRecord& s) {
        for (uint32_t i = 0; i < s.fixtureCount; ++i) s.fixtures[i]->Refilter();
    }

    // Forgets pair states that can no longer be ended by Box2D (the shape's fixtures are gone).
    void ForgetGracePairs(uint32_t index) {
        std::erase_if(graceKeys, [&](uint64_t key) {
            // The key's two halves are the two slot indices, so this keeps keys that do not
            // involve the shape.
            if (uint32_t(key >> 32) != index && uint32_t(key) != index) return false;
            auto it = pairs.find(key);
            if (it != pairs.end() && it->second.touching == 0) pairs.erase(it);
            return true;
        });
    }

    // Frees the slot; its fixtures must already be destroyed. Grace pairs go first because keys
    // carry only the index: one left behind would swallow the first begin of the next shape to use
    // this slot.
    void ReleaseShape(uint32_t index) {
        ForgetGracePairs(index);
        ShapeRecord& s = shapes[index];
        s.alive = false;
        s.fixtureCount = 0;
        s.userData = nullptr;
        ++s.generation;
        freeShapes.push_back(index);
    }

    // b2ContactFilter: who may touch whom (see the header's rules).
    bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB) override {
        const ShapeRecord& a = ShapeOf(fixtureA);
        const ShapeRecord& b = ShapeOf(fixtureB);
        if (!a.enabled || !b.enabled) return false;
        const BodyKind kindA = bodies[a.body].kind;
        const BodyKind kindB = bodies[b.body].kind;
        if (a.isTrigger || b.isTrigger)
            return kindA != BodyKind::Static || kindB != BodyKind::Static;
        return kindA == BodyKind::Dynamic || kindB == BodyKind::Dynamic;
    }

    // b2ContactListener: fixture-level begins and ends folded into shape pairs.
    void BeginContact(b2Contact* contact) override {
        const auto ia = uint32_t(contact->GetFixtureA()->GetUserData().pointer);
        const auto ib = uint32_t(contact->GetFixtureB()->GetUserData().pointer);
        PairState& pair = pairs[PairKey(ia, ib)];
        if (pair.touching == 0 && !pair.grace) {
            const bool trigger = shapes[ia].isTrigger || shapes[ib].isTrigger;
            pending.push_back({IdOf(ia), IdOf(ib), trigger});
        }
        ++pair.touching;
        pair.grace = false;
    }

    // Lowers the count, and at zero either parks the pair in grace, when one of its shapes is
    // being rebuilt, or erases it so that the next touch is a new begin. It reads both shape
    // records, so those must outlive their fixtures.
    void EndContact(b2Contact* contact) override {
        const auto ia = uint32_t(contact->GetFixtureA()->GetUserData().pointer);
        const auto ib = uint32_t(contact->GetFixtureB()->GetUserData().pointer);
        const uint64_t key = PairKey(ia, ib);
        auto it = pairs.find(key);
        if (it == pairs.end() || --it->second.touching > 0) return;
        if (shapes[ia].rebuilding || shapes[ib].rebuilding) {
            it->second.grace = true;
            graceKeys.push_back(key);
        } else {
            pairs.erase(it);
        }
    }
};

PhysicsWorld::PhysicsWorld() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here because unique_ptr needs the complete Impl to delete it.
PhysicsWorld::~PhysicsWorld() = default;

BodyId PhysicsWorld::CreateBody(BodyKind kind, Vector2 position, float angleDegrees,
                                void* userData) {
    Impl& w = *m_impl;
    uint32_t index;
    if (!w.freeBodies.empty()) {
        index = w.freeBodies.back();
        w.freeBodies.pop_back();
    } else {
        index = uint32_t(w.bodies.size());
        w.bodies.emplace_back();
    }
    Impl::BodyRecord& b = w.bodies[index];
    b2BodyDef def;
    def.type = ToB2(kind);
    def.position = ToB2(position);
    def.angle = angleDegrees * kDegToRad;
    // Set from the kind alone; a dynamic body starts free to rotate until SetBodyFixedRotation is
    // called.
    def.fixedRotation = kind == BodyKind::Kinematic;
    def.allowSleep = false;
    def.userData.pointer = reinterpret_cast<uintptr_t>(userData);
    b.body = w.world.CreateBody(&def);
    b.kind = kind;
    b.fixedRotation = false;
    w.ApplyMass(b);
    return {index, b.generation};
}

// A stale handle is ignored. `rebuilding` is not set here, so the touching pairs are erased
// outright, and raising the generation makes remaining copies of the handle stale before the slot
// is reused.
void PhysicsWorld::DestroyBody(BodyId id) {
    Impl& w = *m_impl;
    Impl::BodyRecord* b = w.Find(id);
    if (!b) return;
    // Box2D ends the body's contacts through the listener first, so shape records must still exist.
    w.world.DestroyBody(b->body);
    for (uint32_t shape : b->shapes) w.ReleaseShape(shape);
    b->shapes.clear();
    b->body = nullptr;
    ++b->generation;
    w.freeBodies.push_back(id.index);
}

bool PhysicsWorld::IsValid(BodyId body) const {
    return m_impl->Find(body) != nullptr;
}

void PhysicsWorld::SetBodyKind(BodyId id, BodyKind kind) {
    Impl& w = *m_impl;
    Impl::BodyRecord* b = w.Find(id);
    if (!b || b->kind == kind) return;
    // Box2D drops every contact of a body whose type changes; the ones that still touch after the
    // next Step are not new.
    for (uint32_t shape : b->shapes) w.shapes[shape].rebuilding = true;
    b->kind = kind;
    // Kinematic and Dynamic map to the same Box2D type, so between those two this changes nothing
    // and the contacts stay. The Refilter below then makes the next Step judge them by the new
    // kind.
    b->body->SetType(ToB2(kind));
    b->body->SetFixedRotation(kind == BodyKind::Kinematic || b->fixedRotation);
    const float density = kind == BodyKind::Dynamic ? kDynamicDensity : 0.f;
    for (uint32_t shape : b->shapes) {
        Impl::ShapeRecord& s = w.shapes[shape];
        // SetDensity does not update the body's mass by itself; the ApplyMass at the end does,
        // once all the fixtures have their new density.
        for (uint32_t i = 0; i < s.fixtureCount; ++i) s.fixtures[i]->SetDensity(density);
        w.Refilter(s);
        s.rebuilding = false;
    }
    w.ApplyMass(*b);
}

void PhysicsWorld::SetBodyTransform(BodyId id, Vector2 position, float angleDegrees) {
    Impl::BodyRecord* b = m_impl->Find(id);
    if (!b) return;
    b->body->SetTransform(ToB2(position), angleDegrees * kDegToRad);
    b->body->SetAwake(true);
}

Vector2 PhysicsWorld::GetBodyPosition(BodyId id) const {
    Impl::BodyRecord* b = m_impl->Find(id);
    return b ? FromB2(b->body->GetPosition()) : Vector2{};
}

float PhysicsWorld::GetBodyAngle(BodyId id) const {
    Impl::BodyRecord* b = m_impl->Find(id);
    // Box2D does not wrap angles, so a body that has turned twice reports about 720, not 0.
    return b ? b->body->GetAngle() * kRadToDeg : 0.f;
}

void PhysicsWorld::SetLinearVelocity(BodyId id, Vector2 velocity) {
    Impl::BodyRecord* b = m_impl->Find(id);
    if (b) b->body->SetLinearVelocity(ToB2(velocity));
}

Vector2 PhysicsWorld::GetLinearVelocity(BodyId id) const {
    Impl::BodyRecord* b = m_impl->Find(id);
    return b ? FromB2(b->body->GetLinearVelocity()) : Vector2{};
}

void PhysicsWorld::SetBodyEnabled(BodyId id, bool enabled) {
    Impl::BodyRecord* b = m_impl->Find(id);
    // Disabling destroys the body's contacts, and since no shape is marked as rebuilding,
    // EndContact erases their pairs. That is why touches are reported again after enabling.
    if (b) b->body->SetEnabled(enabled);
}

void PhysicsWorld::SetBodyFixedRotation(BodyId id, bool fixed) {
    Impl::BodyRecord* b = m_impl->Find(id);
    if (!b) return;
    // Stored for kinematic bodies too, although it has no effect until SetBodyKind makes them
    // dynamic.
    b->fixedRotation = fixed;
    b->body->SetFixedRotation(fixed || b->kind == BodyKind::Kinematic);
    m_impl->ApplyMass(*b);
}

// Returns a default handle, which matches no shape, when the body is stale. The slot may be a
// recycled one, so the record's settings are all overwritten before the fixtures are built from
// them.
ShapeId PhysicsWorld::CreateShape(BodyId bodyId, const ShapeDef& def) {
    Impl& w = *m_impl;
    Impl::BodyRecord* b = w.Find(bodyId);
    if (!b) return {};
    uint32_t index;
    if (!w.freeShapes.empty()) {
        index = w.freeShapes.back();
        w.freeShapes.pop_back();
    } else {
        index = uint32_t(w.shapes.size());
        w.shapes.emplace_back();
    }
    Impl::ShapeRecord& s = w.shapes[index];
    s.alive = true;
    s.isTrigger = def.isTrigger;
    s.enabled = def.enabled;
    s.rebuilding = false;
    s.body = bodyId.index;
    s.userData = def.userData;
    s.geometry = def.geometry;
    s.area = Area(def.geometry);
    b->shapes.push_back(index);
    w.BuildFixtures(index);
    return {index, s.generation};
}

void PhysicsWorld::DestroyShape(ShapeId id) {
    Impl& w = *m_impl;
    Impl::ShapeRecord* s = w.Find(id);
    if (!s) return;
    // The order matters: destroying the fixtures runs EndContact, which reads this record, and the
    // body index is needed to unlink the shape. Only then can the slot be released.
    w.DestroyFixtures(*s);
    std::erase(w.bodies[s->body].shapes, id.index);
    w.ReleaseShape(id.index);
}

bool PhysicsWorld::IsValid(ShapeId shape) const {
    return m_impl->Find(shape) != nullptr;
}

void PhysicsWorld::SetShapeEnabled(ShapeId id, bool enabled) {
    Impl::ShapeRecord* s = m_impl->Find(id);
    if (!s || s->enabled == enabled) return;
    s->enabled = enabled;
    m_impl->Refilter(*s);
}

void PhysicsWorld::SetShapeTrigger(ShapeId id, bool isTrigger) {
    Impl::ShapeRecord* s = m_impl->Find(id);
    if (!s || s->isTrigger == isTrigger) return;
    s->isTrigger = isTrigger;
    // The fixtures are kept, so a pair that goes on touching keeps its count and no second begin
    // is queued. Refilter is needed because the trigger flag decides which body kinds may touch.
    for (uint32_t i = 0; i < s->fixtureCount; ++i) s->fixtures[i]->SetSensor(isTrigger);
    m_impl->Refilter(*s);
}

// The flag covers only the destruction of the old fixtures: touching pairs drop to zero and wait
// in grace. In the next Step they either touch again, which clears the grace silently, or are
// erased as separated.
void PhysicsWorld::SetShapeGeometry(ShapeId id, const ShapeGeometry& geometry) {
    Impl& w = *m_impl;
    Impl::ShapeRecord* s = w.Find(id);
    if (!s) return;
    s->rebuilding = true;
    w.DestroyFixtures(*s);
    s->rebuilding = false;
    s->geometry = geometry;
    s->area = Area(geometry);
    w.BuildFixtures(id.index);
}

void PhysicsWorld::Step(float dt) {
    Impl& w = *m_impl;
    // Pair up proxies moved, created or refiltered since the last Step now, so their contacts begin
    // in this Step (Box2D would otherwise leave some of them for the next one).
    const_cast<b2ContactManager&>(w.world.GetContactManager()).FindNewContacts();
    w.world.Step(dt, kVelocityIterations, kPositionIterations);
    // Rebuilt pairs that did not touch again have separated.
    for (uint64_t key : w.graceKeys) {
        auto it = w.pairs.find(key);
        // Both conditions are needed, since a pair that touched again in this Step has had its
        // grace cleared and must keep its count.
        if (it != w.pairs.end() && it->second.grace && it->second.touching == 0) w.pairs.erase(it);
    }
    w.graceKeys.clear();
}

// Skips a begin when either shape's handle has gone stale. User data is read now rather than when
// the begin was queued, and the queue is emptied even for the begins that are skipped.
std::vector<ContactBegin> PhysicsWorld::TakeContactBegins() {
    Impl& w = *m_impl;
    std::vector<ContactBegin> out;
    out.reserve(w.pending.size());
    for (const Impl::PendingBegin& p : w.pending) {
        const Impl::ShapeRecord* a = w.Find(p.a);
        const Impl::ShapeRecord* b = w.Find(p.b);
        if (a && b) out.push_back({a->userData, b->userData, p.isTrigger, p.a, p.b});
    }
    w.pending.clear();
    return out;
}

namespace {

// Candidates found at a point: the smallest shape first, then the oldest slot, so answers repeat.
struct PointCandidate {
    uint32_t shape;
    float area;
    bool operator<(const PointCandidate& o) const {
        return area != o.area ? area < o.area : shape < o.shape;
    }
};

// Calls `visit` with the shape index for each enabled fixture containing the point, so a capsule
// can be visited up to three times and visitors must cope with repeats. Shapes is a template
// parameter because Impl is private to PhysicsWorld and cannot be named here.
template <typename Shapes, typename Visit>
void QueryPoint(const b2World& world, Shapes& shapes, Vector2 point, Visit&& visit) {
    struct Callback final : b2QueryCallback {
        Shapes& shapes;
        b2Vec2 p;
        Visit& visit;
        Callback(Shapes& s, b2Vec2 pt, Visit& v) : shapes(s), p(pt), visit(v) {}
        bool ReportFixture(b2Fixture* fixture) override {
            const auto index = uint32_t(fixture->GetUserData().pointer);
            // The tree works with enlarged bounding boxes, so a reported fixture may not contain
            // the point; TestPoint decides exactly.
            if (shapes[index].enabled && fixture->TestPoint(p)) visit(index);
            return true;
        }
    } callback(shapes, ToB2(point), visit);
    b2AABB box;
    box.lowerBound = box.upperBound = ToB2(point);
    world.QueryAABB(&callback, box);
}

}  // namespace

void* PhysicsWorld::PointQuery(Vector2 point) const {
    const Impl& w = *m_impl;
    std::optional<PointCandidate> best;
    QueryPoint(w.world, w.shapes, point, [&](uint32_t index) {
        const PointCandidate c{index, w.shapes[index].area};
        // Repeat visits from one capsule compare equal and change nothing.
        if (!best || c < *best) best = c;
    });
    return best ? w.shapes[best->shape].userData : nullptr;
}

// Collects a hit for each enabled fixture, first those containing the start and then those the ray
// enters, and reduces them to one per shape before ordering them by distance.
std::vector<Hit> PhysicsWorld::LineCastAll(Vector2 from, Vector2 to) const {
    const Impl& w = *m_impl;
    const Vector2 delta = to - from;
    const float length = delta.Magnitude();
    const Vector2 inward = -delta.Normalized();
    struct Found {
        Hit hit;
        float area;
    };
    std::vector<Found> found;

    // Shapes containing the start: a ray from inside a Box2D shape does not hit it.
    QueryPoint(w.world, w.shapes, from, [&](uint32_t index) {
        const auto& s = w.shapes[index];
        found.push_back({{s.userData, w.IdOf(index), from, inward, 0.f, 0.f}, s.area});
    });

    // Box2D does not accept a ray of zero length; such a cast returns only the shapes containing
    // the point.
    if (length > 0) {
        struct Callback final : b2RayCastCallback {
            const Impl& w;
            std::vector<Found>& found;
            float length;
            Callback(const Impl& world, std::vector<Found>& f, float len)
                : w(world), found(f), length(len) {}
            float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                                float fraction) override {
                const auto index = uint32_t(fixture->GetUserData().pointer);
                const auto& s = w.shapes[index];
                // In Box2D's ray callback -1 skips the fixture, 1 carries on at full length, and a
                // fraction shortens the ray to that point.
                if (!s.enabled) return -1;
                found.push_back({{s.userData, w.IdOf(index), FromB2(point), FromB2(normal),
                                  fraction, fraction * length},
                                 s.area});
                return 1;
            }
        } callback(w, found, length);
        w.world.RayCast(&callback, ToB2(from), ToB2(to));
    }

    // One hit per shape (its nearest fixture), then nearest first.
    auto byShapeThenFraction = [](const Found& a, const Found& b) {
        return a.hit.shape.index != b.hit.shape.index ? a.hit.shape.index < b.hit.shape.index
                                                      : a.hit.fraction < b.hit.fraction;
    };
    std::sort(found.begin(), found.end(), byShapeThenFraction);
    // Unique keeps the first of each run, which the sort made the nearest. A capsule entered at
    // 0.2 by a circle and at 0.3 by its box keeps 0.2, and one that contains the start keeps its
    // hit at 0.
    found.erase(
        std::unique(found.begin(), found.end(),
                    [](const Found& a, const Found& b) { return a.hit.shape == b.hit.shape; }),
        found.end());
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.hit.fraction != b.hit.fraction) return a.hit.fraction < b.hit.fraction;
        return PointCandidate{a.hit.shape.index, a.area} <
               PointCandidate{b.hit.shape.index, b.area};
    });
    std::vector<Hit> hits;
    hits.reserve(found.size());
    for (const Found& f : found) hits.push_back(f.hit);
    return hits;
}

std::optional<Hit> PhysicsWorld::RayCast(Vector2 origin, Vector2 direction, float distance) const {
    const Impl& w = *m_impl;
    // Infinity and NaN both become 1e5 here, and the next line raises a negative distance to 0,
    // which leaves only the check for shapes at the origin.
    if (!(distance < kMaxRayDistance)) distance = kMaxRayDistance;  // also catches NaN
    distance = std::max(distance, 0.f);
    const Vector2 dir = direction.Normalized();

    // Inside a shape: that shape, at the origin.
    std::optional<PointCandidate> inside;
    QueryPoint(w.world, w.shapes, origin, [&](uint32_t index) {
        const PointCandidate c{index, w.shapes[index].area};
        if (!inside || c < *inside) inside = c;
    });
    if (inside) {
        const auto& s = w.shapes[inside->shape];
        return Hit{s.userData, w.IdOf(inside->shape), origin, -dir, 0.f, 0.f};
    }
    // Box2D needs a ray with some length, so a zero distance or a direction without length ends
    // here.
    if (distance == 0 || dir.SqrMagnitude() == 0) return std::nullopt;

    // Otherwise the closest crossing, clipping the ray as nearer hits come in.
    struct Callback final : b2RayCastCallback {
        const Impl& w;
        std::optional<Hit> best;
        // Kept beside the hit because Hit has no area field, and breaking ties needs it.
        float bestArea = 0;
        explicit Callback(const Impl& world) : w(world) {}
        float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal,
                            float fraction) override {
            const auto index = uint32_t(fixture->GetUserData().pointer);
            const auto& s = w.shapes[index];
            if (!s.enabled) return -1;
            // Equal fractions are settled by area and then by slot, the same order LineCastAll
            // sorts in.
            const bool better =
                !best || fraction < best->fraction ||
                (fraction == best->fraction &&
                 PointCandidate{index, s.area} < PointCandidate{best->shape.index, bestArea});
            if (better) {
                best = Hit{s.userData, w.IdOf(index), FromB2(point), FromB2(normal), fraction, 0.f};
                bestArea = s.area;
            }
            return fraction;
        }
    } callback(w);
    w.world.RayCast(&callback, ToB2(origin), ToB2(origin + dir * distance));
    // The fraction is relative to the clamped distance: a hit at 0.25 of an 8 unit ray is 2 units
    // away.
    if (callback.best) callback.best->distance = callback.best->fraction * distance;
    return callback.best;
}

}  // namespace spire::detail
