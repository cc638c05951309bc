/*
 * Turns TOML text into the bots' settings, or throws std::runtime_error with a message that starts
 * with the file's name. LoadRoomsSettings reads the file whole and hands its path on as the
 * origin; ParseRoomsSettings starts from the struct's defaults and lets a key replace one only
 * when it is present and not empty. A value of the wrong type or form throws, so half-filled
 * settings are not returned.
 */
#include "rooms_settings.h"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace spire::bots {
namespace {

// The text at `key`, or nothing when the key is absent.
std::optional<std::string> Text(const toml::table& root, const std::string& origin,
                                const std::string& key) {
    // at_path follows the dots: "server.listen" is `listen` inside the [server] table.
    const toml::node* node = root.at_path(key).node();
    if (!node) return std::nullopt;
    if (!node->is_string()) throw std::runtime_error(origin + ": " + key + ": expected text");
    return node->as_string()->get();
}

// The address at `key` into `address`, which keeps its default when the key is absent or empty.
void Address(const toml::table& root, const std::string& origin, const std::string& key,
             rooms::HostPort& address) {
    auto listen = Text(root, origin, key);
    if (!listen || listen->empty()) return;
    auto parsed = rooms::ParseHostPort(*listen);
    if (!parsed)
        throw std::runtime_error(origin + ": " + key + ": expected \"host:port\", got \"" +
                                 *listen + "\"");
    address = *parsed;
}

}  // namespace

RoomsSettings LoadRoomsSettings(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": cannot be read");
    std::ostringstream text;
    text << file.rdbuf();
    return ParseRoomsSettings(text.str(), path);
}

RoomsSettings ParseRoomsSettings(const std::string& text, const std::string& origin) {
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error& e) {
        // The library's error is rewritten so that it leads with file and line, as in
        // "rooms.toml:1: ".
        std::ostringstream out;
        out << origin << ":" << e.source().begin.line << ": " << e.description();
        throw std::runtime_error(out.str());
    }
    RoomsSettings settings;
    Address(root, origin, "server.listen", settings.listen);
    Address(root, origin, "chat.listen", settings.chatListen);
    if (auto secret = Text(root, origin, "tickets.secret"); secret && !secret->empty()) {
        settings.secret = ticket::ParseSecret(*secret);
        // Without this check a mistyped secret would look the same to the caller as one that is
        // not configured.
        if (!settings.secret)
            throw std::runtime_error(origin +
                                     ": tickets.secret: expected 32 bytes in standard base64");
    }
    return settings;
}

}  // namespace spire::bots
