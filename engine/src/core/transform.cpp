/*
 * Derives world poses from local ones by walking the parent links on each call, so no cached world
 * state can go stale. Positions go through a composed 2D affine map, while rotation is a plain sum
 * and scale a per-axis product along the chain. The setters convert a world value back to the
 * parent's frame. SetParent keeps both sides of the link, m_parent and m_children, in agreement.
 */
#include "engine/core/transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace spire {
namespace {

// 2D affine map with depth passed through (scaled and offset).
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
    float zs = 1, tz = 0;

    static Affine Local(Vector3 pos, float degrees, Vector3 scale) {
        const float r = degrees * std::numbers::pi_v<float> / 180.f;
        const float cs = std::cos(r), sn = std::sin(r);
        // Scale applies first, then rotation, then translation. Position (10, 0), 90 degrees and
        // scale (2, 1) take the point (1, 0) to about (10, 2).
        return {cs * scale.x, sn * scale.x, -sn * scale.y, cs * scale.y,
                pos.x,        pos.y,        scale.z,       pos.z};
    }
    Affine operator*(const Affine& m) const {  // this ∘ m
        return {a * m.a + c * m.b,
                b * m.a + d * m.b,
                a * m.c + c * m.d,
                b * m.c + d * m.d,
                a * m.tx + c * m.ty + tx,
                b * m.tx + d * m.ty + ty,
                zs * m.zs,
                zs * m.tz + tz};
    }
    Vector3 Apply(Vector3 p) const {
        return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty, zs * p.z + tz};
    }
    Vector3 ApplyInverse(Vector3 p) const {
        const float det = a * d - b * c;
        // A zero scale flattens the map and leaves nothing to invert, so the result is the zero
        // vector instead of a division by zero.
        if (std::abs(det) < 1e-12f || std::abs(zs) < 1e-12f) return {};
        const float x = p.x - tx, y = p.y - ty;
        return {(d * x - c * y) / det, (-b * x + a * y) / det, (p.z - tz) / zs};
    }
};

Affine WorldOf(const Transform* t) {
    Affine m = Affine::Local(t->LocalPosition(), t->LocalRotation(), t->LocalScale());
    // Each ancestor is multiplied on the left, so the innermost transform acts on a point first.
    for (const Transform* p = t->Parent(); p; p = p->Parent())
        m = Affine::Local(p->LocalPosition(), p->LocalRotation(), p->LocalScale()) * m;
    return m;
}

}  // namespace

Vector3 Transform::Position() const {
    return m_parent ? WorldOf(m_parent).Apply(m_localPosition) : m_localPosition;
}

void Transform::SetPosition(Vector3 position) {
    m_localPosition = m_parent ? WorldOf(m_parent).ApplyInverse(position) : position;
}

float Transform::Rotation() const {
    float r = m_localRotation;
    // The sum is not wrapped: 300 under a parent at 100 reads as 400.
    for (const Transform* p = m_parent; p; p = p->m_parent) r += p->m_localRotation;
    return r;
}

void Transform::SetRotation(float degrees) {
    m_localRotation = degrees - (m_parent ? m_parent->Rotation() : 0.f);
}

Vector3 Transform::LossyScale() const {
    Vector3 s = m_localScale;
    for (const Transform* p = m_parent; p; p = p->m_parent)
        s = {s.x * p->m_localScale.x, s.y * p->m_localScale.y, s.z * p->m_localScale.z};
    return s;
}

Vector3 Transform::TransformPoint(Vector3 local) const {
    return WorldOf(this).Apply(local);
}
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
    return WorldOf(this).ApplyInverse(world);
}

void Transform::SetParent(Transform* parent, KeepWorld keepWorld) {
    if (parent == m_parent) return;
    if (parent && (parent == this || parent->IsChildOf(this))) return;  // would make a cycle
    // The world pose is read while the old parent is still linked; after the detach these calls
    // would give other values.
    const Vector3 worldPos = Position();
    const float worldRot = Rotation();
    const Vector3 worldScale = LossyScale();
    DetachFromParent();
    m_parent = parent;
    if (parent) parent->m_children.push_back(this);
    if (keepWorld == KeepWorld::Yes) {
        // SetPosition and SetRotation convert through m_parent, so the new parent must already be
        // in place.
        SetPosition(worldPos);
        SetRotation(worldRot);
        const Vector3 ps = parent ? parent->LossyScale() : Vector3::One();
        // A world scale of 2 under a parent scale of 4 gives 0.5 locally. Where the parent's scale
        // is nearly 0, the world value is kept as it is.
        auto div = [](float v, float by) { return std::abs(by) < 1e-12f ? v : v / by; };
        m_localScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
    }
    m_owner->RefreshActiveInHierarchy(parent ? parent->m_owner->ActiveInHierarchy() : true);
    if (parent) m_owner->m_scene = parent->m_owner->m_scene;
}

void Transform::DetachFromParent() {
    if (!m_parent) return;
    // Only the link is cut; the local pose stays, so the world pose may change.
    std::erase(m_parent->m_children, this);
    m_parent = nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        // Empty segments are skipped, so "/a//b" finds the same as "a/b", and an empty path gives
        // this transform itself.
        if (name.empty()) continue;
        const Transform* next = nullptr;
        for (const Transform* child : current->m_children)
            if (child->m_owner->Name() == name) {
                // Among children of the same name the first is taken, and the search doesn't come
                // back to try the others.
                next = child;
                break;
            }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

bool Transform::IsChildOf(const Transform* ancestor) const {
    // The walk starts at this transform, so it counts as a child of itself.
    for (const Transform* p = this; p; p = p->m_parent)
        if (p == ancestor) return true;
    return false;
}

Transform* Transform::Root() {
    Transform* t = this;
    while (t->m_parent) t = t->m_parent;
    return t;
}

}  // namespace spire
