/*
 * Asks the player a yes/no question and runs the callback of the button pressed. Waking registers
 * the popup as the current one and hides it; showing it wires the callbacks first, so the buttons
 * are ready once it becomes visible. Clearing goes through the registered popup and does nothing
 * when there is none.
 */
#include "player/popup_controller.h"

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace spire {

PopUpController* PopUpController::current = nullptr;

void PopUpController::Awake() {
    current = this;
    Bind("PopUpController.yesButton", yesButton);
    Bind("PopUpController.noButton", noButton);
    Bind("PopUpController.descriptionText", descriptionText);
    GetGameObject()->SetActive(false);
}

void PopUpController::OnDestroy() {
    // The test protects a newer popup: if another has woken since, destroying this one must not
    // unregister it.
    if (current == this) current = nullptr;
}

void PopUpController::Show(const std::string& desc, Callback callBackYes, Callback callBackNo) {
    AddCallbacks(std::move(callBackYes), std::move(callBackNo));
    if (descriptionText) descriptionText->text = desc;
    GetGameObject()->SetActive(true);
}

void PopUpController::AddCallbacks(Callback callbackYes, Callback callbackNo) {
    auto wire = [this](ui::Button* button, Callback callback) {
        if (!button) return;
        // Without this, the callbacks of an earlier question would run along with the new one.
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener(this, [this, callback = std::move(callback)] {
            if (callback) callback();
            GetGameObject()->SetActive(false);
        });
    };
    wire(yesButton, std::move(callbackYes));
    wire(noButton, std::move(callbackNo));
}

void ClearYesNoPopup(Component& popup, ui::Text* description, ui::Button* yes, ui::Button* no) {
    if (description) description->text.clear();
    popup.GetGameObject()->SetActive(false);
    for (ui::Button* button : {yes, no}) {
        if (!button) continue;
        button->onClick.RemoveAllListeners();
        button->onClick.AddListener([] {});
    }
}

void PopUpController::Clear() {
    PopUpController* popup = current;
    if (!popup) return;
    ClearYesNoPopup(*popup, popup->descriptionText, popup->yesButton, popup->noButton);
}

}  // namespace spire
