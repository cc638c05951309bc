// The settings end to end: a headless client changes them in the login screen's panel and in the
// in-game menu's, stops, and a second run on the same data folder finds every one kept and
// applied (the status bar's frame rate shown, the ping hidden).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "stack.h"

namespace spire::e2e {
namespace {

// The run's screenshots are also kept in SPIRE_SCREENSHOT_DIR when that is set.
void KeepShots(const LocalStack& stack, std::initializer_list<const char*> names) {
    const char* dir = std::getenv("SPIRE_SCREENSHOT_DIR");
    if (!dir) return;
    for (const char* name : names)
        std::filesystem::copy_file(stack.Dir().Path() + "/shots/" + name + ".png",
                                   std::string(dir) + "/" + name + ".png",
                                   std::filesystem::copy_options::overwrite_existing);
}

TEST(Settings, ChangedInBothPanelsAndKeptForTheNextStart) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string data = stack.Dir().Path() + "/data";

    const ProcessResult first = Play(stack, data, "first",
                                     R"(expect-scene LoginScene 30
click LoginScene.Settings
slide SettingsPanel.MusicVolume 25
click SettingsPanel.ShowFrameRate
click SettingsPanel.FullScreen
expect-field SettingsPanel.musicVolume 0.25
expect-field SettingsPanel.fullScreen true
frames 2
shot Settings
click LoginScene.CloseSettings
)" + SignUpAndEnterLobby("tuner", "secret12") +
                                         R"(click LobbySceneController.btnEnterWorld
expect-scene Arena 30
expect-field StatusLabels.frameRateShown true 10
expect-field StatusLabels.pingShown true
wait 1.5
shot SettingsStatusBar
click PlayerController.MenuToggle
click PlayerController.OpenSettingsMenu
click SettingsPanel.ShowPing
slide SettingsPanel.SoundVolume 40
slide SettingsPanel.FrameCap 90
expect-field StatusLabels.pingShown false 5
expect-field StatusLabels.frameRate "60 fps" 5
frames 2
shot SettingsInGame
slide SettingsPanel.UiScale 120
expect-field SettingsPanel.uiScale 1.2 5
)");
    ASSERT_FALSE(first.timedOut) << first.output;
    ASSERT_EQ(first.exitCode, 0) << first.output;
    KeepShots(stack, {"Settings", "SettingsInGame", "SettingsStatusBar"});

    // The next start, on the same data folder; the account signs in by itself.
    const ProcessResult second = Play(stack, data, "second", R"(expect-scene Lobby 30
expect-text LobbySceneController.connectionState ": Joined" 20
click LobbySceneController.btnEnterWorld
expect-scene Arena 30
expect-field StatusLabels.frameRateShown true 10
expect-field StatusLabels.pingShown false
click PlayerController.MenuToggle
click PlayerController.OpenSettingsMenu
expect-field SettingsPanel.musicVolume 0.25
expect-field SettingsPanel.soundVolume 0.4
expect-field SettingsPanel.uiScale 1.2
expect-field SettingsPanel.frameCap 90
expect-field SettingsPanel.fullScreen true
expect-field SettingsPanel.showPing false
expect-field SettingsPanel.showFrameRate true
)");
    ASSERT_FALSE(second.timedOut) << second.output;
    EXPECT_EQ(second.exitCode, 0) << second.output;
}

}  // namespace
}  // namespace spire::e2e
