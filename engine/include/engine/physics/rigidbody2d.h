#pragma once
// A 2D rigid body for the colliders on its object and its children. Dynamic bodies are moved by
// the simulation (velocity, pushes from solids) and write their position back to the transform;
// kinematic bodies go where their transform or velocity puts them and are never pushed; static
// ones stay. The world has no gravity (a top-down game). Moving the transform of any body teleports
// it. Main thread only.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire {

namespace detail {
class PhysicsSystem;
struct BodyRecord;
}  // namespace detail

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
  public:
    SPIRE_COMPONENT(Rigidbody2D)
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& other);
    ~Rigidbody2D() override;

    RigidbodyType2D BodyType() const { return m_type; }
    void SetBodyType(RigidbodyType2D type);
    // The simulated velocity (world units per second), as of the last physics step.
    Vector2 Velocity() const { return m_velocity; }
    void SetVelocity(Vector2 velocity);
    bool FreezeRotation() const { return m_freezeRotation; }
    void SetFreezeRotation(bool freeze);
    // Moves the object; solids on the way are not swept (a teleport, like setting the position).
    void MovePosition(Vector2 position);

    void Awake() override;
    void OnDestroy() override;

  private:
    friend class detail::PhysicsSystem;
    RigidbodyType2D m_type = RigidbodyType2D::Dynamic;
    Vector2 m_velocity;
    bool m_freezeRotation = true;
    detail::BodyRecord* m_body = nullptr;  // owned by the physics system; null when unbound
};

}  // namespace spire
