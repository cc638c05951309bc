/*
 * Carries one price question from Show to the caller's callback by way of class-wide statics. Show
 * stores the item, AddCallbacks swaps the listeners of both buttons, and the object is activated
 * last. A yes answer fills the prices before its callback runs, so the callback, which takes no
 * arguments, can read them; the next accepted offer overwrites them.
 */
#include "player/sell_popup_controller.h"

#include <optional>
#include <utility>

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/ui/ui.h"
#include "player/popup_controller.h"

namespace spire {

SellPopUpController* SellPopUpController::current = nullptr;
int32_t SellPopUpController::ItemCode = 0;
int32_t SellPopUpController::Gold = 0;
int32_t SellPopUpController::Soul = 0;
int32_t SellPopUpController::Ruby = 0;

void SellPopUpController::Awake() {
    current = this;
    Bind("SellPopUpController.yesButton", yesButton);
    Bind("SellPopUpController.noButton", noButton);
    Bind("SellPopUpController.descriptionText", descriptionText);
    Bind("SellPopUpController.goldInput", goldInput);
    Bind("SellPopUpController.soulInput", soulInput);
    Bind("SellPopUpController.rubyInput", rubyInput);
    GetGameObject()->SetActive(false);
}

void SellPopUpController::OnDestroy() {
    // A newer popup may have taken `current` already; the check keeps an older one from clearing
    // it.
    if (current == this) current = nullptr;
}

void SellPopUpController::Show(int32_t _ItemCode, Callback callBackYes, Callback callBackNo) {
    ItemCode = _ItemCode;
    for (ui::InputField* field : {goldInput, soulInput, rubyInput})
        if (field) field->SetText("0");
    AddCallbacks(std::move(callBackYes), std::move(callBackNo));
    GetGameObject()->SetActive(true);
}

void SellPopUpController::AddCallbacks(Callback callbackYes, Callback callbackNo) {
    if (yesButton) {
        // Without this, the callbacks of earlier calls would run again beside the new one.
        yesButton->onClick.RemoveAllListeners();
        yesButton->onClick.AddListener(this, [this, callback = std::move(callbackYes)] {
            auto read = [](const ui::InputField* field) -> std::optional<int32_t> {
                return field ? TryParseInt(field->GetText()) : std::optional<int32_t>(0);
            };
            const std::optional<int32_t> gold = read(goldInput), soul = read(soulInput),
                                         ruby = read(rubyInput);
            // All three must parse before any static is written, so "12", "x", "3" leaves the
            // previous Gold, Soul and Ruby untouched. A field that was not set counts as 0 and
            // does not block the answer.
            if (!gold || !soul || !ruby) return;
            Gold = *gold;
            Soul = *soul;
            Ruby = *ruby;
            if (callback) callback();
            GetGameObject()->SetActive(false);
        });
    }
    if (noButton) {
        noButton->onClick.RemoveAllListeners();
        noButton->onClick.AddListener(this, [this, callback = std::move(callbackNo)] {
            if (callback) callback();
            GetGameObject()->SetActive(false);
        });
    }
}

void SellPopUpController::Clear() {
    SellPopUpController* popup = current;
    if (!popup) return;
    ClearYesNoPopup(*popup, popup->descriptionText, popup->yesButton, popup->noButton);
}

}  // namespace spire
