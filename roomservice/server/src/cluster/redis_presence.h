#pragma once
// Presence over Redis: which processes each user is connected to, so a player who leaves one
// process while connected to another (chat on one, a room on the other) has not left, and the
// game service hears of a departure once, from the process the last connection closed on.
//
// `spire:presence:<user>` is a hash with a field per process the user is connected to (its id,
// the value the chat status set there); `spire:presence:process:<id>` lives while the process
// renews it (every heartbeat_seconds, expiring after directory_expiry_seconds), so the fields of
// a process that died without a word count for nothing and are cleared when next read. After a
// reconnect (Redis restarted empty) the process writes its part again.
#include <chrono>
#include <string>
#include <unordered_map>

#include "cluster/redis_client.h"
#include "rooms/server/config.h"
#include "rooms/server/presence.h"

namespace spire::rooms::cluster {

class RedisPresence final : public SharedPresence {
  public:
    RedisPresence(const ClusterSettings& cluster, RedisSettings settings);
    // This process's key goes (its users' fields went as their connections closed).
    ~RedisPresence() override;

    void Arrived(const std::string& user) override;
    bool Departed(const std::string& user) override;
    void SetStatus(const std::string& user, int32_t status, const std::string& message) override;
    void Poll() override;

    const std::string& ProcessId() const { return m_id; }

  private:
    // Renews the process key; writes every user's field again when the connection is new.
    void Renew();

    RedisClient m_client;
    std::string m_id;
    std::string m_processKey;
    std::chrono::milliseconds m_expiry;
    std::chrono::duration<double> m_heartbeat;
    std::chrono::steady_clock::time_point m_lastRenew;
    uint64_t m_registeredConnection = 0;  // the connection this process's part was written on
    bool m_registered = false;
    std::unordered_map<std::string, std::string> m_users;  // connected here, with their status
};

}  // namespace spire::rooms::cluster
