#pragma once
// The settings panel: a slider for each volume, the UI scale and the two frame-rate caps, a
// switch for full screen, vsync, the ping and the frame rate. Every change goes to Settings at
// once (the UI scale when the pointer lets go, so the panel does not grow under a drag). Shown in
// the in-game menu and from the login scene.
//
// For the scripted driver it binds its widgets as "SettingsPanel.MusicVolume", ".SoundVolume",
// ".UiScale", ".FrameCap", ".BackgroundFrameCap" (sliders in percent or frames per second: `slide`)
// and ".FullScreen", ".Vsync", ".ShowPing", ".ShowFrameRate" (switches: `click`), and shows the
// current settings as fields "SettingsPanel.musicVolume" … "SettingsPanel.showFrameRate".
#include <optional>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "settings/game_settings.h"

namespace spire {

class SettingsPanel : public Component {
  public:
    SPIRE_COMPONENT(SettingsPanel)

    ui::Slider* MusicVolume = nullptr;
    ui::Slider* SoundVolume = nullptr;
    ui::Slider* UiScale = nullptr;
    ui::Slider* FrameCap = nullptr;
    ui::Slider* BackgroundFrameCap = nullptr;
    ui::Toggle* FullScreen = nullptr;
    ui::Toggle* Vsync = nullptr;
    ui::Toggle* ShowPing = nullptr;
    ui::Toggle* ShowFrameRate = nullptr;
    // The value beside each slider.
    ui::Text* MusicVolumeValue = nullptr;
    ui::Text* SoundVolumeValue = nullptr;
    ui::Text* UiScaleValue = nullptr;
    ui::Text* FrameCapValue = nullptr;
    ui::Text* BackgroundFrameCapValue = nullptr;

    void Awake() override;
    void OnEnable() override { Show(Settings::Current()); }
    void Update() override;
    void OnDestroy() override;

    // Sets the widgets to `settings` without changing anything.
    void Show(const GameSettings& settings);

  private:
    void Change(void (*edit)(GameSettings&, float), float value);
    std::optional<float> m_pendingScale;
    int m_listener = 0;
};

// Builds the panel filling `parent` (at least 1700 × 860 units) less `inset` on every side.
SettingsPanel* BuildSettingsPanel(GameObject* parent, Vector2 insetMin = {40, 40},
                                  Vector2 insetMax = {-40, -40});

}  // namespace spire
