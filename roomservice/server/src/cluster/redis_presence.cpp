/*
 * Keeps this process's share of the presence data in Redis and answers whether a departing user is
 * still connected through another process. Arrived, Departed and SetStatus change the local map
 * m_users first and then Redis; a command without a reply clears m_registered. Poll has to be
 * called regularly: it renews the process key each heartbeat, and while m_registered is false it
 * lets Renew write the whole map again. That makes m_users the source from which the Redis side is
 * rebuilt.
 */
#include "cluster/redis_presence.h"

#include <cstdio>
#include <random>

namespace spire::rooms::cluster {
namespace {

constexpr std::string_view kUserPrefix = "spire:presence:";
constexpr std::string_view kProcessPrefix = "spire:presence:process:";
// Users written at once when a process writes its part again.
constexpr size_t kUsersPerWrite = 256;

// This process's field goes; whether a field of a live process is left (stale ones are cleared).
// KEYS: the user's hash. ARGV: this process's id, the process key prefix.
constexpr std::string_view kDepartScript = R"lua(
redis.call('HDEL', KEYS[1], ARGV[1])
local online = 0
for _, id in ipairs(redis.call('HKEYS', KEYS[1])) do
  if redis.call('EXISTS', ARGV[2] .. id) == 1 then
    online = online + 1
  else
    redis.call('HDEL', KEYS[1], id)
  end
end
return online
)lua";

// KEYS: users' hashes. ARGV: this process's id, then each user's value.
constexpr std::string_view kWriteScript = R"lua(
for i, key in ipairs(KEYS) do redis.call('HSET', key, ARGV[1], ARGV[i + 1]) end
return #KEYS
)lua";

// Sixteen hex digits, padded with zeros, and the closing zero byte fill the 17 chars: 0x2a gives
// 000000000000002a.
std::string NewProcessId() {
    std::random_device device;
    std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device());
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(generator()));
    return text;
}

}  // namespace

// Sends nothing; the first Poll registers the process. m_processKey is built from m_id, so m_id
// must stay declared before it in the class.
RedisPresence::RedisPresence(const ClusterSettings& cluster, RedisSettings settings)
    : m_client(std::move(settings)),
      m_id(NewProcessId()),
      m_processKey(std::string(kProcessPrefix) + m_id),
      m_expiry(static_cast<int64_t>(cluster.directoryExpirySeconds * 1000)),
      m_heartbeat(cluster.heartbeatSeconds) {}

RedisPresence::~RedisPresence() {
    // When registration is incomplete, a key that was already set is left to expire.
    if (m_registered) m_client.Command({"DEL", m_processKey});
}

void RedisPresence::Arrived(const std::string& user) {
    m_users[user];
    if (m_registered && !m_client.Command({"HSET", std::string(kUserPrefix) + user, m_id, ""}))
        m_registered = false;  // written again with everyone once Redis answers
}

// The script removes this process's field and counts the live ones left. With fields A (this
// process), B (alive) and C (expired), A and C are deleted and the reply is 1, so the answer is
// true.
bool RedisPresence::Departed(const std::string& user) {
    m_users.erase(user);
    const auto reply =
        m_client.Command({"EVAL", kDepartScript, "1", std::string(kUserPrefix) + user, m_id,
                          std::string(kProcessPrefix)});
    if (!reply || reply->type != RedisReply::Type::Integer) {
        m_registered = false;
        return false;
    }
    return reply->integer > 0;
}

void RedisPresence::SetStatus(const std::string& user, int32_t status, const std::string& message) {
    auto it = m_users.find(user);
    if (it == m_users.end()) return;
    // Status 2 with the message "back soon" is stored as "2 back soon"; the first space ends the
    // number.
    it->second = std::to_string(status) + " " + message;
    if (m_registered &&
        !m_client.Command({"HSET", std::string(kUserPrefix) + user, m_id, it->second}))
        m_registered = false;
}

void RedisPresence::Poll() {
    const auto now = std::chrono::steady_clock::now();
    // Without registration the heartbeat is not waited for; the client's own retry limit keeps a
    // Redis that is down from being tried on each call.
    if (m_registered && now - m_lastRenew < m_heartbeat) return;
    m_lastRenew = now;
    Renew();
}

void RedisPresence::Renew() {
    const auto renewed =
        m_client.Command({"SET", m_processKey, "1", "PX", std::to_string(m_expiry.count())});
    if (!renewed || !renewed->IsOk()) {
        m_registered = false;
        return;
    }
    if (m_registered && m_client.Reconnects() == m_registeredConnection) return;
    // A new connection: Redis may have restarted empty. Write this process's part again.
    std::vector<std::string> argv;
    // Turns the collected key and value pairs into one EVAL, keys first as Redis wants them: two
    // users give 2, k1, k2, id, v1, v2. False stops Renew with m_registered as it was.
    auto flush = [&] {
        if (argv.empty()) return true;
        const size_t users = argv.size() / 2;
        std::vector<std::string> command{"EVAL", std::string(kWriteScript), std::to_string(users)};
        for (size_t i = 0; i < users; ++i) command.push_back(std::move(argv[2 * i]));
        command.push_back(m_id);
        for (size_t i = 0; i < users; ++i) command.push_back(std::move(argv[2 * i + 1]));
        argv.clear();
        const auto reply = m_client.Command(command);
        return reply && !reply->IsError();
    };
    for (const auto& [user, status] : m_users) {
        argv.push_back(std::string(kUserPrefix) + user);
        argv.push_back(status);
        if (argv.size() / 2 >= kUsersPerWrite && !flush()) return;
    }
    if (!flush()) return;
    // Set after the last batch, so a write that broke off halfway is started over by a later
    // Renew. Repeating it is harmless, as HSET just overwrites.
    m_registered = true;
    m_registeredConnection = m_client.Reconnects();
}

}  // namespace spire::rooms::cluster
