// The service over real HTTP on loopback: keep-alive, the transport's limits and errors,
// operations endpoints and the clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "db.h"
#include "gameservice/http_server.h"
#include "gameservice/rules.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

// Drives one Service behind an HttpServer, both in the test's own process, through HttpClient
// connections on loopback. A test calls Start before it opens a client, because m_service,
// m_server and m_port hold nothing useful until then. Start's callback lowers limits or sets
// tokens, proxies and workers; the test then judges the server by status codes, bodies, the
// metrics text and whether a connection was closed. The database is a SQLite file under m_dir, so
// no state passes from one test to the next. TearDown stops the server before the members are
// destroyed.
class GatewayTest : public ::testing::Test {
  protected:
    // The callback runs after the defaults are filled in and before Service and HttpServer are
    // built, so both see the changed values. Changing m_config after Start would not reach the
    // constructors any more.
    void Start(const std::function<void(ServiceConfig&)>& adjust = {}) {
        m_config = TestConfig(DatabaseUrlFor(Backend::Sqlite, m_dir));
        // Calling an empty std::function throws, and the default argument is an empty one.
        if (adjust) adjust(m_config);
        m_service = std::make_unique<Service>(m_config, DefaultRules());
        m_service->SetRequestLog(false);
        m_server = std::make_unique<HttpServer>(*m_service, m_config);
        // The port comes from the running server, so tests must use m_port and not a number from
        // the configuration. The metrics listener has its own, from MetricsPort().
        m_port = m_server->Start();
    }

    void TearDown() override {
        // A test that skipped before Start has no server here. The stop test has already called
        // Stop itself, so for that one this is a second call.
        if (m_server) m_server->Stop();
    }

    // Waits (up to 30 s) until the service counts `count` requests in flight. An answered
    // request leaves the count only after its answer went out, so a client may see its answer
    // first.
    bool WaitForInFlight(size_t count) {
        // The steady clock keeps the limit at 30 s even if the system time is set meanwhile.
        // Running out returns false instead of failing the test, so callers must check the result.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_service->InFlight() != count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    std::string Call(HttpClient& client, const std::string& procedure,
                     const std::vector<std::string>& args) {
        // The status is dropped and just the body returned; tests that care about the status or
        // keep-alive call client.Get themselves. Target and headers must be built from the same
        // procedure and arguments.
        return client
            .Get(ProcedureTarget(m_config, procedure, args),
                 RightfulHeaders(m_config, procedure, args))
            .body;
    }

    // Members are destroyed in reverse order: the server first, then the service, and the
    // directory with the database file last. Moving m_dir below the others would remove the
    // directory before they are gone.
    TempDir m_dir;
    ServiceConfig m_config;
    std::unique_ptr<Service> m_service;
    std::unique_ptr<HttpServer> m_server;
    uint16_t m_port = 0;
};

TEST_F(GatewayTest, OneKeptAliveConnectionCarriesAWholeSession) {
    Start();
    HttpClient client(m_port);
    EXPECT_EQ(Column(Call(client, "sp_CreateAccount", {"d@example.org", "deniz", "pass word!"}),
                     "Result"),
              "Successfully created!");
    // The login's row also carries the RoomTicket column, which the hand-written request below
    // sends as its bearer token.
    const std::string login = Call(client, "sp_PlayerLogin", {"deniz", "pass word!"});
    EXPECT_EQ(RowCount(login), 1);
    // The worked example of the client's request form, byte for byte, with the session the
    // login handed out.
    const HttpClient::Response change =
        client.Get(m_config.basePath +
                       "Service_GET?UserName=app&Password=app%2520pass&name=sp_PlayerChangeField"
                       "&parametreler=%27deniz%27%2C%27Tower_Floor_5%27",
                   {{"Authorization", "Bearer " + Column(login, "RoomTicket")}});
    // %27 is a quote and %2C a comma, so the parameter list reads 'deniz','Tower_Floor_5'. The
    // password is escaped twice: one decoding turns app%2520pass into app%20pass, the second into
    // "app pass".
    EXPECT_EQ(change.status, 200);
    EXPECT_TRUE(change.keepAlive);
    // A fresh login reads the field back, which shows that the change was stored and not merely
    // answered with 200.
    EXPECT_EQ(Column(Call(client, "sp_PlayerLogin", {"deniz", "pass word!"}), "LastField"),
              "Tower_Floor_5");
    EXPECT_EQ(client.Get("/health").body, "ok\n");
}

TEST_F(GatewayTest, CharactersTheClientLeavesUnescapedArriveIntact) {
    Start();
    HttpClient client(m_port);
    // Brackets, braces, bar, backslash, caret, backquote, tilde and non-ASCII text go out raw.
    const std::string password = "a{b}|c\\d^e`f[g]~h \xC3\xA7\xC4\xB1";
    ASSERT_EQ(
        Column(Call(client, "sp_CreateAccount", {"d@example.org", "deniz", password}), "Result"),
        "Successfully created!");
    // Creating the account and logging in send the password the same way, so damage done equally
    // to both would still match here. The next check covers that case.
    EXPECT_EQ(RowCount(Call(client, "sp_PlayerLogin", {"deniz", password})), 1);
    // This is the password cut off at its backslash. If the text were shortened there on the way
    // in, the stored password would equal this one and the login would return a row.
    EXPECT_EQ(RowCount(Call(client, "sp_PlayerLogin", {"deniz", "a{b}|c"})), 0);
}

TEST_F(GatewayTest, TransportErrorsAreAnsweredAndTheServerGoesOn) {
    // With the limit at 1024 bytes, the first case's 2000-character path is too large, while the
    // other requests stay far below it and fail for their own reasons.
    Start([](ServiceConfig& c) { c.limits.maxRequestBytes = 1024; });
    struct Case {
        std::string bytes;
        int status;
    } cases[] = {
        {"GET /" + std::string(2000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n", 431},
        {"GET /health HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 413},
        {"POST /health HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
        {"BREW /health HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"GET /nothing-here HTTP/1.1\r\nHost: x\r\n\r\n", 404},
        {"GARBAGE\r\n\r\n", 400},
    };
    for (const Case& c : cases) {
        // A new connection per case, so a server that closes after an error does not spoil the
        // case that follows.
        HttpClient client(m_port);
        // The message is cut to 40 characters because the first case is over 2000 bytes long.
        EXPECT_EQ(client.Raw(c.bytes).status, c.status) << c.bytes.substr(0, 40);
    }
    HttpClient after(m_port);
    EXPECT_EQ(after.Get("/health").status, 200);
    const std::string metrics = HttpClient(m_server->MetricsPort()).Get("/metrics").body;
    // The six cases add up to these six errors: POST and BREW both count as "method", the others
    // once under their own kind. The good /health request in between adds none.
    const std::pair<const char*, int> errors[] = {{"request_too_large", 1},
                                                  {"request_body", 1},
                                                  {"method", 2},
                                                  {"not_found", 1},
                                                  {"malformed_http", 1}};
    for (const auto& [kind, count] : errors) {
        const std::string line =
            "spire_errors_total{kind=\"" + std::string(kind) + "\"} " + std::to_string(count);
        EXPECT_NE(metrics.find(line), std::string::npos) << line << "\n" << metrics;
    }
}

TEST_F(GatewayTest, MetricsCountRequestsPerProcedureAndErrorsByKind) {
    Start();
    HttpClient client(m_port);
    Call(client, "sp_CreateAccount", {"d@example.org", "deniz", "pw"});
    Call(client, "sp_PlayerLogin", {"deniz", "pw"});
    Call(client, "sp_PlayerLogin", {"deniz", "pw"});
    // The wrong application password is refused, so this request must show up as "unauthorized"
    // and leave the count of logins answered with 200 at 2.
    client.Get(m_config.basePath +
               "Service_GET?UserName=app&Password=nope&name=sp_PlayerLogin&parametreler=%27%27");
    const std::string metrics = HttpClient(m_server->MetricsPort()).Get("/metrics").body;
    EXPECT_NE(metrics.find("spire_requests_total{procedure=\"sp_PlayerLogin\",status=\"200\"} 2"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("spire_request_seconds_count{procedure=\"sp_CreateAccount\"} 1"),
              std::string::npos);
    EXPECT_NE(metrics.find("spire_errors_total{kind=\"unauthorized\"} 1"), std::string::npos);
    // The password that was sent must not leak into a label or any other part of the metrics text.
    EXPECT_EQ(metrics.find("nope"), std::string::npos);
}

TEST_F(GatewayTest, ConnectionsOverTheLimitAreClosed) {
    Start([](ServiceConfig& c) { c.limits.maxConnections = 2; });
    HttpClient first(m_port);
    HttpClient second(m_port);
    // Waiting for both answers makes sure the two connections are accepted and counted before the
    // third one arrives.
    ASSERT_EQ(first.Get("/health").status, 200);
    ASSERT_EQ(second.Get("/health").status, 200);
    HttpClient third(m_port);
    // Status 0 means that the connection ended without any answer.
    EXPECT_EQ(third.Raw("GET /health HTTP/1.1\r\nHost: x\r\n\r\n").status, 0);
    // Turning the third away must leave the connections already open usable.
    EXPECT_EQ(first.Get("/health").status, 200);
}

TEST_F(GatewayTest, MetricsAreServedOnlyOnTheirOwnListener) {
    Start();
    ASSERT_NE(m_server->MetricsPort(), 0);
    ASSERT_NE(m_server->MetricsPort(), m_port);
    HttpClient client(m_port);
    EXPECT_EQ(client.Get("/metrics").status, 404) << "the public listener has no metrics";
    EXPECT_EQ(HttpClient(m_server->MetricsPort()).Get("/health").status, 404)
        << "the metrics listener has nothing else";
    HttpClient metrics(m_server->MetricsPort());
    const HttpClient::Response reply = metrics.Get("/metrics");
    EXPECT_EQ(reply.status, 200);
    // The two 404s above came from different listeners, one each, and both land in the same
    // counter.
    EXPECT_NE(reply.body.find("spire_errors_total{kind=\"not_found\"} 2"), std::string::npos)
        << reply.body;
    EXPECT_TRUE(reply.keepAlive);
    // Sent on the same connection, so the keep-alive promised in the first reply is really kept.
    EXPECT_EQ(metrics.Get("/metrics").status, 200);
}

TEST_F(GatewayTest, MetricsCanAskForABearerToken) {
    Start([](ServiceConfig& c) { c.metricsToken = "scrape me"; });
    // The token contains a space. "Bearer scrape" is what remains if it is split there, and
    // "scrape me" lacks the scheme; neither may pass, so the whole value after "Bearer " has to
    // match.
    const std::pair<std::vector<std::pair<std::string, std::string>>, int> cases[] = {
        {{}, 401},
        {{{"Authorization", "Bearer scrape"}}, 401},
        {{{"Authorization", "scrape me"}}, 401},
        {{{"Authorization", "Bearer scrape me"}}, 200},
    };
    for (const auto& [headers, status] : cases) {
        HttpClient metrics(m_server->MetricsPort());
        EXPECT_EQ(metrics.Get("/metrics", headers).status, status)
            << (headers.empty() ? "" : headers[0].second);
    }
}

TEST_F(GatewayTest, ConnectionsAreLimitedPerAddressExceptForTrustedProxies) {
    Start([](ServiceConfig& c) {
        c.limits.maxConnectionsPerAddress = 2;
        c.trustedProxies = {"127.0.0.3"};
    });
    // Held by pointer so that the test can close this connection midway with reset().
    auto first = std::make_unique<HttpClient>(m_port);
    HttpClient second(m_port);
    ASSERT_EQ(first->Get("/health").status, 200);
    ASSERT_EQ(second.Get("/health").status, 200);
    HttpClient third(m_port);
    EXPECT_EQ(third.Raw("GET /health HTTP/1.1\r\nHost: x\r\n\r\n").status, 0)
        << "a third connection from the same address is closed unanswered";
    // The second constructor argument is the loopback address the client connects from, which lets
    // one machine play several peers.
    HttpClient other(m_port, "127.0.0.2");
    EXPECT_EQ(other.Get("/health").status, 200) << "another address still gets in";
    std::vector<std::unique_ptr<HttpClient>> proxied;
    // Four connections are twice the limit of 2, so the exemption is what lets the last two in.
    for (int i = 0; i < 4; ++i) {
        proxied.push_back(std::make_unique<HttpClient>(m_port, "127.0.0.3"));
        EXPECT_EQ(proxied.back()->Get("/health").status, 200)
            << "a trusted proxy, connection " << i;
    }
    // A closed connection gives its slot back.
    first.reset();
    bool served = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The server notices the close in its own time, so early attempts may still be refused. Each
    // attempt closes its connection at the end of the loop body and holds no slot against the
    // next; "second" still occupies the other one.
    while (!served && std::chrono::steady_clock::now() < deadline) {
        HttpClient again(m_port);
        served = again.Get("/health").status == 200;
    }
    EXPECT_TRUE(served);
}

TEST_F(GatewayTest, AConnectionWithoutAWholeRequestGetsTheShorterDeadline) {
    Start([](ServiceConfig& c) {
        c.limits.firstRequestTimeoutSeconds = 1;
        c.limits.idleTimeoutSeconds = 30;
    });
    HttpClient kept(m_port);
    ASSERT_EQ(kept.Get("/health").status, 200);
    HttpClient silent(m_port);
    // Nothing was sent, so this returns once the 1 s deadline has passed.
    EXPECT_TRUE(silent.ServerClosed());
    HttpClient partial(m_port);
    // The blank line that ends the headers is missing, so the request stays incomplete and runs
    // into the same deadline.
    EXPECT_EQ(partial.Raw("GET /health HTTP/1.1\r\nHost: x\r\n").status, 0);
    // Both went at the short deadline; the connection that had been answered waits for the idle
    // time-out, which began before them.
    EXPECT_EQ(kept.Get("/health").status, 200);
}

TEST_F(GatewayTest, LoginLimitsCountTheAddressATrustedProxyForwards) {
    Start([](ServiceConfig& c) {
        c.trustedProxies = {"127.0.0.1"};
        c.limits.loginPerAddress = 2;
    });
    HttpClient proxy(m_port);
    ASSERT_EQ(Column(Call(proxy, "sp_CreateAccount", {"d@example.org", "deniz", "pw"}), "Result"),
              "Successfully created!");
    // Unlike Call, this sends exactly the headers it is given, so each login can claim its own
    // forwarded address.
    const auto login = [&](HttpClient& client, const std::string& password,
                           const std::vector<std::pair<std::string, std::string>>& headers) {
        return client.Get(ProcedureTarget(m_config, "sp_PlayerLogin", {"deniz", password}),
                          headers);
    };
    const std::vector<std::pair<std::string, std::string>> guesser = {
        {"X-Forwarded-For", "203.0.113.5"}};
    // Two failures use up the limit of 2 for the guesser's address. The correct password is then
    // refused too, as an answer without rows.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(RowCount(login(proxy, "guess", guesser).body), 0);
    EXPECT_EQ(RowCount(login(proxy, "pw", guesser).body), 0) << "the guesser's address is refused";
    EXPECT_EQ(RowCount(login(proxy, "pw", {{"X-Forwarded-For", "203.0.113.6"}}).body), 1)
        << "everyone else behind the proxy gets in";
    // The first address listed is the one already refused, so a successful login shows that the
    // last entry, the one the proxy added, is counted.
    EXPECT_EQ(RowCount(login(proxy, "pw", {{"X-Forwarded-For", "203.0.113.5, 203.0.113.7"}}).body),
              1)
        << "what the client itself put in front does not count";
    // A trusted proxy that forwards something other than an address gets an error; the login is
    // not counted for the proxy instead.
    EXPECT_EQ(login(proxy, "pw", {{"X-Forwarded-For", "somewhere"}}).status, 400);

    // An untrusted peer's header is ignored: its failures are its own address's.
    HttpClient direct(m_port, "127.0.0.2");
    for (const char* claimed : {"198.51.100.1", "198.51.100.2"})
        EXPECT_EQ(RowCount(login(direct, "guess", {{"X-Forwarded-For", claimed}}).body), 0);
    // The two failures claimed different addresses and this login claims a third. It is refused
    // all the same, because all three count for the peer's real address.
    EXPECT_EQ(RowCount(login(direct, "pw", {{"X-Forwarded-For", "198.51.100.3"}}).body), 0);
    EXPECT_EQ(RowCount(login(proxy, "pw", {{"X-Forwarded-For", "127.0.0.2"}}).body), 0)
        << "the address the proxy names is the one counted";
}

TEST_F(GatewayTest, StopFinishesTheRequestInFlightAndClosesIdleConnections) {
    Start([](ServiceConfig& c) { c.databaseWorkers = 1; });
    HttpClient idle(m_port);
    HttpClient busy(m_port);
    ASSERT_EQ(Column(Call(busy, "sp_CreateAccount", {"d@example.org", "deniz", "pw"}), "Result"),
              "Successfully created!");
    ASSERT_EQ(idle.Get("/health").status, 200);
    // The answered requests leave the count, so the one counted next is the write below.
    ASSERT_TRUE(WaitForInFlight(0));

    // Hold the database's write lock so the next write waits inside its worker.
    DbSession lock(DatabaseUrl::Parse(m_config.databaseUrl));
    lock.Begin(Access::Write);
    HttpClient::Response inFlight;
    // Get blocks until the answer arrives, so it needs its own thread. That thread writes
    // inFlight, which may be read here only after the join.
    std::thread request([&] {
        inFlight = busy.Get(ProcedureTarget(m_config, "sp_PlayerSetLastOnlineByName", {"deniz"}),
                            {{"Authorization", BearerFor(m_config, "deniz")}});
    });
    if (!WaitForInFlight(1)) {
        // The lock must be released and the thread joined before FAIL returns: destroying a thread
        // that is still joinable ends the whole process.
        lock.Commit();
        request.join();
        FAIL() << "the write never reached the service";
    }

    // Stop waits for the write, and the write waits for the lock held by this thread. Called
    // directly, it would keep the Commit below from being reached.
    std::thread stop([&] { m_server->Stop(); });
    // The lock is still held here, so the idle connection has to close before the busy one is
    // finished.
    EXPECT_TRUE(idle.ServerClosed()) << "the idle connection is closed at once";
    lock.Commit();
    request.join();
    stop.join();
    EXPECT_EQ(inFlight.status, 200);
    // The last answer tells the client not to reuse the connection.
    EXPECT_FALSE(inFlight.keepAlive);
    // Stop has returned, so nothing listens any more and the constructor's connect fails.
    EXPECT_THROW(HttpClient late(m_port), std::exception);
}

TEST_F(GatewayTest, ServesTlsWhenACertificateIsConfigured) {
    const std::string cert = m_dir.Path() + "/cert.pem";
    const std::string key = m_dir.Path() + "/key.pem";
    // Makes a self-signed certificate valid for one day. -nodes leaves the key unencrypted, so it
    // can be loaded without a passphrase. Both files must exist before Start, whose configuration
    // names them.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=localhost -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) GTEST_SKIP() << "the openssl command is not installed";
    Start([&](ServiceConfig& c) {
        c.tlsCertificate = cert;
        c.tlsPrivateKey = key;
    });
    EXPECT_EQ(TlsGet(m_port, cert, "/health").body, "ok\n");
    const HttpClient::Response reply =
        TlsGet(m_port, cert, ProcedureTarget(m_config, "sp_PlayerGetGameDefault", {}));
    EXPECT_EQ(Column(reply.body, "Status"), "x");
    // Plain HTTP on the TLS port gets no answer.
    HttpClient plain(m_port);
    EXPECT_EQ(plain.Raw("GET /health HTTP/1.1\r\nHost: x\r\n\r\n").status, 0);
}

}  // namespace
}  // namespace spire::gameservice::test
