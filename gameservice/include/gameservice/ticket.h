#pragma once
// Room tickets: the signed token the login hands out and the room service checks.
// Form: "v1.<user base64url, no padding>.<admin 1|0>.<expiry Unix seconds>.<mac hex>", where mac
// is crypto_auth (HMAC-SHA512-256) over everything before the last '.', keyed with the shared
// 32-byte secret. See docs/tickets.md.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace spire::gameservice {

using TicketKey = std::array<unsigned char, 32>;

// Decodes the standard, padded base64 of exactly 32 bytes (the `[tickets] secret` setting).
std::optional<TicketKey> DecodeTicketKey(std::string_view base64);

// A fresh random key in the form DecodeTicketKey reads.
std::string NewTicketKeyBase64();

std::string IssueRoomTicket(const TicketKey& key, std::string_view user, bool admin,
                            int64_t expiryUnixSeconds);

struct TicketClaims {
    std::string user;
    bool admin = false;
    int64_t expiry = 0;
};

// Checks form, signature and expiry (expired when now >= expiry). nullopt when any fails.
std::optional<TicketClaims> VerifyRoomTicket(const TicketKey& key, std::string_view ticket,
                                             int64_t nowUnixSeconds);

}  // namespace spire::gameservice
