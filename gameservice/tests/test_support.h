#pragma once
// Helpers of the game service's integration tests: temporary folders, a throwaway PostgreSQL
// cluster on loopback, a service on either backend, requests in the client's wire form and a
// small HTTP client.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gameservice/config.h"
#include "gameservice/database.h"
#include "gameservice/rules.h"
#include "gameservice/service.h"
#include "testsupport/temp_dir.h"

namespace spire::gameservice::test {

// A fresh folder under /tmp, removed with everything in it at destruction.
using TempDir = spire::testing::TempDir;

// A PostgreSQL cluster started for this test process (as the `postgres` user when running as
// root), stopped and deleted when the process's tests end. Null when PostgreSQL is not installed.
class PostgresCluster {
  public:
    static PostgresCluster* Get();
    // A new, empty database in the cluster.
    std::string NewDatabaseUrl();
    ~PostgresCluster();

  private:
    PostgresCluster() = default;
    std::unique_ptr<TempDir> m_dir;
    std::string m_runAs;
    uint16_t m_port = 0;
    int m_databases = 0;
};

std::string BackendName(Backend backend);

// A database URL on the backend; skips the test when PostgreSQL is not installed.
std::string DatabaseUrlFor(Backend backend, const TempDir& dir);

// The test configuration: application "app"/"app pass", the documented ticket test secret,
// admins "admin1", a cheap password hash.
ServiceConfig TestConfig(const std::string& databaseUrl);
// The built-in rules with no starter weapons, for tests that count a player's items from an empty
// inventory or drop the players table under them.
GameRules RulesWithoutStarterWeapons();

// The client's percent-encoding of a value (every listed character escaped, '%' after the
// first five, so those five go out doubly escaped).
std::string UrlFixer(const std::string& text);

// The parameter list of SQL string literals the client builds.
std::string ParameterList(const std::vector<std::string>& args);

// The request target of a procedure call, in the client's form.
std::string ProcedureTarget(const ServiceConfig& config, const std::string& procedure,
                            const std::vector<std::string>& args);

// The ticket a login of `user` hands out, signed with the configuration's secret, valid
// `lifetimeSeconds` from now (negative: already expired); the administrator flag as configured.
std::string TicketFor(const ServiceConfig& config, const std::string& user,
                      int64_t lifetimeSeconds = 3600);
// "Bearer " + the ticket: the Authorization header value of `user`'s client.
std::string BearerFor(const ServiceConfig& config, const std::string& user);

// The player a call rightly speaks for, as the game's own client would send it: the player named
// by the first parameter; for an item named by its code (and "OnTheFloor"), the player holding
// it now, read from the configuration's database; "reader" (a signed-in player who holds
// nothing named) for reads open to every player and for an item nobody holds (on the floor, or
// no such item); "" for the procedures before the login.
std::string RightfulPlayer(const ServiceConfig& config, const std::string& procedure,
                           const std::vector<std::string>& args);
// The Authorization header value of that player ("" when there is none).
std::string RightfulAuthorization(const ServiceConfig& config, const std::string& procedure,
                                  const std::vector<std::string>& args);
// The whole request of a procedure call as the rightful player's client sends it.
HttpRequest RightfulRequest(const ServiceConfig& config, const std::string& procedure,
                            const std::vector<std::string>& args,
                            const std::string& address = "10.0.0.1");
// Its header lines, for the HTTP client below (none when there is no ticket to send).
std::vector<std::pair<std::string, std::string>> RightfulHeaders(
    const ServiceConfig& config, const std::string& procedure,
    const std::vector<std::string>& args);

// A value between "<Name>" and "</Name>" of the first row that has it, or "" (the client's cut).
std::string Column(const std::string& reply, const std::string& name);
// Number of rows in a reply, counted as the client does (occurrences of "</Table").
int RowCount(const std::string& reply);

// Runs a statement on the database directly (to age a heartbeat, ban an account...).
void ExecuteSql(const std::string& databaseUrl, const std::string& statement);

// A blocking HTTP/1.1 client on one kept-alive loopback connection.
class HttpClient {
  public:
    struct Response {
        int status = 0;
        std::string body;
        bool keepAlive = false;
    };

    explicit HttpClient(uint16_t port);
    // Connects from the given loopback source address (127.0.0.2, ...), as another client would.
    HttpClient(uint16_t port, const std::string& fromAddress);
    ~HttpClient();
    Response Get(const std::string& target);
    // A GET with extra header lines ({"X-Forwarded-For", "1.2.3.4"}, ...).
    Response Get(const std::string& target,
                 const std::vector<std::pair<std::string, std::string>>& headers);
    // Sends raw bytes and reads one response (status 0 when the server just closed).
    Response Raw(const std::string& bytes);
    // True when the server has closed the connection (reads end of stream).
    bool ServerClosed();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// One GET over TLS, trusting only the given certificate. Throws when the handshake fails.
HttpClient::Response TlsGet(uint16_t port, const std::string& trustedCertificate,
                            const std::string& target);

}  // namespace spire::gameservice::test
