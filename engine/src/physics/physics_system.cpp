/*
 * Keeps the physics world and the transform hierarchy in step. Each frame AfterUpdate copies poses
 * into the world, steps it, writes the results back and then reports new contacts. A
 * ColliderBinding ties a collider to its shape; a BodyRecord ties a Rigidbody2D, or a single
 * collider without one, to a body. Both live in deques where the last entry fills a hole, so
 * pointers to the moved record must be patched. Colliders waiting for a body queue in m_pending
 * and re-parented ones in m_reattach, and Sync empties both.
 */
#include "physics/physics_system.h"

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <typeinfo>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"

namespace spire::detail {
namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;

BodyKind KindOf(RigidbodyType2D type) {
    switch (type) {
        case RigidbodyType2D::Dynamic:
            return BodyKind::Dynamic;
        case RigidbodyType2D::Kinematic:
            return BodyKind::Kinematic;
        case RigidbodyType2D::Static:
            return BodyKind::Static;
    }
    // Reached only by a value outside the enumerators, which is treated as static.
    return BodyKind::Static;
}

bool Same(Vector2 a, Vector2 b) {
    // Exact comparison is intended for detecting changes against a remembered value; a tolerance
    // would let small moves go unnoticed.
    return a.x == b.x && a.y == b.y;
}
bool Same(Vector3 a, Vector3 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// World pose with the root case inline: most bodies belong to root objects.
Vector3 PositionOf(const Transform& t) {
    return t.Parent() ? t.Position() : t.LocalPosition();
}
float RotationOf(const Transform& t) {
    return t.Parent() ? t.Rotation() : t.LocalRotation();
}
Vector3 ScaleOf(const Transform& t) {
    return t.Parent() ? t.LossyScale() : t.LocalScale();
}

// Identifies the chain of ancestors; 0 for a root.
uintptr_t ChainOf(const Transform& transform) {
    // The multiplication makes the order of ancestors count: parent P under G gives P * 1000003 +
    // G, with unsigned wrap-around. A change anywhere up the chain, not just of the direct parent,
    // is meant to show.
    uintptr_t chain = 0;
    for (const Transform* p = transform.Parent(); p; p = p->Parent())
        chain = chain * 1000003u + reinterpret_cast<uintptr_t>(p);
    return chain;
}

// The nearest Rigidbody2D on the object or an ancestor, other than `excluded` (one going away).
Rigidbody2D* FindRigidbody(const GameObject& object, const Rigidbody2D* excluded) {
    for (const Transform* t = object.GetTransform(); t; t = t->Parent()) {
        const GameObject* o = t->GetGameObject();
        Rigidbody2D* first = o->GetComponent<Rigidbody2D>();
        if (!first) continue;
        if (first != excluded) return first;
        // The excluded body was found first, but another Rigidbody2D on the same object still
        // comes before any on an ancestor.
        for (Rigidbody2D* rb : o->GetComponents<Rigidbody2D>())
            if (rb != excluded) return rb;
    }
    return nullptr;
}

std::string HookName(const Component& c, const char* hook) {
    std::string name = c.TypeName();
    // A type that reports just the base name is identified by its C++ type name instead.
    if (name == "Component") {
        int status = 0;
        char* demangled = abi::__cxa_demangle(typeid(c).name(), nullptr, nullptr, &status);
        if (status == 0 && demangled) name = demangled;
        // __cxa_demangle returns memory from malloc, so it is released with free; a null from a
        // failed call is fine here.
        std::free(demangled);
    }
    return name + "." + hook + " on " + c.GetGameObject()->Name();
}

// Deactivated, or going at the end of the frame with itself or an ancestor.
bool Removed(const GameObject& object) {
    if (!object.ActiveInHierarchy()) return true;
    // A destroy request on an ancestor takes this object with it, so each level up to the root is
    // checked.
    for (const Transform* t = object.GetTransform(); t; t = t->Parent())
        if (t->GetGameObject()->IsDestroyRequested()) return true;
    return false;
}

// A collider still taking part in the world: not switched off or destroyed since the step.
bool Live(const Collider2D& c) {
    return c.IsActiveAndEnabled() && !Removed(*c.GetGameObject());
}

// Hands the contact to every enabled component of `object`, stopping if a handler destroys or
// deactivates the object. Components added by a handler wait for the next contact.
void Notify(GameObject& object, bool isTrigger, Collider2D& other, const Collision2D& collision) {
    const auto& components = object.Components();
    const size_t count = components.size();
    // The count is fixed at the start to leave out additions, and the live size is checked too
    // because a handler may remove components.
    for (size_t i = 0; i < count && i < components.size(); ++i) {
        if (Removed(object)) return;
        // The copy keeps the component alive through its own handler, even if that handler removes
        // it from the list.
        const std::shared_ptr<Component> c = components[i];
        if (!c->IsActiveAndEnabled()) continue;
        try {
            if (isTrigger)
                c->OnTriggerEnter2D(&other);
            else
                c->OnCollisionEnter2D(collision);
        } catch (...) {
            // An exception is logged and goes no further, so the remaining components still get
            // the contact.
            LogException(HookName(*c, isTrigger ? "OnTriggerEnter2D" : "OnCollisionEnter2D"),
                         std::current_exception());
        }
    }
}

}  // namespace

PhysicsSystem& PhysicsSystem::Of(Engine& engine) {
    // Creates the system on first use, while Find only looks for an existing one.
    if (auto* system = engine.GetSystem<PhysicsSystem>()) return *system;
    return *engine.InstallSystem(std::make_unique<PhysicsSystem>(engine));
}

PhysicsSystem* PhysicsSystem::Find() {
    return Engine::HasCurrent() ? Engine::Current().GetSystem<PhysicsSystem>() : nullptr;
}

PhysicsSystem::PhysicsSystem(Engine& engine) : m_engine(engine) {}

PhysicsSystem::~PhysicsSystem() {
    // Components that outlive the engine must not reach back into freed records.
    for (ColliderBinding& binding : m_bindings) binding.collider->m_binding = nullptr;
    for (BodyRecord& body : m_rigidBodies) body.rigidbody->m_body = nullptr;
}

// --- frame ---

void PhysicsSystem::AfterUpdate(float deltaSeconds) {
    // Moves made during the update must reach the world before the step, or the step would work
    // from old poses and WriteBack could overwrite them.
    Sync();
    m_world.Step(deltaSeconds);
    WriteBack();
    // Set before delivery, so a query made from a contact handler uses the stepped world without
    // another sync.
    m_syncedThisFrame = true;
    Deliver();
}

void PhysicsSystem::EndOfFrame() {
    m_syncedThisFrame = false;
}

PhysicsWorld& PhysicsSystem::WorldForQuery() {
    // Within a frame the first query syncs and later ones reuse that state until EndOfFrame clears
    // the flag. Outside a frame the flag stays false, so each query syncs again.
    if (!m_syncedThisFrame) {
        Sync();
        m_syncedThisFrame = m_engine.InFrame();
    }
    return m_world;
}

void PhysicsSystem::Sync() {
    // Waiting colliders get their bodies first, so the walk below already covers them.
    if (!m_pending.empty()) AttachPending(nullptr);
    for (std::deque<BodyRecord>* bodies : {&m_staticBodies, &m_rigidBodies}) {
        // The walk is bound by loads of objects scattered over the heap: ask for them a few ahead.
        constexpr size_t kAhead = 8;
        auto ahead = bodies->begin();
        // Moves the look-ahead iterator up to 8 records in front of the walk; with fewer records
        // it simply stops at the end.
        for (size_t i = 0; i < kAhead && ahead != bodies->end(); ++i) ++ahead;
        for (BodyRecord& body : *bodies) {
            if (ahead != bodies->end()) {
                const char* t = reinterpret_cast<const char*>(ahead->transform);
                // Two hints 64 bytes apart cover neighbouring parts of the transform. A prefetch
                // is only a hint and does not change results.
                __builtin_prefetch(t - 8);
                __builtin_prefetch(t + 56);
                if (ahead->first) __builtin_prefetch(ahead->first);
                ++ahead;
            }
            SyncBody(body);
        }
    }
    // Re-parented colliders change body after the walk, which must not see the lists change.
    while (!m_reattach.empty()) {
        std::vector<ColliderBinding*> moved;
        moved.swap(m_reattach);
        // Detach may move body records but leaves the bindings where they are, so the pointers in
        // this list stay valid.
        for (ColliderBinding* binding : moved) {
            if (binding->body) Detach(*binding);
            Attach(*binding, nullptr);
        }
    }
}

void PhysicsSystem::SyncBody(BodyRecord& body) {
    // A body with a Rigidbody2D follows its owner's active state. While inactive its pose is left
    // alone, and the sync that enables it again also catches up the pose.
    if (body.rigidbody) {
        const bool active = body.owner->ActiveInHierarchy();
        if (active != body.enabled) {
            m_world.SetBodyEnabled(body.id, active);
            body.enabled = active;
        }
        if (!active) return;
    } else if (!body.first->enabled) {
        return;  // a switched-off static collider is placed again when it comes back on
    }
    const Vector3 position = PositionOf(*body.transform);
    const float angle = RotationOf(*body.transform);
    // Only a pose that differs from the remembered one is sent. WriteBack stores the pose it
    // wrote, so the simulation's own movement isn't taken for a move by game code.
    if (position.x != body.position.x || position.y != body.position.y || angle != body.angle) {
        body.position = {position.x, position.y};
        body.angle = angle;
        m_world.SetBodyTransform(body.id, body.position, angle);
    }
    // Attach sets first only on static bodies, which hold exactly one collider; this avoids going
    // through the list.
    if (body.first) {
        SyncShape(*body.first, body);
        return;
    }
    for (ColliderBinding* binding : body.colliders)
        if (binding->enabled) SyncShape(*binding, body);
}

void PhysicsSystem::SyncShape(ColliderBinding& binding, BodyRecord& body) {
    const Transform& t = *binding.transform;
    // A root that was a root when attached has chain 0 and skips the hashing.
    if ((t.Parent() || binding.chain) && ChainOf(t) != binding.chain) {
        // Only queued here, because attaching would change the lists that the caller is walking.
        // Attach computes the geometry anew, so nothing else is needed now.
        m_reattach.push_back(&binding);
        return;
    }
    if (binding.onOwner) {
        // On the body's own object the shape moves with the body, so only a change of scale can
        // alter its geometry. GeometryOf then remembers the new scale.
        if (Same(ScaleOf(t), binding.scale)) return;
        m_world.SetShapeGeometry(binding.shape, GeometryOf(binding, body));
        return;
    }
    // Old values are copied first because GeometryOf overwrites them in the binding; comparing
    // afterwards without copies would find no change.
    const Vector3 scale = binding.scale;
    const Vector2 position = binding.relativePosition;
    const float angle = binding.relativeAngle;
    ShapeGeometry geometry = GeometryOf(binding, body);
    if (Same(scale, binding.scale) && Same(position, binding.relativePosition) &&
        angle == binding.relativeAngle)
        return;
    m_world.SetShapeGeometry(binding.shape, geometry);
}

void PhysicsSystem::WriteBack() {
    for (BodyRecord& body : m_rigidBodies) {
        if (!body.enabled || body.kind == BodyKind::Static) continue;
        bool rotate = false;
        if (body.kind == BodyKind::Kinematic) {
            // Only the owner moves a kinematic body: undo what contacts did to its velocity.
            if (!Same(m_world.GetLinearVelocity(body.id), body.velocity))
                m_world.SetLinearVelocity(body.id, body.velocity);
            // With no velocity of its own a kinematic body has nothing to write back.
            if (body.velocity.x == 0 && body.velocity.y == 0) continue;
        } else {
            // Publishes the simulated velocity to the component, even if the pose turns out
            // unchanged.
            body.rigidbody->m_velocity = m_world.GetLinearVelocity(body.id);
            rotate = !body.rigidbody->m_freezeRotation;
        }
        const Vector2 position = m_world.GetBodyPosition(body.id);
        // When rotation is frozen or the body is kinematic, the remembered angle stands in, so
        // only the position can count as changed.
        const float angle = rotate ? m_world.GetBodyAngle(body.id) : body.angle;
        if (Same(position, body.position) && angle == body.angle) continue;
        Transform* t = body.transform;
        // The simulation is 2D, so the transform's world depth is passed through unchanged.
        t->SetPosition({position.x, position.y, PositionOf(*t).z});
        if (rotate) t->SetRotation(angle);
        // Remember the pose as the transform reads it back, so the next sync sees no move.
        const Vector3 now = PositionOf(*t);
        body.position = {now.x, now.y};
        body.angle = RotationOf(*t);
    }
}

void PhysicsSystem::Deliver() {
    std::vector<ContactBegin> begins = m_world.TakeContactBegins();
    if (begins.empty()) return;
    // Weak handles: a handler may destroy either side, and the frame frees it at its end.
    struct Event {
        std::weak_ptr<Component> a, b;
        bool isTrigger;
    };
    std::vector<Event> events;
    events.reserve(begins.size());
    for (const ContactBegin& begin : begins) {
        auto* a = static_cast<Collider2D*>(begin.userA);
        auto* b = static_cast<Collider2D*>(begin.userB);
        // Handles for all events are taken before the first handler runs, while the raw user
        // pointers can still be used.
        events.push_back({a->weak_from_this(), b->weak_from_this(), begin.isTrigger});
    }
    for (const Event& event : events) {
        const std::shared_ptr<Component> lockedA = event.a.lock();
        const std::shared_ptr<Component> lockedB = event.b.lock();
        if (!lockedA || !lockedB) continue;
        auto& a = static_cast<Collider2D&>(*lockedA);
        auto& b = static_cast<Collider2D&>(*lockedB);
        // Checked for each event, since a handler of an earlier one may have disabled, deactivated
        // or destroyed either collider.
        if (!a.m_binding || !b.m_binding || !Live(a) || !Live(b)) continue;
        // Each side: the collider's object, then the Rigidbody2D's object when that is another.
        auto deliver = [&](Collider2D& self, Collider2D& other) {
            GameObject* own = self.GetGameObject();
            // Found before the first Notify, because a handler may remove the Rigidbody2D and so
            // clear the binding's body.
            GameObject* bodyOwner = nullptr;
            if (const ColliderBinding* binding = self.m_binding;
                binding && binding->body && binding->body->rigidbody)
                bodyOwner = binding->body->owner;
            const Collision2D collision{&other, &self, other.GetGameObject()};
            Notify(*own, event.isTrigger, other, collision);
            if (bodyOwner && bodyOwner != own)
                Notify(*bodyOwner, event.isTrigger, other, collision);
        };
        // The first side's handlers may destroy or deactivate the second object; Notify then
        // returns before calling any of its components.
        deliver(a, b);
        deliver(b, a);
    }
}

// --- bodies and attachment ---

BodyRecord& PhysicsSystem::EnsureBody(Rigidbody2D& rigidbody) {
    // Safe to repeat: an existing record is returned, so both AddRigidbody and Attach can ask for
    // the body, whichever comes first.
    if (rigidbody.m_body) return *rigidbody.m_body;
    // Adding or removing at the end of a deque leaves references to its other elements valid,
    // which lets components and bindings hold pointers to records.
    BodyRecord& body = m_rigidBodies.emplace_back();
    body.slot = m_rigidBodies.size() - 1;
    body.owner = rigidbody.GetGameObject();
    body.transform = body.owner->GetTransform();
    body.rigidbody = &rigidbody;
    body.kind = KindOf(rigidbody.m_type);
    const Vector3 position = PositionOf(*body.transform);
    body.position = {position.x, position.y};
    body.angle = RotationOf(*body.transform);
    body.id = m_world.CreateBody(body.kind, body.position, body.angle, nullptr);
    m_world.SetBodyFixedRotation(body.id, rigidbody.m_freezeRotation);
    m_world.SetLinearVelocity(body.id, rigidbody.m_velocity);
    body.velocity = rigidbody.m_velocity;
    body.enabled = body.owner->ActiveInHierarchy();
    if (!body.enabled) m_world.SetBodyEnabled(body.id, false);
    // The back pointer is what marks the component as having a body; DestroyBody redirects it when
    // the record moves.
    rigidbody.m_body = &body;
    return body;
}

BodyRecord& PhysicsSystem::CreateStaticBody(GameObject& owner) {
    // The record's rigidbody stays unset, which is how Detach and DestroyBody recognise a static
    // body. Two colliders on one object without a Rigidbody2D get a body each.
    BodyRecord& body = m_staticBodies.emplace_back();
    body.slot = m_staticBodies.size() - 1;
    body.owner = &owner;
    body.transform = owner.GetTransform();
    const Vector3 position = PositionOf(*body.transform);
    body.position = {position.x, position.y};
    body.angle = RotationOf(*body.transform);
    body.id = m_world.CreateBody(BodyKind::Static, body.position, body.angle, nullptr);
    return body;
}

void PhysicsSystem::DestroyBody(BodyRecord& body) {
    m_world.DestroyBody(body.id);
    std::deque<BodyRecord>& bodies = body.rigidbody ? m_rigidBodies : m_staticBodies;
    const size_t slot = body.slot;
    // With five records, destroying slot 1 moves the record from slot 4 into it, sets its slot to
    // 1, points its rigidbody and bindings there and drops the last entry. Callers clear their own
    // links to the destroyed body beforehand.
    if (slot != bodies.size() - 1) {
        BodyRecord& hole = bodies[slot];
        hole = std::move(bodies.back());
        hole.slot = slot;
        if (hole.rigidbody) hole.rigidbody->m_body = &hole;
        for (ColliderBinding* binding : hole.colliders) binding->body = &hole;
    }
    bodies.pop_back();  // `body` is gone (or holds the moved entry)
}

void PhysicsSystem::Attach(ColliderBinding& binding, const Rigidbody2D* excluded) {
    GameObject& object = *binding.collider->GetGameObject();
    Rigidbody2D* rigidbody = FindRigidbody(object, excluded);
    BodyRecord& body = rigidbody ? EnsureBody(*rigidbody) : CreateStaticBody(object);
    // A disabled body is left as it is, since SyncBody places it when it is enabled again.
    if (rigidbody && body.enabled) {
        // The shape is placed relative to where the body's owner is now.
        const Vector3 position = PositionOf(*body.transform);
        const float angle = RotationOf(*body.transform);
        if (position.x != body.position.x || position.y != body.position.y || angle != body.angle) {
            body.position = {position.x, position.y};
            body.angle = angle;
            m_world.SetBodyTransform(body.id, body.position, angle);
        }
    }
    binding.body = &body;
    // Must be set before GeometryOf below, which chooses the frame for the shape by it.
    binding.onOwner = body.owner == &object;
    // Remembers the ancestry this choice of body was based on; SyncShape compares against it to
    // notice re-parenting.
    binding.chain = ChainOf(*binding.transform);
    binding.enabled = binding.collider->IsActiveAndEnabled();
    body.colliders.push_back(&binding);
    if (!rigidbody) body.first = &binding;
    ShapeDef def;
    // Also fills in the scale and relative pose that later syncs compare with.
    def.geometry = GeometryOf(binding, body);
    def.isTrigger = binding.collider->IsTrigger();
    def.enabled = binding.enabled;
    def.userData = binding.collider;
    binding.shape = m_world.CreateShape(body.id, def);
}

void PhysicsSystem::Detach(ColliderBinding& binding) {
    BodyRecord* body = binding.body;
    if (!body) return;
    // Cleared first, because DestroyBody may put another record at this address and the binding
    // would then point to a stranger's body.
    binding.body = nullptr;
    if (!body->rigidbody) {
        DestroyBody(*body);  // its only shape goes with it
    } else {
        m_world.DestroyShape(binding.shape);
        // The Rigidbody2D keeps its body even when its last collider leaves.
        std::erase(body->colliders, &binding);
    }
    binding.shape = {};
}

void PhysicsSystem::AttachPending(const Rigidbody2D* excluded) {
    std::vector<ColliderBinding*> pending;
    // Taken out in one go, so the member queue is already empty while the bindings are being
    // attached.
    pending.swap(m_pending);
    for (ColliderBinding* binding : pending) Attach(*binding, excluded);
}

void PhysicsSystem::CopyShapeParameters(ColliderBinding& binding) {
    const Collider2D& c = *binding.collider;
    // Kept in the binding so that syncs can rebuild the geometry without asking the collider;
    // ColliderShapeChanged refreshes them.
    binding.kind = c.ShapeKind();
    binding.size = c.ShapeSize();
    binding.vertical = c.ShapeVertical();
    binding.offset = c.Offset();
}

ShapeGeometry PhysicsSystem::GeometryOf(ColliderBinding& binding, const BodyRecord& body) {
    const Transform& t = *binding.transform;
    const Vector3 scale = ScaleOf(t);
    Vector2 center;
    float angle = 0;
    if (binding.onOwner) {
        // The body carries no scale, so the offset is scaled here. Its sign is kept, and a
        // mirrored object mirrors the offset.
        center = {binding.offset.x * scale.x, binding.offset.y * scale.y};
    } else {
        // A child's collider on its ancestor's body: its place in the body's frame.
        const Vector3 world = t.TransformPoint(binding.offset);
        const Vector2 d{world.x - body.position.x, world.y - body.position.y};
        const float r = -body.angle * kDegToRad;
        const float cs = std::cos(r), sn = std::sin(r);
        // Turns the world offset back by the body's angle. For a body at (10, 0) turned by 90
        // degrees, a point at (10, 2) gives d = (0, 2) and a center of about (2, 0).
        center = {cs * d.x - sn * d.y, sn * d.x + cs * d.y};
        angle = t.Rotation() - body.angle;
    }
    // The inputs and results are remembered on each call, so calling this also resets what
    // SyncShape sees as a change.
    binding.scale = scale;
    binding.relativePosition = center;
    binding.relativeAngle = angle;
    // Sizes use the absolute scale, since a mirrored object must not get a negative extent.
    const float sx = std::abs(scale.x), sy = std::abs(scale.y);
    switch (binding.kind) {
        case 0:
            // A circle can't be stretched, so the larger factor counts: size 0.5 under scale (2,
            // -3) gives 1.5.
            return CircleGeometry{center, binding.size.x * std::max(sx, sy)};
        case 1:
            return BoxGeometry{center, {binding.size.x * sx, binding.size.y * sy}, angle};
        default: {
            // Capsules keep to the body's axes: a child turned by a quarter lies the other way.
            Vector2 size{binding.size.x * sx, binding.size.y * sy};
            bool vertical = binding.vertical;
            // The remainder folds the angle into -90 to 90, as a half turn leaves a capsule
            // unchanged. 170 becomes -10 and keeps the direction; 100 becomes -80, which swaps
            // direction and size.
            if (std::abs(std::remainder(angle, 180.f)) > 45.f) {
                vertical = !vertical;
                size = {size.y, size.x};
            }
            return CapsuleGeometry{
                center, size, vertical ? CapsuleDirection::Vertical : CapsuleDirection::Horizontal};
        }
    }
}

// --- components ---

void PhysicsSystem::AddCollider(Collider2D& collider) {
    if (collider.m_binding) return;
    ColliderBinding& binding = m_bindings.emplace_back();
    binding.slot = m_bindings.size() - 1;
    binding.collider = &collider;
    binding.transform = collider.GetTransform();
    // Must come before Attach, which builds the shape from these values.
    CopyShapeParameters(binding);
    collider.m_binding = &binding;
    Attach(binding, nullptr);
}

void PhysicsSystem::RemoveCollider(Collider2D& collider) {
    ColliderBinding* binding = collider.m_binding;
    if (!binding) return;
    collider.m_binding = nullptr;
    Detach(*binding);
    // Removed from the queues before the move below: the last binding takes over this address, and
    // erasing afterwards would drop that one's entries instead.
    std::erase(m_pending, binding);
    std::erase(m_reattach, binding);
    const size_t slot = binding->slot;
    if (slot != m_bindings.size() - 1) {
        ColliderBinding* last = &m_bindings.back();
        ColliderBinding& hole = m_bindings[slot];
        // Once moved, the last binding has a new address, so its collider, its body's list, the
        // body's first pointer and both queues are all redirected.
        hole = std::move(*last);
        hole.slot = slot;
        hole.collider->m_binding = &hole;
        // A binding still waiting for a body has no list to patch.
        if (hole.body) {
            std::replace(hole.body->colliders.begin(), hole.body->colliders.end(), last, &hole);
            if (hole.body->first == last) hole.body->first = &hole;
        }
        std::replace(m_pending.begin(), m_pending.end(), last, &hole);
        std::replace(m_reattach.begin(), m_reattach.end(), last, &hole);
    }
    m_bindings.pop_back();
}

void PhysicsSystem::ColliderEnabledChanged(Collider2D& collider) {
    ColliderBinding* binding = collider.m_binding;
    if (!binding) return;
    const bool enabled = collider.IsActiveAndEnabled();
    if (enabled == binding->enabled) return;
    // Set before SyncBody, which skips a static body whose collider is marked as off.
    binding->enabled = enabled;
    if (!binding->body) return;  // attached (with the right state) at the next sync
    if (enabled) {
        // Place it where its object is now before it touches anything.
        SyncBody(*binding->body);
        // The sync may have found the collider re-parented and queued it; a full Sync then moves
        // it to its new body before it is switched on.
        if (!m_reattach.empty()) Sync();
    }
    // Read again through the binding, because reattaching may have replaced both body and shape.
    if (binding->body) m_world.SetShapeEnabled(binding->shape, enabled);
}

void PhysicsSystem::ColliderShapeChanged(Collider2D& collider) {
    ColliderBinding* binding = collider.m_binding;
    if (!binding) return;
    CopyShapeParameters(*binding);
    // Without a body the copied values simply wait for Attach.
    if (binding->body)
        m_world.SetShapeGeometry(binding->shape, GeometryOf(*binding, *binding->body));
}

void PhysicsSystem::ColliderTriggerChanged(Collider2D& collider) {
    ColliderBinding* binding = collider.m_binding;
    // The flag isn't kept in the binding; a collider without a body has it read by Attach.
    if (binding && binding->body) m_world.SetShapeTrigger(binding->shape, collider.IsTrigger());
}

void PhysicsSystem::AddRigidbody(Rigidbody2D& rigidbody) {
    EnsureBody(rigidbody);
    // Colliders already on this object or below it whose nearest rigidbody is now this one move
    // over. (Detaching a static body may move this one's record: it is looked up afresh each time.)
    for (Collider2D* c : rigidbody.GetGameObject()->GetComponentsInChildren<Collider2D>(
             GameObject::IncludeInactive::Yes)) {
        // Inactive objects are searched as well, as their colliders may already be registered. One
        // without a binding has not been added yet and will find this body by itself.
        ColliderBinding* binding = c->m_binding;
        if (!binding || binding->body == rigidbody.m_body) continue;
        // A collider with a nearer Rigidbody2D, or another one found first on the same object,
        // stays where it is.
        if (FindRigidbody(*c->GetGameObject(), nullptr) != &rigidbody) continue;
        if (binding->body)
            Detach(*binding);
        else
            std::erase(m_pending, binding);
        // The binding has neither body nor queue entry at this point, so it cannot be attached a
        // second time by the next sync.
        Attach(*binding, nullptr);
    }
}

void PhysicsSystem::RemoveRigidbody(Rigidbody2D& rigidbody, Reattach reattach) {
    BodyRecord* body = rigidbody.m_body;
    if (!body) return;
    rigidbody.m_body = nullptr;
    for (ColliderBinding* binding : body->colliders) {
        binding->body = nullptr;
        binding->shape = {};
        // The colliders outlive the body and wait here for a new one. Unless reattachment is asked
        // for, that happens at the next Sync, and colliders removed before then never get a
        // needless body.
        m_pending.push_back(binding);
    }
    body->colliders.clear();
    DestroyBody(*body);  // its shapes go with it
    // The component going away is excluded, so the search passes over it and takes another
    // Rigidbody2D or falls back to a static body.
    if (reattach == Reattach::Yes) AttachPending(&rigidbody);
}

void PhysicsSystem::RigidbodyKindChanged(Rigidbody2D& rigidbody) {
    if (BodyRecord* body = rigidbody.m_body) {
        body->kind = KindOf(rigidbody.m_type);
        m_world.SetBodyKind(body->id, body->kind);
        // The component keeps its own velocity while static, so changing the kind back applies it
        // again.
        body->velocity = body->kind == BodyKind::Static ? Vector2{} : rigidbody.m_velocity;
        m_world.SetLinearVelocity(body->id, body->velocity);
    }
}

void PhysicsSystem::RigidbodyVelocityChanged(Rigidbody2D& rigidbody) {
    if (BodyRecord* body = rigidbody.m_body; body && body->kind != BodyKind::Static) {
        // WriteBack restores this value on kinematic bodies, so it has to follow each change.
        body->velocity = rigidbody.m_velocity;
        m_world.SetLinearVelocity(body->id, body->velocity);
    }
}

void PhysicsSystem::RigidbodyRotationChanged(Rigidbody2D& rigidbody) {
    if (BodyRecord* body = rigidbody.m_body)
        m_world.SetBodyFixedRotation(body->id, rigidbody.m_freezeRotation);
}

void PhysicsSystem::RigidbodyMoved(Rigidbody2D& rigidbody) {
    // Sends the new pose to the world at once instead of waiting for the next Sync.
    if (BodyRecord* body = rigidbody.m_body) SyncBody(*body);
    // SyncBody may have queued re-parented colliders; Sync gives them their proper bodies right
    // away.
    if (!m_reattach.empty()) Sync();
}

}  // namespace spire::detail
