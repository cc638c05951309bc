#pragma once
// The client end of a room or chat connection over ENet: connects, sends messages on their
// channel, and returns what arrived as typed events when serviced. One thread at a time (the
// owner's); nothing is sent or received outside Service and Flush.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "rooms/messages.h"

struct _ENetHost;
struct _ENetPeer;

namespace spire::rooms {

// Initialises ENet once per process; safe from any thread.
void EnsureEnet();

struct HostPort {
    std::string host;
    uint16_t port = 0;
};
// "host:port"; the host may be a name or an IPv4 address. Nothing on failure.
std::optional<HostPort> ParseHostPort(std::string_view text);

struct TrafficCounters {
    uint64_t packetsSent = 0;
    uint64_t bytesSent = 0;
    uint64_t packetsReceived = 0;
    uint64_t bytesReceived = 0;
};

class ClientEndpoint {
  public:
    struct Connected {};
    struct Disconnected {
        uint32_t data = 0;  // the server's CloseReason, or 0 (time-out, refused, our own request)
        bool timedOut = false;
    };
    struct Received {
        Message message;
    };
    struct Undecodable {
        std::string error;
    };
    using Event = std::variant<Connected, Disconnected, Received, Undecodable>;

    ClientEndpoint();
    ~ClientEndpoint();
    ClientEndpoint(const ClientEndpoint&) = delete;
    ClientEndpoint& operator=(const ClientEndpoint&) = delete;

    // Starts connecting; the outcome arrives as Connected or Disconnected. False when the address
    // cannot be resolved or a connection is already open.
    bool Connect(const HostPort& address, uint32_t timeoutMs = 5000);
    // The local address the next Connect sends from (default: any). Tests use another loopback
    // address to stand for another machine.
    void BindTo(HostPort local) { m_local = std::move(local); }
    bool IsConnected() const { return m_connected; }
    bool IsOpen() const { return m_peer != nullptr; }

    // Queues a message on its channel; false when not connected. Sent at the next Service/Flush.
    bool Send(const Message& message);
    // Queues raw bytes (tests of hostile input).
    bool SendRaw(std::span<const uint8_t> bytes, uint8_t channel, bool reliable);
    void Flush();

    // Sends what is queued and returns what arrived, waiting up to `timeoutMs` for the first event.
    std::vector<Event> Service(uint32_t timeoutMs = 0);

    // Asks the server to close; Disconnected follows from Service. Now: drops at once, no event.
    void Disconnect();
    void DisconnectNow();

    // Mean round-trip time measured by ENet, milliseconds.
    uint32_t RoundTripMs() const;
    const TrafficCounters& Traffic() const { return m_traffic; }
    void ResetTraffic() { m_traffic = {}; }
    DecodeLimits& Limits() { return m_limits; }

  private:
    void DestroyHost();
    _ENetHost* m_host = nullptr;
    _ENetPeer* m_peer = nullptr;
    bool m_connected = false;
    bool m_disconnectRequested = false;
    TrafficCounters m_traffic;
    std::optional<HostPort> m_local;
    // Above the services' own limits: what a service accepted always reaches its receivers.
    DecodeLimits m_limits{65536, 1 << 20, DecodeLimits{}.maxDepth + kRelayNesting};
};

}  // namespace spire::rooms
