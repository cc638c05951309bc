#pragma once
// Internal: who a request speaks for. The login reply's ticket (libs/ticket, docs/tickets.md)
// comes back with every later request as `Authorization: Bearer TICKET`; the ticket's user is the
// only player the request may act for, by the procedure's Subject (procedures.h). Checks that
// need the database (whose item it is) run inside the procedure's transaction (HoldsItem).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gameservice/config.h"
#include "gameservice/procedures.h"
#include "ticket/ticket.h"

namespace spire::gameservice {

struct Authorization {
    bool allowed = false;
    std::string player;   // the ticket's user when allowed and a ticket was needed
    std::string outcome;  // when refused: the word for the log and the metrics
    std::string reason;   // when refused: the reply's one line
};

// The ticket of an `Authorization` header value: "Bearer TICKET" (the scheme in any case); empty
// when the value has another form.
std::string_view BearerTicket(std::string_view header);

// Decides a request to `entry` with the parsed `args` and the raw `Authorization` header value
// ("" when none was sent), before the procedure runs. Thread-safe.
Authorization Authorize(const ProcedureEntry& entry, const std::vector<std::string>& args,
                        std::string_view header, const ticket::Secret& secret,
                        const ServiceConfig& config, int64_t now);

// Inside the procedure's transaction: whether the item's current holder (owner name, "" on the
// floor) is the request's player.
inline bool HoldsItem(std::string_view player, std::string_view holder) {
    return !player.empty() && holder == player;
}

}  // namespace spire::gameservice
