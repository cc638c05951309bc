#pragma once
// The popup that asks for the three prices of an offer in the own personal shop: one shared
// object reached through `current`. The prices entered last stay in the statics `Gold`, `Soul`
// and `Ruby` for the callback that reads them. Main thread only.
#include <cstdint>
#include <functional>

#include "engine/core/component.h"

namespace spire {

namespace ui {
class Button;
class InputField;
class Text;
}  // namespace ui

class SellPopUpController : public Component {
  public:
    SPIRE_COMPONENT(SellPopUpController)
    using Callback = std::function<void()>;

    // The latest created popup; set (and the popup hidden) when it wakes, cleared when it goes.
    static SellPopUpController* current;
    static int32_t ItemCode;  // the item being offered
    static int32_t Gold, Soul, Ruby;

    ui::Button* yesButton = nullptr;
    ui::Button* noButton = nullptr;
    ui::Text* descriptionText = nullptr;
    ui::InputField* goldInput = nullptr;
    ui::InputField* soulInput = nullptr;
    ui::InputField* rubyInput = nullptr;

    // Remembers the item, puts "0" into the three fields, wires the buttons and shows.
    void Show(int32_t _ItemCode, Callback callBackYes, Callback callBackNo);
    // Yes reads the three fields as whole numbers into Gold, Soul and Ruby, runs its callback and
    // hides; a field that does not read as a whole number keeps the popup open and runs nothing.
    // No runs its callback and hides.
    void AddCallbacks(Callback callbackYes, Callback callbackNo);
    // Empties the description, hides the current popup and leaves both buttons doing nothing.
    static void Clear();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace spire
