#pragma once
// Room tickets: the signed token the game service issues at sign-in and the room and chat
// services check at connect. Text form: v1.<user>.<admin>.<expiry>.<mac>
//   <user>   the user name, base64url without padding
//   <admin>  "1" or "0"
//   <expiry> Unix seconds, decimal
//   <mac>    lowercase hex of HMAC-SHA512-256 (libsodium crypto_auth) over everything before the
//            last '.', keyed with the 32-byte secret shared by both services.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spire::rooms {

using TicketSecret = std::array<uint8_t, 32>;

// Parses the shared secret from its configured form (standard base64, padded, 32 bytes).
std::optional<TicketSecret> ParseTicketSecret(std::string_view base64);

struct TicketClaims {
    std::string user;
    bool admin = false;
    int64_t expiry = 0;
};

std::string SignTicket(const TicketClaims& claims, const TicketSecret& secret);

enum class TicketCheck { Valid, Malformed, BadSignature, Expired, WrongUser };
const char* TicketCheckName(TicketCheck check);

struct TicketResult {
    TicketCheck check = TicketCheck::Malformed;
    TicketClaims claims;  // filled when Valid
};

// Verifies the signature (constant time), the expiry against `nowUnixSeconds`, and that the
// ticket's user equals `presentedUser`.
TicketResult VerifyTicket(std::string_view ticket, std::string_view presentedUser,
                          const TicketSecret& secret, int64_t nowUnixSeconds);

}  // namespace spire::rooms
