/*
 * Backdates a player's last heartbeat, keeping the row locked from read to save.
 */
#include "offline_notice.h"

#include "gameservice/request.h"
#include "player_store.h"

namespace spire::gameservice {

ProcedureResult MarkOffline(DbSession& db, const ServiceState& state, const std::string& user,
                            int64_t nowUnixSeconds) {
    return InTransaction(db, Access::Write, [&]() -> ProcedureResult {
        std::optional<PlayerRow> player = LoadPlayer(db, user, true);
        if (!player) return ProcedureResult::Empty("no_account");
        // With now 1000 and heartbeatSeconds 60 this is 939. A lastOnline that is already as old
        // stays untouched, so the value never moves forward.
        const long long agedOut = nowUnixSeconds - state.rules.heartbeatSeconds - 1;
        if (player->lastOnline <= agedOut) return ProcedureResult::Empty("ok");
        player->lastOnline = agedOut;
        SavePlayer(db, *player);
        return ProcedureResult::Empty("ok");
    });
}

}  // namespace spire::gameservice
