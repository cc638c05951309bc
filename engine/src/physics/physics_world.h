#pragma once
// The engine's Box2D layer: bodies, shapes, contact-begin events and queries for a top-down world
// (no gravity). It knows nothing of game objects; callers tag bodies and shapes with a `void*`.
// Box2D stays inside physics_world.cpp, so including this header is cheap.
//
// Semantics the collider components rely on:
// - Bodies never sleep: the game teleports bodies and toggles shapes at will, and a sleeping body
//   would miss the contacts that causes.
// - Kinematic bodies are moved by their owner (velocity or teleport) and are never pushed. They
//   touch triggers on any body, static ones included (plain Box2D would not report those).
// - A solid pair touches only when one of its bodies is dynamic; a trigger pair touches when at
//   least one body is not static. Static against static never touches.
// - Queries see the world as it is now: a body created or teleported since the last Step is found.
//
// Main thread only. Not re-entrant: nothing calls out of the world during Step, so mutating it
// between Steps (including while handling taken events) is always safe.
#include "engine/core/math.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace spire::detail {

enum class BodyKind { Static, Kinematic, Dynamic };

// Handles. A destroyed handle stays stale forever (its generation never comes back): calls with it
// do nothing and getters return zero values.
struct BodyId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    bool operator==(const BodyId&) const = default;
};
struct ShapeId {
    uint32_t index = UINT32_MAX;
    uint32_t generation = 0;
    bool operator==(const ShapeId&) const = default;
};

// Geometry in the body's local frame, in world units (scale already applied by the caller).
struct CircleGeometry {
    Vector2 offset;
    float radius = 0.5f;
};
struct BoxGeometry {
    Vector2 offset;
    Vector2 size{1, 1};
    float angleDegrees = 0;
};
enum class CapsuleDirection { Vertical, Horizontal };
// A stadium: `size` is the full extent; the rounded ends lie along `direction`. A capsule no longer
// than it is wide is a circle.
struct CapsuleGeometry {
    Vector2 offset;
    Vector2 size{0.5f, 1};
    CapsuleDirection direction = CapsuleDirection::Vertical;
};
using ShapeGeometry = std::variant<CircleGeometry, BoxGeometry, CapsuleGeometry>;

struct ShapeDef {
    ShapeGeometry geometry = CircleGeometry{};
    bool isTrigger = false;
    bool enabled = true;
    void* userData = nullptr;  // not owned; handed back in events and hits
};

// One contact begin between two shapes. Reported once per begin, however many Box2D fixtures the
// shapes are made of.
struct ContactBegin {
    void* userA = nullptr;
    void* userB = nullptr;
    bool isTrigger = false;  // either shape is a trigger
    ShapeId shapeA;
    ShapeId shapeB;
};

struct Hit {
    void* userData = nullptr;
    ShapeId shape;
    Vector2 point;
    Vector2 normal;  // away from the shape; minus the ray's direction when the ray starts inside
    float fraction = 0;  // along the cast, 0..1
    float distance = 0;  // from the cast's start
};

class PhysicsWorld {
  public:
    PhysicsWorld();
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Bodies. `userData` is not owned. Destroying a body destroys its shapes.
    BodyId CreateBody(BodyKind kind, Vector2 position, float angleDegrees, void* userData);
    void DestroyBody(BodyId body);
    bool IsValid(BodyId body) const;
    // Changing the kind keeps the body's contacts from re-firing begins.
    void SetBodyKind(BodyId body, BodyKind kind);
    // Teleports the body (no sweep: it does not push what lies between) and keeps it awake.
    void SetBodyTransform(BodyId body, Vector2 position, float angleDegrees);
    Vector2 GetBodyPosition(BodyId body) const;
    float GetBodyAngle(BodyId body) const;  // degrees
    void SetLinearVelocity(BodyId body, Vector2 velocity);
    Vector2 GetLinearVelocity(BodyId body) const;
    // A disabled body is out of the world: no contacts, no query hits. Re-enabling fires new
    // begins.
    void SetBodyEnabled(BodyId body, bool enabled);
    // Dynamic bodies rotate from contacts unless fixed; kinematic bodies are always fixed.
    void SetBodyFixedRotation(BodyId body, bool fixed);

    // Shapes. A trigger senses overlaps and never pushes. A disabled shape touches nothing and is
    // invisible to queries; re-enabling fires new begins.
    ShapeId CreateShape(BodyId body, const ShapeDef& def);
    // Drops any begin of this shape that Step queued and TakeContactBegins has not yet returned.
    void DestroyShape(ShapeId shape);
    bool IsValid(ShapeId shape) const;
    void SetShapeEnabled(ShapeId shape, bool enabled);
    void SetShapeTrigger(ShapeId shape, bool isTrigger);
    // Rebuilds the shape (how scale and size changes arrive). Pairs that still touch afterwards do
    // not fire a second begin.
    void SetShapeGeometry(ShapeId shape, const ShapeGeometry& geometry);

    // Advances by `dt` seconds (8 velocity and 3 position iterations) and queues contact begins.
    void Step(float dt);
    // The begins queued since the last call, in the order Box2D found them. A shape destroyed after
    // this returns may still appear in the vector: the caller checks its own objects.
    std::vector<ContactBegin> TakeContactBegins();

    // The enabled shape (triggers included) containing `point`; the smallest by area when several
    // do (the most specific thing under a click). Null when none.
    void* PointQuery(Vector2 point) const;
    // Every enabled shape the segment crosses, one hit per shape, nearest first. Shapes containing
    // `from` come first at distance 0 (Box2D alone misses a ray that starts inside a shape); ties
    // go to the smaller shape, as in PointQuery.
    std::vector<Hit> LineCastAll(Vector2 from, Vector2 to) const;
    // The first hit of LineCastAll along `direction` up to `distance` (infinite is clamped).
    std::optional<Hit> RayCast(Vector2 origin, Vector2 direction, float distance) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::detail
