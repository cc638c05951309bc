#pragma once
// A list of listeners that a widget calls when something happens to it (a click, a new value).
// Each listener runs inside the exception boundary: one that throws is logged and the others
// still run. Invoke calls the listeners registered when it started, so a listener may add or
// remove listeners (a popup re-binding its buttons) without disturbing the call in progress.
// Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/debug.h"

namespace spire::ui {

template <class... Args>
class UiEvent {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = uint64_t;

    // Returns an id for RemoveListener; an empty function is ignored and gets id 0.
    ListenerId AddListener(Listener listener) { return Add(std::move(listener), {}, false); }
    // A listener that belongs to `owner` (typically the component whose method it calls): once
    // the owner is destroyed it is skipped, so it never reaches a component that is gone.
    ListenerId AddListener(const Component* owner, Listener listener) {
        if (!owner) return 0;
        return Add(std::move(listener), owner->weak_from_this(), true);
    }
    void RemoveListener(ListenerId id) {
        std::erase_if(m_listeners, [id](const Entry& entry) { return entry.id == id; });
    }
    void RemoveAllListeners() { m_listeners.clear(); }
    size_t ListenerCount() const { return m_listeners.size(); }

    // `where` names the widget in the log line of a listener that throws.
    void InvokeAs(std::string_view where, Args... args) const {
        const auto snapshot = m_listeners;
        for (const Entry& entry : snapshot) {
            if (entry.owned && entry.owner.expired()) continue;
            RunGuarded(where, [&] { entry.listener(args...); });
        }
    }
    void Invoke(Args... args) const { InvokeAs("UI listener", args...); }

  private:
    struct Entry {
        ListenerId id;
        Listener listener;
        std::weak_ptr<const Component> owner;
        bool owned;
    };
    ListenerId Add(Listener listener, std::weak_ptr<const Component> owner, bool owned) {
        if (!listener) return 0;
        const ListenerId id = ++m_nextId;
        m_listeners.push_back({id, std::move(listener), std::move(owner), owned});
        return id;
    }

    std::vector<Entry> m_listeners;
    ListenerId m_nextId = 0;
};

}  // namespace spire::ui
