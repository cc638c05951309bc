#pragma once
// The OK message of the player's screen: one shared object reached through `current`; a newer
// Show replaces the text. Main thread only.
#include <string>

#include "engine/core/component.h"

namespace spire {

namespace ui {
class Button;
class Text;
}  // namespace ui

class OKPopupController : public Component {
  public:
    SPIRE_COMPONENT(OKPopupController)

    // The latest created popup; set (and the popup hidden) when it wakes, cleared when it goes.
    static OKPopupController* current;

    ui::Button* yesButton = nullptr;  // the OK button, bound to OoooKaaay
    ui::Text* descriptionText = nullptr;

    void Show(const std::string& desc);
    // Hides the popup and empties the description.
    void OoooKaaay();
    // OoooKaaay on the current popup, when there is one.
    static void Clear();

    void Awake() override;
    void OnDestroy() override;
};

}  // namespace spire
