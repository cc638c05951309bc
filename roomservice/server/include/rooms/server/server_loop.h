#pragma once
// One event loop for both services of spire-rooms: waits on the two sockets together and
// services whichever has traffic. Run from one thread; Stop may be called from any thread.
#include <atomic>
#include <memory>

#include "rooms/server/chat_relay.h"
#include "rooms/server/chat_server.h"
#include "rooms/server/game_service_notifier.h"
#include "rooms/server/presence.h"
#include "rooms/server/room_server.h"

namespace spire::rooms {

class ServerLoop {
  public:
    explicit ServerLoop(const ServerConfig& config);

    // Binds both services; throws std::runtime_error when an address cannot be bound.
    void Start();
    // Runs until Stop, then closes every connection.
    void Run();
    // One pass: waits up to `timeoutMs` for traffic on either socket.
    void RunOnce(uint32_t timeoutMs);
    void Stop() { m_stop = true; }

    RoomServer& Rooms() { return m_rooms; }
    ChatServer& Chat() { return m_chat; }
    // Both services' signed-in connections per user; when a user's last one closes, the game
    // service is told (when [game_service] address is set).
    Presence& Players() { return m_presence; }
    // Whether the chat shares its channels with other processes now ([cluster] redis, and
    // Redis reachable).
    bool ChatShared() const { return m_chatRelay && m_chatRelay->Sharing(); }

  private:
    // Declared first: it outlives the services, which report to it until their last close.
    std::unique_ptr<GameServiceNotifier> m_notifier;
    // With [cluster] redis: who is connected to the other processes.
    std::unique_ptr<SharedPresence> m_sharedPresence;
    Presence m_presence;
    // With [cluster] redis: the chat's channels shared with the other processes. Outlives the
    // chat service, which calls it until its last close.
    std::unique_ptr<ChatRelay> m_chatRelay;
    RoomServer m_rooms;
    ChatServer m_chat;
    std::atomic<bool> m_stop{false};
};

}  // namespace spire::rooms
