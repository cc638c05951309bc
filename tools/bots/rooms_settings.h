#pragma once
// What spire-bots reads from the room service's configuration file: where the room and the chat
// service listen, and the ticket secret. The bots speak the protocol only and link nothing of the
// server, so they read these keys themselves; every other key of the file is the server's business.
#include <optional>
#include <string>

#include "rooms/endpoint.h"
#include "ticket/ticket.h"

namespace spire::bots {

struct RoomsSettings {
    rooms::HostPort listen{"127.0.0.1", 5055};      // [server] listen; the room service's default
    rooms::HostPort chatListen{"127.0.0.1", 5056};  // [chat] listen; the chat service's default
    std::optional<ticket::Secret> secret;           // [tickets] secret; none when not configured
};

// Throw std::runtime_error naming the file (`origin` for text), the key and why.
RoomsSettings LoadRoomsSettings(const std::string& path);
RoomsSettings ParseRoomsSettings(const std::string& text, const std::string& origin);

}  // namespace spire::bots
