#pragma once
// Room tickets: the signed token the game service hands out at login and the room and chat
// services check at connect (docs/tickets.md). Text form, fields separated by ".":
//   v1.<user>.<admin>.<expiry>[.<flags>].<mac>
//   <user>   the user name, base64url without padding
//   <admin>  "1" or "0"
//   <expiry> Unix seconds, decimal; invalid from this second on
//   <flags>  only when a flag is set: "c", the account may not publish chat (so a ticket without
//            flags reads as it always did)
//   <mac>    lowercase hex of HMAC-SHA512-256 (libsodium crypto_auth) over everything before the
//            last '.', keyed with the 32-byte secret shared by both services.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spire::ticket {

using Secret = std::array<uint8_t, 32>;

// The secret from its configured form: standard, padded base64 of exactly 32 bytes.
std::optional<Secret> ParseSecret(std::string_view base64);
// A fresh random secret in the form ParseSecret reads.
std::string NewSecretBase64();

struct Claims {
    std::string user;
    bool admin = false;
    int64_t expiry = 0;  // Unix seconds
    bool chatBanned = false;
};

std::string Sign(const Claims& claims, const Secret& secret);

enum class Check { Valid, Malformed, BadSignature, Expired, WrongUser };
// A short text for logs and refusals ("bad signature").
const char* CheckName(Check check);

struct Verdict {
    Check check = Check::Malformed;
    Claims claims;  // filled when Valid
};

// Checks the MAC (constant time) before any field is read, then the fields' forms and the
// expiry against `nowUnixSeconds`.
Verdict Verify(std::string_view ticket, const Secret& secret, int64_t nowUnixSeconds);
// As Verify, and the ticket must have been issued to `presentedUser`.
Verdict VerifyFor(std::string_view ticket, std::string_view presentedUser, const Secret& secret,
                  int64_t nowUnixSeconds);

// Offline notices: the room service's signed word that a user's last connection closed, so the
// game service reads the account as offline at once. Text form: offline1.<user>.<expiry>.<mac>,
// the fields and the MAC as in a ticket; the prefix keeps a ticket from passing for a notice and
// a notice for a ticket.
std::string SignOfflineNotice(std::string_view user, int64_t expiryUnixSeconds,
                              const Secret& secret);
// The user of a notice whose MAC (checked first, in constant time), form and expiry hold at
// `nowUnixSeconds`; nullopt otherwise.
std::optional<std::string> VerifyOfflineNotice(std::string_view notice, const Secret& secret,
                                               int64_t nowUnixSeconds);

}  // namespace spire::ticket
