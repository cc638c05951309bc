/*
 * Feeds small TOML texts straight to ParseClientConfig and compares the resulting ClientConfig, so
 * the cases need neither a file on disk nor a running service. Accepted texts are checked field by
 * field, and an empty text shows the defaults. Refused texts go through one shared helper, which
 * expects a ConfigError whose message leads the reader to the faulty key and file. The tests share
 * no state and can run in any order.
 */
#include "config/client_config.h"

#include <gtest/gtest.h>

#include <vector>

#include "rooms/client/room_client.h"

namespace spire::app {
namespace {

// A configuration text the client must refuse, and the key its message must name.
struct Rejected {
    // A whole configuration text holding one fault, so that the error can only come from the key
    // under test.
    const char* text;
    // Looked for as a substring of the message. It can be just a table and key, or a longer piece
    // that also pins the file name and the wording.
    const char* key;
};

// Runs every case even after one fails, since the checks used here are non-fatal. Only ConfigError
// is caught: another exception type leaves the helper and ends the calling test, with the
// remaining cases not run.
void ExpectEachRejectedNamingItsKeyAndFile(const std::vector<Rejected>& cases) {
    for (const Rejected& c : cases) {
        // Adds the configuration text to failure output. Without it, all cases would report the
        // same lines of this loop.
        SCOPED_TRACE(c.text);
        try {
            ParseClientConfig(c.text, "c.toml");
            // Reached only when parsing returned normally, which means a bad text was taken as
            // valid.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            // find returns npos when the key is absent, so inequality means it occurs somewhere in
            // the message. Streaming what() shows the message actually produced.
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
            // The parser gets the text itself, so it can know this name only from the second
            // argument.
            EXPECT_NE(std::string(e.what()).find("c.toml"), std::string::npos) << e.what();
        }
    }
}

// The service values differ from the defaults checked further down, so a key that was silently
// ignored would show up here.
TEST(ClientConfig, ServiceSettingsComeFromTheServiceTable) {
    const ClientConfig config = ParseClientConfig(R"(
[display]
vsync = false
[service]
address = "https://play.example.org/gameservice.asmx/"
user_name = "spire-client"
password = "a secret with spaces"
timeout_seconds = 2.5
max_reply_bytes = 65536
max_background_requests = 8
)",
                                                  "c.toml");
    EXPECT_FALSE(config.display.vsync);
    // Kept exactly as written, final slash included. The same kind of address without that slash
    // is among the refused ones below.
    EXPECT_EQ(config.service.address, "https://play.example.org/gameservice.asmx/");
    EXPECT_EQ(config.service.userName, "spire-client");
    // Spaces are allowed in a password, while a user name with a space is refused.
    EXPECT_EQ(config.service.password, "a secret with spaces");
    // 2.5 has an exact binary form, so plain equality is enough without a tolerance.
    EXPECT_EQ(config.service.timeoutSeconds, 2.5);
    EXPECT_EQ(config.service.maxReplyBytes, 65536u);
    EXPECT_EQ(config.service.maxBackgroundRequests, 8u);

    // An empty text is a valid configuration: no table is required, and each setting checked here
    // falls back to its default.
    const ClientConfig defaults = ParseClientConfig("", "empty.toml");
    EXPECT_EQ(defaults.service.address, "");
    EXPECT_EQ(defaults.service.password, "");
    EXPECT_EQ(defaults.service.timeoutSeconds, 10);
    // A TOML integer is accepted where a fraction is also allowed, so 3 need not be written as
    // 3.0. The quoted "10" is still refused below.
    EXPECT_EQ(ParseClientConfig("[service]\ntimeout_seconds = 3", "t").service.timeoutSeconds, 3);
}

TEST(ClientConfig, BadServiceSettingsNameTheKey) {
    // Covers wrong types, values out of range, malformed addresses and misspelt names. The timeout
    // must lie between 0.1 and 600, so 0, 0.05 and 100000 all fail. The entries that start with
    // "c.toml:" fix the message wording too, so rewording those errors means changing them here.
    ExpectEachRejectedNamingItsKeyAndFile({
        {"[service]\naddress = 5", "[service] address"},
        {"[service]\naddress = \"ftp://host/\"", "[service] address"},
        {"[service]\naddress = \"http://host/gameservice.asmx\"", "[service] address"},
        {"[service]\naddress = \"http://host/a b/\"", "[service] address"},
        {"[service]\nuser_name = \"app&Password=x\"", "[service] user_name"},
        {"[service]\nuser_name = \"two words\"", "[service] user_name"},
        {"[service]\npassword = true", "[service] password"},
        {"[service]\ntimeout_seconds = 0", "[service] timeout_seconds"},
        {"[service]\ntimeout_seconds = \"10\"", "[service] timeout_seconds"},
        {"[service]\ntimeout_seconds = 100000", "[service] timeout_seconds"},
        {"[service]\nmax_reply_bytes = 10", "[service] max_reply_bytes"},
        {"[service]\nmax_background_requests = 0", "[service] max_background_requests"},
        {"service = 1", "[service]"},
        {"[service]\nadress = \"http://host/\"", "c.toml: [service] adress: unknown key"},
        {"[servce]\naddress = \"http://host/\"", "c.toml: [servce]: unknown table"},
        {"[service]\ntimeout_seconds = 0.05",
         "c.toml: [service] timeout_seconds: must be between 0.1 and 600"},
    });
}

// The defaults of the settings panel: [display] and [audio].
TEST(ClientConfig, SettingsDefaultsComeFromTheDisplayAndAudioTables) {
    // Each switch is given explicitly, and the fractions are exact in binary, so the checks below
    // can use plain equality.
    const ClientConfig config = ParseClientConfig(R"(
[display]
fullscreen = true
ui_scale = 1.25
frame_cap = 0
background_frame_cap = 5
show_ping = false
show_frame_rate = true
[audio]
music_volume = 0.25
sound_volume = 0.0
)",
                                                  "c.toml");
    EXPECT_TRUE(config.display.fullScreen);
    EXPECT_EQ(config.display.uiScale, 1.25);
    // Zero is accepted here although 10 is refused below, so it is a separate case and not the low
    // end of one continuous range.
    EXPECT_EQ(config.display.frameCap, 0);
    EXPECT_EQ(config.display.backgroundFrameCap, 5);
    EXPECT_FALSE(config.display.showPing);
    EXPECT_TRUE(config.display.showFrameRate);
    EXPECT_EQ(config.audio.musicVolume, 0.25);
    EXPECT_EQ(config.audio.soundVolume, 0);

    // frame_cap takes 0 but not 10 or 501, while background_frame_cap takes 5 but not 0. Switches
    // need true or false: the integer 1 does not count as true.
    ExpectEachRejectedNamingItsKeyAndFile({
        {"[display]\nui_scale = 0.2", "[display] ui_scale"},
        {"[display]\nframe_cap = 10", "[display] frame_cap"},
        {"[display]\nframe_cap = 501", "[display] frame_cap"},
        {"[display]\nbackground_frame_cap = 0", "[display] background_frame_cap"},
        {"[display]\nshow_ping = 1", "[display] show_ping"},
        {"[audio]\nmusic_volume = 1.5", "[audio] music_volume"},
        {"[audio]\nsound_volume = \"loud\"", "[audio] sound_volume"},
        {"[audio]\nvolume = 1", "[audio] volume: unknown key"},
    });
}

// The [links], [rooms] and [chat] tables.
TEST(ClientConfig, LinksAndNetworkAddressesComeFromTheirTables) {
    const ClientConfig config = ParseClientConfig(R"(
[links]
privacy = "https://spire.example.org/privacy"
store = "https://store.example.org/app/spire"
youtube = "https://video.example.org/spire"
facebook = "https://social.example.org/spire"
twitter = "http://short.example.org/spire"
instagram = "https://photos.example.org/spire"
discord = "https://chat.example.org/invite/spire"
[rooms]
address = "rooms.example.org:5055"
[chat]
address = "10.0.0.2:6000"
app_id = "spire-prod"
)",
                                                  "c.toml");
    EXPECT_EQ(config.links.privacy, "https://spire.example.org/privacy");
    EXPECT_EQ(config.links.store, "https://store.example.org/app/spire");
    EXPECT_EQ(config.links.youtube, "https://video.example.org/spire");
    EXPECT_EQ(config.links.facebook, "https://social.example.org/spire");
    // Plain http is accepted as well as https; the file and javascript schemes are refused in the
    // bad-links test.
    EXPECT_EQ(config.links.twitter, "http://short.example.org/spire");
    EXPECT_EQ(config.links.instagram, "https://photos.example.org/spire");
    EXPECT_EQ(config.links.discord, "https://chat.example.org/invite/spire");
    // Host and port stay together in one string, and a host name serves as well as a numeric
    // address.
    EXPECT_EQ(config.network.roomsAddress, "rooms.example.org:5055");
    EXPECT_EQ(config.network.chatAddress, "10.0.0.2:6000");
    EXPECT_EQ(config.network.chatAppId, "spire-prod");
    // A room service of several processes: each address, tried in turn.
    EXPECT_EQ(
        ParseClientConfig("[rooms]\naddress = \"10.0.0.2:5055,rooms-2.example.org:5057\"", "c.toml")
            .network.roomsAddress,
        "10.0.0.2:5055,rooms-2.example.org:5057");

    // Nothing configured: no page opens, and the services are looked for on this machine.
    const ClientConfig defaults = ParseClientConfig("", "empty.toml");
    EXPECT_EQ(defaults.links.privacy, "");
    EXPECT_EQ(defaults.links.store, "");
    EXPECT_EQ(defaults.network.roomsAddress, "127.0.0.1:5055");
    EXPECT_EQ(defaults.network.chatAddress, "127.0.0.1:5056");
    EXPECT_EQ(defaults.network.chatAppId, "");
}

// What the room client holds back between joining a room and the level's end of loading.
TEST(ClientConfig, TheLobbyHoldBoundsComeFromTheRoomsTableAndDefaultToTheRoomClients) {
    const ClientConfig config = ParseClientConfig(R"(
[rooms]
address = "rooms.example.org:5055"
max_held_events = 250000
max_held_bytes = 67108864
held_rejoin_spacing_seconds = 90.5
connect_timeout_ms = 1500
)",
                                                  "c.toml");
    EXPECT_EQ(config.network.maxHeldEvents, 250000u);
    // 64 shifted left by 20 is 64 × 1,048,576 = 67,108,864, the number written in the text above.
    EXPECT_EQ(config.network.maxHeldBytes, 64u << 20);
    EXPECT_EQ(config.network.heldRejoinSpacingSeconds, 90.5);
    EXPECT_EQ(config.network.connectTimeoutMs, 1500u);

    // Left out, they are the room client's own bounds, so a configuration without them changes
    // nothing.
    const ClientConfig defaults = ParseClientConfig("", "empty.toml");
    // Default-constructed, so the expected values follow the room client's own bounds when those
    // change, with no numbers repeated here.
    const rooms::NetworkSettings library;
    EXPECT_EQ(defaults.network.maxHeldEvents, library.maxHeldEvents);
    EXPECT_EQ(defaults.network.maxHeldBytes, library.maxHeldBytes);
    EXPECT_EQ(defaults.network.heldRejoinSpacingSeconds, library.heldRejoinSpacingSeconds);
    EXPECT_EQ(defaults.network.connectTimeoutMs, library.connectTimeoutMs);
}

TEST(ClientConfig, BadLinksAndAddressesNameTheKey) {
    // Ports 0 and 65536 lie just outside the usable range of 1 to 65535. An address list must have
    // no empty entry, whether after a trailing comma or between two, and no space after a comma.
    // Counts must be whole and not negative; -1 has to be refused rather than wrap to a huge
    // unsigned bound.
    ExpectEachRejectedNamingItsKeyAndFile({
        {"[links]\nprivacy = 3", "[links] privacy"},
        {"[links]\nstore = \"file:///etc/passwd\"", "[links] store"},
        {"[links]\ndiscord = \"javascript:alert(1)\"", "[links] discord"},
        {"[links]\nyoutube = \"https://a b/\"", "[links] youtube"},
        {"links = \"x\"", "[links]"},
        {"[rooms]\naddress = \"localhost\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:0\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:65536\"", "[rooms] address"},
        {"[rooms]\naddress = \":5055\"", "[rooms] address"},
        {"[rooms]\naddress = 5055", "[rooms] address"},
        {"[rooms]\naddress = \"host:5055,\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:5055,,host:5057\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:5055, host:5057\"", "[rooms] address"},
        {"[chat]\naddress = \"host:port\"", "[chat] address"},
        {"[chat]\napp_id = 1", "[chat] app_id"},
        // Bounds so low that a room's own state would not fit, or no spacing between rejoins.
        {"[rooms]\nmax_held_events = 10", "[rooms] max_held_events"},
        {"[rooms]\nmax_held_events = -1", "[rooms] max_held_events"},
        {"[rooms]\nmax_held_events = 1.5", "[rooms] max_held_events"},
        {"[rooms]\nmax_held_bytes = 4096", "[rooms] max_held_bytes"},
        {"[rooms]\nmax_held_bytes = \"32 MiB\"", "[rooms] max_held_bytes"},
        {"[rooms]\nheld_rejoin_spacing_seconds = 0", "[rooms] held_rejoin_spacing_seconds"},
        {"[rooms]\nconnect_timeout_ms = 0", "[rooms] connect_timeout_ms"},
        {"[rooms]\nmax_held_event = 100000", "c.toml: [rooms] max_held_event: unknown key"},
    });
}

}  // namespace
}  // namespace spire::app
