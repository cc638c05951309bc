#pragma once
// The engine system behind Collider2D, Rigidbody2D and Physics2D: it owns the Box2D world, keeps
// one body per Rigidbody2D (carrying the shapes of its colliders) and one static body per collider
// without a Rigidbody2D, follows the objects' transforms, steps the world after the frame's Updates
// and delivers the contact begins to the objects' components.
//
// Installed in the current engine by the first collider or rigidbody (Of); the engine owns it.
// Main thread only.
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/core/engine.h"
#include "physics/physics_world.h"

namespace spire {
class Collider2D;
class Rigidbody2D;
class GameObject;
class Transform;
}  // namespace spire

namespace spire::detail {

class PhysicsSystem;
struct ColliderBinding;

// A Box2D body and the pose of its owner's transform as last synced.
struct BodyRecord {
    GameObject* owner = nullptr;       // the object whose transform places the body
    Transform* transform = nullptr;    // the owner's
    Rigidbody2D* rigidbody = nullptr;  // null: the static body of one collider
    BodyId id;
    BodyKind kind = BodyKind::Static;
    Vector2 position;
    float angle = 0;
    Vector2 velocity;     // as set on the rigidbody (kinematic bodies keep it)
    bool enabled = true;  // rigidbody bodies: the owner is active
    size_t slot = 0;      // index in the system's list of such bodies
    std::vector<ColliderBinding*> colliders;
    ColliderBinding* first = nullptr;  // static bodies: their one collider
};

// A collider's shape on its body, with what it was last built from.
struct ColliderBinding {
    Collider2D* collider = nullptr;
    Transform* transform = nullptr;  // the collider's object's
    BodyRecord* body = nullptr;      // null while waiting to be attached
    ShapeId shape;
    bool enabled = false;  // the shape is on: collider active and enabled
    bool onOwner = false;  // the collider sits on the body's own object
    uintptr_t chain = 0;   // the object's ancestors when attached (a change re-attaches)
    size_t slot = 0;       // index in the system's binding list
    // Local shape parameters, copied from the collider.
    int kind = 0;
    Vector2 size;
    bool vertical = true;
    Vector2 offset;
    // What the current geometry was built from.
    Vector3 scale;
    Vector2 relativePosition;
    float relativeAngle = 0;
};

class PhysicsSystem final : public EngineSystem {
  public:
    // The engine's physics system, installed on first use.
    static PhysicsSystem& Of(Engine& engine);
    // The current engine's physics system if one is installed (queries never install one).
    static PhysicsSystem* Find();

    explicit PhysicsSystem(Engine& engine);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    // Sync, step, write dynamic bodies back, deliver the contact begins.
    void AfterUpdate(float deltaSeconds) override;
    void EndOfFrame() override;

    // Components. The Remove calls are safe from destructors: they use neither the component's
    // virtual functions nor its object.
    void AddCollider(Collider2D& collider);
    void RemoveCollider(Collider2D& collider);
    void ColliderEnabledChanged(Collider2D& collider);
    void ColliderShapeChanged(Collider2D& collider);
    void ColliderTriggerChanged(Collider2D& collider);
    void AddRigidbody(Rigidbody2D& rigidbody);
    enum class Reattach { No, Yes };
    void RemoveRigidbody(Rigidbody2D& rigidbody, Reattach reattach);
    void RigidbodyKindChanged(Rigidbody2D& rigidbody);
    void RigidbodyVelocityChanged(Rigidbody2D& rigidbody);
    void RigidbodyRotationChanged(Rigidbody2D& rigidbody);
    void RigidbodyMoved(Rigidbody2D& rigidbody);

    // Brings the world up to the transforms before a query: always between frames, once per frame
    // inside one (objects moved after a frame's first query are seen from the next sync).
    PhysicsWorld& WorldForQuery();

  private:
    void Sync();
    void SyncBody(BodyRecord& body);
    void SyncShape(ColliderBinding& binding, BodyRecord& body);
    void WriteBack();
    void Deliver();

    BodyRecord& EnsureBody(Rigidbody2D& rigidbody);
    BodyRecord& CreateStaticBody(GameObject& owner);
    void DestroyBody(BodyRecord& body);
    void Attach(ColliderBinding& binding, const Rigidbody2D* excluded);
    void Detach(ColliderBinding& binding);
    void AttachPending(const Rigidbody2D* excluded);
    void CopyShapeParameters(ColliderBinding& binding);
    ShapeGeometry GeometryOf(ColliderBinding& binding, const BodyRecord& body);

    Engine& m_engine;
    PhysicsWorld m_world;
    // Kept in place (a deque) and walked in order every sync: a removal moves the last entry into
    // the hole and repoints whoever refers to it.
    std::deque<BodyRecord> m_staticBodies;  // one per collider without a Rigidbody2D
    std::deque<BodyRecord> m_rigidBodies;   // one per Rigidbody2D
    std::deque<ColliderBinding> m_bindings;
    std::vector<ColliderBinding*> m_pending;   // waiting for a body
    std::vector<ColliderBinding*> m_reattach;  // found re-parented during a sync
    bool m_syncedThisFrame = false;
};

}  // namespace spire::detail
