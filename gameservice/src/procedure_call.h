#pragma once
// Internal: what a procedure handler works with. Handlers run on a database worker thread; each
// opens exactly one transaction on `db` for its reads and writes.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "db.h"
#include "gameservice/config.h"
#include "gameservice/procedures.h"
#include "gameservice/rules.h"
#include "gameservice/security.h"
#include "login_memory.h"
#include "ticket/ticket.h"

namespace spire::gameservice {

// Shared by all workers; every member is thread-safe or immutable.
struct ServiceState {
    ServiceState(const ServiceConfig& config, GameRules rules);

    const ServiceConfig& config;
    const GameRules rules;
    const ticket::Secret ticketSecret;
    const PasswordCost passwordCost;
    // PostgreSQL: the limits' windows, shared by every replica on the database (null on SQLite).
    const std::shared_ptr<SharedLimits> sharedLimits;
    RateLimiter loginFailuresPerAccountAddress;  // refuses one address's guesses at one account
    RateLimiter loginFailuresPerAddress;         // refuses an address guessing at many
    RateLimiter loginFailuresPerAccount;         // slows every login of an account under attack
    RateLimiter signupsPerAddress;
    // Verified against when an account does not exist, so a wrong name costs what a wrong
    // password costs.
    const std::string dummyHash;
    // Logins verified recently; a login found here skips Argon2id (never a wrong password).
    LoginMemory loginMemory;
    // Full Argon2id checks made by logins (every login the memory did not recall).
    std::atomic<uint64_t> passwordChecks{0};
};

struct ProcedureCall {
    const std::vector<std::string>& args;
    DbSession& db;
    ServiceState& state;
    const std::string& remoteAddress;
    // The player the request speaks for: the user of its ticket ("" for a procedure that comes
    // before the login). The procedure's Subject has been checked against the parameters; what
    // needs the database (who holds an item) the handler checks in its transaction.
    const std::string& player;
    int64_t now;  // Unix seconds at the start of the request
    // Set by a handler: the answer goes out this much later, without holding the worker.
    std::chrono::milliseconds answerDelay{0};

    // The argument at i as a number; the parser has already checked it.
    int64_t Number(size_t i) const {
        return *ParseWhole(args[i], std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max());
    }
};

// Handlers, by file.
ProcedureResult GetGameDefault(ProcedureCall& call);
ProcedureResult CreateAccount(ProcedureCall& call);
ProcedureResult PlayerLogin(ProcedureCall& call);
ProcedureResult SetLastOnlineByName(ProcedureCall& call);
ProcedureResult ChangeField(ProcedureCall& call);
ProcedureResult SyncronizeWithField(ProcedureCall& call);
ProcedureResult Syncronize(ProcedureCall& call);
ProcedureResult GetAllStats(ProcedureCall& call);
ProcedureResult GetBaseExp(ProcedureCall& call);
ProcedureResult Switched(ProcedureCall& call);
ProcedureResult ChangeSkills(ProcedureCall& call);
ProcedureResult ChatCommand(ProcedureCall& call);

}  // namespace spire::gameservice
