/*
 * Turns TOML text or a TOML file into a ClientConfig and refuses values that break its rules. Both
 * entry points end in Read, which starts from the struct's defaults and hands each section's
 * fields to a reader that fills them in place. Types and numeric ranges are left to the tomlconfig
 * calls, while the code here adds the checks on the text of addresses, links and the user name. A
 * tomlconfig::Error leaves as a ConfigError with the same message.
 */
#include "config/client_config.h"

#include "tomlconfig/reader.h"

namespace spire::app {
namespace {

// The user name goes into the request address as it is, so it may hold nothing that would end
// or change the query.
bool IsSafeInQuery(const std::string& text) {
    // The two range tests leave printable ASCII only: "é" in UTF-8 is the bytes 0xc3 0xa9 and is
    // refused, as is DEL (0x7f). An empty text passes.
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f || c == '&' || c == '=' || c == '#' || c == '%' || c == '+' ||
            c == '?')
            return false;
    return true;
}

void ReadService(const tomlconfig::Table& service, ServiceSettings& s) {
    service.Text("address", s.address);
    service.Text("user_name", s.userName);
    service.Text("password", s.password);
    service.Number("timeout_seconds", s.timeoutSeconds, 0.1, 600);
    service.Whole("max_reply_bytes", s.maxReplyBytes, 1024, 1 << 30);
    service.Whole("max_background_requests", s.maxBackgroundRequests, 1, 4096);
    if (!s.address.empty()) {
        const bool web = s.address.starts_with("http://") || s.address.starts_with("https://");
        if (!web) service.Fail("address", "must start with http:// or https://");
        if (!s.address.ends_with("/")) service.Fail("address", "must end with \"/\"");
        if (!IsSafeInQuery(s.address))
            service.Fail("address", "must not hold spaces, controls or &=#%+?");
    }
    if (!IsSafeInQuery(s.userName))
        service.Fail("user_name", "must not hold spaces, controls or &=#%+?");
}

void ReadLink(const tomlconfig::Table& links, const char* key, std::string& out) {
    links.Text(key, out);
    if (out.empty()) return;
    if (!out.starts_with("http://") && !out.starts_with("https://"))
        links.Fail(key, "must start with http:// or https://");
    // Looser than IsSafeInQuery: a link may carry its own query, and bytes from 0x80 up are let
    // through.
    for (unsigned char c : out)
        if (c <= ' ' || c == 0x7f) links.Fail(key, "must not hold spaces or controls");
}

void ReadLinks(const tomlconfig::Table& links, LinksConfig& l) {
    ReadLink(links, "privacy", l.privacy);
    ReadLink(links, "store", l.store);
    ReadLink(links, "youtube", l.youtube);
    ReadLink(links, "facebook", l.facebook);
    ReadLink(links, "twitter", l.twitter);
    ReadLink(links, "instagram", l.instagram);
    ReadLink(links, "discord", l.discord);
}

// "host:port" with a port from 1 to 65535.
bool IsHostPort(const std::string& text) {
    // The last colon splits host from port, so a host may hold colons itself: "::1:5055" gives the
    // host "::1" and the port 5055.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (size_t i = 0; i < colon; ++i)
        if (static_cast<unsigned char>(text[i]) <= ' ' || text[i] == '/') return false;
    int port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        // At most five digits are taken, so the port stays within 99999 and cannot overflow before
        // the range test. Leading zeros count as digits: "00080" is port 80, "000080" fails.
        if (text[i] < '0' || text[i] > '9' || i - colon > 5) return false;
        port = port * 10 + (text[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

void ReadNetwork(const tomlconfig::File& file, NetworkConfig& n) {
    const tomlconfig::Table rooms = file.Section("rooms");
    rooms.Text("address", n.roomsAddress);
    // Several processes of one room service: "host:port,host:port", tried in turn.
    for (size_t start = 0;;) {
        // With "a:1,b:2" the first pass tests "a:1"; the second starts at 4, finds no comma, and
        // substr clips the huge length to the rest, "b:2". An empty piece fails, so an empty
        // address or a trailing comma is refused, and so is a space after a comma.
        const size_t comma = n.roomsAddress.find(',', start);
        if (!IsHostPort(n.roomsAddress.substr(start, comma - start)))
            rooms.Fail("address", "must be host:port, or several separated by commas");
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Below these a busy room's own state on joining would not fit, and the room client would
    // rejoin and leave in a loop.
    rooms.Whole("max_held_events", n.maxHeldEvents, 1000, 100000000);
    // The upper bound, 4 GiB, needs a 64-bit 1: shifting a 32-bit int by 32 is undefined.
    rooms.Whole("max_held_bytes", n.maxHeldBytes, 1 << 20, int64_t{1} << 32);
    rooms.Number("held_rejoin_spacing_seconds", n.heldRejoinSpacingSeconds, 1, 86400);
    rooms.Whole("connect_timeout_ms", n.connectTimeoutMs, 100, 600000);
    const tomlconfig::Table chat = file.Section("chat");
    chat.Text("address", n.chatAddress);
    if (!IsHostPort(n.chatAddress)) chat.Fail("address", "must be host:port");
    chat.Text("app_id", n.chatAppId);
}

ClientConfig Read(const tomlconfig::File& file) {
    ClientConfig config;
    const tomlconfig::Table display = file.Section("display");
    DisplayConfig& d = config.display;
    display.Flag("fullscreen", d.fullScreen);
    display.Flag("vsync", d.vsync);
    display.Whole("window_width", d.windowWidth, 320, 16384);
    display.Whole("window_height", d.windowHeight, 200, 16384);
    display.Whole("screenshot_width", d.screenshotWidth, 64, 8192);
    display.Whole("screenshot_height", d.screenshotHeight, 64, 8192);
    display.Number("ui_scale", d.uiScale, 0.5, 1.5);
    display.Whole("frame_cap", d.frameCap, 0, 500);
    // A single range cannot leave out 1 to 14, so the gap is closed here: 0 and 15 pass, 14 fails.
    if (d.frameCap != 0 && d.frameCap < 15)
        display.Fail("frame_cap", "must be 0 (no cap) or from 15 to 500");
    display.Whole("background_frame_cap", d.backgroundFrameCap, 1, 500);
    display.Flag("show_ping", d.showPing);
    display.Flag("show_frame_rate", d.showFrameRate);
    const tomlconfig::Table audio = file.Section("audio");
    audio.Number("music_volume", config.audio.musicVolume, 0, 1);
    audio.Number("sound_volume", config.audio.soundVolume, 0, 1);
    ReadService(file.Section("service"), config.service);
    ReadLinks(file.Section("links"), config.links);
    ReadNetwork(file, config.network);
    // Stays last, after every section has been asked for its keys, because only then can a
    // leftover key be told from a known one.
    file.Finish();
    return config;
}

}  // namespace

ClientConfig ParseClientConfig(const std::string& text, const std::string& origin) {
    try {
        return Read(tomlconfig::File::Parse(text, origin));
    } catch (const tomlconfig::Error& e) {
        // Callers need to catch only ConfigError and never see the TOML library's own type.
        throw ConfigError(e.what());
    }
}

ClientConfig LoadClientConfig(const std::string& path) {
    try {
        return Read(tomlconfig::File::Load(path));
    } catch (const tomlconfig::Error& e) {
        throw ConfigError(e.what());
    }
}

}  // namespace spire::app
