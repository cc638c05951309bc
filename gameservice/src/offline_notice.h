#pragma once
// Internal: the room service's word that a player has left (their last connection closed), so
// the account reads as offline at once instead of when its heartbeat ages out. The notice is
// signed with the ticket secret the two services share; the application's credentials do not
// open this door. Form (docs/tickets.md): "offline1.<user base64url>.<expiry>.<mac hex>".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gameservice/ticket.h"
#include "procedure_call.h"

namespace spire::gameservice {

// The path the room service calls, with the query "notice=<notice>".
inline constexpr std::string_view kOfflinePath = "/internal/offline";

// The user named by a notice whose signature (checked in constant time first), form and expiry
// hold at `nowUnixSeconds`; nullopt otherwise.
std::optional<std::string> VerifyOfflineNotice(const TicketKey& key, std::string_view notice,
                                               int64_t nowUnixSeconds);

// Ages the account's heartbeat out: it reads as offline until its next heartbeat. An unknown
// account changes nothing. One write transaction on `db`.
ProcedureResult MarkOffline(DbSession& db, const ServiceState& state, const std::string& user,
                            int64_t nowUnixSeconds);

}  // namespace spire::gameservice
