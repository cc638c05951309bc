#include "app/login_settings.h"

#include "engine/automation/bindings.h"
#include "engine/ui/ui.h"
#include "settings/settings_panel.h"
#include "ui/ui_kit.h"

namespace spire::app {

void BuildLoginSettings(GameObject* canvas) {
    using namespace kit;
    // Made first, so the shade below draws over it.
    ui::Button* open = MakeButton(canvas, "Settings", "Settings", {{1, 1}, {-40, -40}, {340, 110}},
                                  44, ButtonStyle::Quiet);
    // A shade over the whole screen keeps presses from the form behind the panel.
    GameObject* overlay = MakeChild(canvas, "SettingsOverlay");
    ui::RectTransform::Of(overlay)->SetStretch();
    overlay->AddComponent<ui::Image>()->color = Color{0, 0, 0, 0.6f};
    overlay->SetActive(false);
    GameObject* panel = MakeTitledPanel(overlay, "SettingsWindow", "Settings",
                                        {{0.5f, 0.5f}, {0, 0}, {1960, 1120}});
    BuildSettingsPanel(panel, {80, 150}, {-80, -150});
    ui::Button* close = MakeButton(panel, "Close", "Close", {{0.5f, 0}, {0, 40}, {440, 110}}, 48,
                                   ButtonStyle::Secondary);
    close->onClick.AddListener([overlay] { overlay->SetActive(false); });

    // Close is bound once it shows: until then the form's buttons lie where it would be.
    open->onClick.AddListener([overlay, close] {
        Bind("LoginScene.CloseSettings", close);
        overlay->SetActive(true);
    });
    Bind("LoginScene.Settings", open);
}

}  // namespace spire::app
