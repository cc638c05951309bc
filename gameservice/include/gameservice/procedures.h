#pragma once
// The allow-list of the client's procedures: name, the kind of each parameter (which fixes the
// arity and where numbers are checked) and the handler. Adding a procedure is one entry in the
// table of procedures.cpp plus its handler function; the tests hold the table to the contract in
// docs/contract/procedures.tsv.
#include <string>
#include <string_view>
#include <vector>

#include "gameservice/reply.h"
#include "gameservice/request.h"

namespace spire::gameservice {

struct ProcedureCall;  // what a handler gets: arguments, database, settings (src/procedure_call.h)

// What a handler answers. status 200 with rows is the normal reply; other statuses carry a short
// reason for the body and the log. `outcome` is a fixed word for the log and the metrics.
struct ProcedureResult {
    int status = 200;
    std::vector<Row> rows;
    std::string outcome = "ok";
    std::string reason;

    static ProcedureResult Rows(std::vector<Row> rows) { return {200, std::move(rows), "ok", {}}; }
    static ProcedureResult Empty(std::string outcome = "ok") {
        return {200, {}, std::move(outcome), {}};
    }
    static ProcedureResult Error(int status, std::string outcome, std::string reason) {
        return {status, {}, std::move(outcome), std::move(reason)};
    }
};

using ProcedureHandler = ProcedureResult (*)(ProcedureCall&);

// For whom a procedure may be called: the player of the request is the user of the ticket its
// `Authorization: Bearer` header presents (the login reply's RoomTicket). The rule of every
// procedure is in the table of procedures.cpp and in gameservice/README.md (Sessions).
enum class Subject {
    BeforeLogin,    // no ticket: sign-up, login, the game's defaults; a ticket sent is not read
    AnyPlayer,      // any signed-in player: reads of what every player may see
    NamedPlayer,    // the first parameter is the ticket's user
    Administrator,  // as NamedPlayer, and the user is one of `[game] admins`
    HeldItem,       // the first parameter is an item the ticket's user holds (inventory,
                    // equipment, own shop), checked inside the procedure's transaction
    TakeOrThrow,    // the first parameter is the ticket's user (taking from a shop or the floor),
                    // or "OnTheFloor" with an item the ticket's user carries or wears
};

struct ProcedureEntry {
    std::string_view name;
    std::vector<ParamKind> params;
    ProcedureHandler handler = nullptr;  // nullptr: on the allow-list, not implemented yet (501)
    Subject subject = Subject::NamedPlayer;
};

// All procedures of the client, implemented or not.
const std::vector<ProcedureEntry>& Procedures();
// nullptr when the name is not on the allow-list.
const ProcedureEntry* FindProcedure(std::string_view name);

}  // namespace spire::gameservice
