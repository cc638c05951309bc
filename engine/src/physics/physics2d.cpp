/*
 * Answers point, ray and line queries from the physics world and turns its hits into results that
 * name the collider. Each query goes through WorldForQuery, which may first bring the world up to
 * date with the transforms. Without a physics system the result is empty, and asking does not
 * install one.
 */
#include "engine/physics/physics2d.h"

#include "engine/physics/collider2d.h"
#include "physics/physics_system.h"

namespace spire {
namespace {

using detail::PhysicsSystem;

Collider2D* ColliderOf(void* userData) {
    // Attach stores the collider pointer as the shape's user data, so the cast gives back what was
    // put in; null stays null.
    return static_cast<Collider2D*>(userData);
}

RaycastHit2D ToHit(const detail::Hit& hit) {
    return {ColliderOf(hit.userData), hit.point, hit.normal, hit.distance, hit.fraction};
}

}  // namespace

Collider2D* Physics2D::OverlapPoint(Vector2 point) {
    PhysicsSystem* system = PhysicsSystem::Find();
    return system ? ColliderOf(system->WorldForQuery().PointQuery(point)) : nullptr;
}

RaycastHit2D Physics2D::Raycast(Vector2 origin, Vector2 direction, float distance) {
    PhysicsSystem* system = PhysicsSystem::Find();
    if (!system) return {};
    std::optional<detail::Hit> hit = system->WorldForQuery().RayCast(origin, direction, distance);
    return hit ? ToHit(*hit) : RaycastHit2D{};
}

std::vector<RaycastHit2D> Physics2D::LinecastAll(Vector2 from, Vector2 to) {
    std::vector<RaycastHit2D> out;
    PhysicsSystem* system = PhysicsSystem::Find();
    if (!system) return out;
    const std::vector<detail::Hit> hits = system->WorldForQuery().LineCastAll(from, to);
    out.reserve(hits.size());
    for (const detail::Hit& hit : hits) out.push_back(ToHit(hit));
    return out;
}

RaycastHit2D Physics2D::Linecast(Vector2 from, Vector2 to) {
    PhysicsSystem* system = PhysicsSystem::Find();
    if (!system) return {};
    const Vector2 delta = to - from;
    std::optional<detail::Hit> hit =
        system->WorldForQuery().RayCast(from, delta, delta.Magnitude());
    return hit ? ToHit(*hit) : RaycastHit2D{};
}

}  // namespace spire
