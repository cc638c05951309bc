#pragma once
// Internal: the room service's word that a player has left (their last connection closed), so
// the account reads as offline at once instead of when its heartbeat ages out. The notice is
// signed with the ticket secret the two services share; the application's credentials do not
// open this door. The notice is libs/ticket's (ticket::VerifyOfflineNotice, docs/tickets.md).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "procedure_call.h"

namespace spire::gameservice {

// The path the room service calls, with the query "notice=<notice>".
inline constexpr std::string_view kOfflinePath = "/internal/offline";

// Ages the account's heartbeat out: it reads as offline until its next heartbeat. An unknown
// account changes nothing. One write transaction on `db`.
ProcedureResult MarkOffline(DbSession& db, const ServiceState& state, const std::string& user,
                            int64_t nowUnixSeconds);

}  // namespace spire::gameservice
