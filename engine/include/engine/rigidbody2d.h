#pragma once
// A 2D rigid body for the colliders on its object and its children. Dynamic bodies are moved by
// the simulation (velocity, pushes from solids) and write their position back to the transform;
// kinematic bodies go where their transform or velocity puts them and are never pushed; static
// ones stay. The world has no gravity (a top-down game).
#include "engine/component.h"
#include "engine/math.h"

namespace spire {

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

class Rigidbody2D : public Component {
public:
    SPIRE_COMPONENT(Rigidbody2D)

    RigidbodyType2D BodyType() const { return m_type; }
    void SetBodyType(RigidbodyType2D type);
    Vector2 Velocity() const { return m_velocity; }
    void SetVelocity(Vector2 velocity);
    bool FreezeRotation() const { return m_freezeRotation; }
    void SetFreezeRotation(bool freeze);
    // Moves the object; solids on the way are not swept (a teleport, like setting the position).
    void MovePosition(Vector2 position);

private:
    RigidbodyType2D m_type = RigidbodyType2D::Dynamic;
    Vector2 m_velocity;
    bool m_freezeRotation = true;
};

}  // namespace spire
