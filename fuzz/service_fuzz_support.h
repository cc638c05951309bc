#pragma once
// What the two in-process service targets (room_server, chat_server) share: the test secret and
// fixed expiries, a configuration whose rate limit never looks at the clock, and decoding a packet
// the way the client library and the service decode it.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "rooms/endpoint.h"
#include "rooms/messages.h"
#include "rooms/server/config.h"
#include "ticket/ticket.h"

namespace spire::fuzz {

inline ticket::Secret TestSecret() {
    ticket::Secret secret;
    for (size_t i = 0; i < secret.size(); ++i) secret[i] = static_cast<uint8_t>(i);
    return secret;
}

// Expiries fixed in the past and far ahead, not taken from the clock: the tickets' text, and so
// the code their reading reaches, is the same in every run (CI's runs repeat).
constexpr int64_t kLongAgo = 1000000000;   // 2001
constexpr int64_t kFarAhead = 4102444800;  // 2100

// The test secret, and no refill from the clock with a burst no input uses up: the rate limit
// takes the same branch in every run.
inline rooms::ServerConfig BaseConfig() {
    rooms::ServerConfig config;
    config.secret = TestSecret();
    config.limits.messagesPerSecond = 0;
    config.limits.messageBurst = 1e9;
    return config;
}

// A packet the service sent, decoded as the client library decodes it; anything it cannot decode
// breaks the property.
inline rooms::Message DecodeAsClient(std::span<const uint8_t> bytes, const char* service) {
    static const rooms::DecodeLimits clientLimits = rooms::ClientEndpoint().Limits();
    try {
        return rooms::Decode(bytes, clientLimits);
    } catch (const rooms::DecodeError& e) {
        Broken(std::string("the ") + service +
               " sent what the client library cannot decode: " + e.what());
    }
}

// A packet a client sends, as the service reads it; nothing when the service refuses it.
inline std::optional<rooms::Message> DecodeAsService(const rooms::ServerConfig& config,
                                                     const std::vector<uint8_t>& bytes) {
    const size_t limit = config.limits.maxMessageBytes;
    if (bytes.size() > limit) return std::nullopt;
    try {
        return rooms::Decode(bytes, rooms::DecodeLimits{limit, limit, 8});
    } catch (const rooms::DecodeError&) {
        return std::nullopt;
    }
}

// The client of `session`; a packet for a connection the test does not know breaks the property.
template <class Client>
Client& ClientOf(const std::vector<std::unique_ptr<Client>>& clients, uint32_t session) {
    for (const auto& c : clients)
        if (c->session == session) return *c;
    Broken("a packet for a connection the test does not know");
}

}  // namespace spire::fuzz
