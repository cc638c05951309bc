/*
 * Keeps one popup reachable through a static pointer: waking registers it, wires its button and
 * hides it, Show fills and reveals it, and the button or Clear hides and empties it.
 */
#include "player/ok_popup_controller.h"

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace spire {

OKPopupController* OKPopupController::current = nullptr;

void OKPopupController::Awake() {
    current = this;
    Bind("OKPopupController.yesButton", yesButton);
    // The same button answers to a second name, that of its handler.
    Bind("OKPopupController.OoooKaaay", yesButton);
    Bind("OKPopupController.descriptionText", descriptionText);
    if (yesButton) yesButton->onClick.AddListener(this, [this] { OoooKaaay(); });
    GetGameObject()->SetActive(false);
}

void OKPopupController::OnDestroy() {
    // A newer popup may already have taken the pointer, which must then stay.
    if (current == this) current = nullptr;
}

void OKPopupController::Show(const std::string& desc) {
    if (descriptionText) descriptionText->text = desc;
    GetGameObject()->SetActive(true);
}

void OKPopupController::OoooKaaay() {
    GetGameObject()->SetActive(false);
    if (descriptionText) descriptionText->text.clear();
}

void OKPopupController::Clear() {
    if (current) current->OoooKaaay();
}

}  // namespace spire
