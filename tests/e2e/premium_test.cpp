// The premium services end to end: three headless clients in the town against a real game service
// and room service. One player, given rubies through spire-call, buys VIP and the conceal power
// on the ruby shop page, exchanges rubies for gold, hides its level and takes a blessing from Zeus;
// a second player in the room sees the purple name's status and "???" as they happen, a third
// who joins later sees them from the player's properties, and the service's sums are exact.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

#include "stack.h"

namespace spire::e2e {
namespace {

std::string CreateAccount(const LocalStack& stack, const std::string& user,
                          const std::string& password) {
    return SpireCall(stack, {"CreateAccount", user + "@example.org", user, password}).output;
}

std::string Record(const LocalStack& stack, const std::string& user, const std::string& password) {
    return SpireCall(stack, {"LoginToGame", user, password}).output;
}

std::optional<std::string> Column(const std::string& record, const std::string& column) {
    std::smatch m;
    if (!std::regex_search(record, m, std::regex(column + "\\s+(\\S+)\\s"))) return {};
    return m[1].str();
}

// Polls the record until `column` reads `expected`; the value last read.
std::optional<std::string> WaitForColumn(const LocalStack& stack, const std::string& user,
                                         const std::string& password, const std::string& column,
                                         const std::string& expected, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::optional<std::string> value;
    while (std::chrono::steady_clock::now() < end) {
        value = Column(Record(stack, user, password), column);
        if (value == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
    }
    return value;
}

std::string EnterTheTownAs(const std::string& user) {
    return "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "expect-field PlayerController.Username " +
           user + " 30\n";
}

// Script lines: the question shown, answered yes.
std::string Confirm(const std::string& question) {
    return "expect-text PopUpController.descriptionText \"" + question +
           "\" 5\n"
           "click PopUpController.yesButton\n";
}

TEST(Premium, PurchasesConcealingABlessingAndTheExchangeSeenEverywhereAndExactAtTheService) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    for (const auto& [user, password] : {std::pair<std::string, std::string>{"patron", "ruby777"},
                                         {"bee", "buzz123"},
                                         {"cee", "late456"}}) {
        ASSERT_NE(CreateAccount(stack, user, password).find("Successfully created!"),
                  std::string::npos)
            << user;
    }
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "patron", "0", "0", "60000"}, {"patron", "ruby777"})
                  .exitCode,
              0);
    // Without rubies a purchase is refused at the service (409), whatever a client sends.
    ASSERT_EQ(SpireCall(stack, {"PlayerBuyVIP", "bee"}, {"bee", "buzz123"}).exitCode, 1);
    EXPECT_EQ(Column(Record(stack, "bee", "buzz123"), "IsVIP"), "False");

    auto patron = StartClient(
        stack, "patron",
        SignInAndEnterLobby("patron", "ruby777") + EnterTheTownAs("patron") +
            "expect-field PlayerController.PlayerRuby 60000\n"
            "expect-log \"player bee is here\" 120\n"
            // The ruby shop: VIP, the conceal power (once only).
            "click PlayerController.MenuToggle\n"
            "click PlayerController.OpenShopMenu\n"
            "click PlayerController.buy7DaysVIP\n" +
            Confirm("You are buying 7 Days VIP for 3.490 Ruby. Want to continue?") +
            "expect-field PlayerController.IsVIP True\n"
            "expect-field PlayerController.PlayerRuby 56510\n"
            "click PlayerController.buyConsealPower\n" +
            Confirm("You are buying Conseal Power for 50.000 Ruby. Want to continue?") +
            "expect-field PlayerController.IsHaveConsealPower True\n"
            "click PlayerController.buyConsealPower\n"
            "expect-text PlayerController.WarningMessage \"You are already have this ability.\" 5\n"
            // The exchange: 250 gold typed gives 2 rubies for 200 gold; "abc" gives nothing to
            // exchange, which is refused.
            "type PlayerController.Exchange_Gold 250\n"
            "expect-text PlayerController.Exchange_Ruby 2 1\n"
            "expect-text PlayerController.Exchange_Gold 200 1\n"
            "click PlayerController.DoExchange\n" +
            Confirm("Are you sure to Exchance 2 Rubys for 200 Golds?") +
            "type PlayerController.Exchange_Ruby abc\n"
            "expect-text PlayerController.Exchange_Ruby 0 1\n"
            "expect-text PlayerController.Exchange_Gold 0 1\n"
            "click PlayerController.DoExchange\n"
            "expect-text PlayerController.WarningMessage \"You don't have enough Ruby!\" 5\n"
            "shot patron-shop\n"
            "click PlayerController.MenuToggle\n"
            // The level hidden.
            "click PlayerController.ConsealPower_Toggle\n"
            "expect-text PlayerController.LevelText ??? 5\n"
            "expect-text PlayerController.ConsealPower_Toggle_Text On 5\n"
            // Zeus, tapped in the town, blesses; the patron steps towards the square first so he
            // is on the screen.
            "tap-world 67 36\n"
            "expect-field PlayerController.moving true 5\n"
            "expect-field PlayerController.moving false 30\n"
            "tap-object Objects/Zeus\n"
            "click PlayerController.ZeusBuff_Strength\n" +
            Confirm("Are you sure to have Bless of Strength for 100 Ruby?") +
            "click PlayerController.ZeusBuff_Strength\n"
            "expect-text PlayerController.WarningMessage "
            "\"You must wait for a while to get another bless.\" 5\n"
            "shot patron-blessed\n"
            "click PlayerController.CloseZeusMenu\n"
            // The synchronisation brings the service's balances.
            "expect-field PlayerController.PlayerRuby 6408 30\n"
            "expect-field PlayerController.PlayerGold 200 30\n"
            "expect-log \"player cee is here\" 170\n"
            "wait 600\n");
    auto bee = StartClient(stack, "bee",
                           SignInAndEnterLobby("bee", "buzz123") + EnterTheTownAs("bee") +
                               "expect-log \"player patron is here\" 120\n"
                               "expect-field Player4D.patron.IsVIP True 170\n"
                               "expect-text Player4D.patron.LevelText ??? 170\n"
                               "expect-field Player4D.patron.IsConsealPower True 5\n"
                               "shot bee-saw-patron\n"
                               "quit 0\n");
    ASSERT_EQ(bee->Wait(kClientSeconds * 2), 0) << ReadFile(bee->LogPath());
    ASSERT_FALSE(patron->WaitForLog("screenshot .*patron-blessed", kClientSeconds).empty())
        << ReadFile(patron->LogPath());

    // A player who comes after: the statuses come with the player's properties.
    auto cee = StartClient(stack, "cee",
                           SignInAndEnterLobby("cee", "late456") + EnterTheTownAs("cee") +
                               "expect-log \"player patron is here\" 120\n"
                               "expect-field Player4D.patron.IsVIP True 10\n"
                               "expect-text Player4D.patron.LevelText ??? 10\n"
                               "shot cee-saw-patron\n"
                               "quit 0\n");
    EXPECT_EQ(cee->Wait(kClientSeconds), 0) << ReadFile(cee->LogPath());
    EXPECT_FALSE(patron->WaitForLog("player cee is here", kClientSeconds).empty())
        << ReadFile(patron->LogPath());
    EXPECT_EQ(patron->Stop(), 0) << ReadFile(patron->LogPath());
    EXPECT_NE(ReadFile(patron->LogPath()).find("screenshot"), std::string::npos)
        << "the patron's script reached its shots";

    // 60000 - 3490 (VIP) - 50000 (conceal power) - 2 (exchanged) - 100 (blessing); 2 x 100 gold.
    EXPECT_EQ(WaitForColumn(stack, "patron", "ruby777", "PlayerRuby", "6408", 30), "6408");
    const std::string record = Record(stack, "patron", "ruby777");
    EXPECT_EQ(Column(record, "PlayerGold"), "200") << record;
    EXPECT_EQ(Column(record, "IsVIP"), "True") << record;
    EXPECT_EQ(Column(record, "IsHaveConsealPower"), "True") << record;
    EXPECT_EQ(Column(record, "IsConsealPower"), "True") << record;
    EXPECT_EQ(Column(record, "ZeusBuffType"), "1") << record;
    const long long timer = std::stoll(Column(record, "ZeusBuffTimer").value_or("0"));
    EXPECT_GT(timer, 3000);
    EXPECT_LE(timer, 3600);
}

}  // namespace
}  // namespace spire::e2e
