#pragma once
// Routes the pointer and the keyboard to the UI. The first canvas or selectable widget created
// installs it in the current engine; it runs after the frame's Updates.
//
// Raycast: the pointer hits the widget drawn on top among the active, enabled raycast targets
// (graphics with raycastTarget, and every selectable over its own rectangle) of the topmost
// canvas that has one under it: screen-space canvases by falling sorting order, then world-space
// ones. The hit goes to the nearest enabled selectable at or above the hit object. A press goes to
// what was under the pointer before the frame's Updates, as the player saw it: a panel that an
// Update shows under the finger does not take the press that opened it. A click is a
// press and a release over the same selectable. Keys typed in a frame go to the field focused
// before that frame's press moves the focus. Pressing on anything but the focused input field
// ends its edit. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace spire {
class GameObject;
}

namespace spire::ui {

class Selectable;
class InputField;

class EventSystem : public EngineSystem {
  public:
    // The current engine's event system, installed on first use; nullptr without an engine.
    static EventSystem* Current();

    // Whether the pointer is over a UI raycast target now, so game code can ignore world taps
    // that land on the UI.
    static bool IsPointerOverUI();
    // The object whose widget the pointer hits at `screenPoint` (canvas pixels), or nullptr.
    static GameObject* RaycastAt(Vector2 screenPoint);
    // The selectable that would handle a hit on `object`: the nearest enabled one at or above it
    // inside its canvas.
    static Selectable* HandlerFor(GameObject* object);

    // Clicks `target` as a pointer press and release over it would; false with a reason when it
    // is not interactable.
    static bool Click(Selectable* target, std::string& reason);

    // The focused input field, or nullptr.
    InputField* Focused() const;
    // Moves the focus (nullptr clears it); the field losing it ends its edit.
    void SetFocus(InputField* field);

    void BeforeUpdate() override;
    void AfterUpdate(float deltaSeconds) override;

  private:
    void HandlePointer();
    void HandleKeyboard();

    Ref<Selectable> m_pressed;
    // The selectable under a press as the frame began, and the frame it was taken in.
    Ref<Selectable> m_pressTarget;
    uint64_t m_pressFrame = 0;  // frames count from 1
    Ref<InputField> m_focused;
};

}  // namespace spire::ui
