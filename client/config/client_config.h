#pragma once
// The client's configuration file (TOML). Every value has a default, so a missing file or key is
// fine; an unknown table or key, or a key of the wrong type or out of range, is an error naming
// the file, the key and why (libs/tomlconfig).
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "service/service_settings.h"

namespace spire::app {

// [display]. Full screen, vsync, the UI scale, the caps and the status bar's labels are the
// defaults of the settings panel: what a player chose there wins.
struct DisplayConfig {
    bool fullScreen = false;
    bool vsync = true;
    int windowWidth = 1480;  // window size in screen points
    int windowHeight = 720;
    int screenshotWidth = 1480;
    int screenshotHeight = 720;
    double uiScale = 1;           // ui_scale, 0.5..1.5: canvas pixels per UI unit
    int frameCap = 60;            // frame_cap, frames per second in a window; 0: none
    int backgroundFrameCap = 15;  // background_frame_cap, while the window is in the background
    bool showPing = true;         // show_ping
    bool showFrameRate = false;   // show_frame_rate
};

// [audio]: the defaults of the settings panel's volumes, 0..1.
struct AudioConfig {
    double musicVolume = 0.5;  // music_volume
    double soundVolume = 1;    // sound_volume
};

// Pages the game opens in the platform's browser ([links]); each is empty (nothing opens) or an
// http or https address.
struct LinksConfig {
    std::string privacy;  // privacy policy, from the login and sign-up screens
    std::string store;    // the application's store page, from the update screen
    std::string youtube, facebook, twitter, instagram, discord;
};

// Where the room service and the chat service listen ("host:port"), and the chat application id.
// The [rooms] table also bounds what the room client holds back from joining a room until its
// level has loaded (a player may wait in the lobby as long as it likes): creations, calls and
// leaves in order, positions one per object. Past a bound the room is joined again for a fresh
// copy of its state; a second time within the spacing, the room is left.
struct NetworkConfig {
    std::string roomsAddress = "127.0.0.1:5055";  // [rooms] address
    std::string chatAddress = "127.0.0.1:5056";   // [chat] address
    std::string chatAppId;                        // [chat] app_id
    size_t maxHeldEvents = 100000;                // [rooms] max_held_events
    size_t maxHeldBytes = 32 << 20;               // [rooms] max_held_bytes (estimated memory)
    double heldRejoinSpacingSeconds = 60;         // [rooms] held_rejoin_spacing_seconds
    // How long a connection attempt may take, and how long the connection may go unanswered
    // before it counts as lost.
    uint32_t connectTimeoutMs = 5000;  // [rooms] connect_timeout_ms
};

struct ClientConfig {
    DisplayConfig display;
    AudioConfig audio;
    // [service]: address, user_name, password, timeout_seconds, max_reply_bytes,
    // max_background_requests
    ServiceSettings service;
    LinksConfig links;
    NetworkConfig network;
};

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads `path`; throws ConfigError on a file that cannot be read or parsed, or a bad value.
ClientConfig LoadClientConfig(const std::string& path);
// Parses TOML text; `origin` names it in error messages.
ClientConfig ParseClientConfig(const std::string& text, const std::string& origin);

}  // namespace spire::app
