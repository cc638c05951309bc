/*
 * Stores named parameters and triggers, and tells listeners when a trigger is set. A trigger is
 * not cleared by a frame step: SetTrigger notes the frame in which it runs out, and later queries
 * compare that with the current frame. Listeners are called directly from SetTrigger, before it
 * returns.
 */
#include "engine/rig/animator.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/time.h"

namespace spire {
namespace {
bool InFrame() {
    return Engine::HasCurrent() && Engine::Current().InFrame();
}
}  // namespace

// Triggers, their counts and the listeners are not copied, so callbacks registered on the original
// are not called by the copy.
Animator::Animator(const Animator& other)
    : Component(other),
      m_bools(other.m_bools),
      m_integers(other.m_integers),
      m_floats(other.m_floats) {}

// Set during frame 10, a trigger is pending until that frame ends. Set between frames at count 10,
// it expires after frame 11, so it stays visible throughout that frame.
bool Animator::StillPending(const TriggerState& state) {
    if (!state.set) return false;
    const uint64_t frame = Time::FrameCount();
    return frame < state.consumedAfterFrame || (frame == state.consumedAfterFrame && InFrame());
}

void Animator::SetTrigger(std::string_view name) {
    auto it = m_triggers.find(name);
    if (it == m_triggers.end()) it = m_triggers.emplace(std::string(name), TriggerState{}).first;
    TriggerState& state = it->second;
    state.set = true;
    // Consumed at the end of this frame, or of the next one when set between frames.
    state.consumedAfterFrame = Time::FrameCount() + (InFrame() ? 0 : 1);
    ++state.count;
    // An inactive animator still records and counts the trigger; its listeners are simply not
    // called.
    if (!IsActiveAndEnabled()) return;

    // Listeners may add or remove listeners: run over the ids present now.
    const std::string trigger = it->first;
    std::vector<int> ids;
    // A listener with an empty trigger name hears all triggers. One added by a callback is not in
    // this list and waits for the next trigger.
    for (const Listener& l : m_listeners)
        if (l.trigger.empty() || l.trigger == trigger) ids.push_back(l.id);
    for (int id : ids) {
        // Looked up again by id because an earlier callback may have removed this listener or
        // moved the vector's contents.
        auto found = std::find_if(m_listeners.begin(), m_listeners.end(),
                                  [id](const Listener& l) { return l.id == id; });
        if (found == m_listeners.end()) continue;
        // Calls a copy, so a listener that removes itself does not destroy the function while it
        // runs.
        TriggerListener callback = found->callback;
        RunGuarded("Animator trigger " + trigger, [&] { callback(trigger); });
    }
}

// Leaves the count as it is and does nothing for an unknown name.
void Animator::ResetTrigger(std::string_view name) {
    if (auto it = m_triggers.find(name); it != m_triggers.end()) it->second.set = false;
}

bool Animator::IsTriggerSet(std::string_view name) const {
    auto it = m_triggers.find(name);
    return it != m_triggers.end() && StillPending(it->second);
}

std::vector<std::string> Animator::PendingTriggers() const {
    std::vector<std::string> out;
    for (const auto& [name, state] : m_triggers)
        if (StillPending(state)) out.push_back(name);
    return out;
}

// Counts SetTrigger calls, including those made while the trigger was still pending; 0 for a name
// that was never set.
int Animator::TriggerCount(std::string_view name) const {
    auto it = m_triggers.find(name);
    return it == m_triggers.end() ? 0 : it->second.count;
}

void Animator::SetBool(std::string_view name, bool value) {
    m_bools[std::string(name)] = value;
}
// Reading an unknown name gives false without creating an entry; the integer and float getters
// likewise give 0.
bool Animator::GetBool(std::string_view name) const {
    auto it = m_bools.find(name);
    return it != m_bools.end() && it->second;
}

void Animator::SetInteger(std::string_view name, int value) {
    m_integers[std::string(name)] = value;
}
int Animator::GetInteger(std::string_view name) const {
    auto it = m_integers.find(name);
    return it == m_integers.end() ? 0 : it->second;
}

void Animator::SetFloat(std::string_view name, float value) {
    m_floats[std::string(name)] = value;
}
float Animator::GetFloat(std::string_view name) const {
    auto it = m_floats.find(name);
    return it == m_floats.end() ? 0.f : it->second;
}

// An empty listener is not stored but still uses up an id, so the caller can pass the result to
// RemoveTriggerListener either way.
int Animator::AddTriggerListener(std::string trigger, TriggerListener listener) {
    const int id = m_nextListenerId++;
    if (listener) m_listeners.push_back({id, std::move(trigger), std::move(listener)});
    return id;
}

void Animator::RemoveTriggerListener(int id) {
    std::erase_if(m_listeners, [id](const Listener& l) { return l.id == id; });
}

void Animator::RemoveAllTriggerListeners() {
    m_listeners.clear();
}

}  // namespace spire
