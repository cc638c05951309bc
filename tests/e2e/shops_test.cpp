// Trade end to end: headless clients against a real game service and room service in the town. A
// player offers an item in its personal shop through the sell popup, a second one buys it while a
// third watches the offer vanish; two buyers race for one offer at the service; a player buys
// from and sells to the gear merchant, and another rerolls an item at the blacksmith. The sums
// are read back from the game service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "stack.h"

namespace spire::e2e {
namespace {

// The account of a character here: its password is "pw" and the name.
SignIn As(const std::string& user) {
    return {user, "pw" + user};
}

// A whole-number column of the character record as the game service holds it now.
std::optional<long long> RecordNumber(const LocalStack& stack, const std::string& user,
                                      const std::string& column) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, "pw" + user});
    std::smatch m;
    if (!std::regex_search(login.output, m, std::regex(column + "\\s+(-?[0-9]+)\\s"))) return {};
    return std::stoll(m[1]);
}

// The item codes of a table print whose records begin "ItemCode ItemTemplateCode".
std::vector<std::string> CodesOf(const std::string& table, const std::string& templateCode) {
    std::istringstream lines(table);
    std::string row;
    std::getline(lines, row);
    std::vector<std::string> codes;
    while (std::getline(lines, row)) {
        std::istringstream cells(row);
        std::string code, itemTemplate;
        cells >> code >> itemTemplate;
        if (itemTemplate == templateCode) codes.push_back(code);
    }
    return codes;
}

std::string Inventory(const LocalStack& stack, const std::string& user) {
    return SpireCall(stack, {"GetPlayerInventory", user}, As(user)).output;
}

bool IsOnline(const LocalStack& stack, const std::string& user) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, "pw" + user});
    return !std::regex_search(login.output, std::regex("OnlineStatu\\s+Offline\\s"));
}

struct Character {
    std::string user;
    int x, y;  // where it stands in the town
};

// New characters standing in the town where given, ready to sign in with the password "pw" and
// the name: a field change counts as a heartbeat, so this waits until each reads as offline.
void CreateInTown(const LocalStack& stack, const std::vector<Character>& characters) {
    for (const Character& c : characters) {
        ASSERT_NE(
            SpireCall(stack, {"CreateAccount", c.user + "@example.org", c.user, "pw" + c.user})
                .output.find("Successfully created!"),
            std::string::npos)
            << c.user;
        const auto hp = RecordNumber(stack, c.user, "PlayerCurrentHealth");
        const auto mp = RecordNumber(stack, c.user, "PlayerCurrentMana");
        ASSERT_TRUE(hp && mp) << c.user;
        ASSERT_EQ(
            SpireCall(stack,
                      {"SyncronizeStats_SetPos", c.user, std::to_string(*hp), std::to_string(*mp),
                       "0", "0", "0", "0", std::to_string(c.x), std::to_string(c.y), "0"},
                      As(c.user))
                .exitCode,
            0)
            << c.user;
        ASSERT_EQ(SpireCall(stack, {"ChangeField", c.user, "Town"}, As(c.user)).exitCode, 0)
            << c.user;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const Character& c : characters) {
        while (IsOnline(stack, c.user)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << c.user << " stays online";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
        }
    }
}

std::string EnterTheTown(const std::string& user) {
    return SignInAndEnterLobby(user, "pw" + user) +
           "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "expect-field PlayerController.Username " +
           user + " 30\n";
}

// A client's screenshot NAME.png, copied to SPIRE_SCREENSHOT_DIR when that is set (the gallery's
// pictures come from here).
void KeepShot(const LocalStack& stack, const std::string& name) {
    const char* dir = std::getenv("SPIRE_SCREENSHOT_DIR");
    if (!dir) return;
    const std::filesystem::path from = stack.Dir().Path() + "/shots/" + name + ".png";
    EXPECT_TRUE(std::filesystem::exists(from)) << from;
    std::error_code error;
    std::filesystem::copy_file(from, std::filesystem::path(dir) / (name + ".png"),
                               std::filesystem::copy_options::overwrite_existing, error);
    EXPECT_FALSE(error) << error.message();
}

// Polls `done` with a watchdog; what a service-side wait needs between two clients' steps.
bool PollUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
    }
    return done();
}

// The seller offers its hat for 40 gold and 1 ruby through the inventory's " Sell " and the
// sell popup; the watcher opens the seller's shop and sees the offer; the buyer buys it from
// the shop, and the watcher's copy of the shop empties. At the service the hat changed hands
// and the price went once from the buyer to the seller.
TEST(Shops, ASaleInAPersonalShopIsWatchedByAThirdPlayer) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    CreateInTown(stack, {{"satici", 61, 33}, {"alici", 57, 33}, {"izleyici", 65, 33}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(SpireCall(stack, {"PlayerCreateNewItem", "satici", "1", "13"}, As("satici")).exitCode,
              0);
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "satici", "0", "0", "1480"}, As("satici")).exitCode,
              0);  // the slot's price
    ASSERT_EQ(SpireCall(stack, {"BuyShopSlot", "satici"}, As("satici")).exitCode, 0);
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "alici", "100", "0", "5"}, As("alici")).exitCode, 0);
    const std::vector<std::string> hat = CodesOf(Inventory(stack, "satici"), "13");
    ASSERT_EQ(hat.size(), 1u);
    const auto sellerGold = RecordNumber(stack, "satici", "PlayerGold");
    const auto sellerRuby = RecordNumber(stack, "satici", "PlayerRuby");
    const auto buyerGold = RecordNumber(stack, "alici", "PlayerGold");
    const auto buyerRuby = RecordNumber(stack, "alici", "PlayerRuby");
    ASSERT_TRUE(sellerGold && sellerRuby && buyerGold && buyerRuby);

    // The hat came last: the third entry, after the two starting weapons that are carried.
    auto seller = StartClient(stack, "satici",
                              EnterTheTown("satici") +
                                  "click PlayerController.MenuToggle\n"
                                  "expect-field PlayerController.myInventory 3 30\n"
                                  "click PlayerController.Inventory.2\n"
                                  "expect-text ItemWindow.recycle \" Sell \" 10\n"
                                  "click ItemWindow.RecycleItem\n"
                                  "type SellPopUpController.goldInput 40\n"
                                  "type SellPopUpController.rubyInput 1\n"
                                  "shot SellPopUp\n"
                                  "click SellPopUpController.yesButton\n"
                                  "expect-field PlayerController.CurrentShopSlot 1 30\n"
                                  "click PlayerController.MenuToggle\n"
                                  "expect-log \"player alici is here\" 120\n"
                                  "expect-field PlayerController.PlayerGold " +
                                  std::to_string(*sellerGold + 40) +
                                  " 120\n"
                                  "quit 0\n");
    ASSERT_TRUE(PollUntil(
        [&] {
            return SpireCall(stack, {"GetShopItemsPersonal", "satici"}, As("izleyici"))
                       .output.find(" " + hat[0] + " ") != std::string::npos;
        },
        kClientSeconds))
        << ReadFile(seller->LogPath());

    auto watcher = StartClient(stack, "izleyici",
                               EnterTheTown("izleyici") +
                                   "expect-log \"player satici is here\" 60\n"
                                   "tap-object Player4D.satici.Hitbox\n"
                                   "expect-field PlayerController.lastShop satici 30\n"
                                   "expect-field PlayerController.shopItemsSelected 1 30\n"
                                   "shot PersonalShop\n"
                                   "expect-field PlayerController.shopItemsSelected 0 " +
                                   std::to_string(kClientSeconds) +
                                   "\n"
                                   "expect-log \"shop of satici changed: 0 offers\" 10\n"
                                   "quit 0\n");
    ASSERT_FALSE(watcher->WaitForLog("shop of satici: 1 offers", kClientSeconds).empty())
        << ReadFile(watcher->LogPath());

    auto buyer = StartClient(stack, "alici",
                             EnterTheTown("alici") +
                                 "expect-log \"player satici is here\" 60\n"
                                 "tap-object Player4D.satici.Hitbox\n"
                                 "expect-field PlayerController.shopItemsSelected 1 30\n"
                                 "click PlayerController.ItemsParentPersonal.0\n"
                                 "expect-text ItemWindow.recycle \" Buy \" 10\n"
                                 "expect-text ItemWindow.tmpPrice 40 10\n"
                                 "click ItemWindow.RecycleItem\n"
                                 "expect-field PlayerController.shopItemsSelected 0 60\n"
                                 "expect-field PlayerController.myInventory 3 60\n"
                                 "quit 0\n");
    EXPECT_EQ(buyer->Wait(kClientSeconds), 0) << ReadFile(buyer->LogPath());
    EXPECT_EQ(watcher->Wait(kClientSeconds), 0) << ReadFile(watcher->LogPath());
    EXPECT_EQ(seller->Wait(kClientSeconds), 0) << ReadFile(seller->LogPath());
    KeepShot(stack, "PersonalShop");
    KeepShot(stack, "SellPopUp");

    EXPECT_EQ(CodesOf(Inventory(stack, "alici"), "13"), hat);
    EXPECT_TRUE(CodesOf(Inventory(stack, "satici"), "13").empty());
    EXPECT_EQ(RecordNumber(stack, "satici", "PlayerGold"), *sellerGold + 40);
    EXPECT_EQ(RecordNumber(stack, "satici", "PlayerRuby"), *sellerRuby + 1);
    EXPECT_EQ(RecordNumber(stack, "alici", "PlayerGold"), *buyerGold - 40);
    EXPECT_EQ(RecordNumber(stack, "alici", "PlayerRuby"), *buyerRuby - 1);
}

// Two buyers take the same offer at once over the client's wire: one gets the item and pays,
// the other is refused and pays nothing, and the seller is paid once.
TEST(Shops, TwoBuyersRaceForOneOffer) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    for (const char* user : {"deniz", "mira", "ozan"})
        ASSERT_NE(SpireCall(stack, {"CreateAccount", std::string(user) + "@example.org", user,
                                    "pw" + std::string(user)})
                      .output.find("Successfully created!"),
                  std::string::npos);
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "deniz", "0", "0", "1480"}, As("deniz")).exitCode,
              0);  // the slot's price
    ASSERT_EQ(SpireCall(stack, {"BuyShopSlot", "deniz"}, As("deniz")).exitCode, 0);
    ASSERT_EQ(SpireCall(stack, {"PlayerCreateNewItem", "deniz", "1", "13"}, As("deniz")).exitCode,
              0);
    const std::vector<std::string> hat = CodesOf(Inventory(stack, "deniz"), "13");
    ASSERT_EQ(hat.size(), 1u);
    ASSERT_EQ(SpireCall(stack, {"PlayerStoreItem", hat[0], "70", "0", "0"}, As("deniz")).exitCode,
              0);
    for (const char* buyer : {"mira", "ozan"})
        ASSERT_EQ(SpireCall(stack, {"GainMoney", buyer, "100", "0", "0"}, As(buyer)).exitCode, 0);
    const auto sellerGold = RecordNumber(stack, "deniz", "PlayerGold");
    const auto miraGold = RecordNumber(stack, "mira", "PlayerGold");
    const auto ozanGold = RecordNumber(stack, "ozan", "PlayerGold");
    ASSERT_TRUE(sellerGold && miraGold && ozanGold);

    std::vector<std::unique_ptr<ChildProcess>> takes;
    for (const char* buyer : {"mira", "ozan"}) {
        ProcessOptions options;
        options.environment = {"SPIRE_CALL_PASSWORD=" + As(buyer).password};
        takes.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{SPIRE_CALL_PATH, "--config", stack.ClientConfigPath(),
                                     "--login", buyer, "PlayerPickExistingItme", buyer, hat[0]},
            stack.Dir().Path() + "/take-" + buyer + ".log", options));
    }
    for (auto& take : takes) EXPECT_EQ(take->Wait(60), 0) << ReadFile(take->LogPath());

    const bool miraWon = CodesOf(Inventory(stack, "mira"), "13") == hat;
    const bool ozanWon = CodesOf(Inventory(stack, "ozan"), "13") == hat;
    EXPECT_NE(miraWon, ozanWon) << "exactly one buyer holds the hat";
    EXPECT_EQ(RecordNumber(stack, "mira", "PlayerGold"), *miraGold - (miraWon ? 70 : 0));
    EXPECT_EQ(RecordNumber(stack, "ozan", "PlayerGold"), *ozanGold - (ozanWon ? 70 : 0));
    EXPECT_EQ(RecordNumber(stack, "deniz", "PlayerGold"), *sellerGold + 70);
    EXPECT_NE(
        SpireCall(stack, {"GetShopItemsPersonal", "deniz"}, As("mira")).output.find("(no records)"),
        std::string::npos);
}

// The place of `code` among the records of a table print (its first column), or -1.
int IndexOf(const std::string& table, const std::string& code) {
    std::istringstream lines(table);
    std::string row;
    std::getline(lines, row);
    for (int i = 0; std::getline(lines, row); ++i)
        if (row.substr(0, row.find(' ')) == code) return i;
    return -1;
}

// At the gear merchant a player buys a potion and a sword and sells a starting weapon; at the
// blacksmith another rerolls an item for the price its caption shows. The service's balances
// are exact.
TEST(Shops, TheGearMerchantAndTheBlacksmithTradeForExactSums) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // Beside the gear merchant (66, 40.6) and the blacksmith (53, 36).
    CreateInTown(stack, {{"tuccar", 66, 39}, {"demirci", 54, 34}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "tuccar", "500", "0", "0"}, As("tuccar")).exitCode, 0);
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "demirci", "5000", "0", "0"}, As("demirci")).exitCode,
              0);
    ASSERT_EQ(
        SpireCall(stack, {"PlayerCreateNewItem", "demirci", "20", "37"}, As("demirci")).exitCode,
        0);
    const auto traderGold = RecordNumber(stack, "tuccar", "PlayerGold");
    const auto smithGold = RecordNumber(stack, "demirci", "PlayerGold");
    ASSERT_TRUE(traderGold && smithGold);
    // What the trader sells: its first carried starting weapon, level 1, at (1 / 2)² + 50.
    const std::string carried = Inventory(stack, "tuccar");
    const std::string starter = carried.substr(
        carried.find('\n') + 1, carried.find(' ', carried.find('\n') + 1) - carried.find('\n') - 1);
    // The smith's level-20 item: each secondary line costs 20 × 15 gold to roll anew.
    const std::string smithBag = Inventory(stack, "demirci");
    const std::vector<std::string> blade = CodesOf(smithBag, "37");
    ASSERT_EQ(blade.size(), 1u);
    const std::string info = SpireCall(stack, {"GetItemFullInfo", blade[0]}, As("demirci")).output;
    const std::regex secondary("\\sFalse\\s");
    const long long secondaries = static_cast<long long>(std::distance(
        std::sregex_iterator(info.begin(), info.end(), secondary), std::sregex_iterator()));
    ASSERT_GT(secondaries, 0) << info;
    const long long reroll = secondaries * 20 * 15;

    // The offers in the merchant's order: 46 (a potion, 25 gold) is the third, 3 (a level-1
    // sword, 100 gold) the seventh.
    auto trader = StartClient(stack, "tuccar",
                              EnterTheTown("tuccar") +
                                  "tap-world 66 41\n"
                                  "expect-field PlayerController.shopItems 35 30\n"
                                  "shot GearMerchant\n"
                                  "click PlayerController.ItemsParentGearMerchantBuy.2\n"
                                  "expect-text ItemWindow.recycle Buy 10\n"
                                  "expect-text ItemWindow.tmpPrice 25 10\n"
                                  "click ItemWindow.RecycleItem\n"
                                  "click PlayerController.ItemsParentGearMerchantBuy.6\n"
                                  "expect-text ItemWindow.tmpPri1 \"+ ??? Attack Power\" 10\n"
                                  "click ItemWindow.RecycleItem\n"
                                  "expect-field PlayerController.PlayerGold " +
                                  std::to_string(*traderGold - 125) +
                                  " 10\n"
                                  "click PlayerController.OpenGearMerchantSellMenu\n"
                                  "click PlayerController.ItemsParentGearMerchantSell.0\n"
                                  "expect-text ItemWindow.recycle Sell 10\n"
                                  "expect-text ItemWindow.tmpPrice 50 10\n"
                                  "click ItemWindow.RecycleItem\n"
                                  "expect-field PlayerController.PlayerGold " +
                                  std::to_string(*traderGold - 125 + 50) +
                                  " 60\n"
                                  "click PlayerController.CloseGearMerchant\n"
                                  "quit 0\n");
    auto smith = StartClient(stack, "demirci",
                             EnterTheTown("demirci") +
                                 "tap-world 53 36.5\n"
                                 "expect-field PlayerController.myInventory 3 30\n"
                                 "shot Blacksmith\n"
                                 "click PlayerController.ItemsParentBlacksmith." +
                                 std::to_string(IndexOf(smithBag, blade[0])) +
                                 "\n"
                                 "expect-text ItemWindow.recycle \"Reroll (" +
                                 std::to_string(reroll) +
                                 " Golds)\" 10\n"
                                 "click ItemWindow.RecycleItem\n"
                                 "expect-field PlayerController.PlayerGold " +
                                 std::to_string(*smithGold - reroll) +
                                 " 60\n"
                                 "quit 0\n");
    EXPECT_EQ(trader->Wait(kClientSeconds), 0) << ReadFile(trader->LogPath());
    EXPECT_EQ(smith->Wait(kClientSeconds), 0) << ReadFile(smith->LogPath());
    KeepShot(stack, "GearMerchant");
    KeepShot(stack, "Blacksmith");

    EXPECT_EQ(RecordNumber(stack, "tuccar", "PlayerGold"), *traderGold - 125 + 50);
    // The purchases' items were sent without waiting; they are there once the service took them.
    EXPECT_TRUE(PollUntil(
        [&] {
            const std::string bag = Inventory(stack, "tuccar");
            return CodesOf(bag, "46").size() == 1 && CodesOf(bag, "3").size() == 1 &&
                   IndexOf(bag, starter) < 0;
        },
        30))
        << Inventory(stack, "tuccar");
    EXPECT_EQ(RecordNumber(stack, "demirci", "PlayerGold"), *smithGold - reroll);
    EXPECT_NE(SpireCall(stack, {"GetItemFullInfo", blade[0]}, As("demirci")).output, info)
        << "the secondary lines were rolled anew";
}

}  // namespace
}  // namespace spire::e2e
