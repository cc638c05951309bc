/*
 * Ties a component to its object and the current engine: switching it on or off runs the matching
 * hook at once, while Start and routines are handed to the engine.
 */
#include "engine/core/component.h"

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace spire {

Transform* Component::GetTransform() const {
    return m_gameObject ? m_gameObject->GetTransform() : nullptr;
}

bool Component::IsActiveAndEnabled() const {
    return m_enabled && !m_destroyed && m_gameObject && m_gameObject->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (m_enabled == enabled) return;
    m_enabled = enabled;
    // On an inactive object only the flag changes. Engine::OnActiveChanged reads it once the
    // object becomes active and calls OnEnable then, so OnEnable and OnDisable stay paired through
    // m_enabledCalled.
    if (!m_gameObject || !m_gameObject->ActiveInHierarchy() || m_destroyed) return;
    if (enabled && !m_enabledCalled) {
        m_enabledCalled = true;
        RunGuarded(std::string(TypeName()) + ".OnEnable", [this] { OnEnable(); });
        Engine::Current().QueueStart(this);
    } else if (!enabled && m_enabledCalled) {
        m_enabledCalled = false;
        RunGuarded(std::string(TypeName()) + ".OnDisable", [this] { OnDisable(); });
    }
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return Engine::Current().Routines().Start(this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    handle.Stop();
}

void Component::StopAllRoutines() {
    Engine::Current().Routines().StopOwnedBy(this);
}

}  // namespace spire
