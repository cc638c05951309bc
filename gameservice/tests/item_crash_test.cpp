// spire-service killed (SIGKILL) in the middle of a run of personal-shop purchases, then started
// again on the same SQLite file: every answered change is there, nothing is doubled or lost, and
// the database is intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "db.h"
#include "economy_fixture.h"
#include "gameservice/config.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

// The service binary as a child process; killed at the latest when this object goes.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int quiet = open("/dev/null", O_WRONLY);  // the request log
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> copy = args;
            std::string binary = SPIRE_SERVICE_BINARY;
            std::vector<char*> argv = {binary.data()};
            for (std::string& arg : copy) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }
    ~Child() {
        Kill();
        if (m_out) fclose(m_out);
    }
    // The port of the "listening on HOST:PORT" line (skipping the line about a new configuration).
    uint16_t Port() {
        char line[1024];
        while (fgets(line, sizeof line, m_out)) {
            const std::string text = line;
            const size_t at = text.find("listening on 127.0.0.1:");
            if (at != std::string::npos)
                return static_cast<uint16_t>(std::stoi(text.substr(at + 23)));
        }
        throw std::runtime_error("the service did not start");
    }
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

TEST(ItemCrashTest, KilledMidPurchasesLosesNoAnsweredChangeAndDoublesNothing) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/service.toml";
    const std::string url = "sqlite:" + dir.Path() + "/service.db";
    const std::vector<std::string> args = {"--config", configPath, "--db",
                                           url,        "--listen", "127.0.0.1:0"};
    constexpr int kItems = 40;
    constexpr long long kStartGold = 100000;
    constexpr int kPrice = 10;

    auto service = std::make_unique<Child>(args);
    uint16_t port = service->Port();
    const ServiceConfig config = LoadConfig(configPath);
    const auto call = [&config](HttpClient& client, const std::string& procedure,
                                const std::vector<std::string>& values) {
        return client.Get(ProcedureTarget(config, procedure, values));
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

    // Four clients buy as the game does: pay, pay the seller, take the item over.
    constexpr int kClients = 4;
    std::atomic<int> debitsSent{0}, debitsAnswered{0}, creditsSent{0}, creditsAnswered{0};
    std::atomic<int> picksAnswered{0};
    std::vector<std::vector<long long>> picked(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            try {
                HttpClient client(port);
                for (size_t i = static_cast<size_t>(c); i < codes.size(); i += kClients) {
                    ++debitsSent;
                    if (call(client, "sp_PlayerGainMoney",
                             {"mira", std::to_string(-kPrice), "0", "0"})
                            .status != 200)
                        return;
                    ++debitsAnswered;
                    ++creditsSent;
                    if (call(client, "sp_PlayerGainMoney",
                             {"deniz", std::to_string(kPrice), "0", "0"})
                            .status != 200)
                        return;
                    ++creditsAnswered;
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
    service = std::make_unique<Child>(args);
    port = service->Port();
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
    // Money: every answered change is kept; of the unanswered ones, at most those sent.
    const auto gold = [&](const char* name) {
        return std::stoll(Column(call(client, "sp_PlayerGetAllStats", {name}).body, "PlayerGold"));
    };
    const long long buyer = gold("mira");
    const long long seller = gold("deniz");
    EXPECT_LE(buyer, kStartGold - kPrice * debitsAnswered);
    EXPECT_GE(buyer, kStartGold - kPrice * debitsSent);
    EXPECT_GE(seller, kPrice * creditsAnswered);
    EXPECT_LE(seller, kPrice * creditsSent);
}

}  // namespace
}  // namespace spire::gameservice::test
