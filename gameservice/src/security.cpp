#include "gameservice/security.h"

#include <sodium.h>

#include <stdexcept>

#include "sodium_init.h"

namespace spire::gameservice {

std::string HashPassword(std::string_view password, const PasswordCost& cost) {
    EnsureSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, password.data(), password.size(), cost.opsLimit,
                              cost.memLimitBytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("password hashing ran out of memory");
    }
    return hash;
}

bool VerifyPassword(std::string_view password, const std::string& storedHash) {
    EnsureSodium();
    if (storedHash.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(storedHash.c_str(), password.data(), password.size()) == 0;
}

bool SecretsEqual(std::string_view a, std::string_view b) {
    EnsureSodium();
    // Compare fixed-size digests so neither the length nor the first difference shows in time.
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                       nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                       nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0;
}

RateLimiter::RateLimiter(int limit, std::chrono::seconds window, size_t maxKeys)
    : m_limit(limit), m_window(window), m_maxKeys(maxKeys) {}

RateLimiter::Window* RateLimiter::Current(const std::string& key, Clock::time_point now) {
    auto it = m_windows.find(key);
    if (it == m_windows.end()) {
        if (m_windows.size() >= m_maxKeys) {
            std::erase_if(m_windows,
                          [&](const auto& entry) { return now - entry.second.start >= m_window; });
            if (m_windows.size() >= m_maxKeys) return nullptr;
        }
        it = m_windows.emplace(key, Window{now, 0}).first;
    }
    Window& w = it->second;
    if (now - w.start >= m_window) w = Window{now, 0};
    return &w;
}

bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    Window* w = Current(key, now);
    if (!w || w->count >= m_limit) return false;
    ++w->count;
    return true;
}

bool RateLimiter::Blocked(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    const auto it = m_windows.find(key);
    if (it == m_windows.end()) {
        // A full table cannot count this key's failures, so it is refused rather than let through.
        if (m_windows.size() < m_maxKeys) return false;
        std::erase_if(m_windows,
                      [&](const auto& entry) { return now - entry.second.start >= m_window; });
        return m_windows.size() >= m_maxKeys;
    }
    if (now - it->second.start >= m_window) return false;
    return it->second.count >= m_limit;
}

void RateLimiter::Count(const std::string& key, Clock::time_point now) {
    std::lock_guard lock(m_mutex);
    if (Window* w = Current(key, now)) ++w->count;
}

}  // namespace spire::gameservice
