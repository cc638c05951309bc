#pragma once
// The settings a player changes in the settings panel: volumes, the window, the UI scale, the
// frame-rate caps and what the status bar shows. The configuration file gives their defaults;
// the player's choices are kept in the preference store, one key each, and outlive the run.
// Changing one applies it at once: the bus volumes and the UI scale here, the window through the
// listeners the frame loop installs, the caps and labels where they are read each frame.
// Main thread only.
#include <functional>
#include <string_view>

namespace spire {

struct GameSettings {
    float musicVolume = 0.5f;  // 0..1, the music bus
    float soundVolume = 1;     // 0..1, the sound bus
    bool fullScreen = false;
    bool vsync = true;
    float uiScale = 1;  // screen-space canvas pixels per unit, kMinUiScale..kMaxUiScale
    // Frames per second a window runs at, at most (0: as fast as it goes), and while it is in
    // the background (kMinBackgroundCap..kMaxFrameCap).
    int frameCap = 60;
    int backgroundFrameCap = 15;
    bool showPing = true;
    bool showFrameRate = false;

    bool operator==(const GameSettings&) const = default;
};

inline constexpr float kMinUiScale = 0.5f;
// Above it the menu, which fills the screen at 1, would leave the screen on every side.
inline constexpr float kMaxUiScale = 1.5f;
inline constexpr int kMinFrameCap = 15;  // a cap other than 0 is at least this
inline constexpr int kMaxFrameCap = 500;
inline constexpr int kMinBackgroundCap = 1;

class Settings {
  public:
    // The settings of this run: the stored ones over `defaults` (a missing key keeps the
    // default; a stored value that cannot be read or is out of range keeps it too, with a
    // warning in the log). Applies them and makes them current.
    static const GameSettings& Load(const GameSettings& defaults);
    static const GameSettings& Current();
    static const GameSettings& Defaults();
    // Makes `settings` current, stores every value that changed and applies it at once.
    static void Change(const GameSettings& settings);
    // Calls `listener` with the new settings after every Change; the returned id removes it.
    static int Listen(std::function<void(const GameSettings&)> listener);
    static void Unlisten(int id);
    // Back to built-in defaults, no listeners (tests).
    static void Reset();
};

}  // namespace spire
