#pragma once
// The yes/no confirmation of the player's screen: one shared object reached through `current`.
// A second Show before an answer replaces the first question and its callbacks (the last caller
// wins). Main thread only.
#include <functional>
#include <string>

#include "engine/core/component.h"

namespace spire {

namespace ui {
class Button;
class Text;
}  // namespace ui

// Empties a yes/no popup's text and hides it, leaving both buttons doing nothing (a dead player's
// popup must not act later). Shared by the popups of this folder.
void ClearYesNoPopup(Component& popup, ui::Text* description, ui::Button* yes, ui::Button* no);

class PopUpController : public Component {
  public:
    SPIRE_COMPONENT(PopUpController)
    using Callback = std::function<void()>;

    // The latest created popup; set (and the popup hidden) when it wakes, cleared when it goes.
    static PopUpController* current;

    ui::Button* yesButton = nullptr;
    ui::Button* noButton = nullptr;
    ui::Text* descriptionText = nullptr;

    void Show(const std::string& desc, Callback callBackYes, Callback callBackNo);
    // Each button runs its callback (an empty one does nothing) and then hides the popup.
    void AddCallbacks(Callback callbackYes, Callback callbackNo);
    // Empties and hides the current popup and leaves both buttons doing nothing.
    static void Clear();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace spire
