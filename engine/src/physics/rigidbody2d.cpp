#include "engine/physics/rigidbody2d.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "physics/physics_system.h"

namespace spire {

using detail::PhysicsSystem;

// A copy (Instantiate) takes the settings, not the original's body.
Rigidbody2D::Rigidbody2D(const Rigidbody2D& other)
    : Component(other),
      m_type(other.m_type),
      m_velocity(other.m_velocity),
      m_freezeRotation(other.m_freezeRotation) {}

Rigidbody2D::~Rigidbody2D() {
    // Normally gone at OnDestroy; a body made for a rigidbody that never woke still leaves.
    if (m_body)
        if (PhysicsSystem* system = PhysicsSystem::Find())
            system->RemoveRigidbody(*this, PhysicsSystem::Reattach::No);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (m_type == type) return;
    m_type = type;
    if (m_body) PhysicsSystem::Find()->RigidbodyKindChanged(*this);
}

void Rigidbody2D::SetVelocity(Vector2 velocity) {
    m_velocity = velocity;
    if (m_body) PhysicsSystem::Find()->RigidbodyVelocityChanged(*this);
}

void Rigidbody2D::SetFreezeRotation(bool freeze) {
    if (m_freezeRotation == freeze) return;
    m_freezeRotation = freeze;
    if (m_body) PhysicsSystem::Find()->RigidbodyRotationChanged(*this);
}

void Rigidbody2D::MovePosition(Vector2 position) {
    Transform* t = GetTransform();
    if (!t) return;
    t->SetPosition({position.x, position.y, t->Position().z});
    if (m_body) PhysicsSystem::Find()->RigidbodyMoved(*this);
}

void Rigidbody2D::Awake() {
    PhysicsSystem::Of(Engine::Current()).AddRigidbody(*this);
}

void Rigidbody2D::OnDestroy() {
    if (!m_body) return;
    // Colliders that stay (the object lives on) move to the next rigidbody up, or become static.
    const auto reattach = GetGameObject()->IsDestroyRequested() ? PhysicsSystem::Reattach::No
                                                                : PhysicsSystem::Reattach::Yes;
    PhysicsSystem::Find()->RemoveRigidbody(*this, reattach);
}

}  // namespace spire
