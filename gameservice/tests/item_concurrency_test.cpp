// Races over real HTTP connections on loopback, one connection per player: the invariants hold
// whatever order the database workers run the requests in.
#include <atomic>
#include <latch>
#include <thread>

#include "economy_fixture.h"

namespace spire::gameservice::test {
namespace {

// Sends competing requests from several threads at once, each over its own connection, against
// SQLite and against PostgreSQL. A test prepares players and items through the fixture, holds its
// threads at a latch, joins them and then reads the stored state. Which thread wins is left open,
// so the checks are on what must hold either way: how many succeed, where the items are and what
// the money adds up to. Results from the threads go into atomics or a slot per thread and are read
// after the joins.
class ItemRaceTest : public EconomyTest {
  protected:
    void SetUp() override {
        EconomyTest::SetUp();
        // A skip in the base SetUp just returns from that function, so without this check the
        // server would be started on a fixture that was not set up.
        if (IsSkipped()) return;
        m_port = ServeHttp();
    }

    // One request on a connection of its own thread.
    int Send(HttpClient& client, const std::string& procedure,
             const std::vector<std::string>& args) {
        return client
            .Get(ProcedureTarget(m_config, procedure, args),
                 RightfulHeaders(m_config, procedure, args))
            .status;
    }

    uint16_t m_port = 0;
};

// The purchase is the take-over alone: the service moves the offer's prices with the item, so
// the loser of each race pays nothing and the seller is paid once per item.
TEST_P(ItemRaceTest, TwoBuyersForOneOfferGetOneItemAndPayOnceBetweenThem) {
    CreatePlayer("ozan");
    // With a single shop slot, a round can store its offer only if the sale of the round before
    // gave the slot back.
    SetPlayer("deniz", "shop_slots = 1");
    // Twelve rounds cost at most 600 gold and 24 rubies, so neither buyer can run out, and a
    // refusal comes from losing the race and not from lack of money.
    SetPlayer("mira", "gold = 10000, ruby = 100");
    SetPlayer("ozan", "gold = 10000, ruby = 100");
    constexpr int kRounds = 12;
    int miraWins = 0;
    for (int round = 0; round < kRounds; ++round) {
        const long long code = NewItem("deniz", 5, 13);
        // The prices are in the order gold, soul, ruby: 50 gold and 2 rubies.
        ASSERT_EQ(Status("sp_PlayerStoreItem", {std::to_string(code), "50", "0", "2"}), 200);
        // A latch works once, so each round needs a new one.
        std::latch start(2);
        int picked[2] = {0, 0};
        const char* buyers[2] = {"mira", "ozan"};
        std::vector<std::thread> threads;
        for (int b = 0; b < 2; ++b) {
            // The index is captured by value because the loop changes it while the threads run.
            // Each thread writes its own element of picked, so no lock is needed.
            threads.emplace_back([&, b] {
                HttpClient client(m_port);
                // The connection is set up before the latch, which keeps the requests themselves
                // close together.
                start.arrive_and_wait();
                picked[b] =
                    Send(client, "sp_PlayerPickExistingItme", {buyers[b], std::to_string(code)});
            });
        }
        for (std::thread& t : threads) t.join();
        // Exactly one 200: two would mean the item was sold twice, none that the buyers blocked
        // each other.
        ASSERT_EQ((picked[0] == 200) + (picked[1] == 200), 1) << picked[0] << " " << picked[1];
        EXPECT_EQ(picked[0] == 200 ? picked[1] : picked[0], 409);
        miraWins += picked[0] == 200;
        EXPECT_TRUE(Shop("deniz").empty());
        EXPECT_EQ(PlayerNumber("deniz", "current_shop_slots"), 0);
        // Each buyer has paid for exactly the items it holds.
        for (const char* buyer : buyers) {
            const long long held = static_cast<long long>(Inventory(buyer).size());
            // A buyer who has won 7 items so far must have 10000 - 350 = 9650 gold and 100 - 14 =
            // 86 rubies. A loser who was charged would fall below that.
            EXPECT_EQ(Money(buyer)[0], 10000 - 50 * held) << buyer << " round " << round;
            EXPECT_EQ(Money(buyer)[2], 100 - 2 * held) << buyer << " round " << round;
        }
    }
    EXPECT_EQ(Inventory("mira").size() + Inventory("ozan").size(), static_cast<size_t>(kRounds));
    EXPECT_EQ(static_cast<int>(Inventory("mira").size()), miraWins);
    // The count over the whole table shows that no race left a copy behind, not even one outside
    // the two inventories.
    EXPECT_EQ(QueryNumber(m_url, "SELECT COUNT(*) FROM items"), kRounds);
    EXPECT_EQ(Money("deniz")[0], 50 * kRounds);
    EXPECT_EQ(Money("deniz")[2], 2 * kRounds);
    // The buyers together are short by 600 gold, the amount the seller received, so no money was
    // made or lost.
    EXPECT_EQ(Money("mira")[0] + Money("ozan")[0], 20000 - 50 * kRounds);
}

TEST_P(ItemRaceTest, ParallelPurchasesWithMoneyForOneBuyOne) {
    constexpr int kParallel = 6;
    // Each thread pays 60 gold and 20 soul. The first payment leaves 40 and 0, too little for any
    // other.
    SetPlayer("deniz", "gold = 100, soul = 20");
    std::latch start(kParallel);
    std::atomic<int> paid{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kParallel; ++i) {
        threads.emplace_back([&] {
            HttpClient client(m_port);
            start.arrive_and_wait();
            // A thread whose payment is refused stops here and must not go on to create the item.
            // Payment and item are two separate requests in this flow, so the payment alone
            // decides the race.
            if (Send(client, "sp_PlayerGainMoney", {"deniz", "-60", "-20", "0"}) != 200) return;
            ++paid;
            EXPECT_EQ(Send(client, "sp_PlayerCreateNewItem", {"deniz", "1", "3"}), 200);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(paid, 1);
    EXPECT_EQ(Money("deniz"), (std::vector<long long>{40, 0, 0}));
    EXPECT_EQ(Inventory("deniz").size(), 1u);
}

TEST_P(ItemRaceTest, ParallelCollectionStopsExactlyAtTheStackLimit) {
    // The stack starts at 140 and the limit is 150, which leaves room for 10.
    ASSERT_EQ(Status("sp_PlayerBuyStackables", {"deniz", "0", "1", "140"}), 200);
    const std::string stack = Inventory("deniz")[0].at("ItemCode");
    constexpr int kThreads = 4;
    constexpr int kEach = 5;  // 20 pickups onto a stack with room for 10
    std::latch start(kThreads);
    std::atomic<int> taken{0}, full{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            HttpClient client(m_port);
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                // Every thread believes the stack holds 140: the service counts units, not claims.
                const int status =
                    Send(client, "sp_PlayerCollectItem", {"deniz", stack, "1", "141"});
                (status == 200 ? taken : full)++;
                // A full stack must be refused with 409; any other status would be hidden in the
                // "full" count without this check.
                EXPECT_TRUE(status == 200 || status == 409) << status;
            }
        });
    }
    for (std::thread& t : threads) t.join();
    // Of the 20 attempts 10 fit and 10 are refused. More successes than 10 would mean that two
    // threads had both counted the same free place.
    EXPECT_EQ(taken, 10);
    EXPECT_EQ(full, kThreads * kEach - 10);
    const auto inventory = Inventory("deniz");
    ASSERT_EQ(inventory.size(), 1u);
    EXPECT_EQ(inventory[0].at("Stack"), "150");
}

TEST_P(ItemRaceTest, ParallelEquipsLeaveOneItemInTheSlot) {
    SetPlayer("deniz", "base_level = 50");
    std::vector<long long> swords;
    for (int i = 0; i < 4; ++i) swords.push_back(NewItem("deniz", 1, 3));
    for (int round = 0; round < 5; ++round) {
        std::latch start(static_cast<ptrdiff_t>(swords.size()));
        std::vector<std::thread> threads;
        for (const long long sword : swords) {
            threads.emplace_back([&, sword] {
                HttpClient client(m_port);
                start.arrive_and_wait();
                // All four must succeed: an equip that comes later puts the sword worn before it
                // back into the inventory instead of failing.
                EXPECT_EQ(Send(client, "sp_PlayerEquipItem", {std::to_string(sword)}), 200);
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(Equips("deniz").size(), 1u);
        // Four swords, one worn, so three must be in the inventory; fewer would mean one was lost
        // in the exchange.
        EXPECT_EQ(Inventory("deniz").size(), swords.size() - 1);
        const auto worn = Equips("deniz");
        // Stops the test before worn[0] is read from an empty list.
        ASSERT_EQ(worn.size(), 1u);
        // Takes the winner off again, so the next round also starts with four swords in the
        // inventory.
        ASSERT_EQ(Status("sp_PlayerUnequipItem", {worn[0].at("ItemCode")}), 200);
    }
}

TEST_P(ItemRaceTest, TwoPlayersReachingForOneDropGetItOnce) {
    constexpr int kRounds = 10;
    for (int round = 0; round < kRounds; ++round) {
        const long long code = NewItem("deniz", 1, 9);
        // The item is first moved from deniz to the floor, so both players start the race without
        // it.
        ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"OnTheFloor", std::to_string(code)}), 200);
        std::latch start(2);
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        for (const char* who : {"mira", "deniz"}) {
            threads.emplace_back([&, who] {
                HttpClient client(m_port);
                start.arrive_and_wait();
                // The comparison adds 1 for a success and 0 otherwise.
                ok += Send(client, "sp_PlayerPickExistingItme", {who, std::to_string(code)}) == 200;
            });
        }
        for (std::thread& t : threads) t.join();
        // The second one finds it in the first one's inventory.
        EXPECT_EQ(ok, 1);
    }
    // Ten drops give ten items between the two players, however the wins are shared out.
    EXPECT_EQ(Inventory("mira").size() + Inventory("deniz").size(), static_cast<size_t>(kRounds));
}

// Each test runs once per backend, with the backend's name in the test's name, so a failure shows
// which database it belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, ItemRaceTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
