/*
 * Signs and checks login tickets made of five parts joined by dots: v1, the user in URL-safe
 * Base64, an admin digit, the expiry and a hex mac. SignTicket and VerifyTicket share a 32-byte
 * secret, which ParseTicketSecret reads from Base64. Checking goes from shape to signature to
 * expiry to user, and the claims are filled in only when all of these pass. Each of the three
 * calls EnsureSodium before it uses libsodium.
 */
#include "rooms/ticket.h"

#include <sodium.h>

#include <charconv>
#include <mutex>
#include <vector>

namespace spire::rooms {
namespace {

void EnsureSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        // sodium_init returns 1 when the library was already initialised, so only a negative
        // result is a failure.
        if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    });
}

std::string Base64UrlEncode(std::string_view bytes) {
    // The length counts a terminating NUL: the five bytes of deniz need seven characters, so size
    // is 8 and the result is cut to 7.
    const size_t size =
        sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    std::string out(size, '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(size - 1);  // the terminating NUL
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text, int variant) {
    if (text.empty()) return std::nullopt;
    // Decoded Base64 is shorter than its text, so this buffer is large enough.
    std::vector<unsigned char> out(text.size());
    size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium can report success after stopping at a foreign character,
    // hence the comparison with the end of the text.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

}  // namespace

std::optional<TicketSecret> ParseTicketSecret(std::string_view base64) {
    EnsureSodium();
    auto bytes = Base64Decode(base64, sodium_base64_VARIANT_ORIGINAL);
    if (!bytes || bytes->size() != 32) return std::nullopt;
    TicketSecret secret{};
    std::copy(bytes->begin(), bytes->end(), secret.begin());
    return secret;
}

// User deniz, admin, expiry 1000 gives the body v1.ZGVuaXo.1.1000, then a dot and 64 hex digits.
// The Base64 alphabet has no dot, so the parts split cleanly.
std::string SignTicket(const TicketClaims& claims, const TicketSecret& secret) {
    EnsureSodium();
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on the chain of operator+.
    std::string body = "v1.";
    body.append(Base64UrlEncode(claims.user));
    body.append(claims.admin ? ".1." : ".0.");
    body.append(std::to_string(claims.expiry));
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                secret.data());
    char hex[crypto_auth_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    body.push_back('.');
    body.append(hex);
    return body;
}

const char* TicketCheckName(TicketCheck check) {
    switch (check) {
        case TicketCheck::Valid:
            return "valid";
        case TicketCheck::Malformed:
            return "malformed";
        case TicketCheck::BadSignature:
            return "bad signature";
        case TicketCheck::Expired:
            return "expired";
        case TicketCheck::WrongUser:
            return "issued to another user";
    }
    return "?";
}

TicketResult VerifyTicket(std::string_view ticket, std::string_view presentedUser,
                          const TicketSecret& secret, int64_t nowUnixSeconds) {
    EnsureSodium();
    TicketResult result;
    if (ticket.size() > 1024) return result;
    // Split into exactly five parts.
    std::vector<std::string_view> parts;
    size_t start = 0;
    // Runs one step past the end so that the last part is pushed too; a trailing dot yields an
    // empty part.
    for (size_t i = 0; i <= ticket.size(); ++i) {
        if (i == ticket.size() || ticket[i] == '.') {
            parts.push_back(ticket.substr(start, i - start));
            start = i + 1;
        }
    }
    if (parts.size() != 5 || parts[0] != "v1" || parts[1].empty()) return result;
    if (parts[2] != "0" && parts[2] != "1") return result;
    int64_t expiry = 0;
    const auto [ptr, ec] =
        std::from_chars(parts[3].data(), parts[3].data() + parts[3].size(), expiry);
    if (ec != std::errc() || ptr != parts[3].data() + parts[3].size() || parts[3].empty())
        return result;
    if (parts[4].size() != crypto_auth_BYTES * 2) return result;
    unsigned char mac[crypto_auth_BYTES];
    size_t macLength = 0;
    const char* hexEnd = nullptr;
    if (sodium_hex2bin(mac, sizeof mac, parts[4].data(), parts[4].size(), nullptr, &macLength,
                       &hexEnd) != 0 ||
        macLength != sizeof mac || hexEnd != parts[4].data() + parts[4].size())
        return result;
    // sodium_hex2bin takes either case, so without this one mac would have several accepted
    // spellings.
    for (char c : parts[4])
        if (c >= 'A' && c <= 'F') return result;  // lowercase hex only
    auto user = Base64Decode(parts[1], sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    if (!user) return result;

    // Leaves out the hex and its dot, which SignTicket adds after computing the mac: 82 - 64 - 1 =
    // 17 characters for the example there.
    const size_t bodyLength = ticket.size() - parts[4].size() - 1;
    // Must precede the expiry and user checks, so that their results are given only for tickets
    // signed with this secret.
    if (crypto_auth_verify(mac, reinterpret_cast<const unsigned char*>(ticket.data()), bodyLength,
                           secret.data()) != 0) {
        result.check = TicketCheck::BadSignature;
        return result;
    }
    // A ticket is already expired in the second its expiry names.
    if (expiry <= nowUnixSeconds) {
        result.check = TicketCheck::Expired;
        return result;
    }
    if (*user != presentedUser) {
        result.check = TicketCheck::WrongUser;
        return result;
    }
    result.check = TicketCheck::Valid;
    result.claims = {*user, parts[2] == "1", expiry};
    return result;
}

}  // namespace spire::rooms
