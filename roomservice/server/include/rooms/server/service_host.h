#pragma once
// The part the room service and the chat service share: an ENet host on a configured address,
// one session per connection, sign-in with a room ticket, and the per-connection limits
// (message size, message rate, idle time, time to sign in). Single-threaded: everything runs
// inside Service, on the caller's thread.
#include <chrono>
#include <cstdint>
#include <memory>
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

struct Session {
    virtual ~Session() = default;
    uint32_t id = 0;
    _ENetPeer* peer = nullptr;
    bool closing = false;  // a close was decided; nothing more is handled or sent
    bool signedIn = false;
    std::string user;  // verified user name once signed in
    bool admin = false;
    bool present = false;  // counted by the presence: signed in with a valid ticket
    double tokens = 0;  // rate limiter
    Clock::time_point lastRefill;
    Clock::time_point lastMessage;
    Clock::time_point connectedAt;
    // Packets for this session, handed to ENet together at the end of the pass so that what a
    // pass relays to one receiver leaves in as few datagrams as ENet can pack (ServiceHost only).
    std::vector<std::pair<_ENetPacket*, uint8_t>> queued;
    bool inSendQueue = false;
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

    size_t SessionCount() const { return m_sessions.size(); }
    const ServiceCounters& Counters() const { return m_counters; }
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

    // Checks the ticket; on failure closes the session and returns false.
    bool SignIn(Session& session, const std::string& user, const std::string& ticket);
    // Sends are queued per session in order and handed to ENet at the end of the pass (or when
    // the session closes), so every session receives its messages in the order they were sent.
    void Send(Session& session, const Message& message);
    // Sends one encoded message to many sessions (one packet, shared by reference count).
    _ENetPacket* MakePacket(const std::vector<uint8_t>& bytes, uint8_t channel);
    void SendPacket(Session& session, _ENetPacket* packet, uint8_t channel);
    void ReleaseIfUnused(_ENetPacket* packet);
    // Tells the client why and closes after the queued messages; the session ends at once.
    void Close(Session& session, CloseReason reason, const std::string& why);
    void Log(std::string_view line) const;
    void SendError(Session& session, ErrorCode code, const std::string& message);

  private:
    void Receive(Session& session, const uint8_t* data, size_t size);
    void CheckTimers();
    void EndSession(uint32_t id);
    // OnSessionEnd, then the presence count.
    void SessionEnded(Session& session);
    // Hands a session's queued packets to ENet, in order.
    void FlushQueued(Session& session);
    void FlushAllQueued();
    void DropQueued(Session& session);

    ServerConfig m_config;
    HostPort m_address;
    std::string m_name;
    _ENetHost* m_host = nullptr;
    uint16_t m_port = 0;
    uint32_t m_nextSessionId = 1;
    std::unordered_map<uint32_t, std::unique_ptr<Session>> m_sessions;
    std::vector<Session*> m_sendQueue;  // sessions with queued packets
    Clock::time_point m_lastTimerCheck;
    ServiceCounters m_counters;
    DecodeLimits m_decodeLimits;
    Presence* m_presence = nullptr;
};

}  // namespace spire::rooms
