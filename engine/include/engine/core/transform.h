#pragma once
// Position (x, y, depth), rotation about the depth axis and local scale of a GameObject, and its
// place in the hierarchy. Owned by its GameObject; lives exactly as long as it.
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace spire {

class GameObject;

class Transform {
  public:
    explicit Transform(GameObject* owner) : m_owner(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject* GetGameObject() const { return m_owner; }

    // World space.
    Vector3 Position() const;
    void SetPosition(Vector3 position);
    float Rotation() const;  // degrees, counter-clockwise
    void SetRotation(float degrees);
    Vector3 LossyScale() const;

    // Parent space.
    Vector3 LocalPosition() const { return m_localPosition; }
    void SetLocalPosition(Vector3 position) { m_localPosition = position; }
    float LocalRotation() const { return m_localRotation; }
    void SetLocalRotation(float degrees) { m_localRotation = degrees; }
    Vector3 LocalScale() const { return m_localScale; }
    void SetLocalScale(Vector3 scale) { m_localScale = scale; }
    void Translate(Vector3 delta) { SetPosition(Position() + delta); }

    // Points between this object's local space and the world (depth passes through).
    Vector3 TransformPoint(Vector3 local) const;
    Vector3 InverseTransformPoint(Vector3 world) const;

    // Hierarchy. SetParent keeps the world position, rotation and scale when `keepWorld`.
    enum class KeepWorld { No, Yes };
    Transform* Parent() const { return m_parent; }
    void SetParent(Transform* parent, KeepWorld keepWorld = KeepWorld::Yes);
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    Transform* GetChild(int index) const { return m_children.at(index); }
    const std::vector<Transform*>& Children() const { return m_children; }
    // Descendant by a path of names ("MainCamera/CanvasDead/ReviveHere"); inactive ones too.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform* ancestor) const;
    Transform* Root();

  private:
    friend class GameObject;
    friend class Engine;
    void DetachFromParent();

    GameObject* m_owner;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vector3 m_localPosition;
    float m_localRotation = 0;
    Vector3 m_localScale = Vector3::One();
};

}  // namespace spire
