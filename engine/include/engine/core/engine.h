#pragma once
// The engine instance: owns every object, the scenes, the routine scheduler and the per-frame
// systems, and runs one frame per Tick. Exactly one Engine exists at a time (constructing it
// makes it current); the static facades (GameObject::Find, SceneManager, Time, …) act on it.
// Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace spire {

class Component;
class GameObject;

// A subsystem that takes part in every frame (physics, networking, …). Hooks do nothing by
// default. The engine owns installed systems.
class EngineSystem {
  public:
    virtual ~EngineSystem() = default;
    // After Starts, before Updates: this frame's input meets what the last frame showed.
    virtual void BeforeUpdate() {}
    // After Updates and routines, before LateUpdate.
    virtual void AfterUpdate(float /*deltaSeconds*/) {}
    // At the end of the frame, after destroyed objects are gone and before a scene load.
    virtual void EndOfFrame() {}
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static bool HasCurrent();

    // Builds the named scene at once (start-up); objects start on the first frame.
    void StartWithScene(const std::string& name);

    // One frame: time, Starts, Updates, routines, systems, LateUpdates, destroys, scene load.
    void Tick(float deltaSeconds);

    RoutineScheduler& Routines() { return *m_routines; }
    // Installs a system; the engine owns it. Returns the raw pointer for the caller's use.
    template <class T>
    T* InstallSystem(std::unique_ptr<T> system) {
        T* raw = system.get();
        m_systems.push_back(std::move(system));
        return raw;
    }
    template <class T>
    T* GetSystem() const {
        for (const auto& s : m_systems)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // Every live object, in creation order (roots and children of all loaded scenes).
    std::vector<GameObject*> AllObjects() const;
    size_t ObjectCount() const;
    // Calls `visit` for each live object with `tag`, in creation order, while it returns true.
    // `visit` must not change tags.
    void ForEachTagged(std::string_view tag, const std::function<bool(GameObject*)>& visit) const;

    // --- used by GameObject, Component and SceneManager ---
    GameObject* NewObject(std::string name, Scene* scene);
    void RequestDestroy(GameObject* object, float delaySeconds);
    void RequestDestroy(Component* component);
    void OnComponentAttached(Component* component);
    void QueueStart(Component* component);
    void OnActiveChanged(GameObject* object);
    void OnTagChanged(GameObject* object, std::string_view oldTag);
    Scene& ActiveScene();
    Scene& PersistentScene();
    void RequestSceneLoad(std::string name);
    void RegisterScene(std::string name, SceneManager::Builder builder);
    bool IsSceneRegistered(std::string_view name) const;
    std::vector<std::string> RegisteredSceneNames() const;
    bool InFrame() const { return m_inFrame; }

  private:
    struct Impl;
    void RunStarts();
    void RunUpdates(bool late);
    void ProcessDestroys();
    void DestroyNow(GameObject* object);
    void DestroyComponentNow(Component* component);
    void LoadPendingScene();

    std::unique_ptr<Impl> m_impl;
    std::unique_ptr<RoutineScheduler> m_routines;
    std::vector<std::unique_ptr<EngineSystem>> m_systems;
    bool m_inFrame = false;
};

}  // namespace spire
