/*
 * Carries the settings from the configuration to the window and to the frame loop's pacing.
 * WindowSettings listens for changes and applies them, FrameCapFor picks the cap, and FramePacer
 * turns a cap into a sleep.
 */
#include "app/window_settings.h"

#include <algorithm>

namespace spire::app {
namespace {

void ApplyToWindow(platform::Frontend& frontend, const GameSettings& s) {
    // Switched only on a difference, so a change of volume, say, does not touch the window.
    if (frontend.FullScreen() != s.fullScreen) frontend.SetFullScreen(s.fullScreen);
    if (frontend.Vsync() != s.vsync) frontend.SetVsync(s.vsync);
}

}  // namespace

GameSettings SettingsDefaults(const ClientConfig& config) {
    GameSettings s;
    s.musicVolume = static_cast<float>(config.audio.musicVolume);
    s.soundVolume = static_cast<float>(config.audio.soundVolume);
    s.fullScreen = config.display.fullScreen;
    s.vsync = config.display.vsync;
    s.uiScale = static_cast<float>(config.display.uiScale);
    s.frameCap = config.display.frameCap;
    s.backgroundFrameCap = config.display.backgroundFrameCap;
    s.showPing = config.display.showPing;
    s.showFrameRate = config.display.showFrameRate;
    return s;
}

WindowSettings::WindowSettings(platform::Frontend& frontend)
    : m_listener(
          Settings::Listen([&frontend](const GameSettings& s) { ApplyToWindow(frontend, s); })) {
    // The listener is told of changes, so the current settings are applied once by hand. It holds
    // a reference to `frontend`, which must outlive this object.
    ApplyToWindow(frontend, Settings::Current());
}

WindowSettings::~WindowSettings() {
    Settings::Unlisten(m_listener);
}

int FrameCapFor(const GameSettings& settings, bool inBackground) {
    if (!inBackground) return settings.frameCap;
    // The background cap never lets a window in the background run faster than in front.
    return settings.frameCap == 0 ? settings.backgroundFrameCap
                                  : std::min(settings.frameCap, settings.backgroundFrameCap);
}

double FramePacer::SleepFor(double now, int cap) {
    if (cap <= 0) {
        m_next = -1;
        return 0;
    }
    // With a cap of 50 the period is 0.02. A first frame ending at 10.000 sets the deadline 10.020
    // and sleeps 0.020; the next, ending at 10.025, gets 10.040 and sleeps only 0.015.
    const double period = 1.0 / cap;
    // The first frame, or one that ran a whole period late: start counting from now.
    if (m_next < 0 || now - m_next > period) m_next = now;
    m_next += period;
    return std::max(0.0, m_next - now);
}

}  // namespace spire::app
