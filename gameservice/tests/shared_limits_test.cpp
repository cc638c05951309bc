// The rate limits of several replicas on one PostgreSQL: kept in the database, so failures and
// sign-ups counted by one process count for every other.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "db.h"
#include "gameservice/security.h"
#include "gameservice/service.h"
#include "shared_limits.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

using namespace std::chrono_literals;

// Opens a session of its own for each call, so it sees what the limiters have committed and shares
// no connection with them. The query must return a single number.
long long QueryCount(const std::string& url, const std::string& query) {
    DbSession db(DatabaseUrl::Parse(url));
    long long n = 0;
    db.Sql() << query, soci::into(n);
    return n;
}

// Two processes' worth of limiters: each its own SharedLimits (its own connections) on the same
// database.
class SharedLimitsTest : public ::testing::Test {
  protected:
    // Both objects get the same URL but are made separately, so a count can pass from one to the
    // other only through the database.
    void SetUp() override {
        m_url = DatabaseUrlFor(Backend::Postgres, m_dir);
        ASSERT_FALSE(m_url.empty()) << "PostgreSQL 15 is needed (scripts/setup)";
        m_first = SharedLimitsFor(m_url);
        m_second = SharedLimitsFor(m_url);
    }

    // Limiters made with the same name share their counts whichever SharedLimits they use; a
    // different name keeps them apart. The window is long enough that tests end it with EndWindows
    // instead of waiting.
    RateLimiter On(const std::shared_ptr<SharedLimits>& shared, int limit,
                   const std::string& name = "login_address", size_t maxKeys = 100) {
        return RateLimiter(limit, 60s, maxKeys, shared, name);
    }

    // Ends every window now, as if the window's time had passed.
    void EndWindows() { ExecuteSql(m_url, "UPDATE rate_windows SET ends = now()"); }

    // PostgreSQL databases live in the cluster's folder, so this one only fills the parameter of
    // DatabaseUrlFor.
    TempDir m_dir;
    std::string m_url;
    std::shared_ptr<SharedLimits> m_first, m_second;
};

TEST_F(SharedLimitsTest, CountsOfOneProcessCountForTheOtherUntilTheWindowEnds) {
    RateLimiter a = On(m_first, 3);
    RateLimiter b = On(m_second, 3);
    a.Count("10.0.0.1");
    b.Count("10.0.0.1");
    EXPECT_EQ(a.Counted("10.0.0.1"), 2);
    // Two counts are below the limit of 3; a key is blocked once its count reaches the limit.
    EXPECT_FALSE(b.Blocked("10.0.0.1"));
    a.Count("10.0.0.1");
    EXPECT_TRUE(b.Blocked("10.0.0.1")) << "the third failure, made on the other process";
    EXPECT_FALSE(b.Blocked("10.0.0.2")) << "keys are counted apart";
    RateLimiter otherLimit = On(m_second, 3, "login_account");
    EXPECT_EQ(otherLimit.Counted("10.0.0.1"), 0) << "and so are limits";

    // The rows stay in the table with an end that has passed, so this checks that ended windows
    // are ignored even before anything prunes them.
    EndWindows();
    EXPECT_FALSE(a.Blocked("10.0.0.1"));
    EXPECT_EQ(b.Counted("10.0.0.1"), 0);
    b.Count("10.0.0.1");
    // Had the ended window gone on, the count would be 4.
    EXPECT_EQ(a.Counted("10.0.0.1"), 1) << "a new window starts from one";
}

// The 6 * 20 = 120 tries are far more than the limit of 37, and one thread's 20 tries cannot use
// it up alone, so threads have to compete for the last places. A check and a count done as
// separate steps could let more than 37 through.
TEST_F(SharedLimitsTest, AllowLetsThroughExactlyTheLimitAcrossProcessesAndThreads) {
    constexpr int kLimit = 37;
    constexpr int kThreads = 6;
    constexpr int kTries = 20;
    RateLimiter a = On(m_first, kLimit, "signup_address");
    RateLimiter b = On(m_second, kLimit, "signup_address");
    std::atomic<int> allowed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            RateLimiter& limiter = t % 2 == 0 ? a : b;
            for (int i = 0; i < kTries; ++i) {
                if (limiter.Allow("10.0.0.1")) ++allowed;
                // This key is counted past the limit on purpose: Count records every call, so all
                // 120 must be found afterwards.
                limiter.Count("counted");
            }
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(allowed, kLimit);
    EXPECT_FALSE(b.Allow("10.0.0.1"));
    EXPECT_EQ(a.Counted("counted"), kThreads * kTries) << "no concurrent count is lost";
    EndWindows();
    EXPECT_TRUE(b.Allow("10.0.0.1"));
}

// PostgreSQL text cannot hold a zero byte or invalid UTF-8, and very long keys do not suit an
// index, so such keys need another stored form. Reading exactly 1 for each key shows that no two
// of them fall together, not even the long pair that differs only in its last character.
TEST_F(SharedLimitsTest, AnyKeyIsStoredAndKeysStayApart) {
    RateLimiter a = On(m_first, 2);
    RateLimiter b = On(m_second, 2);
    const std::vector<std::string> keys = {
        "deniz\n10.0.0.1",
        std::string(5000, 'x'),
        std::string(5000, 'x') + "y",
        std::string("a\0b", 3),
        std::string("a\0c", 3),
        "\xff\xfe not text",
        "#looks like a digest",
        "",
    };
    for (const std::string& key : keys) a.Count(key);
    for (const std::string& key : keys) EXPECT_EQ(b.Counted(key), 1) << key.size();
    // An ordinary short key is stored as it is, while a long one is brought down to a bounded
    // size.
    EXPECT_EQ(SharedLimits::StoredKey("10.0.0.1"), "10.0.0.1");
    EXPECT_LE(SharedLimits::StoredKey(std::string(5000, 'x')).size(), 65u);
}

TEST_F(SharedLimitsTest, PruningForgetsEndedWindowsAndKeepsTheKeyBound) {
    RateLimiter a = On(m_first, 2, "login_address");
    RateLimiter other = On(m_first, 2, "login_account");
    for (const char* key : {"k1", "k2", "k3", "k4", "k5"}) a.Count(key);
    other.Count("k1");
    // Windows ending one after the other: k1 first.
    ExecuteSql(m_url,
               "UPDATE rate_windows SET ends = now() + CAST(substr(key, 2) AS INTEGER) * "
               "INTERVAL '1 second' WHERE name = 'login_address'");
    // With room for three keys, k1 and k2 go because their windows end first. The pruning runs on
    // the other connection, so it works on what the database holds and not on one process's
    // memory.
    m_second->Prune("login_address", 3);
    EXPECT_EQ(QueryCount(m_url, "SELECT COUNT(*) FROM rate_windows WHERE name = 'login_address'"),
              3);
    EXPECT_EQ(a.Counted("k1"), 0);
    EXPECT_EQ(a.Counted("k2"), 0);
    EXPECT_EQ(a.Counted("k5"), 1) << "the windows that end last stay";
    EXPECT_EQ(other.Counted("k1"), 1) << "another limit is not touched";

    EndWindows();
    // One row is far below the bound of 100, so it can only go because its window has ended.
    m_second->Prune("login_account", 100);
    EXPECT_EQ(QueryCount(m_url, "SELECT COUNT(*) FROM rate_windows WHERE name = 'login_account'"),
              0);
}

// Two services on one database, as two replicas behind a load balancer.
TEST(ReplicaLimitsTest, FailuresAndSignUpsOnOneReplicaCountOnTheOther) {
    TempDir dir;
    const std::string url = DatabaseUrlFor(Backend::Postgres, dir);
    ASSERT_FALSE(url.empty()) << "PostgreSQL 15 is needed (scripts/setup)";
    ServiceConfig config = TestConfig(url);
    // Low limits let three calls spread over two replicas reach them, while neither replica sees
    // all three itself.
    config.limits.loginPerAccountAddress = 3;
    config.limits.signupPerAddress = 3;
    Service first(config, DefaultRules());
    Service second(config, DefaultRules());
    first.SetRequestLog(false);
    second.SetRequestLog(false);
    Service* replicas[] = {&first, &second};
    // Calls one replica directly, without a network, and lets the test choose the client address
    // the limits count by.
    const auto call = [&](int replica, const std::string& procedure,
                          const std::vector<std::string>& args, const std::string& address) {
        return replicas[replica]
            ->Handle({"GET", ProcedureTarget(config, procedure, args), address})
            .body;
    };

    // Sign-ups 0 and 2 go to the first replica and 1 to the second, so the fourth is refused only
    // if the second knows of the others.
    const std::string signer = "10.0.3.1";
    for (int i = 0; i < 3; ++i) {
        const std::string name = "player" + std::to_string(i);
        EXPECT_EQ(
            Column(call(i % 2, "sp_CreateAccount", {name + "@x", name, "pw"}, signer), "Result"),
            "Successfully created!");
    }
    EXPECT_EQ(RowCount(call(1, "sp_CreateAccount", {"p3@x", "player3", "pw"}, signer)), 0)
        << "the fourth sign-up of the address, on the replica that saw one, is refused";

    // A different address from the sign-ups, so that only failed logins are counted for it.
    const std::string guesser = "10.0.3.2";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowCount(call(i % 2, "sp_PlayerLogin", {"player0", "guess"}, guesser)), 0);
    for (int replica : {0, 1}) {
        // Even the right password returns no row once the limit is reached. The same login from
        // another address works, because this limit counts account and address together.
        EXPECT_EQ(RowCount(call(replica, "sp_PlayerLogin", {"player0", "pw"}, guesser)), 0)
            << "three failures spread over two replicas refuse the address on replica " << replica;
        EXPECT_EQ(RowCount(call(replica, "sp_PlayerLogin", {"player0", "pw"}, "10.0.3.3")), 1)
            << "the owner, elsewhere, is not locked out";
    }
}

// The limits' own connections, dropped by the database, are opened again: each costs at most
// the one request that found it gone (as a worker's does), then logins are served and counted.
TEST(ReplicaLimitsTest, TheLimitsReconnectAfterTheDatabaseDroppedTheirConnections) {
    TempDir dir;
    const std::string url = DatabaseUrlFor(Backend::Postgres, dir);
    ASSERT_FALSE(url.empty()) << "PostgreSQL 15 is needed (scripts/setup)";
    ServiceConfig config = TestConfig(url);
    config.limits.loginPerAccountAddress = 2;
    Service service(config, DefaultRules());
    service.SetRequestLog(false);
    // The number of arguments picks the procedure: three for a sign-up, two for a login.
    const auto call = [&](const std::vector<std::string>& args, const char* address) {
        return service.Handle(
            {"GET",
             ProcedureTarget(config, args.size() == 3 ? "sp_CreateAccount" : "sp_PlayerLogin",
                             args),
             address});
    };
    ASSERT_EQ(Column(call({"d@x", "deniz", "pw"}, "10.0.4.1").body, "Result"),
              "Successfully created!");
    // Eight logins pass under a limit of 2, which shows that successful ones are not counted as
    // failures.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(RowCount(call({"deniz", "pw"}, "10.0.4.1").body), 1);

    const std::string database = url.substr(url.rfind('/') + 1);
    // The command runs from the "postgres" database, so its own session is not among those it
    // ends.
    ExecuteSql(url.substr(0, url.rfind('/')) + "/postgres",
               "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                   database + "'");
    int failures = 0;
    for (int i = 0; i < 20; ++i) {
        const auto reply = call({"deniz", "pw"}, "10.0.4.1");
        if (reply.status != 200) {
            // A request that finds its connection gone must answer with a 500 and not end the
            // service.
            EXPECT_EQ(reply.status, 500);
            ++failures;
        }
    }
    EXPECT_LE(failures, 2 * config.databaseWorkers) << "a worker's and a limit's connection each";
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RowCount(call({"deniz", "pw"}, "10.0.4.1").body), 1);
    // A wrong password still answers 200, just without a row; these two failures use up the limit
    // of 2 for this address.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(call({"deniz", "guess"}, "10.0.4.2").status, 200);
    EXPECT_EQ(RowCount(call({"deniz", "pw"}, "10.0.4.2").body), 0) << "and counted again";
}

}  // namespace
}  // namespace spire::gameservice::test

namespace spire::gameservice::test {
namespace {

// Replicas started at the same moment on a new database: each one starts, and the schema is
// made once.
TEST(ReplicaStartTest, ReplicasStartingTogetherOnAFreshDatabaseAllStart) {
    // Several rounds, each on a new database, give the start-up race more chances to show.
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        const std::string url = DatabaseUrlFor(Backend::Postgres, dir);
        ASSERT_FALSE(url.empty()) << "PostgreSQL 15 is needed (scripts/setup)";
        const ServiceConfig config = TestConfig(url);
        constexpr int kReplicas = 4;
        std::vector<std::string> errors(kReplicas);
        std::vector<std::thread> threads;
        for (int i = 0; i < kReplicas; ++i) {
            threads.emplace_back([&, i] {
                // An exception leaving a thread would end the whole test process, so its text is
                // kept. Each thread writes only its own slot, so no lock is needed.
                try {
                    Service service(config, DefaultRules());
                } catch (const std::exception& error) {
                    errors[static_cast<size_t>(i)] = error.what();
                }
            });
        }
        for (std::thread& t : threads) t.join();
        for (const std::string& error : errors) EXPECT_EQ(error, "") << "round " << round;
        // The count equals the highest version only when versions run from 1 without gaps and each
        // is recorded once.
        EXPECT_EQ(QueryCount(url, "SELECT COUNT(*) FROM schema_migrations"),
                  QueryCount(url, "SELECT MAX(version) FROM schema_migrations"));
    }
}

}  // namespace
}  // namespace spire::gameservice::test
