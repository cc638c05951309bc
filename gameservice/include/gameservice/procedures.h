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

struct ProcedureEntry {
    std::string_view name;
    std::vector<ParamKind> params;
    ProcedureHandler handler = nullptr;  // nullptr: on the allow-list, not implemented yet (501)
};

// All procedures of the client, implemented or not.
const std::vector<ProcedureEntry>& Procedures();
// nullptr when the name is not on the allow-list.
const ProcedureEntry* FindProcedure(std::string_view name);

}  // namespace spire::gameservice
