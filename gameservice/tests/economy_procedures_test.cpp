// Money and premium services, on SQLite and on PostgreSQL alike.
#include <array>
#include <atomic>
#include <thread>

#include "economy_fixture.h"

namespace spire::gameservice::test {
namespace {

using Money3 = std::vector<long long>;

TEST_P(EconomyTest, MoneyChangesApplyWholeOrNotAtAll) {
    SetPlayer("deniz", "gold = 100, soul = 10, ruby = 5");
    struct Case {
        std::vector<std::string> amounts;  // gold, souls, rubies
        int status;
        Money3 after;
    } cases[] = {
        {{"0", "0", "0"}, 200, {100, 10, 5}},
        {{"-250", "0", "0"}, 409, {100, 10, 5}},  // would go below zero: refused
        {{"-40", "-3", "2"}, 200, {60, 7, 7}},
        {{"10", "10", "-8"}, 409, {60, 7, 7}},  // one currency short refuses all three
        {{"-60", "-7", "-7"}, 200, {0, 0, 0}},  // exactly to zero is allowed
        {{"-1", "0", "0"}, 409, {0, 0, 0}},
        {{"2147483647", "0", "0"}, 200, {2147483647, 0, 0}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"deniz"};
        args.insert(args.end(), c.amounts.begin(), c.amounts.end());
        EXPECT_EQ(Status("sp_PlayerGainMoney", args), c.status) << c.amounts[0] << c.amounts[2];
        EXPECT_EQ(Money("deniz"), c.after)
            << c.amounts[0] << " " << c.amounts[1] << " " << c.amounts[2];
    }
    EXPECT_EQ(Money("mira"), (Money3{0, 0, 0})) << "nobody else's money moved";

    // Amounts outside 32 bits never reach a procedure.
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"deniz", "2147483648", "0", "0"}), 400);
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"ghost", "1", "0", "0"}), 404);
}

TEST_P(EconomyTest, BalancesStopAtTheirLimit) {
    const long long max = DefaultRules().economy.maxBalance;
    SetPlayer("deniz", "gold = " + std::to_string(max - 3));
    EXPECT_EQ(Status("sp_PlayerGainGold", {"deniz", "3"}), 200);
    EXPECT_EQ(Status("sp_PlayerGainGold", {"deniz", "1"}), 409);
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"deniz", "1", "0", "0"}), 409);
    EXPECT_EQ(Money("deniz")[0], max);
}

TEST_P(EconomyTest, AnAdministratorsGoldStopsAtTheLimitAndABalancePastItCanBeSpent) {
    const long long max = DefaultRules().economy.maxBalance;
    CreatePlayer("admin1");
    SetPlayer("admin1", "gold = " + std::to_string(max - 10));
    EXPECT_EQ(Status("sp_PlayerChatCommand", {"admin1", "Gold", "1000"}), 200);
    EXPECT_EQ(Money("admin1")[0], max);
    EXPECT_EQ(Status("sp_PlayerChatCommand", {"admin1", "Gold", "-2147483648"}), 200);
    EXPECT_EQ(Money("admin1")[0], max - 2147483648LL);

    // A balance past the limit (one lowered since) is spent down, never raised.
    SetPlayer("deniz", "gold = " + std::to_string(max + 500) + ", soul = 10");
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"deniz", "-100", "0", "0"}), 200);
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"deniz", "0", "-5", "0"}), 200);
    EXPECT_EQ(Status("sp_PlayerGainMoney", {"deniz", "1", "0", "0"}), 409);
    EXPECT_EQ(Status("sp_PlayerGainGold", {"deniz", "1"}), 409);
    EXPECT_EQ(Money("deniz"), (std::vector<long long>{max + 400, 5, 0}));
}

TEST_P(EconomyTest, GoldPickupsAreRangeChecked) {
    const std::string max = std::to_string(DefaultRules().economy.maxGoldPickup);
    struct Case {
        std::string amount;
        int status;
    } cases[] = {{"25", 200}, {"0", 200}, {"-5", 400}, {max, 200}, {max + "0", 400}};
    long long expected = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Status("sp_PlayerGainGold", {"deniz", c.amount}), c.status) << c.amount;
        if (c.status == 200) expected += std::stoll(c.amount);
    }
    EXPECT_EQ(Money("deniz")[0], expected);
    EXPECT_EQ(Status("sp_PlayerGainGold", {"ghost", "5"}), 404);
}

// Each premium purchase takes its ruby price in the same transaction that grants it: one ruby
// short is refused whole, the exact price buys it and leaves nothing.
TEST_P(EconomyTest, EachPurchaseTakesItsPriceOrIsRefusedWhole) {
    const EconomyRules& rules = DefaultRules().economy;
    struct Case {
        const char* procedure;
        const char* type;    // the blessing type; "" for the others
        const char* column;  // what the purchase grants, read from the player's row
        int64_t price;
    } cases[] = {
        {"sp_PlayerBuyInventorySlot", "", "inventory_slots", rules.inventorySlotPrice},
        {"sp_PlayerBuyShopSlot", "", "shop_slots", rules.shopSlotPrice},
        {"sp_PlayerBuyVIP", "", "vip_until", rules.vipPrice},
        {"sp_PlayerBuyConsealPower", "", "has_conceal", rules.concealPowerPrice},
        {"sp_PlayerBlessedByZeus", "1", "zeus_until", rules.blessingPrices[0]},
        {"sp_PlayerBlessedByZeus", "2", "zeus_until", rules.blessingPrices[1]},
        {"sp_PlayerBlessedByZeus", "3", "zeus_until", rules.blessingPrices[2]},
    };
    // The prices the client shows.
    EXPECT_EQ(rules.vipPrice, 3490);
    EXPECT_EQ(rules.inventorySlotPrice, 980);
    EXPECT_EQ(rules.shopSlotPrice, 1480);
    EXPECT_EQ(rules.concealPowerPrice, 50000);
    EXPECT_EQ(rules.blessingPrices, (std::array<int64_t, 3>{100, 100, 200}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.procedure) + c.type);
        std::vector<std::string> args = {"deniz"};
        if (*c.type) args.emplace_back(c.type);
        for (const int64_t shortBy : {1, 0}) {
            SetPlayer("deniz", "gold = 7, soul = 3, ruby = " + std::to_string(c.price - shortBy) +
                                   ", vip_until = 0, has_conceal = 0, zeus_until = 0");
            const long long before = PlayerNumber("deniz", c.column);
            EXPECT_EQ(Status(c.procedure, args), shortBy ? 409 : 200);
            EXPECT_EQ(Money("deniz"), (Money3{7, 3, shortBy ? c.price - 1 : 0}));
            if (shortBy) {
                EXPECT_EQ(PlayerNumber("deniz", c.column), before) << "nothing granted";
            } else {
                EXPECT_GT(PlayerNumber("deniz", c.column), before) << "granted";
            }
        }
    }
    EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "ZeusBuffType"), "3");
}

TEST_P(EconomyTest, PurchasesGrantTheirServiceOnceAndKeepTheirLimits) {
    const EconomyRules& rules = DefaultRules().economy;
    SetPlayer("deniz", "ruby = 60000");
    ASSERT_EQ(Status("sp_PlayerBuyInventorySlot", {"deniz"}), 200);
    ASSERT_EQ(Status("sp_PlayerBuyShopSlot", {"deniz"}), 200);
    ASSERT_EQ(Status("sp_PlayerBuyShopSlot", {"deniz"}), 200);
    ASSERT_EQ(Status("sp_PlayerBuyVIP", {"deniz"}), 200);
    ASSERT_EQ(Status("sp_PlayerBuyConsealPower", {"deniz"}), 200);
    ASSERT_EQ(Status("sp_PlayerBuyConsealPower", {"deniz"}), 200) << "owning it twice is owning it";
    const std::string login = Call("sp_PlayerLogin", {"deniz", "pw"}).body;
    EXPECT_EQ(Column(login, "BaseInventorySlot"), "21");
    EXPECT_EQ(Column(login, "BaseShopSlot"), "2");
    EXPECT_EQ(Column(login, "IsVIP"), "True");
    EXPECT_EQ(Column(login, "IsHaveConsealPower"), "True");
    // Each paid once; the conceal power owned already cost nothing the second time.
    EXPECT_EQ(Money("deniz"), (Money3{0, 0,
                                      60000 - rules.inventorySlotPrice - 2 * rules.shopSlotPrice -
                                          rules.vipPrice - rules.concealPowerPrice}));

    // A second VIP purchase adds seven days to the time left.
    SetPlayer("deniz", "ruby = " + std::to_string(rules.vipPrice));
    const long long firstEnd = PlayerNumber("deniz", "vip_until");
    ASSERT_EQ(Status("sp_PlayerBuyVIP", {"deniz"}), 200);
    EXPECT_EQ(PlayerNumber("deniz", "vip_until"), firstEnd + 7 * 24 * 3600);

    // Bought slots stop at the rules' limits, and a refused slot costs nothing.
    SetPlayer("mira", "ruby = 5000, inventory_slots = " + std::to_string(rules.maxInventorySlots) +
                          ", shop_slots = " + std::to_string(rules.maxShopSlots));
    EXPECT_EQ(Status("sp_PlayerBuyInventorySlot", {"mira"}), 409);
    EXPECT_EQ(Status("sp_PlayerBuyShopSlot", {"mira"}), 409);
    EXPECT_EQ(PlayerNumber("mira", "inventory_slots"), rules.maxInventorySlots);
    EXPECT_EQ(Money("mira"), (Money3{0, 0, 5000}));

    for (const char* procedure : {"sp_PlayerBuyInventorySlot", "sp_PlayerBuyShopSlot",
                                  "sp_PlayerBuyVIP", "sp_PlayerBuyConsealPower"}) {
        EXPECT_EQ(Status(procedure, {"ghost"}), 404) << procedure;
    }
}

TEST_P(EconomyTest, ConcealPowerSwitchesOnlyWhenOwned) {
    struct Case {
        const char* state;
        int status;
        const char* shown;
    } beforeBuying[] = {{"1", 409, "False"}, {"0", 200, "False"}},
      afterBuying[] = {{"1", 200, "True"}, {"0", 200, "False"}, {"True", 400, "False"},
                       {"", 400, "False"}, {"1", 200, "True"},  {"2", 400, "True"}};
    for (const Case& c : beforeBuying) {
        EXPECT_EQ(Status("sp_PlayerToggleConsealPower", {"deniz", c.state}), c.status) << c.state;
        EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "IsConsealPower"), c.shown);
    }
    SetPlayer("deniz", "ruby = 50000");
    ASSERT_EQ(Status("sp_PlayerBuyConsealPower", {"deniz"}), 200);
    for (const Case& c : afterBuying) {
        EXPECT_EQ(Status("sp_PlayerToggleConsealPower", {"deniz", c.state}), c.status) << c.state;
        EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "IsConsealPower"), c.shown)
            << c.state;
    }
}

// A blessing lasts its hour; the next one comes only four hours after it ran out, and the record's
// timer counts on below zero so the client can tell when.
TEST_P(EconomyTest, BlessingsLastTheirHourAndRenewAfterTheWait) {
    SetPlayer("deniz", "ruby = 1000");
    for (const char* type : {"0", "4", "-1"}) {
        EXPECT_EQ(Status("sp_PlayerBlessedByZeus", {"deniz", type}), 400) << type;
    }
    std::string login = Call("sp_PlayerLogin", {"deniz", "pw"}).body;
    EXPECT_EQ(Column(login, "ZeusBuffType"), "0");
    EXPECT_EQ(Column(login, "ZeusBuffTimer"), "-14401") << "never blessed: one may be taken";

    ASSERT_EQ(Status("sp_PlayerBlessedByZeus", {"deniz", "2"}), 200);
    login = Call("sp_PlayerLogin", {"deniz", "pw"}).body;
    EXPECT_EQ(Column(login, "ZeusBuffType"), "2");
    const long long timer = std::stoll(Column(login, "ZeusBuffTimer"));
    EXPECT_LE(timer, 3600);
    EXPECT_GT(timer, 3000);
    const long long until = PlayerNumber("deniz", "zeus_until");
    const long long now = until - 3600;  // within the seconds the calls took

    // The end of the blessing moved back in time; a minute either side of the wait.
    struct Case {
        long long endedAgo;
        int status;
        const char* shownType;
    } cases[] = {
        {0, 409, "2"},           // still running
        {-1800, 409, "2"},       // half an hour left
        {3600, 409, "0"},        // ran out an hour ago
        {14400 - 60, 409, "0"},  // a minute short of the wait
        {14400 + 60, 200, "1"},  // the wait is over: a new blessing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.endedAgo);
        const long long end = c.endedAgo == 0 ? until : now - c.endedAgo;
        SetPlayer("deniz", "ruby = 1000, zeus_type = 2, zeus_until = " + std::to_string(end));
        EXPECT_EQ(Status("sp_PlayerBlessedByZeus", {"deniz", "1"}), c.status);
        EXPECT_EQ(Money("deniz")[2], c.status == 200 ? 900 : 1000);
        EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "ZeusBuffType"),
                  c.shownType);
    }
    // Long run out: the timer stops one second past the wait.
    SetPlayer("deniz", "zeus_until = 1");
    login = Call("sp_PlayerLogin", {"deniz", "pw"}).body;
    EXPECT_EQ(Column(login, "ZeusBuffType"), "0");
    EXPECT_EQ(Column(login, "ZeusBuffTimer"), "-14401");
}

TEST_P(EconomyTest, ParallelPaymentsWithMoneyForOneLetExactlyOneThrough) {
    constexpr int kBuyers = 8;
    SetPlayer("deniz", "gold = 500, ruby = 100");
    std::atomic<int> accepted{0}, refused{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kBuyers; ++i) {
        threads.emplace_back([&] {
            const int status = Status("sp_PlayerGainMoney", {"deniz", "-400", "0", "-100"});
            (status == 200 ? accepted : refused)++;
            EXPECT_TRUE(status == 200 || status == 409) << status;
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(refused, kBuyers - 1);
    EXPECT_EQ(Money("deniz"), (Money3{100, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Backends, EconomyTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
