#pragma once
// Password hashes, constant-time comparison and rate limits of the game service.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace spire::gameservice {

struct PasswordCost {
    uint64_t opsLimit = 2;
    uint64_t memLimitBytes = 64ull << 20;
};

// Argon2id hash in libsodium's self-describing string form. Throws when out of memory.
std::string HashPassword(std::string_view password, const PasswordCost& cost);
// True when the password matches the stored hash; false for a malformed hash.
bool VerifyPassword(std::string_view password, const std::string& storedHash);

// Compares two secrets in time independent of where they differ (and of their lengths).
bool SecretsEqual(std::string_view a, std::string_view b);

class SharedLimits;  // the windows of every replica, in PostgreSQL (src/shared_limits.h)

// Fixed-window counter per key ("at most N in W seconds"). Thread-safe. Remembers at most
// maxKeys keys; a new key past that forgets the key whose window is oldest, so a full table
// never refuses anyone (it may forget an old count instead) and memory stays bounded.
//
// In memory by default: right for one process. With SharedLimits the windows are kept in the
// database under `name` instead, so every replica on it counts into the same windows; then the
// `now` arguments are not used (the database's clock is), a database error throws, and the key
// bound is applied once a second rather than at every new key.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int limit, std::chrono::seconds window, size_t maxKeys);
    // shared null: in memory, as above.
    RateLimiter(int limit, std::chrono::seconds window, size_t maxKeys,
                std::shared_ptr<SharedLimits> shared, std::string name);

    // Counts one attempt for key; false (and not counted) when the key is at its limit.
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());
    // For limits on failures: Blocked tells whether key is at its limit, Count adds one.
    bool Blocked(const std::string& key, Clock::time_point now = Clock::now());
    void Count(const std::string& key, Clock::time_point now = Clock::now());
    // Attempts counted for key in its current window.
    int Counted(const std::string& key, Clock::time_point now = Clock::now());

  private:
    struct Window {
        std::string key;
        Clock::time_point start;
        int count = 0;
    };
    using Order = std::list<Window>;  // oldest window start first

    // The key's current window, made (or restarted) when needed.
    Window& Current(const std::string& key, Clock::time_point now);
    // The key's window when it has one that has not expired.
    const Window* Live(const std::string& key, Clock::time_point now) const;

    // Shared windows: forgets ended ones and keeps the key bound, at most once a second.
    void PruneShared(Clock::time_point now);

    int m_limit;
    std::chrono::seconds m_window;
    size_t m_maxKeys;
    std::shared_ptr<SharedLimits> m_shared;
    std::string m_name;
    Clock::time_point m_nextPrune{};
    std::mutex m_mutex;
    Order m_order;
    std::unordered_map<std::string, Order::iterator> m_windows;
};

// An IPv4 or IPv6 address in its canonical text (an IPv4-mapped IPv6 address as IPv4); nullopt
// when the text is not an address.
std::optional<std::string> NormalAddress(std::string_view text);

// Whether a peer address is one of the trusted proxies (canonical texts).
bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& trustedProxies);

// The client a request is counted for. From a trusted proxy with an X-Forwarded-For list
// (headers joined with ','), the rightmost entry that is not itself a trusted proxy (entries
// further left are the client's own claim); from anyone else, the peer. nullopt when the entry
// to use is not an address.
std::optional<std::string> ClientAddress(std::string_view peer, std::string_view forwardedFor,
                                         const std::vector<std::string>& trustedProxies);

// How long the answer to a login of an account is held back, given the failures counted for
// that account from all addresses: nothing up to `slowAfter`, then `stepMs` more per failure up
// to `maxMs`.
std::chrono::milliseconds LoginDelay(int accountFailures, int slowAfter, int stepMs, int maxMs);

}  // namespace spire::gameservice
