/*
 * Holds one shared settings state and moves it between the preference store, the engine and the
 * listeners. Load starts from the clamped defaults, lays usable stored text over them and applies
 * the result without calling listeners. Change clamps its input, writes the values that differ,
 * replaces the current settings, applies them and then calls the listeners. Load has to come
 * before Change, because Change compares with the current settings to decide what to write.
 */
#include "settings/game_settings.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "engine/audio/audio.h"
#include "engine/core/debug.h"
#include "engine/core/numbers.h"
#include "engine/ui/canvas.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

struct State {
    GameSettings defaults;
    GameSettings current;
    // Ordered by id, and ids rise with each Listen, so listeners are called in the order they were
    // added.
    std::map<int, std::function<void(const GameSettings&)>> listeners;
    // Ids start at 1, which leaves 0 free for SettingsPanel to mean that it has no listener.
    int nextId = 1;
};

// The state is built at the first call, so its use does not depend on the order in which other
// statics are initialised.
State& Shared() {
    static State state;
    return state;
}

void Apply(const GameSettings& s) {
    Audio::SetBusVolume(AudioBus::Music, s.musicVolume);
    Audio::SetBusVolume(AudioBus::Sound, s.soundVolume);
    ui::Canvas::SetScreenScale(s.uiScale);
}

// Only logs. The rejected text stays in the store, so the warning comes back at the next Load
// unless a Change overwrites the key.
void Reject(std::string_view key, const std::string& text, const std::string& fallback) {
    Debug::LogWarning("settings: stored " + std::string(key) + " \"" + text +
                      "\" is not a valid value; using " + fallback);
}

// The stored text of `key`, or nothing when none is stored.
std::optional<std::string> Stored(std::string_view key) {
    std::string text = ServiceWorker::getPrefString(key);
    // An empty stored value counts as a missing key and keeps the default without a warning.
    if (text.empty()) return std::nullopt;
    return text;
}

// On entry `out` holds the default, and it is written only on success. Text that makes ParseDouble
// throw and a number outside the range both end at Reject: for a volume, "1.5" parses but exceeds
// 1, so the default stays.
void ReadNumber(std::string_view key, float& out, float min, float max) {
    const std::optional<std::string> text = Stored(key);
    if (!text) return;
    try {
        const double value = ParseDouble(*text);
        if (std::isfinite(value) && value >= min && value <= max) {
            out = static_cast<float>(value);
            return;
        }
    } catch (const std::exception&) {
    }
    Reject(key, *text, FormatNumber(out));
}

// 0, or a whole number from min to max (0 allowed only where `zeroAllowed`).
void ReadWhole(std::string_view key, int& out, int min, int max, bool zeroAllowed) {
    const std::optional<std::string> text = Stored(key);
    if (!text) return;
    const std::optional<int32_t> value = TryParseInt(*text);
    // With the frame cap's range of 15 to 500 and zero allowed, 0 and 15 pass while 10 is
    // rejected. The background cap does not allow zero, so there 0 is rejected too.
    if (value && ((*value >= min && *value <= max) || (zeroAllowed && *value == 0))) {
        out = *value;
        return;
    }
    Reject(key, *text, std::to_string(out));
}

void ReadFlag(std::string_view key, bool& out) {
    const std::optional<std::string> text = Stored(key);
    if (!text) return;
    if (*text == "0" || *text == "1") {
        out = *text == "1";
        return;
    }
    Reject(key, *text, out ? "1" : "0");
}

void StoreIfChanged(std::string_view key, float before, float after) {
    if (before != after) ServiceWorker::setPrefString(key, FormatNumber(after));
}
void StoreIfChanged(std::string_view key, int before, int after) {
    if (before != after) ServiceWorker::setPrefString(key, std::to_string(after));
}
// A bool matches this overload exactly, so it is stored as "1" or "0", the two texts ReadFlag
// accepts.
void StoreIfChanged(std::string_view key, bool before, bool after) {
    if (before != after) ServiceWorker::setPrefString(key, after ? "1" : "0");
}

// Keeps values a caller got wrong within their ranges, so nothing out of range is stored.
GameSettings Clamped(GameSettings s) {
    auto clamp = [](float v, float lo, float hi) {
        // NaN becomes the low bound, so a NaN volume turns into 0.
        return std::isnan(v) ? lo : std::fmin(std::fmax(v, lo), hi);
    };
    s.musicVolume = clamp(s.musicVolume, 0, 1);
    s.soundVolume = clamp(s.soundVolume, 0, 1);
    s.uiScale = clamp(s.uiScale, kMinUiScale, kMaxUiScale);
    // 0 means no cap and has to skip the clamp, which would raise it to 15. Other values are
    // pulled in: 7 becomes 15 and 900 becomes 500.
    if (s.frameCap != 0) s.frameCap = std::clamp(s.frameCap, kMinFrameCap, kMaxFrameCap);
    s.backgroundFrameCap = std::clamp(s.backgroundFrameCap, kMinBackgroundCap, kMaxFrameCap);
    return s;
}

}  // namespace

const GameSettings& Settings::Load(const GameSettings& defaults) {
    State& state = Shared();
    // The defaults are clamped first because the readers leave them as they are when a key is
    // missing or rejected.
    state.defaults = Clamped(defaults);
    GameSettings s = state.defaults;
    ReadNumber(pref_keys::SettingsMusicVolume, s.musicVolume, 0, 1);
    ReadNumber(pref_keys::SettingsSoundVolume, s.soundVolume, 0, 1);
    ReadFlag(pref_keys::SettingsFullScreen, s.fullScreen);
    ReadFlag(pref_keys::SettingsVsync, s.vsync);
    ReadNumber(pref_keys::SettingsUiScale, s.uiScale, kMinUiScale, kMaxUiScale);
    ReadWhole(pref_keys::SettingsFrameCap, s.frameCap, kMinFrameCap, kMaxFrameCap, true);
    ReadWhole(pref_keys::SettingsBackgroundFrameCap, s.backgroundFrameCap, kMinBackgroundCap,
              kMaxFrameCap, false);
    ReadFlag(pref_keys::SettingsShowPing, s.showPing);
    ReadFlag(pref_keys::SettingsShowFrameRate, s.showFrameRate);
    state.current = s;
    Apply(s);
    return state.current;
}

// The reference is to the live state and shows later changes, so copy it before editing, as
// SettingsPanel does.
const GameSettings& Settings::Current() {
    return Shared().current;
}

const GameSettings& Settings::Defaults() {
    return Shared().defaults;
}

void Settings::Change(const GameSettings& wanted) {
    State& state = Shared();
    // This copy is complete before the state is touched, so `wanted` may itself be the reference
    // Current returned.
    const GameSettings s = Clamped(wanted);
    // Only what changed is written: one transaction a value.
    const GameSettings& was = state.current;
    StoreIfChanged(pref_keys::SettingsMusicVolume, was.musicVolume, s.musicVolume);
    StoreIfChanged(pref_keys::SettingsSoundVolume, was.soundVolume, s.soundVolume);
    StoreIfChanged(pref_keys::SettingsFullScreen, was.fullScreen, s.fullScreen);
    StoreIfChanged(pref_keys::SettingsVsync, was.vsync, s.vsync);
    StoreIfChanged(pref_keys::SettingsUiScale, was.uiScale, s.uiScale);
    StoreIfChanged(pref_keys::SettingsFrameCap, was.frameCap, s.frameCap);
    StoreIfChanged(pref_keys::SettingsBackgroundFrameCap, was.backgroundFrameCap,
                   s.backgroundFrameCap);
    StoreIfChanged(pref_keys::SettingsShowPing, was.showPing, s.showPing);
    StoreIfChanged(pref_keys::SettingsShowFrameRate, was.showFrameRate, s.showFrameRate);
    // `was` refers to state.current, so this assignment has to follow all the comparisons above.
    state.current = s;
    Apply(s);
    // A copy: a listener may add or remove listeners.
    const auto listeners = state.listeners;
    for (const auto& [id, listener] : listeners) listener(state.current);
}

int Settings::Listen(std::function<void(const GameSettings&)> listener) {
    State& state = Shared();
    const int id = state.nextId++;
    state.listeners.emplace(id, std::move(listener));
    return id;
}

void Settings::Unlisten(int id) {
    // Erasing an id that is not in the map does nothing.
    Shared().listeners.erase(id);
}

void Settings::Reset() {
    State& state = Shared();
    // This also restarts the ids at 1, so an id handed out before a Reset may later belong to
    // another listener. The preference store is not touched.
    state = State{};
    Apply(state.current);
}

}  // namespace spire
