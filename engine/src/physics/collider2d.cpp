/*
 * Forwards a collider's life cycle and setting changes to the physics system. Awake registers the
 * collider, which sets m_binding; OnDestroy or the destructor takes it out again. While there is
 * no binding, changes are only stored in the fields and get read when the collider is registered.
 */
#include "engine/physics/collider2d.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics/rigidbody2d.h"
#include "physics/physics_system.h"

namespace spire {

using detail::PhysicsSystem;

// A copy (Instantiate) takes the settings, not the original's place in the world.
Collider2D::Collider2D(const Collider2D& other)
    : Component(other), m_isTrigger(other.m_isTrigger), m_offset(other.m_offset) {}

Collider2D::~Collider2D() {
    // Normally gone at OnDestroy; a collider freed without one (never awoken) still leaves.
    if (m_binding)
        if (PhysicsSystem* system = PhysicsSystem::Find()) system->RemoveCollider(*this);
}

void Collider2D::SetTrigger(bool isTrigger) {
    if (m_isTrigger == isTrigger) return;
    m_isTrigger = isTrigger;
    // The system's destructor clears m_binding, so a set binding means the system has not been
    // torn down.
    if (m_binding) PhysicsSystem::Find()->ColliderTriggerChanged(*this);
}

void Collider2D::SetOffset(Vector2 offset) {
    m_offset = offset;
    ShapeChanged();
}

void Collider2D::ShapeChanged() {
    if (m_binding) PhysicsSystem::Find()->ColliderShapeChanged(*this);
}

Rigidbody2D* Collider2D::AttachedRigidbody() const {
    // Looked up in the hierarchy on each call, not taken from the binding.
    return GetGameObject() ? GetGameObject()->GetComponentInParent<Rigidbody2D>() : nullptr;
}

void Collider2D::Awake() {
    // The first collider to wake installs the physics system if the engine has none yet.
    PhysicsSystem::Of(Engine::Current()).AddCollider(*this);
}

void Collider2D::OnEnable() {
    if (m_binding) PhysicsSystem::Find()->ColliderEnabledChanged(*this);
}

void Collider2D::OnDisable() {
    if (m_binding) PhysicsSystem::Find()->ColliderEnabledChanged(*this);
}

void Collider2D::OnDestroy() {
    if (m_binding) PhysicsSystem::Find()->RemoveCollider(*this);
}

}  // namespace spire
