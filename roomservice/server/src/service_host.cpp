/*
 * Hosts the sessions of one service over ENet, or in-process with no socket, and leaves the
 * meaning of messages to hooks such as OnMessage, AfterService and OnSessionEnd. Incoming bytes
 * pass through Receive, which applies rate and size limits and decodes. Outgoing ones wait in a
 * queue per session until a flush hands them to ENet or the local sink. Closing has stages: Close
 * marks a session and lists it, FinishCloses runs its end hooks and says goodbye, and EndSession
 * erases it. Start must run before Service does anything; in-process callers use the Local methods
 * and EndLocalPass instead.
 */
#include "rooms/server/service_host.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "log_line.h"

namespace spire::rooms {

ServiceHost::ServiceHost(const ServerConfig& config, HostPort address, std::string name)
    : m_config(config), m_address(std::move(address)), m_name(std::move(name)) {
    EnsureEnet();
    m_decodeLimits.maxString = m_config.limits.maxMessageBytes;
    m_decodeLimits.maxContainer = m_config.limits.maxMessageBytes;
    // Four times the message limit, but at least 4096: a limit of 512 gives 4096, one of 16384
    // gives 65536. SendPacket and FlushQueued hold outgoing packets to this same size.
    m_maxPacketSize = std::max<size_t>(m_config.limits.maxMessageBytes * 4, 4096);
}

ServiceHost::~ServiceHost() {
    // The queues hold packets; they go before the host (derived sessions are gone already).
    for (auto& [id, session] : m_sessions) DropQueued(*session);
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
    m_host->maximumPacketSize = m_maxPacketSize;
    // The floor of 1 MiB applies while the message limit is under 16 KiB, since 16384 * 64 is
    // exactly 1 << 20.
    m_host->maximumWaitingData = std::max<size_t>(m_config.limits.maxMessageBytes * 64, 1 << 20);
    // Connections from one address are refused by the session with a reason; ENet's own limit,
    // above it, bounds the handshakes that never complete.
    m_host->duplicatePeers = static_cast<size_t>(std::min<size_t>(
        2 * m_config.limits.connectionsPerAddress + 1, ENET_PROTOCOL_MAXIMUM_PEER_ID));
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_RCVBUF,
                           static_cast<int>(m_config.limits.socketReceiveBytes));
    enet_socket_set_option(m_host->socket, ENET_SOCKOPT_SNDBUF,
                           static_cast<int>(m_config.limits.socketSendBytes));
    ENetAddress bound;
    enet_socket_get_address(m_host->socket, &bound);
    // Read back from the socket because a configured port of 0 lets the system choose one.
    m_port = bound.port;
    m_lastTimerCheck = Clock::now();
}

namespace {
// Bytes of messages ENet holds for one peer: queued and sent but not acknowledged.
size_t EnetOutgoingBytes(ENetPeer* peer) {
    size_t bytes = 0;
    if (!peer) return bytes;  // in-process
    // A fragmented packet has one command per fragment, each with its own fragmentLength, so the
    // sum is the packet's size and not a multiple of it. Commands without a packet, such as pings,
    // add nothing.
    for (ENetList* list : {&peer->outgoingCommands, &peer->sentReliableCommands}) {
        for (ENetListIterator it = enet_list_begin(list); it != enet_list_end(list);
             it = enet_list_next(it)) {
            const auto* command = reinterpret_cast<const ENetOutgoingCommand*>(it);
            if (command->packet) bytes += command->fragmentLength;
        }
    }
    return bytes;
}
}  // namespace

PacketRef::PacketRef(ENetPacket* packet) : m_packet(packet) {
    // ENet creates a packet with a count of 0 and adds one for each command it queues. With this
    // reference held as well, a packet sent unfragmented to one peer stands at 2, and whichever
    // side lets go last frees it.
    if (m_packet) m_packet->referenceCount++;
}

PacketRef::~PacketRef() {
    if (m_packet && --m_packet->referenceCount == 0) enet_packet_destroy(m_packet);
}

size_t PacketRef::Size() const {
    return m_packet ? m_packet->dataLength : 0;
}

// Adds what waits in the sessions' own queues to what ENet still holds. Streams count only for the
// packets they have already produced. It walks ENet's lists for every connected peer, so its cost
// grows with the backlog.
size_t ServiceHost::OutgoingBytes() const {
    size_t bytes = 0;
    for (const auto& [id, session] : m_sessions) {
        bytes += session->queuedBytes;
        if (session->peer) bytes += EnetOutgoingBytes(session->peer);
    }
    return bytes;
}

int ServiceHost::Socket() const {
    return m_host ? m_host->socket : -1;
}

void ServiceHost::Log(std::string_view line) const {
    WriteLogLine(m_name, line);
}

std::string ServiceHost::Quote(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        // Unsigned, because a plain char may be negative for bytes from 0x80 up, which would then
        // pass the test for control characters. As it is, UTF-8 text goes through unchanged, while
        // a tab becomes \x09 and a newline cannot split the log line.
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (ch == '\n') {
            out += "\\n";
        } else if (u < 0x20 || u == 0x7f) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", u);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

// One pass: take events, check timers, let the service do its own work, then flush. FinishCloses
// follows each stage that may close sessions, so their end hooks have run before the next stage
// begins. Without a host it does nothing, timers included.
void ServiceHost::Service(uint32_t timeoutMs) {
    if (!m_host) return;
    ++m_pass;
    ENetEvent event;
    uint32_t wait = timeoutMs;
    // Bounded pass, so timers and flushes run even under a steady stream.
    for (int handled = 0; handled < 4096 && enet_host_service(m_host, &event, wait) > 0;
         ++handled) {
        // Only the first call may wait; after one event the rest of the pass takes just what is
        // ready.
        wait = 0;
        switch (event.type) {
            case ENET_EVENT_TYPE_CONNECT:
                Accept(event.peer);
                break;
            case ENET_EVENT_TYPE_RECEIVE: {
                const auto id =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
                auto it = m_sessions.find(id);
                // A closing session's late messages are discarded, but the packet must still be
                // destroyed, since ENet gives it to the receiver.
                if (it != m_sessions.end() && !it->second->Closing())
                    Receive(*it->second, event.packet->data, event.packet->dataLength);
                enet_packet_destroy(event.packet);
                break;
            }
            case ENET_EVENT_TYPE_DISCONNECT: {
                const auto id =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(event.peer->data));
                // ENet reuses peer slots, so the old id must not remain for the next connection.
                event.peer->data = nullptr;
                EndSession(id);
                break;
            }
            case ENET_EVENT_TYPE_NONE:
                break;
        }
        FinishCloses();
    }
    CheckTimers();
    FinishCloses();
    AfterService();
    FinishCloses();
    FlushAllQueued();
    enet_host_flush(m_host);
}

Session& ServiceHost::AddSession(ENetPeer* peer) {
    auto session = NewSession();
    session->id = m_nextSessionId++;
    session->peer = peer;
    session->address = peer ? peer->address.host : 0;
    const auto now = Clock::now();
    // Counting the connection itself as the last message gives the idle timer a starting point
    // before anything has arrived.
    session->connectedAt = session->lastMessage = session->lastRefill = now;
    session->tokens = m_config.limits.messageBurst;
    Session& added = *session;
    m_sessions.emplace(added.id, std::move(session));
    return added;
}

void ServiceHost::Accept(ENetPeer* peer) {
    Session& s = AddSession(peer);
    // The id is stored and not a pointer, so an event for a session that is already erased simply
    // fails the lookup.
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(s.id));
    // The 0 keeps ENet's default retry limit. A peer that stops acknowledging reliable data is
    // dropped after 10 to 30 seconds.
    enet_peer_timeout(peer, 0, 10000, 30000);
    // Counted before the check, and a refused connection stays counted until EndSession. With a
    // limit of 8, the ninth is closed with a reason.
    const size_t fromAddress = ++m_perAddress[s.address];
    if (fromAddress > m_config.limits.connectionsPerAddress) {
        char host[64] = "?";
        enet_address_get_host_ip(&peer->address, host, sizeof host);
        Close(s, CloseReason::TooManyFromAddress,
              "more than " + std::to_string(m_config.limits.connectionsPerAddress) +
                  " connections from " + host);
    }
}

// An in-process connection has no address: it is kept out of the per-address count (that limit
// is about sockets), and its `address` stays 0, under which the services' own per-address limits
// count every in-process connection together.
uint32_t ServiceHost::ConnectLocal() {
    // The null peer is what marks a session as in-process from here on: the other Local methods
    // ignore ids whose session has one.
    return AddSession(nullptr).id;
}

// Takes the same path as network data, limits included. Replies stay queued until EndLocalPass or
// Service flushes them; only a session closed by this message has its queue flushed here.
void ServiceHost::ReceiveLocal(uint32_t session, std::span<const uint8_t> bytes) {
    auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second->peer || it->second->Closing()) return;
    Receive(*it->second, bytes.data(), bytes.size());
    FinishCloses();
}

// Also the way to remove an in-process session the server has already closed, as no ENet
// disconnect event will ever come for it.
void ServiceHost::DisconnectLocal(uint32_t session) {
    auto it = m_sessions.find(session);
    if (it == m_sessions.end() || it->second->peer) return;
    EndSession(session);
    FinishCloses();
}

bool ServiceHost::LocalOpen(uint32_t session) const {
    auto it = m_sessions.find(session);
    return it != m_sessions.end() && !it->second->peer && !it->second->Closing();
}

// The closing part of Service for callers that drive the host without a socket. It does not check
// timers, so idle and sign-in timeouts are applied only by Service.
void ServiceHost::EndLocalPass() {
    ++m_pass;
    FinishCloses();
    AfterService();
    FinishCloses();
    // An in-process connection has no backlog, so one flush hands over all it has, the replays
    // and histories to their end included.
    FlushAllQueued();
}

void ServiceHost::Receive(Session& session, const uint8_t* data, size_t size) {
    const auto now = Clock::now();
    const ServerLimits& limits = m_config.limits;
    m_counters.messagesIn++;
    // Set before any check, so even a malformed message holds off the idle timeout.
    session.lastMessage = now;
    // Rate: a token bucket refilled at the sustained rate, holding at most the burst; and one
    // for the session's own state, whose rate follows what it owns. What it comes to own brings
    // its burst along, as a new connection starts with a full bucket.
    const double elapsed = std::chrono::duration<double>(now - session.lastRefill).count();
    session.lastRefill = now;
    session.tokens =
        std::min(limits.messageBurst, session.tokens + elapsed * limits.messagesPerSecond);
    // How long a full bucket lasts at the sustained rate; the owned bucket is sized by the same
    // time. With a burst of 40 at 20 a second it is 2 seconds, so an owned rate rising from 0 to 5
    // adds 10 tokens at once, and 10 is also the new cap.
    const double burstSeconds = limits.messageBurst / limits.messagesPerSecond;
    const double ownedRate = OwnedRate(session);
    if (ownedRate > session.ownedRate)
        session.ownedTokens += (ownedRate - session.ownedRate) * burstSeconds;
    session.ownedRate = ownedRate;
    // The cap is at least 1, or a small rate could never pay for a message: 0.2 a second over 2
    // seconds would stop at 0.4. When the owned rate falls, the lower cap also cuts the tokens
    // saved earlier.
    session.ownedTokens = std::min(std::max(1.0, ownedRate * burstSeconds),
                                   session.ownedTokens + elapsed * ownedRate);
    auto limited = [&] {
        Close(session, CloseReason::RateLimited,
              "more than " + std::to_string(static_cast<int>(limits.messagesPerSecond)) +
                  " messages a second");
    };
    // Neither bucket could pay: closed before the message is even read.
    if (session.tokens < 1 && session.ownedTokens < 1) return limited();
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
        // Which state a message is about is unknown until it decodes, so a malformed one can only
        // be paid for from the general bucket. The connection stays open as long as that can pay.
        if (session.tokens < 1) return limited();
        session.tokens -= 1;
        SendError(session, ErrorCode::BadRequest, std::string("malformed message: ") + e.what());
        return;
    }
    // A message about owned state uses the owned bucket first and falls back on the general one.
    // Other messages never touch the owned bucket, so they are limited once the general one is
    // empty, even if owned tokens remain.
    if (session.ownedTokens >= 1 && IsAboutOwnedState(session, message))
        session.ownedTokens -= 1;
    else if (session.tokens >= 1)
        session.tokens -= 1;
    else
        return limited();
    OnMessage(session, message);
}

void ServiceHost::CheckTimers() {
    const auto now = Clock::now();
    // Walking all sessions on every pass would be wasteful; the price is that a timeout may be
    // noticed about a quarter of a second late.
    if (now - m_lastTimerCheck < std::chrono::milliseconds(250)) return;
    m_lastTimerCheck = now;
    const auto idle = std::chrono::duration<double>(m_config.limits.idleTimeoutSeconds);
    const auto hello = std::chrono::duration<double>(m_config.limits.helloTimeoutSeconds);
    std::vector<Session*> expired;
    std::vector<Session*> unsigned_;
    for (auto& [id, session] : m_sessions) {
        if (session->Closing()) continue;
        // The sign-in limit runs from the connection time, so sending messages does not extend it.
        // A session still within it can be closed by the idle test below if that time is shorter.
        if (!session->SignedIn() && now - session->connectedAt > hello)
            unsigned_.push_back(session.get());
        else if (now - session->lastMessage > idle)
            expired.push_back(session.get());
    }
    for (Session* s : unsigned_) Close(*s, CloseReason::AuthenticationFailed, "no sign-in in time");
    for (Session* s : expired) Close(*s, CloseReason::IdleTimeout, "idle for too long");
}

// Returns true only if the session is now signed in. On false it has either been closed or, if it
// was signed in before, been sent an error and left as it was, so the caller must not go on with
// the sign-in.
bool ServiceHost::SignIn(Session& session, const std::string& user, const std::string& ticket) {
    if (session.SignedIn()) {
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
            Log("sign-in refused for " + Quote(user) + ": ticket " +
                ticket::CheckName(result.check));
            Close(session, CloseReason::AuthenticationFailed,
                  std::string("ticket ") + ticket::CheckName(result.check));
            return false;
        }
        session.admin = result.claims.admin;
        session.chatBanned = result.claims.chatBanned;
        ticketValid = true;
    } else if (m_config.secret) {
        // Development mode still honours a valid ticket's admin flag.
        const auto result = ticket::VerifyFor(ticket, user, *m_config.secret, std::time(nullptr));
        // A missing or invalid ticket does not refuse the sign-in in this mode; it leaves both
        // flags false and the player out of presence.
        ticketValid = result.check == ticket::Check::Valid;
        session.admin = ticketValid && result.claims.admin;
        session.chatBanned = ticketValid && result.claims.chatBanned;
    }
    session.user = user;
    session.state = SessionState::SignedIn;
    // Only a player the ticket vouches for counts as present (and later as gone).
    if (m_presence && ticketValid) {
        // Remembered so that SessionEnded reports an end only for a session whose opening was
        // reported.
        session.present = true;
        m_presence->Opened(user);
    }
    return true;
}

PacketRef ServiceHost::MakePacket(const std::vector<uint8_t>& bytes, uint8_t channel) {
    // ENet copies the bytes, so the caller's buffer may be a temporary, as it is in Send.
    return PacketRef(enet_packet_create(
        bytes.data(), bytes.size(), channel == kReliableChannel ? ENET_PACKET_FLAG_RELIABLE : 0));
}

void ServiceHost::Enlist(Session& session) {
    // The queue holds each session at most once. It stores plain pointers, which is why EndSession
    // has to take the session out before erasing it.
    if (session.inSendQueue) return;
    session.inSendQueue = true;
    m_sendQueue.push_back(&session);
}

// Only queues; nothing reaches ENet before a flush. The entry keeps a reference to the packet, not
// a copy of its bytes.
void ServiceHost::SendPacket(Session& session, const PacketRef& packet, uint8_t channel) {
    if (session.Closing() || !packet) return;
    const size_t size = packet.Size();
    if (size > m_maxPacketSize) {
        Close(session, CloseReason::SendFailed,
              "a message of " + std::to_string(size) + " bytes is over the transport's limit of " +
                  std::to_string(m_maxPacketSize));
        return;
    }
    // Positions of a receiver that is behind are dropped: the next ones come soon.
    if (channel == kPositionChannel && session.backlogged) return;
    // Exactly full is allowed: with a limit of 1000 and 900 bytes waiting, 100 more fit and 101
    // close the connection.
    if (session.queuedBytes + size > m_config.limits.maxQueuedBytes) {
        Close(session, CloseReason::TooMuchQueued,
              "more than " + std::to_string(m_config.limits.maxQueuedBytes) +
                  " bytes waiting for this connection");
        return;
    }
    session.outgoing.push_back({packet, channel, {}, {}});
    session.queuedBytes += size;
    Enlist(session);
}

// Queues a generator that FlushQueued asks for one packet at a time, so a long replay is never
// held in memory whole or counted in queuedBytes. Entries behind it wait until it returns an empty
// packet. If a stream of the same name is still queued, the new one is ignored.
void ServiceHost::SendStream(Session& session, std::string name, OutgoingStream next) {
    if (session.Closing() || HasStream(session, name)) return;
    session.outgoing.push_back({{}, kReliableChannel, std::move(name), std::move(next)});
    Enlist(session);
}

bool ServiceHost::HasStream(const Session& session, std::string_view name) const {
    return std::any_of(session.outgoing.begin(), session.outgoing.end(),
                       [&](const Session::Outgoing& o) { return o.next && o.stream == name; });
}

// Stops what the stream has yet to produce; packets already handed over still go out.
void ServiceHost::CancelStream(Session& session, std::string_view name) {
    std::erase_if(session.outgoing,
                  [&](const Session::Outgoing& o) { return o.next && o.stream == name; });
}

// Hands over entries in order until the queue is empty, the window is full or a send fails.
// Window::Ignore is for the goodbye of a closing session, which gets no later flush.
void ServiceHost::FlushQueued(Session& session, Window window) {
    const size_t limit = m_config.limits.sendWindowBytes;
    std::string failure;
    while (!session.outgoing.empty()) {
        // What ENet holds only shrinks between hand-overs, so the count kept here is an upper
        // bound; it is measured again when it reaches the window (for a connection that stays
        // full, every few passes: the measure walks ENet's lists).
        // An in-process connection has no ENet backlog: its count is 0 and no window applies.
        if (window == Window::Respect && session.peer && session.enetBytes >= limit) {
            if (m_pass < session.nextMeasure) break;
            session.enetBytes = EnetOutgoingBytes(session.peer);
            // After a measure the session waits at least four passes for the next, and a full
            // window in between ends the flush at once.
            session.nextMeasure = m_pass + 4;
            if (session.enetBytes >= limit) break;
        }
        Session::Outgoing& front = session.outgoing.front();
        PacketRef packet;
        uint8_t channel = front.channel;
        if (front.next) {
            // A closing session drops its streams, or a long history would be sent whole with no
            // window to hold it back.
            if (window == Window::Ignore) {
                session.outgoing.pop_front();
                continue;
            }
            // The entry is still at the front of the queue while its generator runs, so the
            // generator must not cancel its own stream or drop this session's queue.
            packet = front.next();
            if (!packet) {
                session.outgoing.pop_front();
                continue;
            }
        } else {
            // Taken out before the pop destroys the entry; the channel was copied above for the
            // same reason.
            packet = std::move(front.packet);
            session.queuedBytes -= packet.Size();
            session.outgoing.pop_front();
        }
        // SendPacket has already checked single packets, so this mainly catches those a stream
        // produces.
        if (packet.Size() > m_maxPacketSize) {
            failure = "a message of " + std::to_string(packet.Size()) + " bytes could not be sent";
            break;
        }
        if (!session.peer) {  // in-process: straight to the sink, in queue order
            const ENetPacket* p = packet.Get();
            // The span points into a packet that may be freed when this iteration ends, so a sink
            // must copy what it wants to keep.
            if (m_localSink) m_localSink(session.id, channel, {p->data, p->dataLength});
            m_counters.messagesOut++;
            continue;
        }
        // On failure ENet takes no reference, and the local one frees the packet if no other holds
        // it.
        if (enet_peer_send(session.peer, channel, packet.Get()) != 0) {
            failure = "a message of " + std::to_string(packet.Size()) + " bytes could not be sent";
            break;
        }
        session.enetBytes += packet.Size();
        m_counters.messagesOut++;
    }
    // Whatever is left means the receiver is behind, and SendPacket drops its positions until a
    // later flush empties the queue.
    session.backlogged = !session.outgoing.empty();
    if (!failure.empty()) {
        // During FinishCloses the session is closing already, so a failure there only drops the
        // rest.
        if (!session.Closing()) Close(session, CloseReason::SendFailed, failure);
        DropQueued(session);
    }
}

void ServiceHost::FlushAllQueued() {
    std::vector<Session*> sessions;
    // Sessions that still have entries enlist again into the fresh list for the next pass. The
    // swapped one holds plain pointers, so nothing called from this loop, the local sink included,
    // may erase a session.
    sessions.swap(m_sendQueue);
    for (Session* session : sessions) {
        session->inSendQueue = false;
        // Left to FinishCloses, which flushes a closing session without regard to the window.
        if (session->Closing()) continue;
        FlushQueued(*session, Window::Respect);
        if (!session->outgoing.empty() && !session->Closing()) Enlist(*session);
    }
    FinishCloses();
}

// Leaves inSendQueue alone: a session still listed is found with an empty queue at the next flush,
// which does no harm.
void ServiceHost::DropQueued(Session& session) {
    session.outgoing.clear();
    session.queuedBytes = 0;
    session.backlogged = false;
}

void ServiceHost::Send(Session& session, const Message& message) {
    if (session.Closing()) return;
    const uint8_t channel = ChannelOf(message);
    SendPacket(session, MakePacket(Encode(message), channel), channel);
}

void ServiceHost::SendError(Session& session, ErrorCode code, const std::string& message) {
    Send(session, Error{code, message});
}

// Only marks and lists the session, so callers may go on using the reference after it. The hooks
// and the disconnect follow in FinishCloses, and a close of a session already closing is ignored.
void ServiceHost::Close(Session& session, CloseReason reason, const std::string& why) {
    if (session.Closing()) return;
    Log("closing connection " + std::to_string(session.id) +
        (session.user.empty() ? "" : " (" + Quote(session.user) + ")") + ": " +
        CloseReasonName(reason) + ": " + why);
    if (reason != CloseReason::ServerShutdown && reason != CloseReason::None)
        m_counters.closedForLimits++;
    const bool undeliverable =
        reason == CloseReason::TooMuchQueued || reason == CloseReason::SendFailed;
    // Has to precede the change of state, because Send ignores a closing session. With a full
    // queue or a failed send the message could not get through, so the reason travels only as the
    // disconnect code.
    if (!undeliverable) Send(session, Error{ErrorCode::Closing, why});
    session.state = SessionState::Closing;
    session.closeReason = reason;
    m_closing.push_back(&session);
}

void ServiceHost::FinishCloses() {
    // End hooks may close further sessions, which land in the emptied m_closing and are taken in
    // the next round.
    while (!m_closing.empty()) {
        std::vector<Session*> closing;
        closing.swap(m_closing);
        for (Session* session : closing) {
            SessionEnded(*session);
            const CloseReason reason = session->closeReason;
            if (reason == CloseReason::TooMuchQueued || reason == CloseReason::SendFailed) {
                // What waits cannot reach the client; the reason goes with the disconnect,
                // and ENet lets go of what it holds for the connection.
                DropQueued(*session);
                if (session->peer)
                    enet_peer_disconnect(session->peer, static_cast<uint32_t>(reason));
            } else {
                // What is queued goes before the goodbye; ENet sends it ahead of the disconnect.
                FlushQueued(*session, Window::Ignore);
                DropQueued(*session);
                // An in-process one stays listed, closed, until DisconnectLocal.
                if (session->peer)
                    enet_peer_disconnect_later(session->peer, static_cast<uint32_t>(reason));
            }
        }
    }
}

void ServiceHost::EndSession(uint32_t id) {
    auto it = m_sessions.find(id);
    if (it == m_sessions.end()) return;
    Session& session = *it->second;
    // A session still in m_closing was closed but its end hooks have not run, so they run here.
    // One that is closing and no longer listed has been through FinishCloses, and they are not
    // repeated.
    if (!session.Closing() || std::erase(m_closing, &session) > 0) {
        session.state = SessionState::Closing;
        SessionEnded(session);
    }
    if (session.inSendQueue) std::erase(m_sendQueue, &session);
    DropQueued(session);
    if (auto a = m_perAddress.find(session.address);
        session.peer && a != m_perAddress.end() && --a->second == 0)
        m_perAddress.erase(a);
    // Last, since it destroys the object that session refers to.
    m_sessions.erase(it);
}

void ServiceHost::SessionEnded(Session& session) {
    OnSessionEnd(session);
    if (m_presence && session.present) {
        // A session marked as moved away is reported differently, so presence can tell a move from
        // a departure.
        if (session.movedAway)
            m_presence->Moved(session.user);
        else
            m_presence->Closed(session.user);
    }
}

// Tells every client and starts the disconnects, but keeps the host. Disconnects need further
// Service passes to complete, which ServerLoop::Run provides after calling this.
void ServiceHost::Shutdown() {
    if (!m_host) return;
    std::vector<Session*> all;
    for (auto& [id, s] : m_sessions) all.push_back(s.get());
    for (Session* s : all) Close(*s, CloseReason::ServerShutdown, "server shutting down");
    FinishCloses();
    FlushAllQueued();
    enet_host_flush(m_host);
}

}  // namespace spire::rooms
