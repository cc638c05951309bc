#pragma once
// The part the room service and the chat service share: an ENet host on a configured address,
// one session per connection, sign-in with a room ticket, and the per-connection limits
// (message size, message rate, idle time, time to sign in). Single-threaded: everything runs
// inside Service, on the caller's thread.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rooms/messages.h"
#include "rooms/server/config.h"
#include "rooms/server/presence.h"

struct _ENetHost;
struct _ENetPeer;
struct _ENetPacket;

namespace spire::rooms {

using Clock = std::chrono::steady_clock;

// One reference to an ENet packet: a message encoded once and shared by every queue that sends
// it and by the room's event cache. The packet goes with its last reference (ENet's included).
class PacketRef {
  public:
    PacketRef() = default;
    explicit PacketRef(_ENetPacket* packet);  // takes a reference of its own
    PacketRef(const PacketRef& other) : PacketRef(other.m_packet) {}
    PacketRef(PacketRef&& other) noexcept : m_packet(std::exchange(other.m_packet, nullptr)) {}
    PacketRef& operator=(PacketRef other) noexcept {
        std::swap(m_packet, other.m_packet);
        return *this;
    }
    ~PacketRef();
    _ENetPacket* Get() const { return m_packet; }
    size_t Size() const;
    explicit operator bool() const { return m_packet != nullptr; }

  private:
    _ENetPacket* m_packet = nullptr;
};

// Messages made as the connection drains instead of all at once (a late joiner's replay of the
// event cache, a channel's history): each call returns the next packet, or nothing when done.
using OutgoingStream = std::function<PacketRef()>;

enum class SessionState {
    AwaitingHello,  // connected; the first message must sign in
    SignedIn,
    Closing,  // a close was decided; nothing more is handled or sent
};

struct Session {
    virtual ~Session() = default;
    bool SignedIn() const { return state == SessionState::SignedIn; }
    bool Closing() const { return state == SessionState::Closing; }

    uint32_t id = 0;
    _ENetPeer* peer = nullptr;
    // The remote IPv4 address, for the limits per address; 0 for an in-process connection.
    uint32_t address = 0;
    SessionState state = SessionState::AwaitingHello;
    std::string user;  // verified user name once signed in
    bool admin = false;
    bool chatBanned = false;  // from the ticket: may read the chat, never publish
    bool present = false;     // counted by the presence: signed in with a valid ticket
    // Sent to another process of the service (a redirect): its close is not the player's leave.
    bool movedAway = false;
    double tokens = 0;       // rate limiter
    double ownedTokens = 0;  // the allowance for state the sender owns (ServiceHost::OwnedRate)
    double ownedRate = 0;    // its rate at the last message
    Clock::time_point lastRefill;
    Clock::time_point lastMessage;
    Clock::time_point connectedAt;

    // ServiceHost only. What waits for this connection, in order: messages and streams. It is
    // handed to ENet at the end of each pass while ENet holds less than the send window for
    // the connection, so what a pass relays to one receiver leaves in as few datagrams as ENet
    // packs, and a receiver that does not read makes the server hold no more than the window
    // and the queue bound.
    struct Outgoing {
        PacketRef packet;  // or a stream
        uint8_t channel = 0;
        std::string stream;  // the stream's name (one per name and connection)
        OutgoingStream next;
    };
    std::deque<Outgoing> outgoing;
    size_t queuedBytes = 0;    // of the messages in `outgoing`
    size_t enetBytes = 0;      // at least what ENet holds for the connection (measured when needed)
    uint64_t nextMeasure = 0;  // the pass from which it may be measured again
    bool inSendQueue = false;
    bool backlogged = false;  // something was left waiting at the last hand-over
    CloseReason closeReason = CloseReason::None;
};

struct ServiceCounters {
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;  // packets handed to ENet, one per receiver
    uint64_t closedForLimits = 0;
};

class ServiceHost {
  public:
    ServiceHost(const ServerConfig& config, HostPort address, std::string name);
    virtual ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // Binds the address (port 0 picks a free port). Throws std::runtime_error on failure.
    void Start();
    uint16_t Port() const { return m_port; }
    int Socket() const;
    // Handles what arrived, waiting up to `timeoutMs` for the first event, then flushes.
    void Service(uint32_t timeoutMs);
    // Closes every connection with ServerShutdown and flushes.
    void Shutdown();

    // In-process connections with no socket behind them, for driving the handlers directly (the
    // fuzz targets do). What the service sends to one goes to the sink, in order, when the pass
    // ends or the connection's close is carried out; with no ENet backlog behind it, replays and
    // histories go out to their end in that one pass. The sink must not call back into the
    // service. A closed one stays listed until DisconnectLocal; it is kept out of the count of
    // connections per address.
    using LocalSink =
        std::function<void(uint32_t session, uint8_t channel, std::span<const uint8_t> bytes)>;
    void SetLocalSink(LocalSink sink) { m_localSink = std::move(sink); }
    // A client connects; returns its session id.
    uint32_t ConnectLocal();
    // One packet from that client, as if it had arrived; dropped once the service closed it.
    void ReceiveLocal(uint32_t session, std::span<const uint8_t> bytes);
    // The client goes away.
    void DisconnectLocal(uint32_t session);
    // Whether the service still serves that connection: false once it closed it, which a close
    // for too much queued or a failed send does without a last message.
    bool LocalOpen(uint32_t session) const;
    // The end of a pass: the closes decided, the batched sends, then everything queued goes out.
    void EndLocalPass();

    size_t SessionCount() const { return m_sessions.size(); }
    const ServiceCounters& Counters() const { return m_counters; }
    // Bytes the service holds for its connections: queued here and inside ENet (not yet sent or
    // not yet acknowledged). What clients that never read can make the server keep.
    size_t OutgoingBytes() const;
    const ServerConfig& Config() const { return m_config; }
    // Told of every sign-in and of the end of every signed-in session; must outlive the host.
    void SetPresence(Presence* presence) { m_presence = presence; }

  protected:
    virtual std::unique_ptr<Session> NewSession() = 0;
    // A decoded message from a session that is not closing. Sign-in is the derived class's.
    virtual void OnMessage(Session& session, Message& message) = 0;
    // The session is going away (closed by either side); it may not be sent to any more.
    virtual void OnSessionEnd(Session& session) = 0;
    // After each Service pass, before the queued packets go to ENet (batched sends).
    virtual void AfterService() {}
    // The rate limit's allowance for state the session owns: its rate now (messages a second),
    // and whether a decoded message is about that state. Such a message draws on the allowance
    // first, on the session's general rate when the allowance is spent. None by default.
    virtual double OwnedRate(const Session& /*session*/) const { return 0; }
    virtual bool IsAboutOwnedState(const Session& /*session*/, const Message& /*message*/) const {
        return false;
    }

    // What SetPresence gave (nullptr when none).
    Presence* Players() const { return m_presence; }
    // Checks the ticket; on failure closes the session and returns false.
    bool SignIn(Session& session, const std::string& user, const std::string& ticket);
    // Sends are queued per session in order and handed to ENet at the end of the pass (or when
    // the session closes), so every session receives its messages in the order they were sent.
    // A queue over max_queued_bytes closes the session (TooMuchQueued); a message over ENet's
    // packet limit closes it too (SendFailed): a client never loses a message in silence.
    void Send(Session& session, const Message& message);
    // One encoded message for many sessions (one packet, shared by reference count).
    PacketRef MakePacket(const std::vector<uint8_t>& bytes, uint8_t channel);
    void SendPacket(Session& session, const PacketRef& packet, uint8_t channel);
    // Queues a stream (reliable channel) behind what is queued; one per name and session.
    void SendStream(Session& session, std::string name, OutgoingStream next);
    bool HasStream(const Session& session, std::string_view name) const;
    void CancelStream(Session& session, std::string_view name);
    // The size a reply is cut to (history pages, the parts of a join): one message's limit,
    // well below ENet's packet limit.
    size_t PartBytes() const { return m_config.limits.maxMessageBytes; }
    // Decides the close: nothing more is handled or sent. The client is told why, after what
    // was queued for it; OnSessionEnd runs once the handler that decided it has returned.
    void Close(Session& session, CloseReason reason, const std::string& why);
    // Writes one line; control characters are escaped, so no text can start a line.
    void Log(std::string_view line) const;
    // Client text for a log line, quoted and escaped.
    static std::string Quote(std::string_view text);
    void SendError(Session& session, ErrorCode code, const std::string& message);

  private:
    Session& AddSession(_ENetPeer* peer);
    void Receive(Session& session, const uint8_t* data, size_t size);
    void Accept(_ENetPeer* peer);
    void CheckTimers();
    void EndSession(uint32_t id);
    // OnSessionEnd, then the presence count.
    void SessionEnded(Session& session);
    // Ends the sessions whose close was decided: hands over or drops what waits for them.
    void FinishCloses();
    // Hands a session's queue to ENet, in order, while ENet holds less than the send window
    // (or all of its messages, at a close).
    enum class Window { Respect, Ignore };
    void FlushQueued(Session& session, Window window);
    void FlushAllQueued();
    void DropQueued(Session& session);
    void Enlist(Session& session);

    ServerConfig m_config;
    HostPort m_address;
    std::string m_name;
    _ENetHost* m_host = nullptr;
    uint16_t m_port = 0;
    uint32_t m_nextSessionId = 1;
    uint64_t m_pass = 0;
    std::unordered_map<uint32_t, std::unique_ptr<Session>> m_sessions;
    std::vector<Session*> m_sendQueue;                  // sessions with something queued
    std::vector<Session*> m_closing;                    // close decided, not finished
    std::unordered_map<uint32_t, size_t> m_perAddress;  // sessions by remote address
    Clock::time_point m_lastTimerCheck;
    ServiceCounters m_counters;
    DecodeLimits m_decodeLimits;
    size_t m_maxPacketSize = 0;  // the largest message handed over, the ENet host's limit too
    Presence* m_presence = nullptr;
    LocalSink m_localSink;
};

}  // namespace spire::rooms
