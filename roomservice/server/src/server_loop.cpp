/*
 * Runs the room and chat services from one loop: it owns both, the presence they share and, when
 * configured, the Redis links and the notifier that reports players as offline. Start must come
 * before Run, which repeats RunOnce until told to stop and then shuts both services down. Each
 * pass waits once on all the sockets together, then services rooms, polls Redis and services chat
 * without blocking.
 */
#include "rooms/server/server_loop.h"

#include <enet/enet.h>

#include <algorithm>

#include "cluster/redis_chat_relay.h"
#include "cluster/redis_presence.h"

namespace spire::rooms {

namespace {
cluster::RedisSettings RedisSettingsOf(const ClusterSettings& cluster) {
    cluster::RedisSettings settings;
    // Dereferenced unchecked, so the address must be set; the constructor calls this only when the
    // cluster is enabled.
    settings.address = *cluster.redis;
    settings.timeoutSeconds = cluster.redisTimeoutSeconds;
    return settings;
}
}  // namespace

ServerLoop::ServerLoop(const ServerConfig& config) : m_rooms(config), m_chat(config) {
    m_rooms.SetPresence(&m_presence);
    m_chat.SetPresence(&m_presence);
    if (config.cluster.Enabled()) {
        m_chatRelay = std::make_unique<cluster::RedisChatRelay>(m_chat.Config(),
                                                                RedisSettingsOf(config.cluster));
        m_chat.SetRelay(m_chatRelay.get());
        m_sharedPresence = std::make_unique<cluster::RedisPresence>(
            config.cluster, RedisSettingsOf(config.cluster));
        m_presence.SetShared(m_sharedPresence.get());
    }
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
    int highest = std::max(m_rooms.Socket(), m_chat.Socket());
    const int relay = m_chatRelay ? m_chatRelay->WaitDescriptor() : -1;
    if (relay >= 0) {
        ENET_SOCKETSET_ADD(set, relay);
        highest = std::max(highest, relay);
    }
    // ENet's wrapper takes the highest descriptor itself, not one more. This is the pass's only
    // wait, and traffic for either service ends it early.
    enet_socketset_select(highest, &set, nullptr, timeoutMs);
    m_rooms.Service(0);
    // Before the chat's pass, so what other processes published leaves with this pass's sends.
    if (m_chatRelay) m_chatRelay->Poll();
    if (m_sharedPresence) m_sharedPresence->Poll();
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
