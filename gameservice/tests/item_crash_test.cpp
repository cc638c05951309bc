// spire-service killed (SIGKILL) in the middle of a run of personal-shop purchases, then started
// again on the same SQLite file: every answered change is there, nothing is doubled or lost, and
// the database is intact.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "db.h"
#include "economy_fixture.h"
#include "gameservice/config.h"
#include "test_support.h"
#include "testsupport/process.h"

namespace spire::gameservice::test {
namespace {

// The service binary as a child process, its standard output logged (the request log on
// standard error left out); stopped at the latest when the object goes.
std::unique_ptr<spire::testing::ChildProcess> StartService(std::vector<std::string> args,
                                                           const std::string& logPath) {
    args.insert(args.begin(), SPIRE_SERVICE_BINARY);
    return std::make_unique<spire::testing::ChildProcess>(args, logPath,
                                                          spire::testing::OutputOnly());
}

// The port of the "listening on HOST:PORT" line.
uint16_t PortOf(const spire::testing::ChildProcess& service) {
    const std::string port = service.WaitForLog("listening on 127\\.0\\.0\\.1:([0-9]+)", 60);
    if (port.empty()) throw std::runtime_error("the service did not start: " + service.Log());
    return static_cast<uint16_t>(std::stoi(port));
}

TEST(ItemCrashTest, KilledMidPurchasesLosesNoAnsweredChangeAndDoublesNothing) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/service.toml";
    const std::string url = "sqlite:" + dir.Path() + "/service.db";
    const std::vector<std::string> args = {"--config", configPath, "--db",
                                           url,        "--listen", "127.0.0.1:0"};
    constexpr int kItems = 40;
    constexpr long long kStartGold = 100000;
    constexpr int kPrice = 10;

    auto service = StartService(args, dir.File("first.log"));
    uint16_t port = PortOf(*service);
    ServiceConfig config = LoadConfig(configPath);
    config.databaseUrl = url;  // the --db the service runs on
    const auto call = [&config](HttpClient& client, const std::string& procedure,
                                const std::vector<std::string>& values) {
        return client.Get(ProcedureTarget(config, procedure, values),
                          RightfulHeaders(config, procedure, values));
    };

    // A seller with 40 offers and a buyer with the money for all of them.
    std::vector<long long> codes;
    {
        HttpClient client(port);
        for (const char* name : {"deniz", "mira"}) {
            ASSERT_EQ(
                Column(
                    call(client, "sp_CreateAccount", {std::string(name) + "@x", name, "pw"}).body,
                    "Result"),
                "Successfully created!");
        }
        // Only the offers below: the starter weapons go.
        ExecuteSql(url, "DELETE FROM item_attributes");
        ExecuteSql(url, "DELETE FROM items");
        ExecuteSql(url, "UPDATE players SET shop_slots = 100, inventory_slots = 100");
        ExecuteSql(url, "UPDATE players SET gold = " + std::to_string(kStartGold) +
                            " WHERE user_name = 'mira'");
        for (int i = 0; i < kItems; ++i)
            ASSERT_EQ(call(client, "sp_PlayerCreateNewItem", {"deniz", "5", "13"}).status, 200);
        for (auto& row : Rows(call(client, "sp_PlayerGetInventory", {"deniz"}).body)) {
            codes.push_back(std::stoll(row["ItemCode"]));
            ASSERT_EQ(call(client, "sp_PlayerStoreItem",
                           {row["ItemCode"], std::to_string(kPrice), "0", "0"})
                          .status,
                      200);
        }
        ASSERT_EQ(codes.size(), static_cast<size_t>(kItems));
    }

    // Four clients buy as the game does: the take-over is the purchase, paid inside it.
    constexpr int kClients = 4;
    std::atomic<int> picksAnswered{0};
    std::vector<std::vector<long long>> picked(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            try {
                HttpClient client(port);
                for (size_t i = static_cast<size_t>(c); i < codes.size(); i += kClients) {
                    const std::string code = std::to_string(codes[i]);
                    if (call(client, "sp_PlayerPickExistingItme", {"mira", code}).status != 200)
                        return;
                    picked[static_cast<size_t>(c)].push_back(codes[i]);
                    ++picksAnswered;
                }
            } catch (const std::exception&) {
                // The connection died with the service.
            }
        });
    }
    // Kill once part of the run is through (a watchdog bounds the wait).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (picksAnswered < kItems / 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    service->Kill();
    for (std::thread& t : clients) t.join();
    ASSERT_GE(picksAnswered, kItems / 3);

    // Start again on the same file.
    service = StartService(args, dir.File("second.log"));
    port = PortOf(*service);
    HttpClient client(port);
    {
        DbSession db(DatabaseUrl::Parse(url));
        std::string integrity;
        db.Sql() << "PRAGMA integrity_check", soci::into(integrity);
        EXPECT_EQ(integrity, "ok");
        int violations = 0;
        db.Sql() << "SELECT COUNT(*) FROM pragma_foreign_key_check", soci::into(violations);
        EXPECT_EQ(violations, 0);
    }
    // Every item is in exactly one place: the buyer's inventory or the seller's shop.
    const auto inventory = Rows(call(client, "sp_PlayerGetInventory", {"mira"}).body);
    const auto shop = Rows(call(client, "sp_PlayerGetShopItemsPersonal", {"deniz"}).body);
    std::set<long long> seen;
    for (const auto* list : {&inventory, &shop}) {
        for (const auto& row : *list)
            EXPECT_TRUE(seen.insert(std::stoll(row.at("ItemCode"))).second);
    }
    EXPECT_EQ(seen, std::set<long long>(codes.begin(), codes.end()));
    EXPECT_TRUE(Rows(call(client, "sp_PlayerGetInventory", {"deniz"}).body).empty());
    EXPECT_EQ(QueryNumber(url, "SELECT COUNT(*) FROM items"), kItems);
    // Every answered purchase is there.
    std::set<long long> mine;
    for (const auto& row : inventory) mine.insert(std::stoll(row.at("ItemCode")));
    for (const auto& list : picked) {
        for (const long long code : list) EXPECT_EQ(mine.count(code), 1u) << code;
    }
    EXPECT_EQ(Column(call(client, "sp_PlayerLogin", {"deniz", "pw"}).body, "CurrentShopSlot"),
              std::to_string(shop.size()));
    // Money: the price of exactly the items that moved, once from the buyer and once to the
    // seller, whether or not their answers got out before the crash.
    const auto gold = [&](const char* name) {
        return std::stoll(Column(call(client, "sp_PlayerGetAllStats", {name}).body, "PlayerGold"));
    };
    const long long moved = static_cast<long long>(inventory.size());
    EXPECT_EQ(gold("mira"), kStartGold - kPrice * moved);
    EXPECT_EQ(gold("deniz"), kPrice * moved);
}

}  // namespace
}  // namespace spire::gameservice::test
