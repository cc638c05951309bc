#pragma once
// Behaviour attached to a GameObject. Override the hooks you need; each runs inside the
// exception boundary, so a throwing hook is logged and the frame goes on.
//
// Life cycle: Awake when the object is first active after the component is added; OnEnable /
// OnDisable as the component or object becomes active or inactive; Start once, at the beginning
// of the first frame in which it is active (a component added during a frame starts on the next
// one); Update and LateUpdate every frame while active and enabled; OnDestroy at the end of the
// frame in which it (or its object, or its scene) was destroyed.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/routine.h"

namespace spire {

class GameObject;
class Transform;
class Collider2D;
struct Collision2D;

class Component : public std::enable_shared_from_this<Component> {
  public:
    Component() = default;
    Component(const Component&) = default;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject* GetGameObject() const { return m_gameObject; }
    Transform* GetTransform() const;

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    bool IsActiveAndEnabled() const;

    // Convenience lookups on the owning object.
    template <class T>
    T* GetComponent() const;

    // Starts a routine owned by this component: its first step runs now, inside this call, up to
    // its first wait. It ends when the component is destroyed or its scene unloads.
    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    template <class T = Component>
    Ref<T> SelfRef() {
        return Ref<T>(std::static_pointer_cast<T>(shared_from_this()));
    }

    // Hooks.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}

    // Copies this component for GameObject::Instantiate of an existing object. Components that
    // are copy-constructible get this for free; references they hold are not remapped.
    virtual std::shared_ptr<Component> Clone() const { return nullptr; }

    // Short type name for dumps and logs.
    virtual const char* TypeName() const { return "Component"; }

  private:
    friend class GameObject;
    friend class Engine;
    GameObject* m_gameObject = nullptr;
    bool m_enabled = true;
    bool m_awoken = false;
    bool m_started = false;
    bool m_enabledCalled = false;  // OnEnable ran without a matching OnDisable
    bool m_destroyed = false;
    bool m_inStartQueue = false;
    uint8_t m_hooks = 0;  // which per-frame hooks the concrete type overrides
    // Places in the engine's Update and LateUpdate lists (kNoSlot when not in one).
    static constexpr size_t kNoSlot = static_cast<size_t>(-1);
    size_t m_updateSlot = kNoSlot;
    size_t m_lateUpdateSlot = kNoSlot;
};

// Marks a component type with a name for dumps and gives it Clone by copy construction.
#define SPIRE_COMPONENT(Type)                                    \
    const char* TypeName() const override {                      \
        return #Type;                                            \
    }                                                            \
    std::shared_ptr<::spire::Component> Clone() const override { \
        if constexpr (std::is_copy_constructible_v<Type>)        \
            return std::make_shared<Type>(*this);                \
        else                                                     \
            return nullptr;                                      \
    }

}  // namespace spire
