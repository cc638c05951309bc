/*
 * Runs a service in-process for the economy and item tests, with two players on an empty database.
 * Procedure calls go through Call, which builds a request for the configured service and hands it
 * to Handle without a network; the list readers then cut the reply into rows. SetPlayer and
 * PlayerNumber go round the service straight to the database, so tests can set up states and check
 * stored columns that replies don't show. SetUp must have finished before Call or ServeHttp, as it
 * creates the service.
 */
#include "economy_fixture.h"

#include "db.h"

namespace spire::gameservice::test {

// Scans the text without an XML parser and keeps values as they stand, entities included.
// "<Table><A>1</A><B /></Table>" gives one row with A = "1" and B = "". A reply without rows gives
// an empty list.
std::vector<std::map<std::string, std::string>> Rows(const std::string& reply) {
    std::vector<std::map<std::string, std::string>> rows;
    size_t at = 0;
    while (true) {
        const size_t open = reply.find("<Table>", at);
        if (open == std::string::npos) break;
        const size_t close = reply.find("</Table", open);
        if (close == std::string::npos) break;
        // Both "<Table>" and "</Table" are seven characters long, hence the 7 here and in the step
        // to the next row.
        const std::string body = reply.substr(open + 7, close - open - 7);
        std::map<std::string, std::string> row;
        size_t p = 0;
        while ((p = body.find('<', p)) != std::string::npos) {
            const size_t end = body.find('>', p);
            std::string tag = body.substr(p + 1, end - p - 1);
            if (!tag.empty() && tag.back() == '/') {  // "<Name />"
                tag.pop_back();
                while (!tag.empty() && tag.back() == ' ') tag.pop_back();
                row[tag] = "";
                p = end + 1;
                continue;
            }
            const size_t closeTag = body.find("</" + tag + ">", end);
            row[tag] = body.substr(end + 1, closeTag - end - 1);
            // Steps over the closing tag: its name plus the three characters of "</" and ">".
            p = closeTag + tag.size() + 3;
        }
        rows.push_back(std::move(row));
        at = close + 7;
    }
    return rows;
}

// Opens a connection of its own for each call, so it sees only what the service has committed.
long long QueryNumber(const std::string& databaseUrl, const std::string& query) {
    DbSession db(DatabaseUrl::Parse(databaseUrl));
    long long value = 0;
    db.Sql() << query, soci::into(value);
    return value;
}

void EconomyTest::SetUp() {
    m_url = DatabaseUrlFor(GetParam(), m_dir);
    if (m_url.empty())
        GTEST_SKIP() << "PostgreSQL is not installed (/usr/lib/postgresql/15/bin/initdb)";
    m_config = TestConfig(m_url);
    m_config.databaseWorkers = 4;
    // Built after the configuration is complete, because the service is given it here.
    m_service = std::make_unique<Service>(m_config, RulesWithoutStarterWeapons());
    m_service->SetRequestLog(false);
    CreatePlayer("deniz");
    CreatePlayer("mira");
}

void EconomyTest::TearDown() {
    // The server exists only in tests that called ServeHttp; after a skipped SetUp it is null too.
    if (m_server) m_server->Stop();
}

HttpResponse EconomyTest::Call(const std::string& procedure, const std::vector<std::string>& args) {
    return m_service->Handle(RightfulRequest(m_config, procedure, args));
}

void EconomyTest::CreatePlayer(const std::string& name) {
    const HttpResponse r = Call("sp_CreateAccount", {name + "@example.org", name, "pw"});
    // ASSERT leaves only this helper, so a calling test carries on after a failure here.
    ASSERT_EQ(Column(r.body, "Result"), "Successfully created!") << name;
}

// The assignments go into the statement as SQL text, and no rule of the service applies: a balance
// past the limit can be set this way.
void EconomyTest::SetPlayer(const std::string& name, const std::string& assignments) {
    ExecuteSql(m_url, "UPDATE players SET " + assignments + " WHERE user_name = '" + name + "'");
}

long long EconomyTest::PlayerNumber(const std::string& name, const std::string& column) {
    return QueryNumber(m_url,
                       "SELECT " + column + " FROM players WHERE user_name = '" + name + "'");
}

std::vector<long long> EconomyTest::Money(const std::string& name) {
    const std::string body = Call("sp_PlayerGetAllStats", {name}).body;
    // The order gold, souls, rubies is what the expected lists in the tests rely on.
    return {std::stoll(Column(body, "PlayerGold")), std::stoll(Column(body, "PlayerSoul")),
            std::stoll(Column(body, "PlayerRuby"))};
}

std::vector<std::map<std::string, std::string>> EconomyTest::Inventory(const std::string& name) {
    return Rows(Call("sp_PlayerGetInventory", {name}).body);
}

std::vector<std::map<std::string, std::string>> EconomyTest::Equips(const std::string& name) {
    return Rows(Call("sp_PlayerGetEquips", {name}).body);
}

std::vector<std::map<std::string, std::string>> EconomyTest::Shop(const std::string& name) {
    return Rows(Call("sp_PlayerGetShopItemsPersonal", {name}).body);
}

std::vector<std::map<std::string, std::string>> EconomyTest::FullInfo(long long code) {
    return Rows(Call("sp_PlayerGetItemFullInfo", {std::to_string(code)}).body);
}

std::map<std::string, long long> EconomyTest::Totals(const std::string& name) {
    std::map<std::string, long long> totals;
    for (auto& row : Rows(Call("sp_PlayerGetEquipItemsAttributes", {name}).body))
        totals[row["AttributeName"]] = std::stoll(row["TotalValue"]);
    return totals;
}

// Finds the new item as the highest ItemCode in the inventory, which relies on codes growing with
// each creation. With codes 4 and 9 listed it returns 9; an empty inventory gives 0.
long long EconomyTest::NewItem(const std::string& name, int level, int templateCode) {
    const HttpResponse r =
        Call("sp_PlayerCreateNewItem", {name, std::to_string(level), std::to_string(templateCode)});
    EXPECT_EQ(r.status, 200) << r.body;
    long long newest = 0;
    for (auto& row : Inventory(name)) newest = std::max(newest, std::stoll(row["ItemCode"]));
    return newest;
}

uint16_t EconomyTest::ServeHttp() {
    m_server = std::make_unique<HttpServer>(*m_service, m_config);
    return m_server->Start();
}

}  // namespace spire::gameservice::test
