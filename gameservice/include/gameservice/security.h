#pragma once
// Password hashes, constant-time comparison and rate limits of the game service.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

// Fixed-window counter per key ("at most N in W seconds"). Thread-safe. Remembers at most
// maxKeys keys; past that, expired windows are dropped and, if still full, the key is refused
// so memory stays bounded.
class RateLimiter {
  public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(int limit, std::chrono::seconds window, size_t maxKeys);

    // Counts one attempt for key; false (and not counted) when the key is at its limit.
    bool Allow(const std::string& key, Clock::time_point now = Clock::now());
    // For limits on failures: Blocked tells whether key is at its limit, Count adds one.
    bool Blocked(const std::string& key, Clock::time_point now = Clock::now());
    void Count(const std::string& key, Clock::time_point now = Clock::now());

  private:
    struct Window {
        Clock::time_point start;
        int count = 0;
    };

    // The key's current window, or nullptr when no room is left for a new key.
    Window* Current(const std::string& key, Clock::time_point now);

    int m_limit;
    std::chrono::seconds m_window;
    size_t m_maxKeys;
    std::mutex m_mutex;
    std::unordered_map<std::string, Window> m_windows;
};

}  // namespace spire::gameservice
