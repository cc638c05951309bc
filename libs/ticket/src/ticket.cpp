/*
 * Signs and checks short dotted texts, tickets and offline notices, that end in a keyed MAC. Both
 * kinds share one pair of helpers: WithMac appends the MAC when signing, and CheckMac splits it
 * off and compares it when verifying. The body is split at its dots and parsed only after CheckMac
 * reports Good, so a text with a wrong MAC never reaches the parsers. The helpers expect libsodium
 * to be initialised, which the public functions using it see to first. Each thread also keeps the
 * HMAC state of its last secret between calls.
 */
#include "ticket/ticket.h"

#include <sodium.h>

#include <charconv>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace spire::ticket {
namespace {

// Longer texts are refused unread: a real ticket is far shorter.
constexpr size_t kMaxTicketBytes = 1024;

// When the initialisation throws, call_once leaves the flag unset, so the next call tries again.
// sodium_init returns 1 when the library is already set up, which is why only negative results
// count as failure.
void EnsureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

std::string Base64(const unsigned char* bytes, size_t size, int variant) {
    // The encoded length includes the terminating NUL: 32 bytes in the padded variant give 45, and
    // 44 characters remain after the pop.
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, variant);
    out.pop_back();  // the terminating NUL
    return out;
}

// The whole text must decode; nullopt for an empty text too.
std::optional<std::string> FromBase64(std::string_view text, int variant) {
    if (text.empty()) return std::nullopt;
    std::vector<unsigned char> out(text.size());
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, the decoder stops at the first character it cannot use and may still
    // report success. Comparing `end` with the end of the text is what refuses trailing
    // characters.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

bool IsLowerHex(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::vector<std::string_view> SplitAtDots(std::string_view body) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the last character so that the final field is pushed too. Empty fields
    // are kept: "v1..0.5" gives "v1", "", "0" and "5", and a trailing dot adds an empty part,
    // which lets the callers' counts and form checks refuse both.
    for (size_t i = 0; i <= body.size(); ++i) {
        if (i == body.size() || body[i] == '.') {
            parts.push_back(body.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::optional<int64_t> ParseExpiry(std::string_view text) {
    // from_chars alone would take a leading minus, so anything but digits is refused first. A
    // number too large for int64_t, such as 9223372036854775808, passes here and fails on the
    // error code below.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int64_t expiry = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), expiry);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return expiry;
}

// The signed part "v1.<user>.<admin>.<expiry>[.<flags>]"; nullopt when any field is not in its
// form. The only flag is "c" (chat-banned); the field is there only when a flag is set.
std::optional<Claims> ParseBody(std::string_view body) {
    const std::vector<std::string_view> parts = SplitAtDots(body);
    if ((parts.size() != 4 && parts.size() != 5) || parts[0] != "v1") return std::nullopt;
    if (parts.size() == 5 && parts[4] != "c") return std::nullopt;
    // The URL-safe alphabet has no dot, so a user name containing one cannot upset the split. An
    // empty field comes back as nullopt, so a ticket always names a user.
    auto user = FromBase64(parts[1], sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    if (!user) return std::nullopt;
    if (parts[2] != "0" && parts[2] != "1") return std::nullopt;
    const auto expiry = ParseExpiry(parts[3]);
    if (!expiry) return std::nullopt;
    return Claims{std::move(*user), parts[2] == "1", *expiry, parts.size() == 5};
}

// MacOf fills a crypto_auth-sized buffer through the hmacsha512256 calls, and CheckMac compares
// with crypto_verify_32; all three sizes must agree.
static_assert(crypto_auth_BYTES == crypto_auth_hmacsha512256_BYTES && crypto_auth_BYTES == 32);

// The MAC (crypto_auth: HMAC-SHA-512-256) of `body`. Each thread keeps the HMAC state of the
// last secret it used, with the key's two padded blocks already hashed, so a MAC hashes the
// body alone: half the work of crypto_auth, which the service's login pays for every ticket.
void MacOf(unsigned char (&mac)[crypto_auth_BYTES], std::string_view body, const Secret& secret) {
    thread_local Secret keyed{};
    thread_local crypto_auth_hmacsha512256_state keyedState;
    thread_local bool ready = false;
    // `ready` covers a thread's first call, when keyedState is not initialised yet, whatever
    // `keyed` holds.
    if (!ready || sodium_memcmp(keyed.data(), secret.data(), secret.size()) != 0) {
        crypto_auth_hmacsha512256_init(&keyedState, secret.data(), secret.size());
        keyed = secret;
        ready = true;
    }
    // Update and final change the state they work on, so they get a copy and keyedState stays good
    // for the next body.
    crypto_auth_hmacsha512256_state state = keyedState;
    crypto_auth_hmacsha512256_update(&state, reinterpret_cast<const unsigned char*>(body.data()),
                                     body.size());
    crypto_auth_hmacsha512256_final(&state, mac);
    sodium_memzero(&state, sizeof state);
}

// `body` followed by "." and the lowercase hex of its MAC.
std::string WithMac(std::string body, const Secret& secret) {
    unsigned char mac[crypto_auth_BYTES];
    MacOf(mac, body, secret);
    // Two digits a byte plus the NUL, 65 in all; the append below stops at that NUL.
    char hex[crypto_auth_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    body.push_back('.');
    body.append(hex);
    return body;
}

// Verify turns Unreadable into Malformed and Bad into BadSignature, while VerifyOfflineNotice
// refuses both alike.
enum class Mac { Good, Unreadable, Bad };

// Splits "<body>.<mac>" and checks the MAC (constant time); nothing of the body is read.
Mac CheckMac(std::string_view text, const Secret& secret, std::string_view& body) {
    if (text.size() > kMaxTicketBytes) return Mac::Unreadable;
    const size_t lastDot = text.rfind('.');
    if (lastDot == std::string_view::npos) return Mac::Unreadable;
    // Set before the MAC is checked, so a caller may use `body` only when the result is Good. It
    // is a view into `text` and must not outlive it.
    body = text.substr(0, lastDot);
    const std::string_view macHex = text.substr(lastDot + 1);
    unsigned char mac[crypto_auth_BYTES];
    size_t macLength = 0;
    // sodium_hex2bin also reads upper-case digits; IsLowerHex refuses them, so that a MAC has a
    // single accepted spelling of 64 characters.
    if (macHex.size() != 2 * sizeof mac || !IsLowerHex(macHex) ||
        sodium_hex2bin(mac, sizeof mac, macHex.data(), macHex.size(), nullptr, &macLength,
                       nullptr) != 0 ||
        macLength != sizeof mac)
        return Mac::Unreadable;
    unsigned char expected[crypto_auth_BYTES];
    MacOf(expected, body, secret);
    return crypto_verify_32(mac, expected) == 0 ? Mac::Good : Mac::Bad;
}

}  // namespace

std::optional<Secret> ParseSecret(std::string_view base64) {
    EnsureSodium();
    auto bytes = FromBase64(base64, sodium_base64_VARIANT_ORIGINAL);
    if (!bytes || bytes->size() != Secret{}.size()) return std::nullopt;
    Secret secret{};
    std::copy(bytes->begin(), bytes->end(), secret.begin());
    sodium_memzero(bytes->data(), bytes->size());
    return secret;
}

std::string NewSecretBase64() {
    EnsureSodium();
    Secret secret{};
    randombytes_buf(secret.data(), secret.size());
    std::string text = Base64(secret.data(), secret.size(), sodium_base64_VARIANT_ORIGINAL);
    sodium_memzero(secret.data(), secret.size());
    return text;
}

std::string Sign(const Claims& claims, const Secret& secret) {
    EnsureSodium();
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on a chain of operator+.
    std::string body = "v1.";
    // An empty user encodes to an empty field, which signs without complaint but is refused as
    // malformed by Verify.
    body.append(Base64(reinterpret_cast<const unsigned char*>(claims.user.data()),
                       claims.user.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING));
    body.append(claims.admin ? ".1." : ".0.");
    body.append(std::to_string(claims.expiry));
    if (claims.chatBanned) body.append(".c");
    return WithMac(std::move(body), secret);
}

const char* CheckName(Check check) {
    switch (check) {
        case Check::Valid:
            return "valid";
        case Check::Malformed:
            return "malformed";
        case Check::BadSignature:
            return "bad signature";
        case Check::Expired:
            return "expired";
        case Check::WrongUser:
            return "issued to another user";
    }
    return "?";
}

Verdict Verify(std::string_view ticket, const Secret& secret, int64_t nowUnixSeconds) {
    EnsureSodium();
    // Starts as Malformed with empty claims, which is what the two bare returns below hand back.
    Verdict verdict;
    // Nothing of the body is read before it is known to be ours.
    std::string_view body;
    const Mac mac = CheckMac(ticket, secret, body);
    if (mac == Mac::Unreadable) return verdict;
    if (mac == Mac::Bad) {
        verdict.check = Check::BadSignature;
        return verdict;
    }
    auto claims = ParseBody(body);
    if (!claims) return verdict;
    // The expiry second itself is already too late: with 1900000000, a ticket is valid at
    // 1899999999 and expired at 1900000000.
    if (nowUnixSeconds >= claims->expiry) {
        verdict.check = Check::Expired;
        return verdict;
    }
    verdict.check = Check::Valid;
    verdict.claims = std::move(*claims);
    return verdict;
}

Verdict VerifyFor(std::string_view ticket, std::string_view presentedUser, const Secret& secret,
                  int64_t nowUnixSeconds) {
    Verdict verdict = Verify(ticket, secret, nowUnixSeconds);
    // Only a valid ticket is compared, so one that is both expired and another user's reports
    // Expired. The claims are cleared to keep them empty for any result but Valid.
    if (verdict.check == Check::Valid && verdict.claims.user != presentedUser) {
        verdict.check = Check::WrongUser;
        verdict.claims = {};
    }
    return verdict;
}

std::string SignOfflineNotice(std::string_view user, int64_t expiryUnixSeconds,
                              const Secret& secret) {
    EnsureSodium();
    std::string body = "offline1.";
    body.append(Base64(reinterpret_cast<const unsigned char*>(user.data()), user.size(),
                       sodium_base64_VARIANT_URLSAFE_NO_PADDING));
    body.push_back('.');
    body.append(std::to_string(expiryUnixSeconds));
    return WithMac(std::move(body), secret);
}

std::optional<std::string> VerifyOfflineNotice(std::string_view notice, const Secret& secret,
                                               int64_t nowUnixSeconds) {
    EnsureSodium();
    std::string_view body;
    if (CheckMac(notice, secret, body) != Mac::Good) return std::nullopt;
    const std::vector<std::string_view> parts = SplitAtDots(body);
    // A ticket under the same secret passes the MAC check above and is turned away here, by its
    // prefix and its number of fields.
    if (parts.size() != 3 || parts[0] != "offline1") return std::nullopt;
    auto user = FromBase64(parts[1], sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    const auto expiry = ParseExpiry(parts[2]);
    if (!user || user->empty() || !expiry || nowUnixSeconds >= *expiry) return std::nullopt;
    return user;
}

}  // namespace spire::ticket
