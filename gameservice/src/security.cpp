/*
 * Holds the building blocks that protect logins and signups: password hashing and constant-time
 * comparison through libsodium, rate limits, the client address behind proxies, and the delay for
 * accounts with many failures. A RateLimiter counts per key either in its own memory under a mutex
 * or, when given SharedLimits, through that object. In memory, a list ordered by window start and
 * a map into that list work together, and each change must keep the two in step.
 */
#include "gameservice/security.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>

#include <algorithm>
#include <stdexcept>

#include "shared_limits.h"
#include "sodium_init.h"

namespace spire::gameservice {

// The returned string carries the salt and the cost settings along with the hash, so
// VerifyPassword needs only that string and hashes made with an earlier cost still verify.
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
    // libsodium's hash strings fit in crypto_pwhash_STRBYTES including the ending zero, so a
    // longer stored value cannot be one and counts as a mismatch.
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
    : RateLimiter(limit, window, maxKeys, nullptr, "") {}

// At least one key is always allowed, because Current takes the front of the list when the map is
// full, and with a limit of 0 that list could be empty.
RateLimiter::RateLimiter(int limit, std::chrono::seconds window, size_t maxKeys,
                         std::shared_ptr<SharedLimits> shared, std::string name)
    : m_limit(limit),
      m_window(window),
      m_maxKeys(std::max<size_t>(maxKeys, 1)),
      m_shared(std::move(shared)),
      m_name(std::move(name)) {}

// Runs at most once a second per limiter. The next time is set before pruning and the lock is
// released first, so other threads neither wait for the prune nor repeat it, and a failed one is
// not retried at once.
void RateLimiter::PruneShared(Clock::time_point now) {
    {
        std::lock_guard lock(m_mutex);
        if (now < m_nextPrune) return;
        m_nextPrune = now + std::chrono::seconds(1);
    }
    try {
        m_shared->Prune(m_name, m_maxKeys);
    } catch (const std::exception&) {
        // Left for the next run: a count must not fail because the tidying did.
    }
}

// The caller must hold m_mutex, and the reference is good only while it does, since a later call
// may evict the window. An existing window keeps its start, so steady traffic does not extend it.
RateLimiter::Window& RateLimiter::Current(const std::string& key, Clock::time_point now) {
    // Expired windows leave from the front; a restarted window moves to the back, so the list
    // stays ordered by start.
    while (!m_order.empty() && now - m_order.front().start >= m_window) {
        // The map entry goes first because its key is read from the list node that pop_front
        // destroys.
        m_windows.erase(m_order.front().key);
        m_order.pop_front();
    }
    if (const auto it = m_windows.find(key); it != m_windows.end()) return *it->second;
    // At capacity the window that started earliest is dropped even though it is still running, so
    // its key starts again from zero.
    if (m_windows.size() >= m_maxKeys) {
        m_windows.erase(m_order.front().key);
        m_order.pop_front();
    }
    m_order.push_back(Window{key, now, 0});
    // List iterators survive insertions and the removal of other nodes, which lets the map hold
    // them.
    m_windows.emplace(key, std::prev(m_order.end()));
    return m_order.back();
}

// The read-only counterpart of Current: it neither creates, evicts nor restarts a window, so
// asking about a key takes up no room. Needs m_mutex held as well.
const RateLimiter::Window* RateLimiter::Live(const std::string& key, Clock::time_point now) const {
    const auto it = m_windows.find(key);
    if (it == m_windows.end() || now - it->second->start >= m_window) return nullptr;
    return &*it->second;
}

// Checks and counts in one step under the lock. With a limit of 3, three calls in a window pass
// and the fourth is refused without being counted.
bool RateLimiter::Allow(const std::string& key, Clock::time_point now) {
    if (m_shared) {
        PruneShared(Clock::now());
        return m_shared->Allow(m_name, key, m_limit, m_window);
    }
    std::lock_guard lock(m_mutex);
    Window& w = Current(key, now);
    if (w.count >= m_limit) return false;
    ++w.count;
    return true;
}

// Only looks, so the caller records events separately through Count, which keeps counting past the
// limit.
bool RateLimiter::Blocked(const std::string& key, Clock::time_point now) {
    if (m_shared) return m_shared->Counted(m_name, key) >= m_limit;
    std::lock_guard lock(m_mutex);
    const Window* w = Live(key, now);
    return w && w->count >= m_limit;
}

void RateLimiter::Count(const std::string& key, Clock::time_point now) {
    if (m_shared) {
        PruneShared(Clock::now());
        m_shared->Count(m_name, key, m_window);
        return;
    }
    std::lock_guard lock(m_mutex);
    ++Current(key, now).count;
}

int RateLimiter::Counted(const std::string& key, Clock::time_point now) {
    if (m_shared) return m_shared->Counted(m_name, key);
    std::lock_guard lock(m_mutex);
    const Window* w = Live(key, now);
    return w ? w->count : 0;
}

// Gives one spelling per address, so that results can be compared as text and used as keys. The
// copy supplies the ending zero that inet_pton needs and a string_view may lack.
std::optional<std::string> NormalAddress(std::string_view text) {
    const std::string copy(text);
    unsigned char bytes[sizeof(in6_addr)];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, copy.c_str(), bytes) == 1) {
        return std::string(inet_ntop(AF_INET, bytes, out, sizeof out));
    }
    if (inet_pton(AF_INET6, copy.c_str(), bytes) != 1) return std::nullopt;
    const auto* v6 = reinterpret_cast<const in6_addr*>(bytes);
    // An IPv4 address mapped into IPv6 sits in the last four bytes and is returned in dotted form,
    // the same text as for plain IPv4.
    if (IN6_IS_ADDR_V4MAPPED(v6))
        return std::string(inet_ntop(AF_INET, bytes + 12, out, sizeof out));
    return std::string(inet_ntop(AF_INET6, bytes, out, sizeof out));
}

bool IsTrustedProxy(std::string_view peer, const std::vector<std::string>& trustedProxies) {
    return std::find(trustedProxies.begin(), trustedProxies.end(), peer) != trustedProxies.end();
}

// The header counts only when the peer is a listed proxy. It is then read from the right, skipping
// listed proxies, to the first address that is not one: with "C, P2" and P2 listed, the answer is
// C. If every entry is listed, the leftmost is returned.
std::optional<std::string> ClientAddress(std::string_view peer, std::string_view forwardedFor,
                                         const std::vector<std::string>& trustedProxies) {
    const auto trim = [](std::string_view text) {
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view{};
        return text.substr(first, text.find_last_not_of(" \t") - first + 1);
    };
    if (!IsTrustedProxy(peer, trustedProxies) || trim(forwardedFor).empty())
        return std::string(peer);
    std::optional<std::string> address;
    for (size_t end = forwardedFor.size();;) {
        // A header that begins with a comma can bring end to 0, where end - 1 would wrap around.
        // The empty entry left there then fails as an address.
        const size_t comma = end == 0 ? std::string_view::npos : forwardedFor.rfind(',', end - 1);
        const size_t begin = comma == std::string_view::npos ? 0 : comma + 1;
        address = NormalAddress(trim(forwardedFor.substr(begin, end - begin)));
        // One unreadable entry reached on the way gives no address at all rather than a guess from
        // its neighbours.
        if (!address) return std::nullopt;
        if (!IsTrustedProxy(*address, trustedProxies) || begin == 0) return address;
        end = comma;
    }
}

// The delay grows by one step per failure from slowAfter on, up to maxMs. With slowAfter 5, a step
// of 200 and a maximum of 1000, 4 failures give 0, 5 give 200, 6 give 400 and 10 give 1000 instead
// of 1200.
std::chrono::milliseconds LoginDelay(int accountFailures, int slowAfter, int stepMs, int maxMs) {
    if (accountFailures < slowAfter) return std::chrono::milliseconds(0);
    const int64_t over = static_cast<int64_t>(accountFailures - slowAfter) + 1;
    return std::chrono::milliseconds(std::min<int64_t>(over * stepMs, maxMs));
}

}  // namespace spire::gameservice
