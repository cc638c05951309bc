// The player's settings: each one changed through the panel's own widget is applied at once
// (bus volumes, the UI scale, the window, the frame-rate caps, the status bar's labels) and comes
// back after a restart; the configuration gives the defaults; a bad stored value falls back.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <string>
#include <vector>

#include "app/window_settings.h"
#include "config/client_config.h"
#include "engine/audio/audio.h"
#include "engine/automation/script_driver.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "platform/frontend.h"
#include "player/status_labels.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "settings/game_settings.h"
#include "settings/settings_panel.h"
#include "testsupport/temp_dir.h"
#include "ui/ui_kit.h"

namespace spire::testing {
namespace {

using W = ServiceWorker;

class LogLines : public LogSink {
  public:
    LogLines() { Debug::AddSink(this); }
    ~LogLines() override { Debug::RemoveSink(this); }
    void Write(LogLevel, const std::string& line) override { lines.push_back(line); }
    bool Has(const std::string& part) const {
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

class GameSettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file credential store in the folder, not the desktop's keyring.
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        Screen::SetResolution(2960, 1440, false);
        OpenStore();
    }
    void TearDown() override {
        Settings::Reset();
        W::UseMemoryPreferences();
    }
    void OpenStore() {
        std::string error;
        ASSERT_TRUE(W::OpenPreferences(m_folder.Path(), error)) << error;
    }
    // The client stops and starts again on the same data folder.
    void Restart(const GameSettings& defaults) {
        Settings::Reset();
        W::UseMemoryPreferences();
        OpenStore();
        Settings::Load(defaults);
    }

    TempDir m_folder;
};

TEST_F(GameSettingsTest, EachSettingAppliesAtOnceAndIsKeptAcrossARestart) {
    Engine engine;
    std::string error;
    auto frontend = platform::CreateHeadlessFrontend({}, error);
    ASSERT_TRUE(frontend) << error;
    const GameSettings defaults;  // 50% music, full sound, a window with vsync, 60 / 15 fps
    Settings::Load(defaults);
    auto window = std::make_unique<app::WindowSettings>(*frontend);

    GameObject* canvas = kit::MakeCanvas("Canvas");
    SettingsPanel* panel = BuildSettingsPanel(canvas);
    GameObject* probe = kit::MakePlaced(canvas, "Probe", {{0.5f, 0.5f}, {0, 0}, {1000, 500}});
    auto* labels = kit::MakeChild(canvas, "Bar")->AddComponent<StatusLabels>();
    labels->ping = kit::MakeLabel(canvas, "Ping", "12 ms", {});
    labels->frameRate = kit::MakeLabel(canvas, "Fps", "", {});
    engine.Tick(1.0f / 60);

    auto probeWidth = [&] { return ui::RectTransform::ScreenRect(probe)->w; };
    auto slide = [](ui::Slider* s, double v) {
        return [s, v] {
            std::string reason;
            EXPECT_TRUE(script_targets::Slide(s->GetGameObject(), v, reason)) << reason;
        };
    };
    auto click = [](ui::Toggle* t) {
        return [t] {
            std::string reason;
            EXPECT_TRUE(script_targets::Click(t->GetGameObject(), reason)) << reason;
        };
    };
    struct Case {
        const char* name;
        std::function<void()> act;                  // through the panel's widget
        std::function<void(GameSettings&)> expect;  // what the settings become
        std::function<bool()> applied;              // what the game shows at once
    };
    const std::vector<Case> cases = {
        {"music volume", slide(panel->MusicVolume, 30),
         [](GameSettings& s) { s.musicVolume = 0.3f; },
         [] { return Audio::BusVolume(AudioBus::Music) == 0.3f; }},
        {"sound volume", slide(panel->SoundVolume, 0), [](GameSettings& s) { s.soundVolume = 0; },
         [] { return Audio::BusVolume(AudioBus::Sound) == 0; }},
        {"UI scale", slide(panel->UiScale, 150), [](GameSettings& s) { s.uiScale = 1.5f; },
         [&] { return ui::Canvas::ScreenScale() == 1.5f && probeWidth() == 1500; }},
        {"frame cap", slide(panel->FrameCap, 30), [](GameSettings& s) { s.frameCap = 30; },
         [] { return app::FrameCapFor(Settings::Current(), false) == 30; }},
        {"background cap", slide(panel->BackgroundFrameCap, 5),
         [](GameSettings& s) { s.backgroundFrameCap = 5; },
         [] { return app::FrameCapFor(Settings::Current(), true) == 5; }},
        {"no frame cap", slide(panel->FrameCap, 0), [](GameSettings& s) { s.frameCap = 0; },
         [] { return app::FrameCapFor(Settings::Current(), false) == 0; }},
        {"full screen", click(panel->FullScreen), [](GameSettings& s) { s.fullScreen = true; },
         [&] { return frontend->FullScreen(); }},
        {"vsync off", click(panel->Vsync), [](GameSettings& s) { s.vsync = false; },
         [&] { return !frontend->Vsync(); }},
        {"ping hidden", click(panel->ShowPing), [](GameSettings& s) { s.showPing = false; },
         [&] { return !labels->ping->GetGameObject()->ActiveSelf(); }},
        {"frame rate shown", click(panel->ShowFrameRate),
         [](GameSettings& s) { s.showFrameRate = true; },
         [&] { return labels->frameRate->GetGameObject()->ActiveSelf(); }},
    };
    GameSettings expected = defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.applied()) << "already so before the change";
        c.act();
        engine.Tick(1.0f / 60);  // one frame: the scale waits for no pointer, labels update
        c.expect(expected);
        EXPECT_EQ(Settings::Current(), expected);
        EXPECT_TRUE(c.applied()) << "not applied at once";
    }

    // The next start: a new store on the same folder; everything is back and applied.
    window.reset();
    frontend->SetFullScreen(false);
    frontend->SetVsync(true);
    Restart(defaults);
    EXPECT_EQ(Settings::Current(), expected);
    window = std::make_unique<app::WindowSettings>(*frontend);
    engine.Tick(1.0f / 60);
    for (const Case& c : cases) {
        if (std::string(c.name) == "frame cap") continue;  // "no frame cap" came after it
        EXPECT_TRUE(c.applied()) << c.name << " after the restart";
    }
}

TEST_F(GameSettingsTest, TheConfigurationGivesTheDefaultsUntilThePlayerChangesThem) {
    const app::ClientConfig config = app::ParseClientConfig(R"(
[display]
fullscreen = true
vsync = false
ui_scale = 1.5
frame_cap = 120
background_frame_cap = 10
show_ping = false
show_frame_rate = true
[audio]
music_volume = 0.2
sound_volume = 0.7
)",
                                                            "c.toml");
    const GameSettings defaults = app::SettingsDefaults(config);
    const GameSettings expected{0.2f, 0.7f, true, false, 1.5f, 120, 10, false, true};
    EXPECT_EQ(defaults, expected);
    EXPECT_EQ(Settings::Load(defaults), expected) << "an empty store keeps every default";
    EXPECT_EQ(Audio::BusVolume(AudioBus::Music), 0.2f);
    EXPECT_EQ(Audio::BusVolume(AudioBus::Sound), 0.7f);
    EXPECT_EQ(ui::Canvas::ScreenScale(), 1.5f);

    // A stored choice wins over the configuration, one that was never made keeps following it.
    GameSettings changed = expected;
    changed.musicVolume = 0.9f;
    Settings::Change(changed);
    GameSettings laterDefaults = expected;
    laterDefaults.musicVolume = 0.1f;
    laterDefaults.soundVolume = 0.4f;
    Restart(laterDefaults);
    EXPECT_EQ(Settings::Current().musicVolume, 0.9f);
    EXPECT_EQ(Settings::Current().soundVolume, 0.4f);
}

TEST_F(GameSettingsTest, ABadStoredValueFallsBackToTheDefaultWithALogLine) {
    namespace k = pref_keys;
    struct Case {
        std::string_view key;
        const char* text;
    } cases[] = {
        {k::SettingsMusicVolume, "loud"},
        {k::SettingsSoundVolume, "1.5"},
        {k::SettingsSoundVolume, "NaN"},
        {k::SettingsUiScale, "0.1"},
        {k::SettingsFrameCap, "7"},
        {k::SettingsFrameCap, "60.5"},
        {k::SettingsBackgroundFrameCap, "0"},
        {k::SettingsFullScreen, "yes"},
        {k::SettingsVsync, "2"},
        {k::SettingsShowPing, "true"},
    };
    const GameSettings defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.text);
        // A good value of another setting beside it is still read.
        W::setPrefString(k::SettingsShowFrameRate, "1");
        W::setPrefString(c.key, c.text);
        LogLines log;
        GameSettings expected = defaults;
        expected.showFrameRate = true;
        EXPECT_EQ(Settings::Load(defaults), expected);
        EXPECT_TRUE(log.Has("settings: stored " + std::string(c.key) + " \"" + c.text + "\""))
            << (log.lines.empty() ? "no log line" : log.lines.back());
        W::setPrefString(c.key, "");  // nothing stored again
    }
}

// The loop's pacing: frames start on a grid of the cap's period, a late frame moves the grid.
TEST(FramePacer, SleepsToTheCapWithoutAddingUpOvershoot) {
    app::FramePacer pacer;
    EXPECT_EQ(pacer.SleepFor(5.0, 0), 0) << "no cap, no sleep";
    struct Step {
        double now;
        double sleep;
    } steps[] = {
        {10.000, 0.020},  // the first frame at cap 50: one period from now
        {10.025, 0.015},  // the sleep overshot by 5 ms: the next deadline stays at 10.04
        {10.041, 0.019},
        {10.200, 0.020},  // a whole period late: counting starts again
    };
    for (const Step& s : steps) EXPECT_NEAR(pacer.SleepFor(s.now, 50), s.sleep, 1e-9) << s.now;
    EXPECT_EQ(app::FrameCapFor(GameSettings{}, true), 15);
    GameSettings low;
    low.frameCap = 20;
    low.backgroundFrameCap = 30;
    EXPECT_EQ(app::FrameCapFor(low, true), 20) << "the background is never faster";
}

}  // namespace
}  // namespace spire::testing
