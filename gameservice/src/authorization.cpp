#include "authorization.h"

#include "item_schema.h"

namespace spire::gameservice {

namespace {

Authorization Refusal(std::string outcome, std::string reason) {
    return {false, {}, std::move(outcome), std::move(reason)};
}

bool SchemeIsBearer(std::string_view scheme) {
    constexpr std::string_view kBearer = "bearer";
    if (scheme.size() != kBearer.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i) {
        const char c =
            scheme[i] >= 'A' && scheme[i] <= 'Z' ? char(scheme[i] - 'A' + 'a') : scheme[i];
        if (c != kBearer[i]) return false;
    }
    return true;
}

}  // namespace

std::string_view BearerTicket(std::string_view header) {
    const size_t space = header.find(' ');
    if (space == std::string_view::npos || !SchemeIsBearer(header.substr(0, space))) return {};
    std::string_view ticket = header.substr(space + 1);
    while (!ticket.empty() && ticket.front() == ' ') ticket.remove_prefix(1);
    while (!ticket.empty() && ticket.back() == ' ') ticket.remove_suffix(1);
    return ticket;
}

Authorization Authorize(const ProcedureEntry& entry, const std::vector<std::string>& args,
                        std::string_view header, const ticket::Secret& secret,
                        const ServiceConfig& config, int64_t now) {
    if (entry.subject == Subject::BeforeLogin) return {true, {}, {}, {}};

    // The ticket: signed by this service (MAC checked first, in constant time) and not expired.
    if (header.empty())
        return Refusal("no_ticket", "sign in first: no player ticket (Authorization: Bearer)");
    const std::string_view presented = BearerTicket(header);
    if (presented.empty())
        return Refusal("bad_ticket", "the Authorization header is not \"Bearer TICKET\"");
    const ticket::Verdict verdict = ticket::Verify(presented, secret, now);
    if (verdict.check == ticket::Check::Expired)
        return Refusal("ticket_expired", "the player ticket has expired: sign in again");
    if (verdict.check != ticket::Check::Valid)
        return Refusal("bad_ticket", std::string("the player ticket is not valid: ") +
                                         ticket::CheckName(verdict.check));
    const std::string& player = verdict.claims.user;

    // Every Subject but AnyPlayer names a player or an item in its first parameter.
    switch (entry.subject) {
        case Subject::BeforeLogin:
        case Subject::AnyPlayer:
        case Subject::HeldItem:  // the holder is checked in the procedure's transaction
            break;
        case Subject::NamedPlayer:
        case Subject::Administrator:
            if (args.empty() || args[0] != player)
                return Refusal("other_player",
                               "the request names another player than the ticket's");
            // The list in the configuration decides, not the ticket's flag: an administrator
            // removed from it loses the right at once.
            if (entry.subject == Subject::Administrator && !config.IsAdmin(player))
                return Refusal("not_admin", "figure commands are for administrators only");
            break;
        case Subject::TakeOrThrow:
            // "OnTheFloor": the holder is checked in the procedure's transaction.
            if (args.empty() || (args[0] != player && args[0] != kFloorOwner))
                return Refusal("other_player",
                               "the request names another player than the ticket's");
            break;
    }
    return {true, player, {}, {}};
}

}  // namespace spire::gameservice
