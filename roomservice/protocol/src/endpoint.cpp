/*
 * Runs the client side of one ENet connection. Connect creates a host with one peer and only
 * starts the handshake; Service then pumps the host, and the connect event it handles is what lets
 * SendRaw accept data. Send encodes a message and picks its channel, while incoming packets are
 * decoded and returned as events. After a disconnect the peer is null but the host stays until the
 * next Connect or the destructor frees it.
 */
#include "rooms/endpoint.h"

#include <enet/enet.h>

#include <charconv>
#include <mutex>
#include <stdexcept>

namespace spire::rooms {

// If initialisation throws, call_once leaves the flag unset, so the next endpoint tries again.
void EnsureEnet() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (enet_initialize() != 0) throw std::runtime_error("ENet could not be initialised");
    });
}

std::optional<HostPort> ParseHostPort(std::string_view text) {
    // The last colon splits the text, so localhost:5055 gives host localhost and port 5055.
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size())
        return std::nullopt;
    unsigned port = 0;
    const char* begin = text.data() + colon + 1;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(begin, end, port);
    // The end check refuses trailing text such as 5055x, and the range check must precede the
    // cast, which would turn 65536 into 0.
    if (ec != std::errc() || ptr != end || port > 65535) return std::nullopt;
    return HostPort{std::string(text.substr(0, colon)), static_cast<uint16_t>(port)};
}

ClientEndpoint::ClientEndpoint() {
    EnsureEnet();
}

ClientEndpoint::~ClientEndpoint() {
    // The notice goes out through the host, and the peer belongs to it, so this must come before
    // DestroyHost.
    DisconnectNow();
    DestroyHost();
}

void ClientEndpoint::DestroyHost() {
    if (m_host) enet_host_destroy(m_host);
    m_host = nullptr;
    m_peer = nullptr;
    m_connected = false;
}

bool ClientEndpoint::Connect(const HostPort& address, uint32_t timeoutMs) {
    if (m_peer) return false;
    DestroyHost();
    m_disconnectRequested = false;
    ENetAddress target;
    if (enet_address_set_host(&target, address.host.c_str()) != 0) return false;
    target.port = address.port;
    ENetAddress local{};
    if (m_local) {
        if (enet_address_set_host(&local, m_local->host.c_str()) != 0) return false;
        local.port = m_local->port;
    }
    m_host = enet_host_create(m_local ? &local : nullptr, 1, kChannelCount, 0, 0);
    if (!m_host) return false;
    m_peer = enet_host_connect(m_host, &target, kChannelCount, 0);
    if (!m_peer) {
        DestroyHost();
        return false;
    }
    // With minimum and maximum equal, elapsed time alone decides when an unanswered peer is
    // dropped; the 0 keeps ENet's default limit.
    enet_peer_timeout(m_peer, 0, timeoutMs, timeoutMs);
    return true;
}

bool ClientEndpoint::SendRaw(std::span<const uint8_t> bytes, uint8_t channel, bool reliable) {
    if (!m_connected) return false;
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    // ENet takes ownership of the packet only when the send succeeds, so a failed one is freed
    // here.
    if (enet_peer_send(m_peer, channel, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    m_traffic.packetsSent++;
    m_traffic.bytesSent += bytes.size();
    return true;
}

bool ClientEndpoint::Send(const Message& message) {
    const auto bytes = Encode(message);
    const uint8_t channel = ChannelOf(message);
    return SendRaw(bytes, channel, channel == kReliableChannel);
}

void ClientEndpoint::Flush() {
    if (m_host) enet_host_flush(m_host);
}

std::vector<ClientEndpoint::Event> ClientEndpoint::Service(uint32_t timeoutMs) {
    std::vector<Event> events;
    if (!m_host) return events;
    ENetEvent event;
    uint32_t wait = timeoutMs;
    while (m_host && enet_host_service(m_host, &event, wait) > 0) {
        // Only the first call may block for timeoutMs; later ones just drain what is ready.
        wait = 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                m_connected = true;
                events.emplace_back(Connected{});
                break;
            case ENET_EVENT_TYPE_DISCONNECT:
                // The second value is true only if Disconnect was not called and no code came with
                // the event, as on a timeout.
                events.emplace_back(
                    Disconnected{event.data, !m_disconnectRequested && event.data == 0});
                m_disconnectRequested = false;
                m_peer = nullptr;
                m_connected = false;
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                m_traffic.packetsReceived++;
                m_traffic.bytesReceived += event.packet->dataLength;
                try {
                    events.emplace_back(Received{Decode(
                        std::span<const uint8_t>(event.packet->data, event.packet->dataLength),
                        m_limits)});
                } catch (const DecodeError& e) {
                    events.emplace_back(Undecodable{e.what()});
                }
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        // The only peer is gone, so the batch ends with its disconnect event.
        if (!m_peer) break;
    }
    return events;
}

void ClientEndpoint::Disconnect() {
    if (m_peer) {
        m_disconnectRequested = true;
        enet_peer_disconnect(m_peer, 0);
    }
}

// ENet raises no local event for an immediate disconnect, so the state is cleared here instead of
// in Service.
void ClientEndpoint::DisconnectNow() {
    if (m_peer) {
        enet_peer_disconnect_now(m_peer, 0);
        m_peer = nullptr;
        m_connected = false;
    }
}

uint32_t ClientEndpoint::RoundTripMs() const {
    return m_peer ? m_peer->roundTripTime : 0;
}

}  // namespace spire::rooms
