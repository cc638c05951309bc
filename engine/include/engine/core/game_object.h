#pragma once
// A named object in a scene: tag, active flag, a Transform, components, children.
//
// The Engine owns every GameObject; code holds raw pointers for the current frame and Ref<> for
// longer. Destroy takes effect at the end of the frame. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "engine/core/transform.h"

namespace spire {

class Scene;

class GameObject : public std::enable_shared_from_this<GameObject> {
  public:
    // Creates an object in the active scene (or under `parent`, in the parent's scene).
    static GameObject* Create(std::string name, Transform* parent = nullptr);
    // Copies `original` with its children and copyable components (see Component::Clone).
    static GameObject* Instantiate(const GameObject& original, Vector3 position, float rotation = 0,
                                   Transform* parent = nullptr);
    // Destroys the object with its children at the end of this frame, or after `delaySeconds`.
    static void Destroy(GameObject* object, float delaySeconds = 0);
    static void Destroy(Component* component);
    // Keeps a root object alive across scene loads.
    static void DontDestroyOnLoad(GameObject* object);

    // Lookup across the loaded scenes. Find takes a root name, or a path whose first name is a
    // root ("Canvas/Panel/Ok"); only active objects are found, like the tag lookups.
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

    explicit GameObject(std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& Tag() const { return m_tag; }
    void SetTag(std::string tag);
    bool CompareTag(std::string_view tag) const { return m_tag == tag; }

    bool ActiveSelf() const { return m_activeSelf; }
    bool ActiveInHierarchy() const { return m_activeInHierarchy; }
    void SetActive(bool active);

    Transform* GetTransform() { return &m_transform; }
    const Transform* GetTransform() const { return &m_transform; }
    Scene* GetScene() const { return m_scene; }
    bool IsDestroyRequested() const { return m_destroyRequested; }
    Ref<GameObject> SelfRef() { return Ref<GameObject>(shared_from_this()); }

    // Components. AddComponent runs Awake and OnEnable at once when the object is active.
    template <class T, class... Args>
    T* AddComponent(Args&&... args);
    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // Calls `visit(T*)` for each component GetComponents would return, without a copy. Adding
    // or destroying a component of this object from `visit` ends the walk.
    template <class T, class F>
    void ForEachComponent(F&& visit) const;
    // This object first, then descendants depth first; inactive ones only when asked.
    enum class IncludeInactive { No, Yes };
    template <class T>
    T* GetComponentInChildren(IncludeInactive include = IncludeInactive::No) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(IncludeInactive include = IncludeInactive::No) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::shared_ptr<Component>>& Components() const { return m_components; }

    // Descendant by path of names; inactive descendants are found too.
    GameObject* FindChild(std::string_view path) const;
    template <class T>
    T* FindChild(std::string_view path) const {
        GameObject* child = FindChild(path);
        return child ? child->GetComponent<T>() : nullptr;
    }

  private:
    friend class Engine;
    friend class Transform;
    void AttachComponent(std::shared_ptr<Component> component, uint8_t hooks);
    void RefreshActiveInHierarchy(bool parentActive);

    // Look-ups by type are cached per object: the matches of a type (its own `items`, from
    // `first`, `count` of them) are found once with dynamic_cast and kept until a component is
    // added or destroyed, which forgets every entry.
    struct Lookup {
        const void* type;
        uint32_t first;
        uint32_t count;
    };
    template <class T>
    Lookup LookupOf() const;
    void ForgetLookups() const {
        m_lookups.clear();
        m_lookupItems.clear();
        ++m_lookupGeneration;
    }

    std::string m_name;
    std::string m_tag = "Untagged";
    bool m_activeSelf = true;
    bool m_activeInHierarchy = true;
    bool m_destroyRequested = false;
    Transform m_transform{this};
    Scene* m_scene = nullptr;
    size_t m_storeIndex = 0;
    uint64_t m_serial = 0;           // creation order among the engine's objects, from 1
    bool m_pruneComponents = false;  // destroyed components wait to leave m_components
    std::vector<std::shared_ptr<Component>> m_components;
    mutable std::vector<Lookup> m_lookups;
    mutable std::vector<void*> m_lookupItems;
    mutable uint32_t m_lookupGeneration = 0;
};

namespace detail {
// One address per component type: the key of the per-object look-up cache.
template <class T>
struct TypeKey {
    static constexpr char id = 0;
};
}  // namespace detail

// Hook bits recorded at AddComponent, so the frame loop only calls what a type overrides.
namespace hooks {
constexpr uint8_t kUpdate = 1;
constexpr uint8_t kLateUpdate = 2;

template <class T>
constexpr uint8_t Of() {
    uint8_t bits = 0;
    if constexpr (!std::is_same_v<decltype(&T::Update), void (Component::*)()>) bits |= kUpdate;
    if constexpr (!std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>)
        bits |= kLateUpdate;
    return bits;
}
}  // namespace hooks

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "AddComponent needs a Component type");
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AttachComponent(std::move(component), hooks::Of<T>());
    return raw;
}

template <class T>
GameObject::Lookup GameObject::LookupOf() const {
    using U = std::remove_cv_t<T>;
    const void* key = &detail::TypeKey<U>::id;
    for (const Lookup& entry : m_lookups)
        if (entry.type == key) return entry;
    Lookup entry{key, static_cast<uint32_t>(m_lookupItems.size()), 0};
    for (const auto& c : m_components)
        if (auto* t = dynamic_cast<U*>(c.get()); t && !c->m_destroyed) {
            m_lookupItems.push_back(static_cast<void*>(t));
            ++entry.count;
        }
    m_lookups.push_back(entry);
    return entry;
}

template <class T>
T* GameObject::GetComponent() const {
    const Lookup entry = LookupOf<T>();
    return entry.count ? static_cast<std::remove_cv_t<T>*>(m_lookupItems[entry.first]) : nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponents() const {
    const Lookup entry = LookupOf<T>();
    std::vector<T*> out;
    out.reserve(entry.count);
    for (uint32_t i = 0; i < entry.count; ++i)
        out.push_back(static_cast<std::remove_cv_t<T>*>(m_lookupItems[entry.first + i]));
    return out;
}

template <class T, class F>
void GameObject::ForEachComponent(F&& visit) const {
    const Lookup entry = LookupOf<T>();
    const uint32_t generation = m_lookupGeneration;
    for (uint32_t i = 0; i < entry.count && generation == m_lookupGeneration; ++i)
        visit(static_cast<std::remove_cv_t<T>*>(m_lookupItems[entry.first + i]));
}

template <class T>
T* GameObject::GetComponentInChildren(IncludeInactive include) const {
    if (include == IncludeInactive::No && !m_activeInHierarchy) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (Transform* child : m_transform.Children())
        if (T* found = child->GetGameObject()->GetComponentInChildren<T>(include)) return found;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(IncludeInactive include) const {
    std::vector<T*> out;
    if (include == IncludeInactive::No && !m_activeInHierarchy) return out;
    for (T* own : GetComponents<T>()) out.push_back(own);
    for (Transform* child : m_transform.Children())
        for (T* found : child->GetGameObject()->GetComponentsInChildren<T>(include))
            out.push_back(found);
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &m_transform; t; t = t->Parent())
        if (T* found = t->GetGameObject()->GetComponent<T>()) return found;
    return nullptr;
}

template <class T>
T* Component::GetComponent() const {
    return m_gameObject ? m_gameObject->GetComponent<T>() : nullptr;
}

}  // namespace spire
