#pragma once
// Queries of the 2D physics world. They see the colliders where their objects are now: the first
// query of a frame (and every query between frames) brings the world up to the transforms, so
// objects moved earlier in the frame are found where they went. Switched-off colliders (disabled,
// or on an inactive object) are never hit. Main thread only.
#include <optional>
#include <vector>

#include "engine/core/math.h"

namespace spire {

class Collider2D;

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Vector2 point;
    Vector2 normal;
    float distance = 0;
    float fraction = 0;
    explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
  public:
    // The enabled collider (triggers included) containing the point; the smallest when several do.
    static Collider2D* OverlapPoint(Vector2 point);
    // The first collider along the ray; a zero distance asks what is at the origin (a click).
    static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance);
    // Every collider crossing the segment from `from` to `to`, nearest first, one hit each.
    static std::vector<RaycastHit2D> LinecastAll(Vector2 from, Vector2 to);
    static RaycastHit2D Linecast(Vector2 from, Vector2 to);
};

}  // namespace spire
