// A trade end to end through spire-call against a real spire-service: an item is made, worn,
// counted in the attribute totals, offered in a personal shop and bought by a second player, the
// price going from the buyer to the seller with the item.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "stack.h"

namespace spire::e2e {
namespace {

constexpr double kCallSeconds = 60;

// Runs the operation as the player `as` (password "pw"; signed in first, its ticket sent), or
// with no player for the sign-up and the login; the exit status is expected to be `status`.
std::string Call(const LocalStack& stack, std::vector<std::string> operation,
                 const std::string& as = "", int status = 0) {
    std::vector<std::string> argv{SPIRE_CALL_PATH, "--config", stack.ClientConfigPath()};
    ProcessOptions options;
    if (!as.empty()) {
        argv.insert(argv.end(), {"--login", as});
        options.environment = {"SPIRE_CALL_PASSWORD=pw"};
    }
    argv.insert(argv.end(), operation.begin(), operation.end());
    const ProcessResult result = RunProcess(argv, kCallSeconds, options);
    EXPECT_EQ(result.exitCode, status) << operation[0] << ": " << result.output;
    return result.output;
}

// The first cell of the first record of a table print ("ItemCode ..." header, then rows).
std::string FirstCell(const std::string& table) {
    std::istringstream lines(table);
    std::string header, row;
    std::getline(lines, header);
    std::getline(lines, row);
    return row.substr(0, row.find(' '));
}

// The item code of the first record of the template (records begin "ItemCode ItemTemplateCode").
// Every new character also carries its starter weapons.
std::string CodeOf(const std::string& table, const std::string& templateCode) {
    std::istringstream lines(table);
    std::string row;
    std::getline(lines, row);
    while (std::getline(lines, row)) {
        std::istringstream cells(row);
        std::string code, itemTemplate;
        cells >> code >> itemTemplate;
        if (itemTemplate == templateCode) return code;
    }
    return "";
}

bool HasField(const std::string& record, const std::string& column, const std::string& value) {
    return std::regex_search(record, std::regex(column + "\\s+" + value + "\\s"));
}

TEST(Trade, AnItemIsMadeWornOfferedAndBoughtWithSpireCall) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    for (const char* name : {"seller1", "buyer1"}) {
        ASSERT_NE(Call(stack, {"CreateAccount", std::string(name) + "@example.org", name, "pw"})
                      .find("Successfully created!"),
                  std::string::npos);
    }
    Call(stack, {"GainMoney", "buyer1", "500", "0", "10"}, "buyer1");

    // Made (as a merchant purchase makes it) and worn.
    Call(stack, {"PlayerCreateNewItem", "seller1", "1", "3"}, "seller1");
    const std::string code = CodeOf(Call(stack, {"GetPlayerInventory", "seller1"}, "seller1"), "3");
    ASSERT_FALSE(code.empty());
    Call(stack, {"EquipItem", code}, "seller1");
    EXPECT_EQ(FirstCell(Call(stack, {"GetPlayerEquips", "seller1"}, "seller1")), code);
    // The total is the sum of the item's "Attack Power" lines (a primary one, maybe a secondary).
    const std::string info = Call(stack, {"GetItemFullInfo", code}, "seller1");
    const std::regex line("Attack Power\\s+Add\\s+(\\d+)\\s+(True|False)");
    long long power = 0;
    bool primary = false;
    for (auto it = std::sregex_iterator(info.begin(), info.end(), line);
         it != std::sregex_iterator(); ++it) {
        power += std::stoll((*it)[1].str());
        primary = primary || (*it)[2].str() == "True";
    }
    EXPECT_TRUE(primary) << info;
    const std::string totals = Call(stack, {"GetEquippedItemsAttributes", "seller1"}, "seller1");
    EXPECT_TRUE(std::regex_search(
        totals, std::regex("Melee-Attack Power\\s+" + std::to_string(power) + "\\b")))
        << totals;

    // Offered in the own shop.
    Call(stack, {"UnequipItem", code}, "seller1");
    Call(stack, {"GainMoney", "seller1", "0", "0", "1480"}, "seller1");  // the shop slot's price
    Call(stack, {"BuyShopSlot", "seller1"}, "seller1");
    Call(stack, {"PlayerStoreItem", code, "120", "0", "2"}, "seller1");
    const std::string shop = Call(stack, {"GetShopItemsPersonal", "seller1"}, "buyer1");
    EXPECT_NE(shop.find(" " + code + " "), std::string::npos) << shop;
    // The offer is the seller's: the buyer can neither destroy it nor offer it at its own price,
    // nor make the seller throw it away; the service refuses each and the offer stays.
    Call(stack, {"DestroyItem", code}, "buyer1", 1);
    Call(stack, {"PlayerStoreItem", code, "1", "0", "0"}, "buyer1", 1);
    Call(stack, {"PlayerPickExistingItme", "OnTheFloor", code}, "buyer1");  // sent unawaited
    EXPECT_EQ(Call(stack, {"GetShopItemsPersonal", "seller1"}, "buyer1"), shop);

    // Bought by the second player, as the client buys: the take-over alone, which pays.
    Call(stack, {"PlayerPickExistingItme", "buyer1", code}, "buyer1");
    EXPECT_EQ(CodeOf(Call(stack, {"GetPlayerInventory", "buyer1"}, "buyer1"), "3"), code);
    EXPECT_NE(Call(stack, {"GetShopItemsPersonal", "seller1"}, "buyer1").find("(no records)"),
              std::string::npos);

    const std::string seller = Call(stack, {"LoginToGame", "seller1", "pw"});
    EXPECT_TRUE(HasField(seller, "PlayerGold", "120")) << seller;
    EXPECT_TRUE(HasField(seller, "PlayerRuby", "2")) << seller;
    const std::string buyer = Call(stack, {"LoginToGame", "buyer1", "pw"});
    EXPECT_TRUE(HasField(buyer, "PlayerGold", "380")) << buyer;
    EXPECT_TRUE(HasField(buyer, "PlayerRuby", "8")) << buyer;
}

}  // namespace
}  // namespace spire::e2e
