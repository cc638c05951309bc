#include "rooms/server/server_loop.h"

#include <enet/enet.h>

#include <algorithm>

namespace spire::rooms {

ServerLoop::ServerLoop(const ServerConfig& config) : m_rooms(config), m_chat(config) {
    m_rooms.SetPresence(&m_presence);
    m_chat.SetPresence(&m_presence);
    if (config.gameService.address.empty() || !config.secret) return;
    m_notifier = std::make_unique<GameServiceNotifier>(config.gameService, *config.secret);
    m_presence.OnLastClosed([this](const std::string& user) { m_notifier->ReportOffline(user); });
}

void ServerLoop::Start() {
    m_rooms.Start();
    m_chat.Start();
}

void ServerLoop::RunOnce(uint32_t timeoutMs) {
    ENetSocketSet set;
    ENET_SOCKETSET_EMPTY(set);
    ENET_SOCKETSET_ADD(set, m_rooms.Socket());
    ENET_SOCKETSET_ADD(set, m_chat.Socket());
    // Waiting on the sockets directly; ENet's own timers (resends, pings) run at each pass, and
    // the wait is short enough for them.
    enet_socketset_select(std::max(m_rooms.Socket(), m_chat.Socket()), &set, nullptr, timeoutMs);
    m_rooms.Service(0);
    m_chat.Service(0);
}

void ServerLoop::Run() {
    while (!m_stop) RunOnce(5);
    m_rooms.Shutdown();
    m_chat.Shutdown();
    // Let the goodbyes leave.
    for (int i = 0; i < 10; ++i) RunOnce(5);
}

}  // namespace spire::rooms
