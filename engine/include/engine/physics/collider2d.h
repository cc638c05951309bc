#pragma once
// 2D colliders: circle, box and capsule, each a trigger (senses overlaps, pushes nothing) or a
// solid. A collider follows its object's world transform; its size scales with the object's scale.
// Component::SetEnabled switches it on and off, and so does its object's active flag.
// Contact begins arrive after the frame's Updates as OnTriggerEnter2D / OnCollisionEnter2D on the
// enabled components of both objects (and of the object holding the Rigidbody2D, when that is a
// parent), once per begin, each call inside the exception boundary. A handler's changes take effect
// at once: a begin whose collider an earlier handler switched off is dropped, and an object it
// destroyed or deactivated hears nothing more that frame.
// Colliders of one Rigidbody2D never touch each other. A collider without a Rigidbody2D is static:
// moving its object teleports it. The first collider or rigidbody installs the physics system.
// Main thread only.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire {

class Rigidbody2D;
class GameObject;
namespace detail {
class PhysicsSystem;
struct ColliderBinding;
}  // namespace detail

class Collider2D : public Component {
  public:
    Collider2D() = default;
    Collider2D(const Collider2D& other);
    ~Collider2D() override;

    bool IsTrigger() const { return m_isTrigger; }
    void SetTrigger(bool isTrigger);
    Vector2 Offset() const { return m_offset; }
    void SetOffset(Vector2 offset);
    // The Rigidbody2D on this object or its nearest ancestor, if any.
    Rigidbody2D* AttachedRigidbody() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Shape description for the physics system, in the object's local units (before scale).
    virtual int ShapeKind() const = 0;      // 0 circle, 1 box, 2 capsule
    virtual Vector2 ShapeSize() const = 0;  // radius in x (and y) for circles
    virtual bool ShapeVertical() const { return true; }

  protected:
    // Size or direction changed: the shape is rebuilt at once, so queries see it.
    void ShapeChanged();

  private:
    friend class detail::PhysicsSystem;
    bool m_isTrigger = false;
    Vector2 m_offset;
    detail::ColliderBinding* m_binding = nullptr;  // owned by the physics system; null when unbound
};

class CircleCollider2D : public Collider2D {
  public:
    SPIRE_COMPONENT(CircleCollider2D)
    float Radius() const { return m_radius; }
    void SetRadius(float radius) {
        m_radius = radius;
        ShapeChanged();
    }
    int ShapeKind() const override { return 0; }
    Vector2 ShapeSize() const override { return {m_radius, m_radius}; }

  private:
    float m_radius = 0.5f;
};

class BoxCollider2D : public Collider2D {
  public:
    SPIRE_COMPONENT(BoxCollider2D)
    Vector2 Size() const { return m_size; }
    void SetSize(Vector2 size) {
        m_size = size;
        ShapeChanged();
    }
    int ShapeKind() const override { return 1; }
    Vector2 ShapeSize() const override { return m_size; }

  private:
    Vector2 m_size{1, 1};
};

enum class CapsuleDirection2D { Vertical, Horizontal };

class CapsuleCollider2D : public Collider2D {
  public:
    SPIRE_COMPONENT(CapsuleCollider2D)
    Vector2 Size() const { return m_size; }
    void SetSize(Vector2 size) {
        m_size = size;
        ShapeChanged();
    }
    CapsuleDirection2D Direction() const { return m_direction; }
    void SetDirection(CapsuleDirection2D d) {
        m_direction = d;
        ShapeChanged();
    }
    int ShapeKind() const override { return 2; }
    Vector2 ShapeSize() const override { return m_size; }
    bool ShapeVertical() const override { return m_direction == CapsuleDirection2D::Vertical; }

  private:
    Vector2 m_size{0.5f, 1};
    CapsuleDirection2D m_direction = CapsuleDirection2D::Vertical;
};

// What OnCollisionEnter2D receives: the other side of the contact.
struct Collision2D {
    Collider2D* collider = nullptr;       // the other collider
    Collider2D* otherCollider = nullptr;  // this side's collider
    GameObject* gameObject = nullptr;     // the other collider's object
};

}  // namespace spire
