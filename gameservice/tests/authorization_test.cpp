// Player sessions, on SQLite and on PostgreSQL alike: every procedure sent with the player's own
// ticket, another player's, none, an expired one and a forged one. Each request the rule refuses
// answers 403 with a reason, changes nothing in the database and is counted in the metrics.
#include <ctime>
#include <functional>
#include <set>
#include <sstream>

#include <soci/soci.h>

#include "db.h"
#include "economy_fixture.h"
#include "gameservice/procedures.h"
#include "ticket/ticket.h"

namespace spire::gameservice::test {
namespace {

class SessionTest : public EconomyTest {
  protected:
    void SetUp() override {
        EconomyTest::SetUp();
        if (IsSkipped()) return;
        CreatePlayer("admin1");
        for (const char* name : {"deniz", "mira"})
            SetPlayer(name,
                      "gold = 100000, soul = 1000, ruby = 100000, base_level = 50, "
                      "shop_slots = 10");
    }

    HttpResponse CallWith(const std::string& authorization, const std::string& procedure,
                          const std::vector<std::string>& args) {
        return m_service->Handle(
            {"GET", ProcedureTarget(m_config, procedure, args), "10.0.0.1", authorization});
    }

    // Every row of the tables a procedure can write, as text, to compare before and after.
    std::string Snapshot() {
        DbSession db(DatabaseUrl::Parse(m_url));
        std::ostringstream out;
        for (const char* table : {"players", "items", "item_attributes"}) {
            out << table << "\n";
            const soci::rowset<soci::row> rows =
                db.Sql().prepare << (std::string("SELECT * FROM ") + table + " ORDER BY 1, 2");
            for (const soci::row& row : rows) {
                for (size_t i = 0; i < row.size(); ++i) {
                    if (row.get_indicator(i) == soci::i_null) {
                        out << "null,";
                        continue;
                    }
                    switch (row.get_properties(i).get_data_type()) {
                        case soci::dt_string:
                            out << row.get<std::string>(i) << ",";
                            break;
                        case soci::dt_double:
                            out << row.get<double>(i) << ",";
                            break;
                        case soci::dt_integer:
                            out << row.get<int>(i) << ",";
                            break;
                        case soci::dt_long_long:
                            out << row.get<long long>(i) << ",";
                            break;
                        case soci::dt_unsigned_long_long:
                            out << row.get<unsigned long long>(i) << ",";
                            break;
                        default:
                            out << "?,";
                    }
                }
                out << "\n";
            }
        }
        return out.str();
    }

    // How many requests of the procedure the metrics counted with this status.
    long long Counted(const std::string& procedure, int status) {
        const std::string metrics = m_service->GetMetrics().Render();
        const std::string key = "spire_requests_total{procedure=\"" + procedure + "\",status=\"" +
                                std::to_string(status) + "\"} ";
        const size_t at = metrics.find(key);
        return at == std::string::npos ? 0 : std::stoll(metrics.substr(at + key.size()));
    }

    // An offer of `seller`'s shop at small prices; returns its code.
    long long Offer(const std::string& seller) {
        const long long code = NewItem(seller, 1, 3);
        EXPECT_EQ(Status("sp_PlayerStoreItem", {std::to_string(code), "5", "0", "0"}), 200);
        return code;
    }
};

std::string Code(long long code) {
    return std::to_string(code);
}

// Who may send a procedure: before the login anyone; reads every player may see, any signed-in
// player; everything else only the player it speaks for.
enum class Rule { BeforeLogin, AnyPlayer, OwnPlayer };

TEST_P(SessionTest, EveryProcedureActsOnlyForTheTicketsPlayer) {
    const std::string secret = m_config.ticketSecret;
    ticket::Secret other{};
    other.fill(7);
    struct Case {
        const char* procedure;
        Rule rule;
        // Prepares the state and gives the parameters; `own` is whose ticket is the own one.
        std::function<std::vector<std::string>()> args;
        int ownStatus = 200;
        const char* own = "deniz";
        const char* another = "mira";
    };
    const std::vector<Case> cases = {
        {"sp_PlayerGetGameDefault", Rule::BeforeLogin, [] { return std::vector<std::string>{}; }},
        {"sp_CreateAccount", Rule::BeforeLogin,
         [] {
             return std::vector<std::string>{"n@example.org", "newcomer", "pw"};
         }},
        {"sp_PlayerLogin", Rule::BeforeLogin,
         [] {
             return std::vector<std::string>{"deniz", "pw"};
         }},
        {"sp_PlayerSetLastOnlineByName", Rule::OwnPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerChangeField", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "Tower_Floor_2"};
         }},
        {"sp_PlayerSyncronizeWithField", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "Town", "90", "40", "1", "2",
                                             "3",     "4",    "10", "20", "0"};
         }},
        {"sp_PlayerSyncronize", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "80", "30", "1",  "2",
                                             "3",     "4",  "11", "21", "0"};
         }},
        {"sp_PlayerGetAllStats", Rule::OwnPlayer, [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerGetBaseExp", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "5"};
         }},
        {"sp_PlayerSwitched", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "2"};
         }},
        {"sp_PlayerChangeSkills", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "1", "2", "3", "4"};
         }},
        // An administrator's own figure command; another player naming the administrator is
        // refused, and so is a player who is no administrator naming itself (below).
        {"sp_PlayerChatCommand", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"admin1", "Gold", "10"};
         },
         200, "admin1", "deniz"},
        {"sp_PlayerGainGold", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "5"};
         }},
        {"sp_PlayerGainMoney", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "-5", "0", "0"};
         }},
        {"sp_PlayerBuyInventorySlot", Rule::OwnPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerBuyShopSlot", Rule::OwnPlayer, [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerBuyVIP", Rule::OwnPlayer, [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerBuyConsealPower", Rule::OwnPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerToggleConsealPower", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "1"};
         }},
        {"sp_PlayerBlessedByZeus", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "1"};
         }},
        {"sp_PlayerGetItemFullInfo", Rule::AnyPlayer,
         [&] { return std::vector<std::string>{Code(NewItem("mira", 1, 3))}; }},
        {"sp_PlayerGetAllItemTemplates", Rule::AnyPlayer,
         [] { return std::vector<std::string>{}; }},
        {"sp_PlayerGetShopItemsPersonal", Rule::AnyPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerGetShopItems", Rule::AnyPlayer, [] { return std::vector<std::string>{"1"}; }},
        {"sp_PlayerGetInventory", Rule::OwnPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerGetEquips", Rule::OwnPlayer, [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerGetEquipItemsAttributes", Rule::OwnPlayer,
         [] { return std::vector<std::string>{"deniz"}; }},
        {"sp_PlayerEquipItem", Rule::OwnPlayer,
         [&] { return std::vector<std::string>{Code(NewItem("deniz", 1, 13))}; }},
        {"sp_PlayerUnequipItem", Rule::OwnPlayer,
         [&] {
             const std::string code = Code(NewItem("deniz", 1, 3));
             EXPECT_EQ(Status("sp_PlayerEquipItem", {code}), 200);
             return std::vector<std::string>{code};
         }},
        {"sp_ConsumeItem", Rule::OwnPlayer,
         [&] {
             EXPECT_EQ(Status("sp_PlayerBuyStackables", {"deniz", "0", "47", "2"}), 200);
             return std::vector<std::string>{Inventory("deniz").back().at("ItemCode")};
         }},
        {"sp_DestroyItem", Rule::OwnPlayer,
         [&] { return std::vector<std::string>{Code(NewItem("deniz", 9, 3))}; }},
        {"sp_RecycleItem", Rule::OwnPlayer,
         [&] { return std::vector<std::string>{Code(NewItem("deniz", 20, 37))}; }},
        {"sp_PlayerStoreItem", Rule::OwnPlayer,
         [&] {
             return std::vector<std::string>{Code(NewItem("deniz", 1, 3)), "1", "2", "3"};
         }},
        {"sp_PlayerDropNewItemFromMob", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "3", "3"};
         }},
        // Taking an item: from another player's shop (a purchase), from the floor, and throwing
        // an own item on the floor.
        {"sp_PlayerPickExistingItme", Rule::OwnPlayer,
         [&] {
             return std::vector<std::string>{"deniz", Code(Offer("mira"))};
         }},
        {"sp_PlayerPickExistingItme", Rule::OwnPlayer,
         [&] {
             const std::string code = Code(NewItem("mira", 1, 3));
             EXPECT_EQ(Status("sp_PlayerPickExistingItme", {"OnTheFloor", code}), 200);
             return std::vector<std::string>{"deniz", code};
         }},
        {"sp_PlayerPickExistingItme", Rule::OwnPlayer,
         [&] {
             return std::vector<std::string>{"OnTheFloor", Code(NewItem("deniz", 1, 3))};
         }},
        {"sp_PlayerCreateNewItem", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "1", "3"};
         }},
        {"sp_PlayerBuyStackables", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "0", "46", "3"};
         }},
        {"sp_PlayerCollectItem", Rule::OwnPlayer,
         [] {
             return std::vector<std::string>{"deniz", "0", "46", "1"};
         }},
    };

    // Every procedure of the allow-list has its row.
    std::set<std::string> covered;
    for (const Case& c : cases) covered.insert(c.procedure);
    for (const ProcedureEntry& entry : Procedures())
        EXPECT_TRUE(covered.contains(std::string(entry.name))) << entry.name << " has no row";

    for (const Case& c : cases) {
        const std::vector<std::string> args = c.args();
        const std::string context = std::string(c.procedure) + " " + (args.empty() ? "" : args[0]);
        struct Variant {
            const char* what;
            std::string authorization;
            bool allowed;
        } variants[] = {
            {"another player's ticket", BearerFor(m_config, c.another), c.rule != Rule::OwnPlayer},
            {"no ticket", "", c.rule == Rule::BeforeLogin},
            {"an expired ticket", "Bearer " + TicketFor(m_config, c.own, -1),
             c.rule == Rule::BeforeLogin},
            {"a forged ticket",
             "Bearer " + ticket::Sign({c.own, true, std::time(nullptr) + 3600, false}, other),
             c.rule == Rule::BeforeLogin},
            {"the own ticket", BearerFor(m_config, c.own), true},
        };
        for (const Variant& v : variants) {
            const long long refusedBefore = Counted(c.procedure, 403);
            const std::string before = Snapshot();
            const HttpResponse r = CallWith(v.authorization, c.procedure, args);
            if (v.allowed) {
                EXPECT_EQ(r.status, c.ownStatus) << context << " with " << v.what << ": " << r.body;
                continue;
            }
            EXPECT_EQ(r.status, 403) << context << " with " << v.what << ": " << r.body;
            EXPECT_GT(r.body.size(), 1u) << context << ": a refusal says why";
            EXPECT_EQ(Snapshot(), before) << context << " with " << v.what << " changed something";
            EXPECT_EQ(Counted(c.procedure, 403), refusedBefore + 1) << context;
        }
    }
    // A player who is no administrator is refused a figure command of its own.
    const std::string before = Snapshot();
    EXPECT_EQ(CallWith(BearerFor(m_config, "deniz"), "sp_PlayerChatCommand", {"deniz", "Gold", "9"})
                  .status,
              403);
    EXPECT_EQ(Snapshot(), before);
}

// The item procedures decide on the item as it is when they run, inside their transaction: an
// offer bought out of the own shop is no longer the seller's to destroy, wear or throw away, and
// nobody's item on the floor can be thrown by anyone.
TEST_P(SessionTest, AnItemIsActedOnOnlyWhileTheTicketsPlayerHoldsIt) {
    const long long sold = Offer("deniz");
    ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"mira", Code(sold)}), 200);
    const std::string before = Snapshot();
    const std::string deniz = BearerFor(m_config, "deniz");
    for (const char* procedure : {"sp_PlayerEquipItem", "sp_DestroyItem", "sp_RecycleItem"}) {
        const HttpResponse r = CallWith(deniz, procedure, {Code(sold)});
        EXPECT_EQ(r.status, 403) << procedure;
        EXPECT_NE(r.body.find("not held"), std::string::npos) << r.body;
    }
    EXPECT_EQ(CallWith(deniz, "sp_PlayerPickExistingItme", {"OnTheFloor", Code(sold)}).status, 403);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(Inventory("mira").back().at("ItemCode"), Code(sold));

    // On the floor it has no holder: throwing it again is refused for everyone, taking it is not.
    ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"OnTheFloor", Code(sold)}), 200);
    for (const char* player : {"deniz", "mira"})
        EXPECT_EQ(CallWith(BearerFor(m_config, player), "sp_PlayerPickExistingItme",
                           {"OnTheFloor", Code(sold)})
                      .status,
                  403)
            << player;
    EXPECT_EQ(CallWith(deniz, "sp_PlayerPickExistingItme", {"deniz", Code(sold)}).status, 200);
    EXPECT_EQ(Inventory("deniz").back().at("ItemCode"), Code(sold));
    const std::string metrics = m_service->GetMetrics().Render();
    EXPECT_NE(metrics.find("spire_errors_total{kind=\"not_holder\"} 6"), std::string::npos)
        << metrics;
}

// The header as the client sends it, through the HTTP front: the scheme in any case, and
// anything else than one "Bearer TICKET" refused.
TEST_P(SessionTest, TheTicketTravelsAsABearerHeader) {
    HttpClient client(ServeHttp());
    const std::string ticket = TicketFor(m_config, "deniz");
    const std::string target = ProcedureTarget(m_config, "sp_PlayerGetAllStats", {"deniz"});
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
    } cases[] = {
        {{{"Authorization", "Bearer " + ticket}}, 200},
        {{{"authorization", "bearer " + ticket}}, 200},
        {{{"Authorization", "Bearer  " + ticket + " "}}, 200},
        {{}, 403},
        {{{"Authorization", ticket}}, 403},
        {{{"Authorization", "Basic " + ticket}}, 403},
        {{{"Authorization", "Bearer"}}, 403},
        {{{"Authorization", "Bearer " + ticket + "x"}}, 403},
        {{{"Authorization", "Bearer " + ticket}, {"Authorization", "Bearer " + ticket}}, 403},
        // The room service's offline notice is signed with the same secret; it is no ticket.
        {{{"Authorization",
           "Bearer " + ticket::SignOfflineNotice("deniz", std::time(nullptr) + 60,
                                                 *ticket::ParseSecret(m_config.ticketSecret))}},
         403},
    };
    for (const Case& c : cases) {
        const HttpClient::Response r = client.Get(target, c.headers);
        EXPECT_EQ(r.status, c.status) << (c.headers.empty() ? "" : c.headers[0].second);
        EXPECT_EQ(r.body.find(ticket), std::string::npos) << "a reply never echoes the ticket";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, SessionTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
