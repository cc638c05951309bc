#include "rooms/server/service_host.h"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace spire::rooms {

ServiceHost::ServiceHost(const ServerConfig& config, HostPort address, std::string name)
    : m_config(config), m_address(std::move(address)), m_name(std::move(name)) {
    EnsureEnet();
    m_decodeLimits.maxString = m_config.limits.maxMessageBytes;
    m_decodeLimits.maxContainer = m_config.limits.maxMessageBytes;
}

ServiceHost::~ServiceHost() {
    for (Session* session : m_sendQueue) DropQueued(*session);
    m_sendQueue.clear();
    if (m_host) enet_host_destroy(m_host);
}

void ServiceHost::Start() {
    ENetAddress address;
    if (enet_address_set_host(&address, m_address.host.c_str()) != 0)
        throw std::runtime_error(m_name + ": cannot resolve " + m_address.host);
    address.port = m_address.port;
    m_host = enet_host_create(&address, m_config.limits.maxClients, kChannelCount, 0, 0);
    if (!m_host)
        throw std::runtime_error(m_name + ": cannot listen on " + m_address.host + ":" +
                                 std::to_string(m_address.port));
    // Reassembly of fragmented packets is bounded here; the exact limit is checked on receipt so
    // the sender learns why it was closed.
    m_host->maximumPacketSize = std::max<size_t>(m_config.limits.maxMessageBytes * 4, 4096);
    m_host->maximumWaitingData = std::max<size_t>(m_config.limits.maxMessageBytes * 64, 1 << 20);
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_RCVBUF,
                           static_cast<int>(m_config.limits.socketReceiveBytes));
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_SNDBUF,
                           static_cast<int>(m_config.limits.socketSendBytes));
    ENetAddress bound;
    enet_socket_get_address(m_host->socket, &bound);
    m_port = bound.port;
    m_lastTimerCheck = Clock::now();
}

int ServiceHost::Socket() const {
    return m_host ? m_host->socket : -1;
}

void ServiceHost::Log(std::string_view line) const {
    std::time_t now = std::time(nullptr);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&now));
    std::fprintf(stderr, "%s %s: %.*s\n", stamp, m_name.c_str(), static_cast<int>(line.size()),
                 line.data());
}

void ServiceHost::Service(uint32_t timeoutMs) {
    if (!m_host) return;
    ENetEvent event;
    uint32_t wait = timeoutMs;
    // Bounded pass, so timers and flushes run even under a steady stream.
    for (int handled = 0; handled < 4096 && enet_host_service(m_host, &event, wait) > 0;
         ++handled) {
        wait = 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT: {
                auto session = NewSession();
                session->id = m_nextSessionId++;
                session->peer = event.peer;
                const auto now = Clock::now();
                session->connectedAt = session->lastMessage = session->lastRefill = now;
                session->tokens = m_config.limits.messageBurst;
                event.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(session->id));
                enet_peer_timeout(event.peer, 0, 10000, 30000);
                m_sessions.emplace(session->id, std::move(session));
                break;
            }
            case ENET_EVENT_TYPE_RECEIVE: {
                const auto id =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
                auto it = m_sessions.find(id);
                if (it != m_sessions.end() && !it->second->closing)
                    Receive(*it->second, event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const auto id =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
                event.peer->data = nullptr;
                EndSession(id);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
    }
    CheckTimers();
    AfterService();
    FlushAllQueued();
    enet_host_flush(m_host);
}

void ServiceHost::Receive(Session& session, const uint8_t* data, size_t size) {
    const auto now = Clock::now();
    const ServerLimits& limits = m_config.limits;
    m_counters.messagesIn++;
    session.lastMessage = now;
    // Rate: a token bucket refilled at the sustained rate, holding at most the burst.
    const double elapsed = std::chrono::duration<double>(now - session.lastRefill).count();
    session.lastRefill = now;
    session.tokens =
        std::min(limits.messageBurst, session.tokens + elapsed * limits.messagesPerSecond);
    if (session.tokens < 1) {
        Close(session, CloseReason::RateLimited,
              "more than " + std::to_string(static_cast<int>(limits.messagesPerSecond)) +
                  " messages a second");
        return;
    }
    session.tokens -= 1;
    if (size > limits.maxMessageBytes) {
        Close(session, CloseReason::MessageTooLarge,
              "message of " + std::to_string(size) + " bytes is over the limit of " +
                  std::to_string(limits.maxMessageBytes));
        return;
    }
    Message message;
    try {
        message = Decode(std::span<const uint8_t>(data, size), m_decodeLimits);
    } catch (const DecodeError& e) {
        SendError(session, ErrorCode::BadRequest, std::string("malformed message: ") + e.what());
        return;
    }
    OnMessage(session, message);
}

void ServiceHost::CheckTimers() {
    const auto now = Clock::now();
    if (now - m_lastTimerCheck < std::chrono::milliseconds(250)) return;
    m_lastTimerCheck = now;
    const auto idle = std::chrono::duration<double>(m_config.limits.idleTimeoutSeconds);
    const auto hello = std::chrono::duration<double>(m_config.limits.helloTimeoutSeconds);
    std::vector<Session*> expired;
    std::vector<Session*> unsigned_;
    for (auto& [id, session] : m_sessions) {
        if (session->closing) continue;
        if (!session->signedIn && now - session->connectedAt > hello)
            unsigned_.push_back(session.get());
        else if (now - session->lastMessage > idle)
            expired.push_back(session.get());
    }
    for (Session* s : unsigned_) Close(*s, CloseReason::AuthenticationFailed, "no sign-in in time");
    for (Session* s : expired) Close(*s, CloseReason::IdleTimeout, "idle for too long");
}

bool ServiceHost::SignIn(Session& session, const std::string& user, const std::string& ticket) {
    if (session.signedIn) {
        SendError(session, ErrorCode::BadRequest, "already signed in");
        return false;
    }
    if (user.empty() || user.size() > m_config.limits.maxNameLength) {
        Close(session, CloseReason::AuthenticationFailed, "user name missing or too long");
        return false;
    }
    bool ticketValid = false;
    if (!m_config.insecureDev) {
        if (!m_config.secret) {
            Close(session, CloseReason::AuthenticationFailed, "server has no ticket secret");
            return false;
        }
        const auto result = ticket::VerifyFor(ticket, user, *m_config.secret, std::time(nullptr));
        if (result.check != ticket::Check::Valid) {
            Log("sign-in refused for \"" + user + "\": ticket " + ticket::CheckName(result.check));
            Close(session, CloseReason::AuthenticationFailed,
                  std::string("ticket ") + ticket::CheckName(result.check));
            return false;
        }
        session.admin = result.claims.admin;
        ticketValid = true;
    } else if (m_config.secret) {
        // Development mode still honours a valid ticket's admin flag.
        const auto result = ticket::VerifyFor(ticket, user, *m_config.secret, std::time(nullptr));
        ticketValid = result.check == ticket::Check::Valid;
        session.admin = ticketValid && result.claims.admin;
    }
    session.user = user;
    session.signedIn = true;
    // Only a player the ticket vouches for counts as present (and later as gone).
    if (m_presence && ticketValid) {
        session.present = true;
        m_presence->Opened(user);
    }
    return true;
}

ENetPacket* ServiceHost::MakePacket(const std::vector<uint8_t>& bytes, uint8_t channel) {
    return enet_packet_create(bytes.data(), bytes.size(),
                              channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0);
}

void ServiceHost::SendPacket(Session& session, ENetPacket* packet, uint8_t channel) {
    if (session.closing || !packet) return;
    // The queue holds a reference of its own, so a shared packet outlives ReleaseIfUnused.
    packet->referenceCount++;
    session.queued.emplace_back(packet, channel);
    if (!session.inSendQueue) {
        session.inSendQueue = true;
        m_sendQueue.push_back(&session);
    }
}

void ServiceHost::FlushQueued(Session& session) {
    for (auto [packet, channel] : session.queued) {
        packet->referenceCount--;
        if (enet_peer_send(session.peer, channel, packet) == 0)
            m_counters.messagesOut++;
        else
            ReleaseIfUnused(packet);
    }
    session.queued.clear();
    // A replayed event cache can queue thousands at once; idle sessions keep no such buffer.
    if (session.queued.capacity() > 1024) session.queued.shrink_to_fit();
}

void ServiceHost::FlushAllQueued() {
    for (Session* session : m_sendQueue) {
        FlushQueued(*session);
        session->inSendQueue = false;
    }
    m_sendQueue.clear();
}

void ServiceHost::DropQueued(Session& session) {
    for (auto [packet, channel] : session.queued) {
        packet->referenceCount--;
        ReleaseIfUnused(packet);
    }
    session.queued.clear();
    session.inSendQueue = false;
}

void ServiceHost::ReleaseIfUnused(ENetPacket* packet) {
    if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

void ServiceHost::Send(Session& session, const Message& message) {
    if (session.closing) return;
    const uint8_t channel = ChannelOf(message);
    ENetPacket* packet = MakePacket(Encode(message), channel);
    SendPacket(session, packet, channel);
    ReleaseIfUnused(packet);
}

void ServiceHost::SendError(Session& session, ErrorCode code, const std::string& message) {
    Send(session, Error{code, message});
}

void ServiceHost::Close(Session& session, CloseReason reason, const std::string& why) {
    if (session.closing) return;
    Log("closing connection " + std::to_string(session.id) +
        (session.user.empty() ? "" : " (\"" + session.user + "\")") + ": " +
        CloseReasonName(reason) + ": " + why);
    if (reason != CloseReason::ServerShutdown && reason != CloseReason::None)
        m_counters.closedForLimits++;
    Send(session, Error{ErrorCode::Closing, why});
    // What is queued goes before the goodbye; ENet sends it ahead of the disconnect.
    FlushQueued(session);
    session.closing = true;
    SessionEnded(session);
    enet_peer_disconnect_later(session.peer, static_cast<uint32_t>(reason));
}

void ServiceHost::EndSession(uint32_t id) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    Session& session = *it->second;
    if (!session.closing) {
        session.closing = true;
        SessionEnded(session);
    }
    if (session.inSendQueue) std::erase(m_sendQueue, &session);
    DropQueued(session);
    m_sessions.erase(it);
}

void ServiceHost::SessionEnded(Session& session) {
    OnSessionEnd(session);
    if (m_presence && session.present) m_presence->Closed(session.user);
}

void ServiceHost::Shutdown() {
    if (!m_host) return;
    std::vector<Session*> all;
    for (auto& [id, s] : m_sessions) all.push_back(s.get());
    for (Session* s : all) Close(*s, CloseReason::ServerShutdown, "server shutting down");
    FlushAllQueued();
    enet_host_flush(m_host);
}

}  // namespace spire::rooms
