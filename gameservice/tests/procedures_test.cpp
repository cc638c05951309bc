// The procedures through the service's gateway logic, on SQLite and on PostgreSQL alike.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "contract_files.h"
#include "gameservice/rules.h"
#include "gameservice/service.h"
#include "test_support.h"
#include "ticket/ticket.h"

namespace spire::gameservice::test {
namespace {

// Sends whole requests through Service::Handle and judges them by status and by the columns of the
// XML reply, once for each backend. Call adds what a rightful caller sends, and Create and Login
// build on it for the two commonest procedures. ExecuteSql goes around the service to age, ban or
// alter rows that no procedure would change that way. The service is built from m_config, so a
// test that changes a setting calls Restart afterwards; the database and its accounts stay.
class ProcedureTest : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_url = DatabaseUrlFor(GetParam(), m_dir);
        if (m_url.empty())
            GTEST_SKIP() << "PostgreSQL is not installed (/usr/lib/postgresql/15/bin/initdb)";
        m_config = TestConfig(m_url);
        Restart();
    }

    void Restart() {
        // The old service is destroyed first. Assigning the new one alone would build it while the
        // old still had the database open.
        m_service.reset();
        m_service = std::make_unique<Service>(m_config, DefaultRules());
        m_service->SetRequestLog(false);
    }

    // The address stands for the client's, which lets one test act as several clients against the
    // limits.
    HttpResponse Call(const std::string& procedure, const std::vector<std::string>& args,
                      const std::string& address = "10.0.0.1") {
        return m_service->Handle(RightfulRequest(m_config, procedure, args, address));
    }
    HttpResponse Target(const std::string& target) {
        return m_service->Handle({"GET", target, "10.0.0.1"});
    }

    // An empty email becomes one made from the name, so accounts with different names do not
    // collide on the address. The procedure itself takes the email first and the name second.
    std::string Create(const std::string& name, const std::string& email = "",
                       const std::string& password = "pw") {
        return Column(Call("sp_CreateAccount",
                           {email.empty() ? name + "@example.org" : email, name, password})
                          .body,
                      "Result");
    }
    std::string Login(const std::string& name, const std::string& password = "pw") {
        return Call("sp_PlayerLogin", {name, password}).body;
    }

    TempDir m_dir;
    std::string m_url;
    ServiceConfig m_config;
    std::unique_ptr<Service> m_service;
};

// A data set without rows. A refused login and a sign-up over its limit answer with this and
// status 200, so a test has to look at the body and not only at the status.
constexpr const char* kEmptyReply =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<NewDataSet>\n</NewDataSet>\n";

// The account and character replies against docs/contract/replies (the item replies are in
// item_procedures_test.cpp).
TEST_P(ProcedureTest, GoldenRepliesOfEachKind) {
    // The angle brackets in the description make the golden reply cover escaping as well.
    m_config.versionCode = "1.2.3";
    m_config.versionDescription = "Spire <beta>";
    m_config.status = "x";
    Restart();
    ExpectGoldenReply("game_default", Call("sp_PlayerGetGameDefault", {}).body);
    ExpectGoldenReply("create_account",
                      Call("sp_CreateAccount", {"d@example.org", "deniz", "pw"}).body);
    ExpectGoldenReply("empty", Call("sp_PlayerSetLastOnlineByName", {"deniz"}).body);
    ExpectGoldenReply(
        "stats", Call("sp_PlayerSyncronizeWithField",
                      {"deniz", "Tower_Floor_5", "120", "40", "5", "6", "7", "8", "61", "35", "0"})
                     .body);

    // The ticket depends on the clock; it is checked on its own below.
    ExecuteSql(m_url, "UPDATE players SET last_online = 0");
    // With last_online set to 0 the heartbeats above no longer count, so OnlineStatu is the same
    // however fast the test runs. Only the ticket's text is replaced; its element must still be
    // there.
    ExpectGoldenReply("character", std::regex_replace(Login("deniz"),
                                                      std::regex("<RoomTicket>[^<]*</RoomTicket>"),
                                                      "<RoomTicket>T</RoomTicket>"));
}

TEST_P(ProcedureTest, GameDefaultsCarryTheMaintenanceText) {
    m_config.status = "Back at 10:00 - we're upgrading";
    Restart();
    const std::string body = Call("sp_PlayerGetGameDefault", {}).body;
    // Column gives the raw text of the reply. The apostrophe is escaped twice: first to &#39;,
    // whose ampersand then becomes &amp; in the XML.
    EXPECT_EQ(Column(body, "Status"), "Back at 10:00 - we&amp;#39;re upgrading");
}

// A refusal is an ordinary reply with status 200 and one row that holds the message. With several
// faults the email's message comes first, then the user name's, then the password's: abc with the
// name ab and no password is told about the email.
TEST_P(ProcedureTest, SignUpChecksTheFormAndRefusesTakenNamesAndAddresses) {
    ASSERT_EQ(Create("deniz", "deniz@example.org"), "Successfully created!");
    // The names sit right at the limits: ab has 2 letters and the long one 21, while 3 and 20 are
    // accepted below.
    struct Case {
        std::vector<std::string> args;  // email, user name, password
        const char* result;
    } cases[] = {
        {{"x@example.org", "deniz", "pw"}, "Username is already taken."},
        {{"x@example.org", "DENIZ", "pw"}, "Username is already taken."},
        // The owner name of items lying on the floor is never a player's.
        {{"y@example.org", "onthefloor", "pw"}, "Username is already taken."},
        {{"Deniz@Example.org", "other", "pw"}, "E-mail is already in use."},
        {{"x@example.org", "ab", "pw"}, "Username must have 3-20"},
        {{"x@example.org", "abcdefghijklmnopqrstu", "pw"}, "Username must have 3-20"},
        {{"x@example.org", "ab_c", "pw"}, "Use only alpha-numeric characters in your Username."},
        {{"x@example.org", "abc", ""}, "Password is not valid."},
        {{"@example.org", "abc", "pw"}, "Please make sure that it is a valid e-mail address."},
        {{"abc@", "abc", "pw"}, "Please make sure that it is a valid e-mail address."},
        {{"abc", "ab", ""}, "Please make sure that it is a valid e-mail address."},
        {{"a@@b", "abc", "pw"}, "Please make sure that it is a valid e-mail address."},
        // The user-name message replaces the password message, as on the client's form.
        {{"x@example.org", "ab", ""}, "Username must have 3-20"},
    };
    for (const Case& c : cases) {
        const HttpResponse response = Call("sp_CreateAccount", c.args);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(RowCount(response.body), 1);
        EXPECT_EQ(Column(response.body, "Result"), c.result) << c.args[0] << " / " << c.args[1];
    }
    // Boundaries that pass: 3 and 20 letters, one character on each side of the '@'.
    EXPECT_EQ(Create("abc", "a@b"), "Successfully created!");
    EXPECT_EQ(Create("abcdefghijklmnopqrst", "c@d"), "Successfully created!");
    // None of the refusals made an account.
    EXPECT_EQ(RowCount(Login("DENIZ")), 0);
    // Taken names are compared without regard to case at sign-up, but a login needs the exact
    // spelling, so DENIZ finds nothing although deniz exists.
    EXPECT_EQ(RowCount(Login("ab_c")), 0);
}

TEST_P(ProcedureTest, LoginNeedsTheRightNameAndPassword) {
    // Blanks and single quotes in the password have to survive the quoting of the parameter list
    // and the escaping of the URL.
    ASSERT_EQ(Create("deniz", "", "s3cret 'quoted' pw"), "Successfully created!");
    EXPECT_EQ(RowCount(Login("deniz", "s3cret 'quoted' pw")), 1);
    for (const auto& [name, password] :
         std::vector<std::pair<std::string, std::string>>{{"deniz", "wrong"},
                                                          {"deniz", ""},
                                                          {"nobody", "s3cret 'quoted' pw"},
                                                          {"Deniz", "s3cret 'quoted' pw"}}) {
        const HttpResponse response = Call("sp_PlayerLogin", {name, password});
        EXPECT_EQ(response.status, 200);
        // An unknown name, a wrong password and a name in another case get the same bytes, so the
        // reply does not tell which part was wrong.
        EXPECT_EQ(response.body, kEmptyReply) << name << " / " << password;
    }
    // The password is stored as an Argon2id hash, never as given.
    ExecuteSql(m_url, "UPDATE players SET email = password_hash");
    const std::string body = Login("deniz", "s3cret 'quoted' pw");
    EXPECT_EQ(body.find("s3cret"), std::string::npos);
    ExecuteSql(m_url, "UPDATE players SET is_banned = 1");
    // The password is still the right one; the ban alone takes the row away.
    EXPECT_EQ(RowCount(Login("deniz", "s3cret 'quoted' pw")), 0);
}

TEST_P(ProcedureTest, OnlineStatusFollowsTheHeartbeats) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // A new account that has only logged in reads as offline: signing in is not a heartbeat.
    EXPECT_EQ(Column(Login("deniz"), "OnlineStatu"), "Offline");
    // Each kind of heartbeat makes the account online; 13 seconds later (past the 12-second
    // window) it is offline again.
    const std::vector<std::pair<std::string, std::vector<std::string>>> heartbeats = {
        {"sp_PlayerSetLastOnlineByName", {"deniz"}},
        {"sp_PlayerChangeField", {"deniz", "Town"}},
        {"sp_PlayerSyncronizeWithField",
         {"deniz", "Town", "1", "1", "0", "0", "0", "0", "1", "2", "3"}},
        {"sp_PlayerSyncronize", {"deniz", "1", "1", "0", "0", "0", "0", "1", "2", "3"}},
    };
    for (const auto& [procedure, args] : heartbeats) {
        ASSERT_EQ(Call(procedure, args).status, 200) << procedure;
        EXPECT_EQ(Column(Login("deniz"), "OnlineStatu"), "Online") << procedure;
        // Ages the heartbeat in the database so that the test need not wait. It also leaves the
        // account offline for the next round, so each procedure has to bring it online by itself.
        ExecuteSql(m_url, "UPDATE players SET last_online = last_online - 13");
        EXPECT_EQ(Column(Login("deniz"), "OnlineStatu"), "Offline") << procedure;
    }
}

TEST_P(ProcedureTest, LoginCarriesARoomTicketTheRoomServiceCanCheck) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    ASSERT_EQ(Create("admin1"), "Successfully created!");
    const ticket::Secret secret = *ticket::ParseSecret(m_config.ticketSecret);
    // Taken before the logins, so each expiry lies at or after this time plus the ticket's
    // lifetime; the 5 seconds above it leave room for a slow run.
    const int64_t now = static_cast<int64_t>(time(nullptr));
    // Both accounts were created alike and no row was altered, so the two differ in IsAdmin by
    // their name alone.
    for (const auto& [name, admin] :
         std::vector<std::pair<std::string, bool>>{{"deniz", false}, {"admin1", true}}) {
        const std::string body = Login(name);
        EXPECT_EQ(Column(body, "IsAdmin"), admin ? "True" : "False");
        // The check is given the expected name as well as the secret, so a ticket made out for
        // another player would not count as valid.
        const ticket::Verdict verdict =
            ticket::VerifyFor(Column(body, "RoomTicket"), name, secret, now);
        ASSERT_EQ(verdict.check, ticket::Check::Valid) << name;
        EXPECT_EQ(verdict.claims.admin, admin);
        EXPECT_GE(verdict.claims.expiry, now + m_config.ticketTtlSeconds);
        EXPECT_LE(verdict.claims.expiry, now + m_config.ticketTtlSeconds + 5);
        EXPECT_FALSE(verdict.claims.chatBanned) << name;
    }
    // The account's chat ban travels in the ticket, for the chat service to refuse publishing.
    ExecuteSql(m_url, "UPDATE players SET is_chat_banned = 1 WHERE user_name = 'deniz'");
    // The ban is read at login and signed into the ticket, so it shows only in a ticket issued
    // after the change. Unlike is_banned, it does not stop the login.
    const std::string body = Login("deniz");
    EXPECT_EQ(Column(body, "IsChatBanned"), "True");
    const ticket::Verdict verdict =
        ticket::VerifyFor(Column(body, "RoomTicket"), "deniz", secret, now);
    ASSERT_EQ(verdict.check, ticket::Check::Valid);
    EXPECT_TRUE(verdict.claims.chatBanned);
}

TEST_P(ProcedureTest, SynchronisationStoresTheStateAndTakesTrainingLevelUps) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Melee reaches its cap (50) with 7 over; distance passes two caps (50 + 55) with 1 over.
    HttpResponse r = Call("sp_PlayerSyncronize",
                          {"deniz", "90", "30", "57", "106", "49", "-3", "-61", "35", "7"});
    ASSERT_EQ(r.status, 200);
    // The arguments after the name are health, mana, the experience of melee, distance, magic and
    // defence, then the position. Reaching a cap subtracts it and raises the level: 57 - 50 leaves
    // 7 at level 2, and 106 - 50 - 55 leaves 1 at level 3.
    EXPECT_EQ(Column(r.body, "MeleeLevel"), "2");
    EXPECT_EQ(Column(r.body, "MeleeExp"), "7");
    EXPECT_EQ(Column(r.body, "MeleeExpCap"), "55");
    EXPECT_EQ(Column(r.body, "DistanceLevel"), "3");
    EXPECT_EQ(Column(r.body, "DistanceExp"), "1");
    EXPECT_EQ(Column(r.body, "DistanceExpCap"), "60");
    EXPECT_EQ(Column(r.body, "MagicLevel"), "1");
    // One below the cap of 50, so neither the level nor the figure moves.
    EXPECT_EQ(Column(r.body, "MagicExp"), "49");
    EXPECT_EQ(Column(r.body, "DefenseExp"), "0") << "negative experience counts as 0";

    const std::string login = Login("deniz");
    EXPECT_EQ(Column(login, "LastField"), "Town") << "sp_PlayerSyncronize sends no field";
    // Positions keep their sign, while a negative experience is turned into 0.
    EXPECT_EQ(Column(login, "LastPosX"), "-61");
    EXPECT_EQ(Column(login, "LastPosY"), "35");
    EXPECT_EQ(Column(login, "LastPosZ"), "7");
    EXPECT_EQ(Column(login, "PlayerCurrentHealth"), "90");
    EXPECT_EQ(Column(login, "PlayerCurrentMana"), "30");
    EXPECT_EQ(Column(login, "MeleeLevel"), "2");

    // This variant takes the field as its second argument, before health, and moves every later
    // argument one place on.
    r = Call("sp_PlayerSyncronizeWithField",
             {"deniz", "Tower_Floor_12", "1", "2", "7", "1", "49", "0", "0", "0", "0"});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(Column(Login("deniz"), "LastField"), "Tower_Floor_12");
    // All stats reads back what the synchronisation left, currencies included.
    const std::string stats = Call("sp_PlayerGetAllStats", {"deniz"}).body;
    EXPECT_EQ(RowCount(stats), 1);
    // The synchronised experience replaces the stored figure and is not added to it: 7 was stored
    // and 7 was sent again, and the result is 7 and not 14.
    EXPECT_EQ(Column(stats, "MeleeExp"), "7");
    EXPECT_EQ(Column(stats, "PlayerGold"), "0");
}

TEST_P(ProcedureTest, TopLevelKeepsExperienceBelowTheCap) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Level 150 is set directly, since earning it through requests would take far too many.
    ExecuteSql(m_url, "UPDATE players SET melee_level = 150");
    // The cap is taken from the rules and not written out, so the test follows them if the curve
    // changes.
    const int64_t cap = DefaultRules().Of(Track::Melee).Cap(150);
    const std::string body =
        Call("sp_PlayerSyncronize",
             {"deniz", "1", "1", std::to_string(cap * 3), "0", "0", "0", "0", "0", "0"})
            .body;
    EXPECT_EQ(Column(body, "MeleeLevel"), "150");
    // Three caps' worth of experience raises nothing at the top level and is cut to one below the
    // cap, which keeps experience smaller than its cap there too.
    EXPECT_EQ(Column(body, "MeleeExp"), std::to_string(cap - 1));
}

TEST_P(ProcedureTest, BaseExperienceLevelsUpWithHealthAndMana) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Caps 100, 115, 132: 100 + 115 + 10 gives level 3 with 10 over.
    ASSERT_EQ(Call("sp_PlayerGetBaseExp", {"deniz", "225"}).body, kEmptyReply);
    // The procedure that adds experience answers with an empty reply, so its effect has to be read
    // back separately.
    const std::string stats = Call("sp_PlayerGetAllStats", {"deniz"}).body;
    EXPECT_EQ(Column(stats, "BaseLevel"), "3");
    EXPECT_EQ(Column(stats, "BaseLevelExp"), "10");
    EXPECT_EQ(Column(stats, "BaseLevelExpCap"), "132");
    const std::string login = Login("deniz");
    // Health grows by 40 a level: the chat command test sees 140 at level 2, and two level-ups in
    // one gain must add it twice to reach 180 here.
    EXPECT_EQ(Column(login, "PlayerBaseHealth"), "180");
    EXPECT_EQ(Column(login, "PlayerBaseMana"), "150");

    // A negative gain is refused as a bad request, not treated as 0, and the 10 left over from
    // before stays.
    EXPECT_EQ(Call("sp_PlayerGetBaseExp", {"deniz", "-5"}).status, 400);
    EXPECT_EQ(Column(Call("sp_PlayerGetAllStats", {"deniz"}).body, "BaseLevelExp"), "10");
}

TEST_P(ProcedureTest, ClassAndSkillsAreStored) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Classes run from 1 to 3, so 4 and 0 are the first values outside on either side. They come
    // after the good one, and the login below must still show 3.
    EXPECT_EQ(Call("sp_PlayerSwitched", {"deniz", "3"}).status, 200);
    EXPECT_EQ(Call("sp_PlayerSwitched", {"deniz", "4"}).status, 400);
    EXPECT_EQ(Call("sp_PlayerSwitched", {"deniz", "0"}).status, 400);
    EXPECT_EQ(Call("sp_PlayerChangeSkills", {"deniz", "11", "4", "7", "9"}).status, 200);
    const std::string login = Login("deniz");
    EXPECT_EQ(Column(login, "LastClass"), "3");
    EXPECT_EQ(Column(login, "SkillSlot1"), "11");
    EXPECT_EQ(Column(login, "SkillSlot2"), "4");
    EXPECT_EQ(Column(login, "SkillSlot3"), "7");
    EXPECT_EQ(Column(login, "SkillSlot4"), "9");
}

TEST_P(ProcedureTest, FieldTextIsStoredVerbatimAndNeverBecomesSql) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // The quote would end an SQL string if the text were pasted into a statement, and the last
    // characters would break the XML if they were not escaped.
    const std::string field = "Town'; DROP TABLE players; -- <&>";
    ASSERT_EQ(Call("sp_PlayerChangeField", {"deniz", field}).status, 200);
    // The apostrophe is escaped twice, to &#39; and then through its ampersand; the angle brackets
    // and the ampersand of the text are escaped once. The login working at all shows that the
    // table is still there.
    EXPECT_EQ(Column(Login("deniz"), "LastField"),
              "Town&amp;#39;; DROP TABLE players; -- &lt;&amp;&gt;");
    // An empty field name is refused and does not clear the stored one.
    EXPECT_EQ(Call("sp_PlayerChangeField", {"deniz", ""}).status, 400);
}

TEST_P(ProcedureTest, UnknownAccountsAreReportedAndNothingIsCreated) {
    // A procedure that needs an existing account answers 404, whereas the login for the same
    // unknown name answers 200 without rows.
    for (const auto& [procedure, args] :
         std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"sp_PlayerSetLastOnlineByName", {"ghost"}},
             {"sp_PlayerChangeField", {"ghost", "Town"}},
             {"sp_PlayerGetAllStats", {"ghost"}},
             {"sp_PlayerGetBaseExp", {"ghost", "5"}},
             {"sp_PlayerSwitched", {"ghost", "1"}},
         }) {
        EXPECT_EQ(Call(procedure, args).status, 404) << procedure;
    }
    EXPECT_EQ(RowCount(Login("ghost")), 0);
}

TEST_P(ProcedureTest, ChatCommandsChangeFiguresOnlyForAdministrators) {
    ASSERT_EQ(Create("admin1"), "Successfully created!");
    ASSERT_EQ(Create("deniz"), "Successfully created!");

    // Refused with 403 and not with an empty reply, and the gold is read back to show that nothing
    // was added before the refusal.
    const HttpResponse refused = Call("sp_PlayerChatCommand", {"deniz", "Gold", "1000"});
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(Column(Call("sp_PlayerGetAllStats", {"deniz"}).body, "PlayerGold"), "0");
    // Administrator rights are the service's; what the database or a client claims does not count.
    EXPECT_EQ(Column(Login("deniz"), "IsAdmin"), "False");

    // The cases run in order on one account and build on each other: the -5000 starts from the
    // 1000 that the case before it gave.
    struct Case {
        const char* figure;
        const char* amount;
        const char* column;
        const char* expected;
    } cases[] = {
        {"Gold", "1000", "PlayerGold", "1000"},
        {"Gold", "-5000", "PlayerGold", "0"},  // never below zero
        {"Melee", "60", "MeleeLevel", "2"},
        {"Dist", "10", "DistanceExp", "10"},
        {"Mage", "50", "MagicLevel", "2"},
        {"Def", "5", "DefenseExp", "5"},
        {"Base", "100", "BaseLevel", "2"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Call("sp_PlayerChatCommand", {"admin1", c.figure, c.amount}).status, 200)
            << c.figure;
        EXPECT_EQ(Column(Call("sp_PlayerGetAllStats", {"admin1"}).body, c.column), c.expected)
            << c.figure;
    }
    // The base level gained by command brings its health along, just as earned experience does:
    // 100 points fill the first cap, and one level-up adds 40.
    EXPECT_EQ(Column(Login("admin1"), "PlayerBaseHealth"), "140");
    // An administrator's unknown figure is a bad request (400), distinct from the 403 for someone
    // without the right.
    EXPECT_EQ(Call("sp_PlayerChatCommand", {"admin1", "Ruby", "5"}).status, 400);
}

TEST_P(ProcedureTest, LoginFailuresRefuseOnlyTheAddressThatMadeThem) {
    // Three failures are allowed for one account at one address, so the next attempt there is
    // refused whatever its password.
    m_config.limits.loginPerAccountAddress = 3;
    Restart();
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Successful logins do not count (every change of field signs in again).
    for (int i = 0; i < 5; ++i) ASSERT_EQ(RowCount(Login("deniz")), 1);
    const std::string guesser = "10.0.0.66";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"deniz", "guess"}, guesser).body), 0);
    EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"deniz", "pw"}, guesser).body), 0)
        << "over the limit even the right password gets no row at that address";
    EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"DENIZ", "pw"}, guesser).body), 0);
    // Made from the default address, which has no failures of its own. The count belongs to the
    // pair of account and address, so a guesser elsewhere cannot use it up for the owner.
    EXPECT_EQ(RowCount(Login("deniz")), 1) << "the owner, elsewhere, is not locked out";
}

TEST_P(ProcedureTest, FailuresFromManyAddressesSlowAnAccountDownWithoutLockingItsOwner) {
    // Two failures before the slowing starts, then 150 ms for each step up to 400 ms. The figures
    // are small enough for a test and far enough apart to tell the maximum from a single step.
    m_config.limits.loginPerAccount = 2;
    m_config.limits.loginDelayMs = 150;
    m_config.limits.loginMaxDelayMs = 400;
    Restart();
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    for (int i = 1; i <= 4; ++i) {
        // A new address for each guess, so the failures add up on the account while each address
        // has only one.
        const std::string address = "10.0.1." + std::to_string(i);
        EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"deniz", "guess"}, address).body), 0);
    }
    // Four failures against a threshold of two: 3 × 150 ms, held to the 400 ms maximum.
    const auto start = std::chrono::steady_clock::now();
    // The right password still gets its row: failures from many addresses cost the owner time, not
    // the login. The delay counts from the threshold on, so 4 failures against 2 make 3 steps, and
    // 450 ms is cut to 400.
    EXPECT_EQ(RowCount(Login("deniz")), 1);
    // Only a lower bound is checked, since a busy machine may take longer; the steady clock keeps
    // changes of the system time out of it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
}

TEST_P(ProcedureTest, AFullFailureTableRefusesNoStranger) {
    // Room for two keys, while the loop below brings failures from three addresses, one more than
    // can be tracked.
    m_config.limits.maxTrackedKeys = 2;
    Restart();
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    for (const char* address : {"10.0.2.1", "10.0.2.2", "10.0.2.3"})
        EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"nobody", "guess"}, address).body), 0);
    // These logins come from addresses that have not failed before. A table that answered a new
    // key with a refusal once it was full would shut them out.
    EXPECT_EQ(RowCount(Login("deniz")), 1);
    EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"deniz", "pw"}, "10.0.2.4").body), 1);
}

TEST_P(ProcedureTest, LoginFailuresAndSignUpsAreLimitedPerAddress) {
    // Low limits for both kinds, each tried at an address of its own so that sign-ups and login
    // failures do not mix.
    m_config.limits.loginPerAddress = 2;
    m_config.limits.signupPerAddress = 2;
    Restart();
    EXPECT_EQ(Column(Call("sp_CreateAccount", {"a@x", "first", "pw"}, "10.0.0.7").body, "Result"),
              "Successfully created!");
    EXPECT_EQ(Column(Call("sp_CreateAccount", {"b@x", "second", "pw"}, "10.0.0.7").body, "Result"),
              "Successfully created!");
    // The third sign-up gets no row at all, not even a message, although its form is right and
    // both name and email are free.
    EXPECT_EQ(Call("sp_CreateAccount", {"c@x", "third", "pw"}, "10.0.0.7").body, kEmptyReply);
    EXPECT_EQ(RowCount(Login("third")), 0);
    // The same name and email succeed from another address, so the refused attempt had reserved
    // neither.
    EXPECT_EQ(Column(Call("sp_CreateAccount", {"c@x", "third", "pw"}, "10.0.0.8").body, "Result"),
              "Successfully created!");

    // Two names with one failure each: no single account has reached anything, and it is the
    // address that is now at its limit of 2.
    for (const char* name : {"nobody", "first"}) {
        EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {name, "guess"}, "10.0.0.9").body), 0);
    }
    // The right password is refused at the used-up address and accepted at the next one, which
    // shows that the account itself is not affected.
    EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"second", "pw"}, "10.0.0.9").body), 0);
    EXPECT_EQ(RowCount(Call("sp_PlayerLogin", {"second", "pw"}, "10.0.0.10").body), 1);
}

TEST_P(ProcedureTest, BadRequestsGetTheirErrorAndChangeNothing) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    const std::string sync = "sp_PlayerSyncronize";
    // A complete, well-formed list for the synchronisation. If a request carrying it got through,
    // health would become 1 and the checks at the end would notice.
    const std::string good = ParameterList({"deniz", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
    const std::string service = m_config.basePath + "Service_GET?";
    // The password is escaped twice: %2520 decodes to %20 and only a second decoding gives the
    // blank.
    const std::string base = service + "UserName=app&Password=app%2520pass";
    // Varies only the last number of a good list, so that a refusal can be put down to that one
    // literal.
    const auto syncWith = [&](const std::string& last) {
        return base + "&name=" + sync + "&parametreler=" +
               UrlFixer(ParameterList({"deniz", "1", "2", "3", "4", "5", "6", "7", "8", last}));
    };
    // Takes the list as it stands, without quoting or escaping, so a case can send broken literals
    // and raw bytes that the helpers would repair.
    const auto stats = [&](const std::string& rawList) {
        return base + "&name=sp_PlayerGetAllStats&parametreler=" + rawList;
    };
    struct Case {
        std::string what;
        // Numbers are tried just outside their type: 2147483648 is one more than a signed 32-bit
        // value holds. The oversize list has a value as long as the whole limit, so the name and
        // the quotes beside it push it over.
        std::string target;
        // The codes also fix the order of the checks: the empty password gets 401 although its
        // parameter list is missing too, and an unknown procedure gets 404 although its list would
        // not be looked at for arity.
        int status;
        // Has a default so that only the case about the method needs to name one.
        std::string method = "GET";
    } cases[] = {
        // Application credentials.
        {"wrong password",
         service + "UserName=app&Password=wrong&name=" + sync + "&parametreler=" + UrlFixer(good),
         401},
        {"wrong user",
         service + "UserName=ap&Password=app%2520pass&name=" + sync +
             "&parametreler=" + UrlFixer(good),
         401},
        {"user in another case",
         service + "UserName=App&Password=app%2520pass&name=" + sync +
             "&parametreler=" + UrlFixer(good),
         401},
        {"empty password", service + "UserName=app&Password=&name=" + sync, 401},
        {"no credentials", service + "name=" + sync + "&parametreler=" + UrlFixer(good), 401},
        {"keys in another case", service + "username=app&password=app%2520pass&name=" + sync, 401},
        // The query.
        {"pair without '='", base + "&name=" + sync + "&parametreler=" + UrlFixer(good) + "&x",
         400},
        {"duplicate key",
         base + "&name=" + sync + "&name=" + sync + "&parametreler=" + UrlFixer(good), 400},
        {"unknown key", base + "&name=" + sync + "&parametreler=" + UrlFixer(good) + "&extra=1",
         400},
        {"malformed escape", base + "&name=" + sync + "&parametreler=%ZZ", 400},
        {"cut escape", base + "&name=" + sync + "&parametreler=%2", 400},
        {"no procedure", base + "&parametreler=" + UrlFixer(good), 400},
        {"no parameter list", base + "&name=" + sync, 400},
        // The procedure.
        {"unknown procedure", base + "&name=sp_DropEverything&parametreler=" + UrlFixer(good), 404},
        {"empty procedure name", base + "&name=&parametreler=%27%27", 404},
        {"procedure in another case",
         base + "&name=sp_playersyncronize&parametreler=" + UrlFixer(good), 404},
        {"SQL for a name",
         base + "&name=sp_PlayerLogin%3B%20DROP%20TABLE%20players&parametreler=" + UrlFixer(good),
         404},
        // Arity.
        {"too few",
         base + "&name=" + sync + "&parametreler=" + UrlFixer(ParameterList({"deniz", "1"})), 400},
        {"one too many", syncWith("9") + "%2C%27" + "1%27", 400},
        {"trailing comma", base + "&name=" + sync + "&parametreler=" + UrlFixer(good) + "%2C", 400},
        {"no list for one parameter", stats(""), 400},
        // Literals.
        {"unquoted", stats("deniz"), 400},
        {"unterminated",
         base + "&name=" + sync + "&parametreler=" + UrlFixer(good.substr(0, good.size() - 1)),
         400},
        {"lone quote inside", stats("%27den%27iz%27"), 400},
        {"space between literals",
         base + "&name=sp_PlayerChangeField&parametreler=" + "%27deniz%27%2C%20%27Town%27", 400},
        {"control character", stats("%27den%01iz%27"), 400},
        {"invalid UTF-8", stats("%27den%FFiz%27"), 400},
        {"letters for a number", syncWith("x"), 400},
        {"empty number", syncWith(""), 400},
        {"plus sign", syncWith("+9"), 400},
        {"lone minus", syncWith("-"), 400},
        {"space in a number", syncWith(" 9"), 400},
        {"exponent", syncWith("1e3"), 400},
        {"hexadecimal", syncWith("0x10"), 400},
        {"past 64 bits", syncWith("99999999999999999999"), 400},
        {"past 32 bits",
         base + "&name=sp_PlayerSwitched&parametreler=" +
             UrlFixer(ParameterList({"deniz", "2147483648"})),
         400},
        {"below its range",
         base + "&name=sp_PlayerGainGold&parametreler=" + UrlFixer(ParameterList({"deniz", "-5"})),
         400},
        {"oversize list",
         base + "&name=sp_PlayerChangeField&parametreler=" +
             UrlFixer(
                 ParameterList({"deniz", std::string(m_config.limits.maxParameterBytes, 'x')})),
         400},
        // Method and path.
        {"POST", base + "&name=" + sync + "&parametreler=" + UrlFixer(good), 405, "POST"},
        {"other path", m_config.basePath + "Other?UserName=app", 404},
        {"path in another case", m_config.basePath + "service_get?UserName=app", 404},
        {"metrics are not served here", "/metrics", 404},
    };
    for (const Case& c : cases) {
        // Sent with deniz's ticket, so what refuses each request is its form alone.
        const HttpResponse response =
            m_service->Handle({c.method, c.target, "10.0.0.1", BearerFor(m_config, "deniz")});
        EXPECT_EQ(response.status, c.status) << c.what;
        // An error must not look like a reply with data: a client that reads only the rows finds
        // none.
        EXPECT_EQ(response.body.find("<Table>"), std::string::npos) << c.what;
        EXPECT_FALSE(response.body.empty()) << c.what << ": every error carries a short reason";
        EXPECT_EQ(response.body.find("deniz"), std::string::npos) << c.what << ": no echo";
    }
    // Read back once after all cases: health, class, field and gold are those of a new account, so
    // no refused request was carried out in part.
    const std::string login = Login("deniz");
    EXPECT_EQ(Column(login, "PlayerCurrentHealth"), "100");
    EXPECT_EQ(Column(login, "LastClass"), "1");
    EXPECT_EQ(Column(login, "LastField"), "Town");
    EXPECT_EQ(Column(login, "PlayerGold"), "0");
    // A refused synchronisation is no heartbeat either, though a good one would have brought the
    // account online.
    EXPECT_EQ(Column(login, "OnlineStatu"), "Offline");
}

TEST_P(ProcedureTest, ConcurrentExperienceGainsAreNotLost) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // 4 threads with 15 gains of 10 make 600 points. If two requests read the same figures and
    // both wrote their sum, one gain would vanish and the total would fall short.
    constexpr int kThreads = 4;
    constexpr int kEach = 15;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kEach; ++i)
                EXPECT_EQ(Call("sp_PlayerGetBaseExp", {"deniz", "10"}).status, 200);
        });
    }
    // The figures are read only after every thread has finished, so no gain is still on its way.
    for (std::thread& thread : threads) thread.join();
    // 600 experience from level 1: caps 100, 115, 132, 151 take 498, leaving 102 at level 5.
    const std::string stats = Call("sp_PlayerGetAllStats", {"deniz"}).body;
    EXPECT_EQ(Column(stats, "BaseLevel"), "5");
    EXPECT_EQ(Column(stats, "BaseLevelExp"), "102");
}

TEST_P(ProcedureTest, DataSurvivesARestartAndMigrationsRunOnce) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    ASSERT_EQ(Call("sp_PlayerChangeField", {"deniz", "Tower_Floor_3"}).status, 200);
    // The new service starts without anything the old one held in memory, so the field can only
    // come from the database.
    Restart();
    EXPECT_EQ(Column(Login("deniz"), "LastField"), "Tower_Floor_3");
    // Migrating an up-to-date database again changes nothing and reports the same version.
    const int version = MigrateDatabase(DatabaseUrl::Parse(m_url));
    EXPECT_GE(version, 1);
    // Run while the service has the same database open; the login after it shows that the stored
    // row is untouched.
    EXPECT_EQ(MigrateDatabase(DatabaseUrl::Parse(m_url)), version);
    EXPECT_EQ(Column(Login("deniz"), "LastField"), "Tower_Floor_3");
}

// What only a database server does: it can drop the workers' connections (a SQLite file has no
// connection to lose), so these run on PostgreSQL alone.
class ServerDatabaseTest : public ProcedureTest {};

TEST_P(ServerDatabaseTest, WorkersReconnectAfterTheDatabaseDroppedThem) {
    ASSERT_EQ(Create("deniz"), "Successfully created!");
    // Cuts the URL at its last slash, so it relies on the URL ending in the database's name: what
    // follows the slash is the name, and what stands before it is the server.
    const std::string database = m_url.substr(m_url.rfind('/') + 1);
    const std::string admin = m_url.substr(0, m_url.rfind('/')) + "/postgres";
    // Sent over a connection to the postgres database. The statement ends the sessions of the test
    // database only, so it does not cut off the one it runs on.
    ExecuteSql(admin, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                          database + "'");
    // Each worker may fail the one request that finds its connection gone (nothing is retried:
    // the write may have happened); after that every request is served again.
    int failures = 0;
    // The requests go out one after another, so each failure can be matched with a worker that has
    // just found its connection closed.
    for (int i = 0; i < 20; ++i) {
        const int status = Call("sp_PlayerSetLastOnlineByName", {"deniz"}).status;
        if (status != 200) {
            // A lost connection may show only as 500. Any other status would mean that the request
            // was refused for a different reason.
            EXPECT_EQ(status, 500);
            ++failures;
        }
    }
    // One failure for each worker at most: a worker that failed twice would not have reconnected
    // after the first time.
    EXPECT_LE(failures, m_config.databaseWorkers);
    // By now no failure is allowed any more, and these calls read the account, so the new
    // connections are used for queries as well as for writes.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Call("sp_PlayerGetAllStats", {"deniz"}).status, 200);
}

// Runs each test of the fixture once for each backend and puts the backend's name into the test's
// name, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ProcedureTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });
// The derived fixture needs its own instantiation and gets PostgreSQL alone. It inherits SetUp, so
// its test is skipped where PostgreSQL is not installed.
INSTANTIATE_TEST_SUITE_P(Backends, ServerDatabaseTest, ::testing::Values(Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
