/*
 * Remembers recent successful logins as keyed digests and answers whether the same three values
 * were verified before. Remember stores what Seal computes, and Recalls computes it again and
 * compares. The list holds the entries in order of their checks and the map points into it by
 * account, so both must change together under the mutex. Expiry and eviction can therefore work
 * from the front of the list.
 */
#include "login_memory.h"

#include <sodium.h>

#include <cstdint>

#include "sodium_init.h"

namespace spire::gameservice {

namespace {

// Each part goes in with its length in front, so no two different triples read the same.
void AddPart(crypto_generichash_state& state, std::string_view part) {
    // The length is written as eight bytes, lowest first: 300 gives 0x2c, 0x01 and six zeros.
    // Without it, "ab" + "c" and "a" + "bc" would hash alike.
    unsigned char length[8];
    uint64_t n = part.size();
    for (unsigned char& byte : length) {
        byte = static_cast<unsigned char>(n & 0xff);
        n >>= 8;
    }
    crypto_generichash_update(&state, length, sizeof length);
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part.data()),
                              part.size());
}

}  // namespace

// The header spells out 32 for the key and digest arrays; these checks stop the build if
// libsodium's sizes differ.
static_assert(crypto_generichash_KEYBYTES == 32);
static_assert(crypto_generichash_BYTES == 32);

LoginMemory::LoginMemory(std::chrono::seconds lifetime, size_t maxEntries)
    : m_lifetime(lifetime), m_maxEntries(maxEntries) {
    // libsodium must be initialised before the key is drawn.
    EnsureSodium();
    crypto_generichash_keygen(m_key.data());
}

LoginMemory::~LoginMemory() {
    // A plain memset on a dying object may be optimised away; sodium_memzero is not.
    sodium_memzero(m_key.data(), m_key.size());
}

// Reads only the key, which stays fixed between constructor and destructor, so callers hash before
// taking the mutex.
LoginMemory::Digest LoginMemory::Seal(std::string_view account, std::string_view storedHash,
                                      std::string_view password) const {
    crypto_generichash_state state;
    crypto_generichash_init(&state, m_key.data(), m_key.size(), crypto_generichash_BYTES);
    AddPart(state, account);
    AddPart(state, storedHash);
    AddPart(state, password);
    Digest digest;
    crypto_generichash_final(&state, digest.data(), digest.size());
    sodium_memzero(&state, sizeof state);
    return digest;
}

void LoginMemory::Sweep(Clock::time_point now) {
    while (!m_order.empty() && now - m_order.front().verifiedAt >= m_lifetime) {
        // The map entry goes first, since its key is read from the node that pop_front destroys.
        m_entries.erase(m_order.front().account);
        m_order.pop_front();
    }
}

bool LoginMemory::Recalls(const std::string& account, std::string_view storedHash,
                          std::string_view password, Clock::time_point now) {
    if (!Enabled()) return false;
    const Digest digest = Seal(account, storedHash, password);
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(account);
    if (it == m_entries.end()) return false;
    const Entry& entry = *it->second;
    // An entry exactly as old as the lifetime has expired, as in Sweep. It is left in place until
    // a later Remember sweeps it.
    if (now - entry.verifiedAt >= m_lifetime) return false;
    // Compares in constant time, so timing does not show how many bytes matched.
    return sodium_memcmp(entry.digest.data(), digest.data(), digest.size()) == 0;
}

void LoginMemory::Remember(const std::string& account, std::string_view storedHash,
                           std::string_view password, Clock::time_point now) {
    if (!Enabled()) return;
    const Digest digest = Seal(account, storedHash, password);
    std::lock_guard lock(m_mutex);
    Sweep(now);
    if (const auto it = m_entries.find(account); it != m_entries.end()) {
        // A fresh check moves the entry to the back, keeping the list in order of checks.
        it->second->digest = digest;
        it->second->verifiedAt = now;
        // splice relinks the node without invalidating the iterator held by the map.
        m_order.splice(m_order.end(), m_order, it->second);
        return;
    }
    if (m_entries.size() >= m_maxEntries) {
        // Enabled() guarantees a bound above 0, so a full map means the list has a front.
        m_entries.erase(m_order.front().account);
        m_order.pop_front();
    }
    m_order.push_back(Entry{account, digest, now});
    m_entries.emplace(account, std::prev(m_order.end()));
}

void LoginMemory::Forget(const std::string& account) {
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(account);
    if (it == m_entries.end()) return;
    // The list node is erased while `it` still gives access to its iterator.
    m_order.erase(it->second);
    m_entries.erase(it);
}

size_t LoginMemory::Size() {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

}  // namespace spire::gameservice
