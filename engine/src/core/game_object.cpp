/*
 * Builds game objects, copies whole trees of them, and keeps tag, active state and scene
 * membership in step with the engine. New objects come from the current Engine, which also
 * receives destroy requests and is told of attached components, tag changes and active changes.
 * The hierarchy lives in each object's Transform, so recursive work walks the transform's children
 * and steps back to their objects. An object's effective active flag combines its own flag with
 * its parent's, and changes flow from parent to child. Lookups by name or tag return only objects
 * that are active in the hierarchy.
 */
#include "engine/core/game_object.h"

#include <utility>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"

namespace spire {

GameObject::GameObject(std::string name) : m_name(std::move(name)) {}

GameObject::~GameObject() {
    // Children are owned by the engine's store too; only unlink them here.
    m_transform.DetachFromParent();
    // The children outlive this transform, so a parent pointer left in place would dangle.
    for (Transform* child : m_transform.m_children) child->m_parent = nullptr;
}

GameObject* GameObject::Create(std::string name, Transform* parent) {
    Engine& engine = Engine::Current();
    // A child joins its parent's scene, which need not be the active one; an object without a
    // parent goes to the active scene.
    GameObject* object = engine.NewObject(
        std::move(name), parent ? parent->GetGameObject()->GetScene() : &engine.ActiveScene());
    if (parent) object->m_transform.SetParent(parent, Transform::KeepWorld::No);
    return object;
}

GameObject* GameObject::Instantiate(const GameObject& original, Vector3 position, float rotation,
                                    Transform* parent) {
    // Copies one level and recurses, so children come out in the same order.
    auto copy = [](auto& self, const GameObject& from, Transform* to) -> GameObject* {
        GameObject* object = Create(from.m_name, to);
        object->SetTag(from.m_tag);
        object->m_transform.SetLocalPosition(from.m_transform.LocalPosition());
        object->m_transform.SetLocalRotation(from.m_transform.LocalRotation());
        object->m_transform.SetLocalScale(from.m_transform.LocalScale());
        // Set before the components are attached, so OnComponentAttached already finds the copied
        // active flag on the object.
        object->SetActive(from.m_activeSelf);
        for (const auto& component : from.m_components) {
            // A component marked destroyed can still sit in the source's list; copying it would
            // bring it back to life.
            if (component->m_destroyed) continue;
            std::shared_ptr<Component> clone = component->Clone();
            if (!clone) {
                Debug::LogWarning(std::string("Instantiate: ") + component->TypeName() + " of " +
                                  from.m_name + " cannot be copied; left out");
                continue;
            }
            // The hook mask is taken from the source component, because AttachComponent overwrites
            // whatever the clone holds.
            object->AttachComponent(std::move(clone), component->m_hooks);
        }
        for (const Transform* child : from.m_transform.Children())
            self(self, *child->GetGameObject(), &object->m_transform);
        return object;
    };
    GameObject* object = copy(copy, original, parent);
    // Applied once the tree is complete, replacing the root's copied local position and rotation.
    // Children keep their local values and so follow the root, and the copied scale stays.
    object->m_transform.SetPosition(position);
    object->m_transform.SetRotation(rotation);
    return object;
}

void GameObject::Destroy(GameObject* object, float delaySeconds) {
    if (object) Engine::Current().RequestDestroy(object, delaySeconds);
}

void GameObject::Destroy(Component* component) {
    if (component) Engine::Current().RequestDestroy(component);
}

// Detaches the object from its parent first, then points it and all its descendants at the
// persistent scene, so that no part of the subtree still belongs to the old one.
void GameObject::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    object->m_transform.SetParent(nullptr);
    Scene* persistent = &Engine::Current().PersistentScene();
    auto move = [persistent](auto& self, GameObject* o) -> void {
        o->m_scene = persistent;
        for (Transform* child : o->m_transform.Children()) self(self, child->GetGameObject());
    };
    move(move, object);
}

// The first path segment must name a root object; the rest is resolved by that root's transform.
// For "A/B/C" the root name is "A" and the remainder "B/C"; without a slash, substr takes the
// whole text. An inactive or missing match doesn't end the search, since a later root may have the
// same name.
GameObject* GameObject::Find(std::string_view nameOrPath) {
    const size_t slash = nameOrPath.find('/');
    const std::string_view rootName = nameOrPath.substr(0, slash);
    for (GameObject* object : Engine::Current().AllObjects()) {
        if (object->m_transform.Parent() || object->m_name != rootName) continue;
        if (slash == std::string_view::npos) {
            if (object->m_activeInHierarchy) return object;
            continue;
        }
        if (Transform* t = object->m_transform.Find(nameOrPath.substr(slash + 1));
            t && t->GetGameObject()->m_activeInHierarchy)
            return t->GetGameObject();
    }
    return nullptr;
}

// The callback's result steers the walk: true asks for the next object, false ends it at the first
// active one.
GameObject* GameObject::FindWithTag(std::string_view tag) {
    GameObject* found = nullptr;
    Engine::Current().ForEachTagged(tag, [&](GameObject* object) {
        if (!object->m_activeInHierarchy) return true;
        found = object;
        return false;
    });
    return found;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    Engine::Current().ForEachTagged(tag, [&](GameObject* object) {
        if (object->m_activeInHierarchy) out.push_back(object);
        return true;
    });
    return out;
}

void GameObject::SetTag(std::string tag) {
    if (tag == m_tag) return;
    // The new tag is in place before the engine is told, so the old one has to be passed along
    // separately.
    std::string old = std::exchange(m_tag, std::move(tag));
    if (m_serial && Engine::HasCurrent()) Engine::Current().OnTagChanged(this, old);
}

// Changes the object's own flag, then works out the effective one. Under an inactive parent,
// switching on leaves m_activeInHierarchy false and sends no notification. A root counts as having
// an active parent.
void GameObject::SetActive(bool active) {
    if (m_activeSelf == active) return;
    m_activeSelf = active;
    const Transform* parent = m_transform.Parent();
    RefreshActiveInHierarchy(parent ? parent->GetGameObject()->m_activeInHierarchy : true);
}

void GameObject::RefreshActiveInHierarchy(bool parentActive) {
    const bool now = parentActive && m_activeSelf;
    if (now != m_activeInHierarchy) {
        // Stored before the notification, so hooks see the new state and a nested SetActive
        // compares against it.
        m_activeInHierarchy = now;
        if (Engine::HasCurrent()) Engine::Current().OnActiveChanged(this);
        // A hook switched this object the other way meanwhile; that call refreshed the children.
        if (m_activeInHierarchy != now) return;
    }
    // Copy: a hook may reparent children while we walk them.
    const std::vector<Transform*> children = m_transform.Children();
    for (Transform* child : children) child->GetGameObject()->RefreshActiveInHierarchy(now);
}

GameObject* GameObject::FindChild(std::string_view path) const {
    Transform* t = m_transform.Find(path);
    // A path that resolves to this very transform isn't a child, so it gives null.
    return t && t != &m_transform ? t->GetGameObject() : nullptr;
}

void GameObject::AttachComponent(std::shared_ptr<Component> component, uint8_t hooks) {
    Component* raw = component.get();
    raw->m_gameObject = this;
    raw->m_hooks = hooks;
    // Drops lifecycle state the component may bring along, such as flags copied with a clone, so
    // it starts as newly attached.
    raw->m_awoken = raw->m_started = raw->m_enabledCalled = raw->m_destroyed = false;
    raw->m_inStartQueue = false;
    raw->m_updateSlot = raw->m_lateUpdateSlot = Component::kNoSlot;
    m_components.push_back(std::move(component));
    ForgetLookups();
    // Comes last, when the component is in the list and its owner and hooks are set. The raw
    // pointer is still good after the move, as the list now holds the ownership.
    Engine::Current().OnComponentAttached(raw);
}

}  // namespace spire
