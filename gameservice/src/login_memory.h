#pragma once
// Internal: logins verified a short while ago, so that a player who signs in again (the client
// does at every change of place) skips the Argon2id check. Holds no password: per account, a
// BLAKE2b digest keyed with a random key of this process over the account, its stored password
// hash and the password. A wrong password, another stored hash (the password was changed, here or
// through another process on the same database) or an expired entry never matches.
#include <array>
#include <chrono>
#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace spire::gameservice {

class LoginMemory {
  public:
    using Clock = std::chrono::steady_clock;

    // Entries live `lifetime` from the Argon2id check that made them (a login from memory does
    // not extend it); at most `maxEntries` are held, the oldest check leaving first. A lifetime
    // or bound of 0 turns the memory off. Thread-safe.
    LoginMemory(std::chrono::seconds lifetime, size_t maxEntries);
    ~LoginMemory();  // wipes the key

    LoginMemory(const LoginMemory&) = delete;
    LoginMemory& operator=(const LoginMemory&) = delete;

    bool Enabled() const { return m_lifetime.count() > 0 && m_maxEntries > 0; }

    // True when this password was verified for this account against this same stored hash
    // within the lifetime.
    bool Recalls(const std::string& account, std::string_view storedHash, std::string_view password,
                 Clock::time_point now = Clock::now());
    // Called after a full check succeeded; replaces the account's earlier entry.
    void Remember(const std::string& account, std::string_view storedHash,
                  std::string_view password, Clock::time_point now = Clock::now());
    // Drops the account's entry (a banned account, a changed password).
    void Forget(const std::string& account);

    // Entries held now, expired ones included until they are swept.
    size_t Size();

  private:
    using Digest = std::array<unsigned char, 32>;
    struct Entry {
        std::string account;
        Digest digest;
        Clock::time_point verifiedAt;
    };
    using Order = std::list<Entry>;  // oldest check first

    Digest Seal(std::string_view account, std::string_view storedHash,
                std::string_view password) const;
    // Drops expired entries from the front; the caller holds the mutex.
    void Sweep(Clock::time_point now);

    const std::chrono::seconds m_lifetime;
    const size_t m_maxEntries;
    std::array<unsigned char, 32> m_key{};
    std::mutex m_mutex;
    Order m_order;
    std::unordered_map<std::string, Order::iterator> m_entries;
};

}  // namespace spire::gameservice
