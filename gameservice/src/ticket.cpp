/*
 * Issues and checks room tickets of the form v1.USER.ADMIN.EXPIRY.MAC, where USER is URL-safe
 * base64 without padding and MAC is the hex of a crypto_auth code over everything before the last
 * dot. IssueRoomTicket builds that text, and VerifyRoomTicket takes it apart from the right,
 * checking the MAC before it reads a field. Both need the same TicketKey, which travels as
 * standard base64 between NewTicketKeyBase64 and DecodeTicketKey.
 */
#include "gameservice/ticket.h"

#include <sodium.h>

#include <vector>

#include "gameservice/request.h"
#include "sodium_init.h"

namespace spire::gameservice {

namespace {

std::string Hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a terminating zero, hence the extra byte that pop_back drops: 2
    // bytes need 4 digits plus 1.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

std::string Base64(const unsigned char* bytes, size_t size, int variant) {
    std::string out(sodium_base64_encoded_len(size, variant), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, variant);
    // The encoded length counts the terminator, and base64 text holds no zero byte, so the first
    // one marks the end.
    out.resize(out.find('\0'));
    return out;
}

std::optional<std::string> FromBase64(std::string_view text, int variant) {
    if (text.empty()) return std::string();  // libsodium takes no null buffers
    // Decoded bytes never outnumber the base64 characters, so the text's size is room enough.
    std::vector<unsigned char> bytes(text.size());
    size_t length = 0;
    // With no ignore list and no end pointer, a stray character anywhere, even after valid base64,
    // fails the whole decode.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          nullptr, variant) != 0) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(bytes.data()), length);
}

}  // namespace

std::optional<TicketKey> DecodeTicketKey(std::string_view base64) {
    auto bytes = FromBase64(base64, sodium_base64_VARIANT_ORIGINAL);
    // The copy below has no bound of its own, so only exactly a key's length may pass; empty text
    // decodes to zero bytes and stops here.
    if (!bytes || bytes->size() != TicketKey{}.size()) return std::nullopt;
    TicketKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

std::string NewTicketKeyBase64() {
    EnsureSodium();
    TicketKey key{};
    randombytes_buf(key.data(), key.size());
    std::string text = Base64(key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
    // Unlike a plain memset, sodium_memzero is not optimised away, so the raw key does not linger
    // on the stack.
    sodium_memzero(key.data(), key.size());
    return text;
}

std::string IssueRoomTicket(const TicketKey& key, std::string_view user, bool admin,
                            int64_t expiryUnixSeconds) {
    // For user "deniz", no admin and expiry 1000 the body becomes "v1.ZGVuaXo.0.1000". Base64 has
    // no dot, so a dot in a user name cannot shift the fields.
    std::string body = "v1.";
    body += Base64(reinterpret_cast<const unsigned char*>(user.data()), user.size(),
                   sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    body += admin ? ".1." : ".0.";
    body += std::to_string(expiryUnixSeconds);
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key.data());
    return body + "." + Hex(mac, sizeof mac);
}

std::optional<TicketClaims> VerifyRoomTicket(const TicketKey& key, std::string_view ticket,
                                             int64_t nowUnixSeconds) {
    const size_t lastDot = ticket.rfind('.');
    if (lastDot == std::string_view::npos) return std::nullopt;
    const std::string_view body = ticket.substr(0, lastDot);
    const std::string_view macHex = ticket.substr(lastDot + 1);
    unsigned char mac[crypto_auth_BYTES];
    size_t macLength = 0;
    // The length test comes first, so the decoder sees exactly two digits per MAC byte.
    if (macHex.size() != 2 * sizeof mac ||
        sodium_hex2bin(mac, sizeof mac, macHex.data(), macHex.size(), nullptr, &macLength,
                       nullptr) != 0 ||
        macLength != sizeof mac) {
        return std::nullopt;
    }
    // Recomputes the code over the received body and compares in constant time.
    if (crypto_auth_verify(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                           key.data()) != 0) {
        return std::nullopt;
    }
    // Signed, so the fields are ours; still parse them strictly.
    if (body.substr(0, 3) != "v1.") return std::nullopt;
    const std::string_view rest = body.substr(3);
    const size_t dot1 = rest.find('.');
    if (dot1 == std::string_view::npos) return std::nullopt;
    const size_t dot2 = rest.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) return std::nullopt;
    auto user = FromBase64(rest.substr(0, dot1), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    const std::string_view adminText = rest.substr(dot1 + 1, dot2 - dot1 - 1);
    auto expiry = ParseWhole(rest.substr(dot2 + 1), 0, INT64_MAX);
    if (!user || (adminText != "0" && adminText != "1") || !expiry) return std::nullopt;
    // The expiry second itself is already too late: with expiry 1000, a ticket passes at 999 and
    // fails at 1000.
    if (nowUnixSeconds >= *expiry) return std::nullopt;
    return TicketClaims{std::move(*user), adminText == "1", *expiry};
}

}  // namespace spire::gameservice
