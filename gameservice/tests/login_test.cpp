// The login with its memory of recent logins, on SQLite and on PostgreSQL: what skips the
// Argon2id check, and everything that must not.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>

#include "db.h"
#include "gameservice/rules.h"
#include "procedure_call.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

// Calls the sign-up and login handlers directly, without the HTTP layer, to find out which logins
// pay the password hash and which are answered from memory. SetUp migrates the database, builds a
// ServiceState and signs up deniz and ayla; Run then wraps one handler call around that shared
// session and state. LoginAs reads the state's passwordChecks counter before and after a login and
// reports growth as a full check. StartReplica swaps the state while the database stays, so a test
// that alters m_config calls it before the next login.
class LoginTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_url = DatabaseUrlFor(GetParam(), m_dir);
        // The skip returns from SetUp here, and the test body is then not run, so nothing touches
        // the null m_db and m_state.
        if (m_url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        m_config = TestConfig(m_url);
        m_db = std::make_unique<DbSession>(DatabaseUrl::Parse(m_url));
        Migrate(*m_db);
        StartReplica();
        // Two accounts, because the bounded memory can only be seen pushing one login out for
        // another when there are two names.
        for (const char* name : {"deniz", "ayla"}) {
            ProcedureResult made =
                Run(CreateAccount, {std::string(name) + "@example.org", name, "pw"}, "10.0.0.1");
            ASSERT_EQ(made.outcome, "created");
        }
    }

    // A fresh process's state (an empty memory and limits) on the same database.
    void StartReplica() { m_state = std::make_unique<ServiceState>(m_config, DefaultRules()); }

    // The clock is read anew for each call, so two runs may carry different times; a test that
    // compares tickets has to build its own call with one fixed time.
    ProcedureResult Run(ProcedureHandler handler, std::vector<std::string> args,
                        const std::string& address) {
        // Sign-up and login come before any ticket: they speak for no player yet.
        const std::string noPlayer;
        ProcedureCall call{args,    *m_db,    *m_state,
                           address, noPlayer, static_cast<int64_t>(std::time(nullptr))};
        return handler(call);
    }

    struct Login {
        std::string outcome;
        size_t rows = 0;
        bool fullCheck = false;  // paid Argon2id
    };
    Login LoginAs(const std::string& name, const std::string& password,
                  const std::string& address = "10.0.0.1") {
        // The counter belongs to the current state and also holds the checks of earlier logins, so
        // only its growth across this one call says anything.
        const uint64_t checks = m_state->passwordChecks.load();
        ProcedureResult result = Run(PlayerLogin, {name, password}, address);
        return {result.outcome, result.rows.size(), m_state->passwordChecks.load() > checks};
    }

    // Members are destroyed in reverse order: the state and the session go before the directory
    // that a SQLite database lives in.
    TempDir m_dir;
    std::string m_url;
    ServiceConfig m_config;
    std::unique_ptr<DbSession> m_db;
    std::unique_ptr<ServiceState> m_state;
};

TEST_P(LoginTest, ALoginAgainSkipsTheFullCheckAndAnswersTheSameRecord) {
    // Both logins get the same time. The ticket in the record depends on the clock, so a second
    // ticking over between two calls could make equal logins differ.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const auto login = [&] {
        const std::vector<std::string> args = {"deniz", "pw"};
        const std::string address = "10.0.0.1", noPlayer;
        ProcedureCall call{args, *m_db, *m_state, address, noPlayer, now};
        return PlayerLogin(call);
    };
    const uint64_t before = m_state->passwordChecks.load();
    const ProcedureResult first = login();
    ASSERT_EQ(first.rows.size(), 1u);
    // A rise of exactly one: the first login finds an empty memory and has to hash.
    EXPECT_EQ(m_state->passwordChecks.load(), before + 1);
    const ProcedureResult again = login();
    ASSERT_EQ(again.rows.size(), 1u);
    EXPECT_EQ(m_state->passwordChecks.load(), before + 1) << "no second Argon2id check";
    EXPECT_EQ(again.outcome, first.outcome);
    EXPECT_EQ(again.rows[0].Columns(), first.rows[0].Columns()) << "the same record and ticket";
    // Logging in twice leaves one entry, not one for each login.
    EXPECT_EQ(m_state->loginMemory.Size(), 1u);
}

// Every case starts right after a login of deniz with "pw" was verified and remembered; its
// steps run in order, each after its change to deniz's row (as another replica, or an operator,
// would make it on the shared database).
TEST_P(LoginTest, OnlyTheRememberedPasswordAndHashSkipTheCheckAndTheLimitsStillHold) {
    // Takes effect through the StartReplica at the head of each case. With 3, the guesser's three
    // wrong passwords are still checked and its fourth attempt is refused before any check.
    m_config.limits.loginPerAccountAddress = 3;
    const std::string newHash = HashPassword("new pw", PasswordCost{1, 8192});
    const std::string guesser = "10.0.0.66";
    struct Step {
        std::string change;  // SQL assignments to deniz's row, or ""
        // Compared to the last character: one step sends the password with a trailing blank, which
        // has to fail like any other guess.
        std::string password;
        std::string address;
        std::string outcome;
        // False together with a refusal means the login was turned away without hashing, as for
        // the ban and for the address over its limit.
        bool fullCheck;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        int failures;  // counted for the account afterwards
    } cases[] = {
        {"the same login again and again",
         {{"", "pw", "10.0.0.1", "ok", false}, {"", "pw", "10.0.0.2", "ok", false}},
         0},
        {"wrong passwords after it pay the check and count; the right one is still remembered",
         {{"", "guess", "10.0.0.1", "wrong_credentials", true},
          {"", "pw ", "10.0.0.2", "wrong_credentials", true},
          {"", "pw", "10.0.0.1", "ok", false}},
         2},
        {"a password changed elsewhere: the old one fails, the new one is checked once",
         {{"password_hash = '" + newHash + "'", "pw", "10.0.0.1", "wrong_credentials", true},
          {"", "new pw", "10.0.0.1", "ok", true},
          {"", "new pw", "10.0.0.1", "ok", false},
          {"", "pw", "10.0.0.1", "wrong_credentials", true}},
         2},
        {"a ban refuses the remembered login and forgets it",
         {{"is_banned = 1", "pw", "10.0.0.1", "banned", false},
          {"is_banned = 0", "pw", "10.0.0.1", "ok", true},
          {"", "pw", "10.0.0.1", "ok", false}},
         0},
        {"an address over its limit is refused even the remembered password",
         {{"", "guess", guesser, "wrong_credentials", true},
          {"", "guess", guesser, "wrong_credentials", true},
          {"", "guess", guesser, "wrong_credentials", true},
          {"", "pw", guesser, "rate_limited_account", false},
          {"", "pw", "10.0.0.1", "ok", false}},
         3},
    };
    const std::string originalHash = HashPassword("pw", PasswordCost{1, 8192});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back whatever the case before changed; the one with the changed password leaves the
        // new hash in the row.
        ExecuteSql(m_url, "UPDATE players SET is_banned = 0, password_hash = '" + originalHash +
                              "' WHERE user_name = 'deniz'");
        StartReplica();
        // On PostgreSQL the login limits are kept in the database, shared by every replica and
        // outliving one: each case starts with nothing counted.
        if (GetParam() == Backend::Postgres) ExecuteSql(m_url, "DELETE FROM rate_windows");
        // This login fills the empty memory. It has to pay the check, or the steps below would not
        // be starting from a login verified in this case.
        ASSERT_EQ(LoginAs("deniz", "pw").fullCheck, true);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (!step.change.empty())
                ExecuteSql(m_url,
                           "UPDATE players SET " + step.change + " WHERE user_name = 'deniz'");
            // The change has already been made through its own URL-based call, not through this
            // state, so the login can only learn of it from the database.
            const Login login = LoginAs("deniz", step.password, step.address);
            EXPECT_EQ(login.outcome, step.outcome) << "step " << i;
            // A record comes with ok alone; each refusal carries an outcome and no rows.
            EXPECT_EQ(login.rows, step.outcome == "ok" ? 1u : 0u) << "step " << i;
            EXPECT_EQ(login.fullCheck, step.fullCheck) << "step " << i;
        }
        EXPECT_EQ(m_state->loginFailuresPerAccount.Counted("deniz"), c.failures);
    }
}

// With room for one, deniz is checked, ayla's check replaces him, his next login pays again and
// replaces her, the one after that is free, and ayla pays once more.
TEST_P(LoginTest, TheMemoryKeepsItsBoundAndCanBeSwitchedOff) {
    struct Case {
        const char* what;
        // Zero switches the memory off even though there is room for 10 entries; 600 is far longer
        // than the few logins of a case take.
        int64_t seconds;
        size_t entries;
        // Logins with the right password in order, and whether each pays the full check.
        std::vector<std::pair<const char*, bool>> logins;
    } cases[] = {
        {"two accounts, room for both",
         600,
         10,
         {{"deniz", true}, {"ayla", true}, {"deniz", false}, {"ayla", false}}},
        {"room for one: the newer check pushes the older out",
         600,
         1,
         {{"deniz", true}, {"ayla", true}, {"deniz", true}, {"deniz", false}, {"ayla", true}}},
        {"off", 0, 10, {{"deniz", true}, {"deniz", true}, {"ayla", true}, {"ayla", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings have to be in place before the new state is built from this configuration.
        m_config.loginMemorySeconds = c.seconds;
        m_config.loginMemoryEntries = c.entries;
        StartReplica();
        for (size_t i = 0; i < c.logins.size(); ++i) {
            const Login login = LoginAs(c.logins[i].first, "pw");
            EXPECT_EQ(login.outcome, "ok") << "login " << i;
            EXPECT_EQ(login.fullCheck, c.logins[i].second) << "login " << i;
        }
        // In the case with one slot the check has replaced an entry three times by now, and still
        // no more than one may be held.
        EXPECT_LE(m_state->loginMemory.Size(), c.entries);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, LoginTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
