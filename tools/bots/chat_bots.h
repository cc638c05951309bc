#pragma once
// The chat load of spire-bots (--chat): clients subscribed to one channel of the chat service, a
// share of them publishing at a rate, the delay of every message at every receiver measured from
// the send time the message starts with.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rooms/endpoint.h"
#include "ticket/ticket.h"

namespace spire::bots {

struct ChatLoad {
    int clients = 100;
    double share = 0.1;      // of the clients that publish
    double rate = 1;         // messages a second per publisher
    int messageBytes = 100;  // of each published text
    double withinMs = 250;   // the delay a message is counted "in time" within
    std::string channel = "Global";
    double warmup = 3, seconds = 8;
    int threads = 1;
};

// Whether client `g` publishes: an even spread of `share` over the clients' numbers (the peer's
// bots choose the same ones).
bool Publishes(int g, double share);

// A published text: "<send µs>:<g>:" padded with 'x' to `bytes` (never cut below its stamp).
std::string ChatText(int64_t sentUs, int g, int bytes);
// The send time a text starts with; nothing when it does not start with digits and ':'.
std::optional<int64_t> ChatSentUs(const std::string& text);

// Runs the load against the chat service at `addresses` (client g connects to the
// g % size()'th: several processes sharing their channels) and prints its report (see
// main.cpp's head). Returns the process's exit code.
int RunChat(const ChatLoad& load, const std::vector<rooms::HostPort>& addresses,
            const ticket::Secret* secret, std::optional<pid_t> serverPid);

}  // namespace spire::bots
