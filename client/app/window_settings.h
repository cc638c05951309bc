#pragma once
// Where the frame loop meets the player's settings: their defaults from the configuration, the
// window kept in step with them, and the frame-rate caps the loop keeps.
#include "config/client_config.h"
#include "platform/frontend.h"
#include "settings/game_settings.h"

namespace spire::app {

// The settings panel's defaults: [display] and [audio] of the configuration.
GameSettings SettingsDefaults(const ClientConfig& config);

// Switches the front end's full screen and vsync to the current settings now and after every
// change, as long as it lives.
class WindowSettings {
  public:
    explicit WindowSettings(platform::Frontend& frontend);
    ~WindowSettings();
    WindowSettings(const WindowSettings&) = delete;
    WindowSettings& operator=(const WindowSettings&) = delete;

  private:
    int m_listener;
};

// The cap a window's frames keep: the background cap while it is in the background, else the
// frame cap (0: none).
int FrameCapFor(const GameSettings& settings, bool inBackground);

// Paces frames to at most `cap` a second against deadlines, so the sleeps' overshoot does not
// add up; a frame that ran late moves the deadline instead of making later frames hurry.
class FramePacer {
  public:
    // Seconds to sleep after a frame that ended at `now` (a monotonic clock); 0 without a cap.
    double SleepFor(double now, int cap);

  private:
    double m_next = -1;  // when the next frame may start
};

}  // namespace spire::app
