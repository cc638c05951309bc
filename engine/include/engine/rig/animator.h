#pragma once
// Animation parameters of an object: named triggers, bools, integers and floats, with listeners
// per trigger so the rig and effects react when one fires.
//
// A trigger set during a frame stays set until the end of that frame; one set between frames
// stays set through the next frame. Then it is consumed. Listeners run inside SetTrigger, each in
// its own exception boundary, and only while the animator is active and enabled (the trigger is
// recorded either way). A copy (Instantiate) takes the parameters, not triggers or listeners.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"

namespace spire {

class Animator : public Component {
  public:
    SPIRE_COMPONENT(Animator)

    Animator() = default;
    Animator(const Animator& other);

    void SetTrigger(std::string_view name);
    void ResetTrigger(std::string_view name);
    // Set and not yet consumed: fired this frame (or since the last frame ended).
    bool IsTriggerSet(std::string_view name) const;
    std::vector<std::string> PendingTriggers() const;
    // Times the trigger was fired since this animator was created.
    int TriggerCount(std::string_view name) const;

    void SetBool(std::string_view name, bool value);
    bool GetBool(std::string_view name) const;  // false when never set
    void SetInteger(std::string_view name, int value);
    int GetInteger(std::string_view name) const;  // 0 when never set
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name) const;  // 0 when never set

    // `trigger` empty: every trigger. The listener gets the trigger's name. Returns an id for
    // RemoveTriggerListener. Whatever the listener captures must outlive it or be removed first.
    using TriggerListener = std::function<void(const std::string& trigger)>;
    int AddTriggerListener(std::string trigger, TriggerListener listener);
    void RemoveTriggerListener(int id);
    void RemoveAllTriggerListeners();

  private:
    struct Listener {
        int id;
        std::string trigger;
        TriggerListener callback;
    };
    struct TriggerState {
        uint64_t consumedAfterFrame = 0;  // the frame at whose end it is consumed
        bool set = false;
        int count = 0;
    };
    static bool StillPending(const TriggerState& state);

    std::map<std::string, TriggerState, std::less<>> m_triggers;
    std::map<std::string, bool, std::less<>> m_bools;
    std::map<std::string, int, std::less<>> m_integers;
    std::map<std::string, float, std::less<>> m_floats;
    std::vector<Listener> m_listeners;
    int m_nextListenerId = 1;
};

}  // namespace spire
