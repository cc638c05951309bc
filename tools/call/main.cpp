// spire-call: runs one game-service operation the way the client does and prints the records it
// returned.
//
//   SPIRE_CALL_PASSWORD=… spire-call --config client.toml --login deniz ChangeField deniz Town
//   SPIRE_CALL_PASSWORD=… spire-call --config client.toml --login deniz GetPlayerInventory deniz
//   spire-call --config client.toml LoginToGame deniz secret
//   spire-call --list
//
// The service decides every request after a login for the player of its ticket, so an operation
// for a player signs that player in first (--login, the password from SPIRE_CALL_PASSWORD, never
// from the command line) and sends the ticket of that login with it, as the client does.
//
// Exit status: 0 when the operation ran, 1 when the reply could not be read (the parse error is
// printed), an operation that always answers with a record (LoginToGame, GetAllExpCaps, …)
// returned none or the --login was refused, 2 for a bad command line or configuration.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "config/client_config.h"
#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "engine/core/numbers.h"
#include "operations.h"
#include "service/operation_index.h"
#include "service/service_worker.h"

namespace {

using namespace spire;

// Notices errors logged at the exception boundary (a routine's parse error ends up there), and
// the warnings of a blocking request the service refused or did not answer.
class ErrorWatch final : public LogSink {
  public:
    void Write(LogLevel level, const std::string& text) override {
        if (level == LogLevel::Error) ++errors;
        if (level == LogLevel::Warning && text.rfind("game service", 0) == 0) ++failures;
    }
    int errors = 0;
    int failures = 0;
};

std::string Usage(const OperationInfo& op) {
    std::string usage(op.name);
    for (const OperationArg& arg : op.args()) usage += " " + std::string(arg.name);
    return usage;
}

void PrintIndex() {
    for (const OperationInfo& op : OperationIndex())
        std::printf("%-28s %-10s %-34s %s\n", std::string(op.name).c_str(),
                    std::string(WaitModeName(op.mode)).c_str(), std::string(op.procedure).c_str(),
                    Usage(op).c_str());
}

// Narrow tables as aligned columns; wide records one "column: value" line each.
void PrintTable(const call::Table& table) {
    if (table.rows.empty()) {
        std::printf("(no records)\n");
        return;
    }
    if (table.columns.size() > 8) {
        size_t width = 0;
        for (const auto& c : table.columns) width = std::max(width, c.size());
        for (size_t r = 0; r < table.rows.size(); ++r) {
            std::printf("%s[%zu]\n", r ? "\n" : "", r);
            for (size_t c = 0; c < table.columns.size(); ++c)
                std::printf("  %-*s  %s\n", static_cast<int>(width), table.columns[c].c_str(),
                            table.rows[r][c].c_str());
        }
        return;
    }
    std::vector<size_t> widths;
    for (const auto& c : table.columns) widths.push_back(c.size());
    for (const auto& row : table.rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (size_t c = 0; c < cells.size(); ++c) {
            text += cells[c];
            if (c + 1 < cells.size()) text += std::string(widths[c] - cells[c].size() + 2, ' ');
        }
        std::printf("%s\n", text.c_str());
    };
    line(table.columns);
    for (const auto& row : table.rows) line(row);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Runs one game-service operation as the client does and prints its records"};
    std::string configPath;
    std::string loginUser;
    bool list = false;
    cli.add_option("--config", configPath, "Client configuration file with a [service] table")
        ->check(CLI::ExistingFile);
    cli.add_option("--login", loginUser,
                   "Sign this player in first (password from SPIRE_CALL_PASSWORD) and send the "
                   "operation with its ticket");
    cli.add_flag("--list", list, "List the operations with their modes and arguments");
    cli.prefix_command();  // everything from the operation on is its own, "-250" included
    cli.footer(
        "Usage: [SPIRE_CALL_PASSWORD=…] spire-call --config FILE [--login USER] OPERATION ARG...");
    CLI11_PARSE(cli, argc, argv);

    if (list) {
        PrintIndex();
        return 0;
    }
    std::vector<std::string> rest = cli.remaining();
    if (!rest.empty() && rest.front() == "--") rest.erase(rest.begin());
    if (rest.empty()) {
        std::fprintf(stderr, "spire-call: name an operation (--list shows them)\n");
        return 2;
    }
    const OperationInfo* op = FindOperation(rest.front());
    if (!op) {
        std::fprintf(stderr, "spire-call: no operation \"%s\" (--list shows them)\n",
                     rest.front().c_str());
        return 2;
    }
    const std::vector<std::string> args(rest.begin() + 1, rest.end());
    if (args.size() != op->args().size()) {
        std::fprintf(stderr, "spire-call: usage: %s\n", Usage(*op).c_str());
        return 2;
    }
    if (configPath.empty()) {
        std::fprintf(stderr, "spire-call: --config FILE is required\n");
        return 2;
    }
    const char* loginPassword = std::getenv("SPIRE_CALL_PASSWORD");
    if (!loginUser.empty() && !loginPassword) {
        std::fprintf(stderr, "spire-call: --login needs the password in SPIRE_CALL_PASSWORD\n");
        return 2;
    }
    try {
        const app::ClientConfig config = app::LoadClientConfig(configPath);
        if (config.service.address.empty())
            throw app::ConfigError(configPath + ": [service] address is not set");
        ServiceWorker::Configure(config.service);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spire-call: %s\n", e.what());
        return 2;
    }

    Engine engine;
    ErrorWatch watch;
    Debug::AddSink(&watch);
    int status = 0;
    try {
        // The player's session first: the operation goes out with the ticket of this login.
        if (!loginUser.empty() && (ServiceWorker::LoginToGame(loginUser, loginPassword).empty() ||
                                   !ServiceWorker::HasSession())) {
            std::fprintf(stderr, "spire-call: the service refused the login of %s\n",
                         loginUser.c_str());
            Debug::RemoveSink(&watch);
            return 1;
        }
        const call::Outcome outcome = call::RunOperation(*op, args);
        if (watch.errors > 0) {
            std::fprintf(stderr, "spire-call: the reply could not be read (logged above)\n");
            status = 1;
        } else if (watch.failures > 0) {
            std::fprintf(stderr, "spire-call: the service refused the request (logged above)\n");
            status = 1;
        } else {
            if (!outcome.note.empty())
                std::printf("%s: %s\n", std::string(op->name).c_str(), outcome.note.c_str());
            for (const call::Table& table : outcome.tables) PrintTable(table);
            const bool none = std::all_of(outcome.tables.begin(), outcome.tables.end(),
                                          [](const call::Table& t) { return t.rows.empty(); });
            if (outcome.recordExpected && none) {
                std::fprintf(stderr, "spire-call: %s returned no records\n",
                             std::string(op->name).c_str());
                status = 1;
            }
        }
    } catch (const ParseError& e) {
        std::fprintf(stderr, "spire-call: parse error: %s\n", e.what());
        status = 1;
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "spire-call: %s\n", e.what());
        status = 2;
    }
    Debug::RemoveSink(&watch);
    return status;
}
