/*
 * Runs the game frame by frame and owns its objects, scenes and systems. Tick starts queued
 * components, updates them, resumes routines, runs the late updates, then destroys what was asked
 * for and loads a pending scene. One store owns the objects; the frame lists, tag index and queues
 * only point into it. Destruction is therefore deferred: requests are queued, ProcessDestroys runs
 * the hooks, and memory is released once the lists no longer refer to it. Exceptions from hooks
 * are logged and the frame goes on.
 */
#include "engine/core/engine.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <typeinfo>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"

namespace spire {
namespace {
Engine* g_current = nullptr;

std::string TypeNameOf(const Component* c) {
    std::string name = c->TypeName();
    // A TypeName of "Component" is taken as not specific, so the dynamic type is demangled
    // instead. If that fails, the plain name stays; free accepts the null pointer.
    if (name != "Component") return name;
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*c).name(), nullptr, nullptr, &status);
    if (status == 0 && demangled) name = demangled;
    std::free(demangled);
    return name;
}

std::string HookName(const Component* c, const char* hook) {
    return TypeNameOf(c) + "." + hook + " on " + c->GetGameObject()->Name();
}

// The tag every object starts with: too common to be worth an index entry.
constexpr std::string_view kUntagged = "Untagged";

// Destroyed entries of the store and the frame lists leave a hole (nullptr) at once and are
// closed up once they are a fair share of the list, so a frame that destroys a few objects
// costs what they cost, not a walk over the whole scene.
bool WorthClosing(size_t holes, size_t size) {
    // 65 holes in a list of 200 are closed up (260 > 200), but in a list of 300 they are not. Up
    // to 64 holes stay whatever the size.
    return holes > 64 && holes * 4 > size;
}
}  // namespace

struct Engine::Impl {
    std::vector<std::shared_ptr<GameObject>> objects;  // creation order; nullptr: released
    size_t objectHoles = 0;
    // Serials grow with creation and never change, unlike store indexes, which move when holes are
    // closed; the tag lists are sorted by them.
    uint64_t nextSerial = 1;
    // Objects by tag (all but the untagged), in creation order.
    std::map<std::string, std::vector<GameObject*>, std::less<>> tagged;
    std::vector<Component*> updaters;  // nullptr: destroyed
    std::vector<Component*> lateUpdaters;
    size_t updaterHoles = 0;
    size_t lateUpdaterHoles = 0;
    // Taken out of their scene by DestroyNow, released at the end of ProcessDestroys.
    std::vector<GameObject*> dying;
    // Objects whose m_components still list destroyed components.
    std::vector<GameObject*> pruning;
    // Weak, so waiting for Start does not keep a destroyed component alive.
    std::vector<std::weak_ptr<Component>> startQueue;
    struct Delayed {
        std::weak_ptr<GameObject> object;
        double at;
    };
    std::vector<Delayed> delayedDestroys;
    std::vector<std::weak_ptr<GameObject>> destroyQueue;
    std::vector<std::weak_ptr<Component>> componentDestroyQueue;
    bool anyDestroyed = false;
    std::map<std::string, SceneManager::Builder, std::less<>> registry;
    // Present from construction, so ActiveScene can dereference it before the first load.
    std::unique_ptr<Scene> active = std::make_unique<Scene>("");
    Scene persistent{"DontDestroyOnLoad"};
    std::optional<std::string> pendingLoad;
};

Engine::Engine()
    : m_impl(std::make_unique<Impl>()), m_routines(std::make_unique<RoutineScheduler>()) {
    g_current = this;
    Time::Reset();
    Input::Reset();
    Application::ResetQuit();
}

Engine::~Engine() {
    // Tear everything down while this engine is still current, so OnDestroy hooks can use it.
    m_routines->StopAll();
    for (const auto& object : m_impl->objects)
        if (object && object->m_scene && !object->m_transform.Parent()) DestroyNow(object.get());
    // Parent and child links are cut while all the objects are still alive; the store frees them
    // only after this loop.
    for (const auto& object : m_impl->objects)
        if (object) object->m_transform.DetachFromParent();
    m_impl->tagged.clear();
    m_impl->objects.clear();
    m_systems.clear();
    m_routines.reset();
    // An engine constructed later has already replaced this one as current and must stay so.
    if (g_current == this) g_current = nullptr;
}

Engine& Engine::Current() {
    if (!g_current) throw std::logic_error("no engine is running");
    return *g_current;
}
bool Engine::HasCurrent() {
    return g_current != nullptr;
}

void Engine::StartWithScene(const std::string& name) {
    // Set without the check in RequestSceneLoad; LoadPendingScene logs an unregistered name and
    // leaves the active scene as it is.
    m_impl->pendingLoad = name;
    LoadPendingScene();
}

void Engine::Tick(float deltaSeconds) {
    m_inFrame = true;
    Time::BeginFrame(deltaSeconds);
    RunStarts();
    for (size_t i = 0; i < m_systems.size(); ++i)
        RunGuarded("system", [&] { m_systems[i]->BeforeUpdate(); });
    RunUpdates(false);
    m_routines->ResumeDue(Time::FrameCount(), Time::TimeSinceStart());
    // By index: a system may be installed while another runs (the first collider made by one).
    for (size_t i = 0; i < m_systems.size(); ++i)
        RunGuarded("system", [&] { m_systems[i]->AfterUpdate(deltaSeconds); });
    RunUpdates(true);
    // Destruction waits until both update passes are over, so nothing is released while RunUpdates
    // walks its list. The scene load follows the systems' EndOfFrame, so components built by it
    // get their Start in the next Tick.
    ProcessDestroys();
    for (size_t i = 0; i < m_systems.size(); ++i)
        RunGuarded("system", [&] { m_systems[i]->EndOfFrame(); });
    LoadPendingScene();
    Input::EndFrame();
    m_inFrame = false;
}

void Engine::RunStarts() {
    // Components queued while starting begin next frame.
    std::vector<std::weak_ptr<Component>> queue;
    queue.swap(m_impl->startQueue);
    for (const auto& weak : queue) {
        std::shared_ptr<Component> c = weak.lock();
        if (!c || c->m_destroyed || c->m_started) continue;
        // Cleared before the active check, so that QueueStart accepts the component again when
        // SetEnabled or OnActiveChanged brings it back.
        c->m_inStartQueue = false;
        if (!c->IsActiveAndEnabled()) continue;  // queued again when it becomes active
        c->m_started = true;
        RunGuarded(HookName(c.get(), "Start"), [&] { c->Start(); });
    }
}

void Engine::RunUpdates(bool late) {
    std::vector<Component*>& list = late ? m_impl->lateUpdaters : m_impl->updaters;
    // The walk is by index because an Update may add components and reallocate the list. Destroyed
    // entries become nullptr in place, so the indexes hold until ProcessDestroys closes the list
    // up.
    const size_t count = list.size();  // components added during the loop wait for their Start
    for (size_t i = 0; i < count; ++i) {
        Component* c = list[i];
        if (!c || !c->m_started || !c->m_enabled || c->m_destroyed ||
            !c->m_gameObject->m_activeInHierarchy)
            continue;
        // Guarded here instead of through RunGuarded, so the hook name is built only when
        // something is thrown, not for each component in each frame.
        try {
            late ? c->LateUpdate() : c->Update();
        } catch (...) {
            LogException(HookName(c, late ? "LateUpdate" : "Update"), std::current_exception());
        }
    }
}

GameObject* Engine::NewObject(std::string name, Scene* scene) {
    auto object = std::make_shared<GameObject>(std::move(name));
    object->m_scene = scene;
    object->m_serial = m_impl->nextSerial++;
    // m_storeIndex must equal the object's position in the store: ProcessDestroys uses it to
    // release the object without a search.
    object->m_storeIndex = m_impl->objects.size();
    m_impl->objects.push_back(object);
    return object.get();
}

// Only components with the matching hook bit enter a frame list, and each remembers its slot so
// DestroyComponentNow can blank it directly. On an inactive object Awake is left to
// OnActiveChanged.
void Engine::OnComponentAttached(Component* c) {
    if (c->m_hooks & hooks::kUpdate) {
        c->m_updateSlot = m_impl->updaters.size();
        m_impl->updaters.push_back(c);
    }
    if (c->m_hooks & hooks::kLateUpdate) {
        c->m_lateUpdateSlot = m_impl->lateUpdaters.size();
        m_impl->lateUpdaters.push_back(c);
    }
    if (c->m_gameObject->m_activeInHierarchy) {
        c->m_awoken = true;
        RunGuarded(HookName(c, "Awake"), [c] { c->Awake(); });
        // Awake may have disabled the component or deactivated its object, so the state is read
        // again.
        if (c->m_enabled && !c->m_destroyed && c->m_gameObject->m_activeInHierarchy) {
            c->m_enabledCalled = true;
            RunGuarded(HookName(c, "OnEnable"), [c] { c->OnEnable(); });
        }
    }
    QueueStart(c);
}

void Engine::QueueStart(Component* c) {
    // A component has at most one place in the queue and is started at most once.
    if (c->m_started || c->m_inStartQueue || c->m_destroyed) return;
    c->m_inStartQueue = true;
    m_impl->startQueue.push_back(c->weak_from_this());
}

void Engine::OnActiveChanged(GameObject* object) {
    // Copy: hooks may add components.
    const auto components = object->m_components;
    for (const auto& c : components) {
        if (c->m_destroyed) continue;
        if (object->m_activeInHierarchy) {
            if (!c->m_awoken) {
                c->m_awoken = true;
                RunGuarded(HookName(c.get(), "Awake"), [&] { c->Awake(); });
            }
            // Checked afresh because the Awake above, or that of an earlier component, may have
            // deactivated the object.
            if (c->m_enabled && !c->m_enabledCalled && object->m_activeInHierarchy) {
                c->m_enabledCalled = true;
                RunGuarded(HookName(c.get(), "OnEnable"), [&] { c->OnEnable(); });
            }
            QueueStart(c.get());
        } else if (c->m_enabledCalled) {
            c->m_enabledCalled = false;
            RunGuarded(HookName(c.get(), "OnDisable"), [&] { c->OnDisable(); });
        }
    }
}

// Expects m_tag to hold the new tag already. Lists stay sorted by serial, whatever the order of
// tagging: an object with serial 5 joining 3, 7 and 9 goes between 3 and 7.
void Engine::OnTagChanged(GameObject* object, std::string_view oldTag) {
    auto bySerial = [](const GameObject* a, const GameObject* b) {
        return a->m_serial < b->m_serial;
    };
    if (oldTag != kUntagged)
        if (auto it = m_impl->tagged.find(oldTag); it != m_impl->tagged.end()) {
            auto& list = it->second;
            auto at = std::lower_bound(list.begin(), list.end(), object, bySerial);
            if (at != list.end() && *at == object) list.erase(at);
            if (list.empty()) m_impl->tagged.erase(it);
        }
    if (object->m_tag == kUntagged) return;
    auto it = m_impl->tagged.find(object->m_tag);
    if (it == m_impl->tagged.end())
        it = m_impl->tagged.emplace(object->m_tag, std::vector<GameObject*>{}).first;
    auto& list = it->second;
    list.insert(std::upper_bound(list.begin(), list.end(), object, bySerial), object);
}

void Engine::RequestDestroy(GameObject* object, float delaySeconds) {
    // A delayed request leaves m_destroyRequested unset, so an immediate one can still overtake
    // it. With a delay of 2 at time 10 it falls due in the first ProcessDestroys at time 12 or
    // later.
    if (delaySeconds > 0) {
        m_impl->delayedDestroys.push_back(
            {object->weak_from_this(), Time::TimeSinceStart() + delaySeconds});
        return;
    }
    if (object->m_destroyRequested) return;
    object->m_destroyRequested = true;
    m_impl->destroyQueue.push_back(object->weak_from_this());
}

void Engine::RequestDestroy(Component* component) {
    // Duplicates do no harm: DestroyComponentNow returns at once for a component already
    // destroyed.
    m_impl->componentDestroyQueue.push_back(component->weak_from_this());
}

void Engine::DestroyComponentNow(Component* c) {
    if (c->m_destroyed) return;
    if (c->m_enabledCalled) {
        c->m_enabledCalled = false;
        RunGuarded(HookName(c, "OnDisable"), [c] { c->OnDisable(); });
    }
    // OnDestroy runs only for a component that was awoken, and after its OnDisable.
    if (c->m_awoken) RunGuarded(HookName(c, "OnDestroy"), [c] { c->OnDestroy(); });
    c->m_destroyed = true;
    // Out of the frame lists before its memory can go; its place is closed up later.
    if (c->m_updateSlot != Component::kNoSlot) {
        m_impl->updaters[c->m_updateSlot] = nullptr;
        c->m_updateSlot = Component::kNoSlot;
        ++m_impl->updaterHoles;
    }
    if (c->m_lateUpdateSlot != Component::kNoSlot) {
        m_impl->lateUpdaters[c->m_lateUpdateSlot] = nullptr;
        c->m_lateUpdateSlot = Component::kNoSlot;
        ++m_impl->lateUpdaterHoles;
    }
    GameObject* owner = c->m_gameObject;
    owner->ForgetLookups();
    // The flag puts an owner on the pruning list once, however many of its components go. Until
    // ProcessDestroys prunes it, the object still holds the destroyed component.
    if (!owner->m_pruneComponents) {
        owner->m_pruneComponents = true;
        m_impl->pruning.push_back(owner);
    }
    m_impl->anyDestroyed = true;
}

// An object's own components go before its children: for P with child C, the hooks of P run first,
// then those of C. Both lists are copied because hooks may change them.
void Engine::DestroyNow(GameObject* object) {
    object->m_destroyRequested = true;
    const auto components = object->m_components;
    for (const auto& c : components) DestroyComponentNow(c.get());
    const std::vector<Transform*> children = object->m_transform.Children();
    for (Transform* child : children) DestroyNow(child->GetGameObject());
    // A null scene means the object is already on the dying list; adding it twice would release
    // its store slot twice.
    if (object->m_scene) m_impl->dying.push_back(object);
    object->m_scene = nullptr;  // marks it for removal from the store
    m_impl->anyDestroyed = true;
}

void Engine::ProcessDestroys() {
    const double now = Time::TimeSinceStart();
    std::erase_if(m_impl->delayedDestroys, [&](const Impl::Delayed& d) {
        if (d.object.expired()) return true;
        if (d.at > now) return false;
        RequestDestroy(d.object.lock().get(), 0);
        return true;
    });
    // OnDestroy may destroy more; run until nothing is left.
    while (!m_impl->destroyQueue.empty() || !m_impl->componentDestroyQueue.empty()) {
        // The queues are emptied before their entries are handled, so requests made by hooks
        // collect for the next round of the loop.
        auto components = std::move(m_impl->componentDestroyQueue);
        m_impl->componentDestroyQueue.clear();
        for (const auto& weak : components)
            if (auto c = weak.lock()) DestroyComponentNow(c.get());
        auto objects = std::move(m_impl->destroyQueue);
        m_impl->destroyQueue.clear();
        for (const auto& weak : objects)
            if (auto o = weak.lock(); o && o->m_scene) DestroyNow(o.get());
    }
    if (!m_impl->anyDestroyed) return;
    m_impl->anyDestroyed = false;

    // The destroyed left the frame lists as they went (DestroyComponentNow); close them up.
    auto close = [](std::vector<Component*>& list, size_t& holes, size_t Component::*slot) {
        if (!WorthClosing(holes, list.size())) return;
        std::erase(list, nullptr);
        // Slots must match positions again after the erase: with 65 holes ahead of it, a component
        // in slot 100 moves to 35.
        for (size_t i = 0; i < list.size(); ++i) list[i]->*slot = i;
        holes = 0;
    };
    close(m_impl->updaters, m_impl->updaterHoles, &Component::m_updateSlot);
    close(m_impl->lateUpdaters, m_impl->lateUpdaterHoles, &Component::m_lateUpdateSlot);
    for (GameObject* o : std::exchange(m_impl->pruning, {})) {
        o->m_pruneComponents = false;
        // A released object goes whole.
        if (o->m_scene)
            std::erase_if(o->m_components, [](const auto& c) { return c->m_destroyed; });
    }
    std::vector<std::shared_ptr<GameObject>> released;  // freed after the store is consistent
    for (GameObject* o : std::exchange(m_impl->dying, {})) {
        if (o->m_tag != kUntagged) {
            const std::string tag = o->m_tag;
            // Untagging first makes OnTagChanged only remove the object from its old list, before
            // its memory can go.
            o->m_tag = kUntagged;
            OnTagChanged(o, tag);
        }
        released.push_back(std::move(m_impl->objects[o->m_storeIndex]));
        ++m_impl->objectHoles;
    }
    if (WorthClosing(m_impl->objectHoles, m_impl->objects.size())) {
        std::erase(m_impl->objects, nullptr);
        for (size_t i = 0; i < m_impl->objects.size(); ++i) m_impl->objects[i]->m_storeIndex = i;
        m_impl->objectHoles = 0;
    }
    // Detached while the released objects are all still held by this vector, which lets go of them
    // on return.
    for (const auto& o : released) o->m_transform.DetachFromParent();
}

Scene& Engine::ActiveScene() {
    return *m_impl->active;
}
Scene& Engine::PersistentScene() {
    return m_impl->persistent;
}

void Engine::RequestSceneLoad(std::string name) {
    // An unknown name leaves an earlier pending load in place; among valid requests before the
    // load, the last one wins.
    if (!m_impl->registry.contains(name)) {
        Debug::LogError("LoadScene: no scene named \"" + name + "\"");
        return;
    }
    m_impl->pendingLoad = std::move(name);
}

void Engine::LoadPendingScene() {
    if (!m_impl->pendingLoad) return;
    // Taken and cleared before any hook or builder runs, so a load requested by them stays pending
    // for a later Tick.
    const std::string name = std::move(*m_impl->pendingLoad);
    m_impl->pendingLoad.reset();
    auto it = m_impl->registry.find(name);
    if (it == m_impl->registry.end()) {
        Debug::LogError("LoadScene: no scene named \"" + name + "\"");
        return;
    }
    // Everything of the old scene goes, OnDestroy included.
    Scene* old = m_impl->active.get();
    // Only roots are requested, since DestroyNow takes their children along. Objects of the
    // persistent scene are skipped.
    for (GameObject* object : AllObjects())
        if (object->m_scene == old && !object->m_transform.Parent()) RequestDestroy(object, 0);
    ProcessDestroys();
    auto next = std::make_unique<Scene>(name);
    for (const auto& object : m_impl->objects)  // made by an OnDestroy during the unload
        if (object && object->m_scene == old) object->m_scene = next.get();
    // This frees the old Scene, so the survivors had to be moved to the new one first.
    m_impl->active = std::move(next);
    SceneManager::Builder builder = it->second;  // the builder may re-register scenes
    RunGuarded("building scene " + name, [&] { builder(*m_impl->active); });
}

void Engine::RegisterScene(std::string name, SceneManager::Builder builder) {
    m_impl->registry[std::move(name)] = std::move(builder);
}

bool Engine::IsSceneRegistered(std::string_view name) const {
    return m_impl->registry.find(name) != m_impl->registry.end();
}

std::vector<std::string> Engine::RegisteredSceneNames() const {
    std::vector<std::string> names;
    for (const auto& [name, builder] : m_impl->registry) names.push_back(name);
    return names;
}

std::vector<GameObject*> Engine::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(m_impl->objects.size());
    for (const auto& o : m_impl->objects)
        if (o && o->m_scene) out.push_back(o.get());
    return out;
}

size_t Engine::ObjectCount() const {
    // Destroyed objects still count until ProcessDestroys releases them, though AllObjects already
    // leaves them out.
    return m_impl->objects.size() - m_impl->objectHoles;
}

void Engine::ForEachTagged(std::string_view tag,
                           const std::function<bool(GameObject*)>& visit) const {
    // Untagged objects have no index entry, so this case walks the whole store. In both cases
    // visit returns false to stop, and it must leave the tags and the store unchanged, as the
    // lists are walked directly.
    if (tag == kUntagged) {
        for (const auto& o : m_impl->objects)
            if (o && o->m_scene && o->m_tag == tag && !visit(o.get())) return;
        return;
    }
    auto it = m_impl->tagged.find(tag);
    if (it == m_impl->tagged.end()) return;
    // Objects destroyed this frame are out of their scene already, as in AllObjects.
    for (GameObject* o : it->second)
        if (o->m_scene && !visit(o)) return;
}

}  // namespace spire
