// Item procedures, on SQLite and on PostgreSQL alike: the seed data, the reads the client makes,
// and every move of an item with its refusals.
#include <set>

#include "contract_files.h"
#include "economy_fixture.h"

namespace spire::gameservice::test {
namespace {

// Adds nothing to EconomyTest; it gives these tests a suite name of their own, which the
// instantiation at the end runs once per backend. Any SQL written in a test body therefore has to
// be valid on both databases.
class ItemTest : public EconomyTest {};

using RowMap = std::map<std::string, std::string>;

// Item codes are numbers in the tests but travel to the procedures as text, and the same text is
// joined into the SQL statements further down.
std::string Code(long long code) {
    return std::to_string(code);
}

TEST_P(ItemTest, TemplatesCarryTheFixedMeaningsOfTheClient) {
    const auto rows = Rows(Call("sp_PlayerGetAllItemTemplates", {}).body);
    ASSERT_EQ(rows.size(), 112u);
    // Keyed by number, so the order of the rows does not matter. A code that came twice would
    // leave the map with fewer than 112 entries, and at() in the loop would throw on the one left
    // out.
    std::map<int, RowMap> byCode;
    for (const RowMap& row : rows) byCode[std::stoi(row.at("ItemTemplateCode"))] = row;
    ASSERT_EQ(byCode.begin()->first, 1);
    ASSERT_EQ(byCode.rbegin()->first, 112);
    for (int code = 1; code <= 112; ++code) {
        const RowMap& t = byCode.at(code);
        // Checked in both directions for each code: a potion without the flag fails, and so does
        // any other template that has it.
        const bool potion = code == 1 || code == 2 || (code >= 46 && code <= 49);
        EXPECT_EQ(t.at("Stackable"), potion ? "True" : "False") << code;
        // The item window selects potions by the word in their name, and only potions.
        EXPECT_EQ(t.at("ItemTemplateName").find("Potion") != std::string::npos, potion) << code;
        EXPECT_FALSE(t.at("ItemTypeDescription").empty()) << code;
    }
    // These four are pinned by exact name because other tests here create bags and keys by bare
    // code, such as 110 and 112.
    EXPECT_EQ(byCode[109].at("ItemTemplateName"), "Soul Bag");
    EXPECT_EQ(byCode[110].at("ItemTemplateName"), "Gold Bag");
    EXPECT_EQ(byCode[111].at("ItemTemplateName"), "Ruby Bag");
    EXPECT_EQ(byCode[112].at("ItemTemplateName"), "Dungeon Key");
    // The six melee ranks, 72 among them.
    for (int code = 70; code <= 75; ++code) {
        // rfind with position 0 can match only at the very start, so this is a prefix test;
        // whatever follows the prefix is left open.
        EXPECT_EQ(byCode[code].at("ItemTemplateName").rfind("Warrior Token ", 0), 0u) << code;
        EXPECT_EQ(byCode[code].at("ItemTypeCode"), "13") << code;
    }
}

TEST_P(ItemTest, NewItemsRollThePrimaryLineTheMerchantPreviews) {
    // The cases create 38 items for one player and remove none, so the capacity is raised far
    // enough that no creation is refused for want of room.
    SetPlayer("deniz", "inventory_slots = 400");
    // The merchant window's preview: first primary line by template (fixed values where shown).
    struct Case {
        std::vector<int> templates;
        // An empty name marks templates that have no attribute lines at all.
        const char* attribute;
        int fixed;  // 0: rolled
    } cases[] = {
        {{6, 7, 8}, "Attack Power", 16}, {{3, 5, 34, 45, 96, 100}, "Attack Power", 0},
        {{106, 108}, "Attack Power", 4}, {{9, 20, 33, 91, 95}, "Armor", 0},
        {{50, 54}, "Max HP", 0},         {{55, 59}, "Max MP", 0},
        {{60, 64}, "Speed", 0},          {{65, 69}, "Exp On Kill", 0},
        {{70, 72, 75}, "Melee", 0},      {{76, 80}, "Distance", 0},
        {{81, 85}, "Magic", 0},          {{86, 90}, "Defense", 0},
        {{101, 105}, "Damage", 0},       {{1, 109, 112}, "", 0},
    };
    for (const Case& c : cases) {
        for (const int t : c.templates) {
            const long long code = NewItem("deniz", 10, t);
            // The reply has one row per attribute line, and each row repeats the item's own
            // columns such as template, level and store type. The emptiness check must stop the
            // test before info[0] is read.
            const auto info = FullInfo(code);
            ASSERT_FALSE(info.empty()) << t;
            const RowMap& first = info[0];
            EXPECT_EQ(first.at("ItemTemplateCode"), std::to_string(t));
            EXPECT_EQ(first.at("StoreTypeCode"), "1");
            EXPECT_EQ(first.at("AttributeName"), c.attribute) << t;
            // The single row of an item without lines has no attribute to check, so the rest of
            // the loop body does not apply to it.
            if (*c.attribute == '\0') {
                EXPECT_EQ(info.size(), 1u) << "an item without lines has one row, template " << t;
                continue;
            }
            EXPECT_EQ(first.at("IsPrimary"), "True") << t;
            if (c.fixed) {
                EXPECT_EQ(first.at("AttributeValue"), std::to_string(c.fixed)) << t;
            }
            // Primary lines come first; secondary names are never repeated on one item.
            std::set<std::string> secondary;
            // Once set, this stays set for the item, so a primary line found after any secondary
            // one fails. Other tests depend on that order when they read the primary line from row
            // 0.
            bool seenSecondary = false;
            for (const RowMap& line : info) {
                // insert() returns false in second when the name is already in the set, which is
                // how a repeated secondary line shows up.
                if (line.at("IsPrimary") == "False") {
                    seenSecondary = true;
                    EXPECT_TRUE(secondary.insert(line.at("AttributeName")).second) << t;
                } else {
                    EXPECT_FALSE(seenSecondary) << t;
                }
                // Rolled values are not known in advance, so only their sign is checked here; the
                // fixed ones were compared exactly above.
                EXPECT_GT(std::stoll(line.at("AttributeValue")), 0) << t;
                EXPECT_EQ(line.at("ItemLevel"), "10");
            }
        }
    }
}

TEST_P(ItemTest, TheGearMerchantSellsTemplatesNotItems) {
    const auto offers = Rows(Call("sp_PlayerGetShopItems", {"1"}).body);
    ASSERT_GE(offers.size(), 6u);
    bool potion46 = false;
    for (const RowMap& o : offers) {
        // A row maps column names to values, so count() tells whether the column was sent at all,
        // which an empty value would not.
        EXPECT_EQ(o.count("ItemCode"), 0u) << "merchant offers carry no item code";
        for (const char* column : {"ItemTemplateName", "ItemTemplateCode", "ItemLevel", "IsBuy",
                                   "GoldPrice", "SoulPrice", "RubyPrice"}) {
            EXPECT_EQ(o.count(column), 1u) << column;
        }
        // The loop may pass over many offers; the flag makes sure the price check really ran for
        // template 46 and was not skipped because the offer was absent.
        if (o.at("ItemTemplateCode") == "46") {
            potion46 = true;
            EXPECT_EQ(o.at("GoldPrice"), "25");
        }
    }
    EXPECT_TRUE(potion46);
    // An unknown merchant is answered with an empty list, while an unknown player's personal shop
    // is refused with 404 in the next test.
    EXPECT_TRUE(Rows(Call("sp_PlayerGetShopItems", {"99"}).body).empty());
}

TEST_P(ItemTest, UnknownItemsAccountsAndTemplatesAreRefused) {
    // A code or user that does not exist gives 404, an argument outside its range 400. Template
    // codes 0 and 113 lie just outside the 1 to 112 of the catalogue, and levels -1 and 1001 are
    // refused in the same way.
    struct Case {
        const char* procedure;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"sp_PlayerGetItemFullInfo", {"424242"}, 404},
        {"sp_PlayerGetItemFullInfo", {"-1"}, 404},
        {"sp_PlayerEquipItem", {"424242"}, 404},
        {"sp_PlayerUnequipItem", {"0"}, 404},
        {"sp_ConsumeItem", {"424242"}, 404},
        {"sp_DestroyItem", {"424242"}, 404},
        {"sp_RecycleItem", {"424242"}, 404},
        {"sp_PlayerStoreItem", {"424242", "1", "1", "1"}, 404},
        {"sp_PlayerPickExistingItme", {"deniz", "424242"}, 404},
        {"sp_PlayerPickExistingItme", {"OnTheFloor", "424242"}, 404},
        {"sp_PlayerGetInventory", {"ghost"}, 404},
        {"sp_PlayerGetEquips", {"ghost"}, 404},
        {"sp_PlayerGetEquipItemsAttributes", {"ghost"}, 404},
        {"sp_PlayerGetShopItemsPersonal", {"ghost"}, 404},
        {"sp_PlayerCreateNewItem", {"ghost", "1", "3"}, 404},
        {"sp_PlayerCreateNewItem", {"deniz", "1", "113"}, 400},
        {"sp_PlayerCreateNewItem", {"deniz", "1", "0"}, 400},
        {"sp_PlayerCreateNewItem", {"deniz", "-1", "3"}, 400},
        {"sp_PlayerCreateNewItem", {"deniz", "1001", "3"}, 400},
        {"sp_PlayerDropNewItemFromMob", {"deniz", "5", "999"}, 400},
        {"sp_PlayerBuyStackables", {"deniz", "0", "113", "5"}, 400},
        {"sp_PlayerCollectItem", {"deniz", "0", "113", "1"}, 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Status(c.procedure, c.args), c.status) << c.procedure << " " << c.args[0];
    }
    EXPECT_TRUE(Inventory("deniz").empty());
    // The inventory shows only what deniz carries. Counting the whole table also catches an item
    // that a refused call left with another owner or with none.
    EXPECT_EQ(QueryNumber(m_url, "SELECT COUNT(*) FROM items"), 0);
}

TEST_P(ItemTest, EquippingKeepsOneItemPerSlotAndFeedsTheClassTotals) {
    // Level 30 is enough to wear the items of levels 10, 20 and 5, and is one short of the level
    // 31 item refused further down.
    SetPlayer("deniz", "base_level = 30");
    const long long sword = NewItem("deniz", 10, 3);
    const long long sword2 = NewItem("deniz", 20, 34);
    const long long hat = NewItem("deniz", 5, 13);
    const long long potion = NewItem("deniz", 0, 1);
    // Reads row 0, which is the primary line because primary lines are listed first.
    const auto primary = [&](long long code) {
        return std::stoll(FullInfo(code)[0].at("AttributeValue"));
    };

    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(sword)}), 200);
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(hat)}), 200);
    EXPECT_EQ(FullInfo(sword)[0].at("StoreTypeCode"), "2");
    EXPECT_EQ(Equips("deniz").size(), 2u);
    // Four items were created and two are worn, so the second sword and the potion remain.
    EXPECT_EQ(Inventory("deniz").size(), 2u);
    // A sword counts for melee only; a hat for every class. Sums are of every line of the name.
    std::map<std::string, long long> expected;
    // The expected sums are built from the items' own lines, since the values are rolled anew on
    // each run. A hat line of Armor 4, for example, adds 4 to Melee-Armor, Distance-Armor and
    // Magic-Armor, while a sword line of 12 adds 12 to the Melee key alone.
    for (const long long code : {sword, hat}) {
        for (const RowMap& line : FullInfo(code)) {
            for (const char* cls : {"Melee", "Distance", "Magic"}) {
                if (code == sword && std::string(cls) != "Melee") continue;
                expected[std::string(cls) + "-" + line.at("AttributeName")] +=
                    std::stoll(line.at("AttributeValue"));
            }
        }
    }
    // Whole maps are compared, so an extra key, such as a sword line counted for Magic, fails as
    // surely as a wrong sum.
    EXPECT_EQ(Totals("deniz"), expected);
    // At least, not equal: a further line of the same name on either worn item adds to the same
    // total.
    EXPECT_GE(Totals("deniz")["Melee-Attack Power"], primary(sword));

    // The second sword takes the slot; the first goes back to the inventory.
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(sword2)}), 200);
    EXPECT_EQ(FullInfo(sword)[0].at("StoreTypeCode"), "1");
    const auto equips = Equips("deniz");
    // Still two: the hat and the second sword. The swap neither wore both swords nor disturbed the
    // other slot.
    ASSERT_EQ(equips.size(), 2u);
    for (const RowMap& e : equips) EXPECT_NE(e.at("ItemCode"), Code(sword));

    // The level 31 item is created while this array is being built. The last two rows are accepted
    // calls rather than refusals: asking for a state the item is already in succeeds and changes
    // nothing.
    struct Case {
        long long code;
        const char* procedure;
        int status;
    } refusals[] = {
        {potion, "sp_PlayerEquipItem", 409},                   // no equip slot
        {NewItem("deniz", 31, 4), "sp_PlayerEquipItem", 409},  // above the character's level
        {sword, "sp_PlayerUnequipItem", 200},  // already in the inventory: nothing to do
        {sword2, "sp_PlayerEquipItem", 200},   // already worn
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Status(c.procedure, {Code(c.code)}), c.status) << c.code;

    ASSERT_EQ(Status("sp_PlayerUnequipItem", {Code(hat)}), 200);
    EXPECT_EQ(FullInfo(hat)[0].at("StoreTypeCode"), "1");
    // Taking off into a full inventory is refused; the item stays worn.
    SetPlayer("deniz", "inventory_slots = 0, base_level = 1");
    // The level had to drop along with the slots, because every 20 base levels add a slot: 0
    // bought at level 30 still gives 1, at level 1 it gives none. The lower level does not take
    // off the level 20 sword.
    EXPECT_EQ(Status("sp_PlayerUnequipItem", {Code(sword2)}), 409);
    EXPECT_EQ(FullInfo(sword2)[0].at("StoreTypeCode"), "2");
}

TEST_P(ItemTest, PotionsAreConsumedOneUnitAtATime) {
    // The arguments are player, level, template and count. Two units of one potion form a single
    // entry with a stack of 2.
    ASSERT_EQ(Status("sp_PlayerBuyStackables", {"deniz", "0", "46", "2"}), 200);
    // The code of the new stack is read back from the inventory, where it is the only entry.
    const long long stack = std::stoll(Inventory("deniz")[0].at("ItemCode"));
    ASSERT_EQ(Status("sp_ConsumeItem", {Code(stack)}), 200);
    EXPECT_EQ(Inventory("deniz")[0].at("Stack"), "1");
    ASSERT_EQ(Status("sp_ConsumeItem", {Code(stack)}), 200);
    EXPECT_TRUE(Inventory("deniz").empty()) << "the last unit removes the entry";
    // With its last unit the entry itself is gone, so the same code is now unknown rather than
    // empty.
    EXPECT_EQ(Status("sp_ConsumeItem", {Code(stack)}), 404);
    const long long sword = NewItem("deniz", 1, 3);
    // The item exists but is not consumable, hence 409 and not 404, and it must still be in the
    // inventory afterwards.
    EXPECT_EQ(Status("sp_ConsumeItem", {Code(sword)}), 409);
    EXPECT_EQ(Inventory("deniz").size(), 1u);
}

TEST_P(ItemTest, DestroyingTakesTheItemAndItsLinesFromTheInventoryOnly) {
    const long long sword = NewItem("deniz", 10, 3);
    // Creation does not compare the item's level with the character's, so a level 500 bag can be
    // handed to a level 1 player; the comparison is made on equipping.
    const long long bag = NewItem("deniz", 500, 110);
    const long long key = NewItem("deniz", 12, 112);
    // Starting from zero makes every later balance the exact sum of what destroying has paid.
    SetPlayer("deniz", "gold = 0");
    ASSERT_EQ(FullInfo(bag)[0].at("ItemLevel"), "500");
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(sword)}), 409) << "level 10 above level 1";
    SetPlayer("deniz", "base_level = 10");
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(sword)}), 200);
    EXPECT_EQ(Status("sp_DestroyItem", {Code(sword)}), 409) << "worn items are not destroyed";
    EXPECT_EQ(Status("sp_DestroyItem", {Code(bag)}), 200);
    // Reading a destroyed item yields no rows, while a living item without lines still yields one.
    EXPECT_TRUE(FullInfo(bag).empty());
    ASSERT_EQ(Status("sp_DestroyItem", {Code(key)}), 200);
    EXPECT_EQ(Money("deniz")[0], 0) << "a bag's content and a key are no sale";
    ASSERT_EQ(Status("sp_PlayerUnequipItem", {Code(sword)}), 200);
    ASSERT_EQ(Status("sp_DestroyItem", {Code(sword)}), 200);
    EXPECT_EQ(Money("deniz")[0], 75) << "sold at the window's price, (10 / 2)² + 50";
    // Counts the lines of all items, and by now all three are destroyed, so a single orphaned line
    // would show.
    EXPECT_EQ(QueryNumber(m_url, "SELECT COUNT(*) FROM item_attributes"), 0);
    EXPECT_TRUE(Inventory("deniz").empty());
    // Codes are never handed out again.
    EXPECT_GT(NewItem("deniz", 1, 3), bag);
}

TEST_P(ItemTest, RerollChargesTheBlacksmithsPriceAndKeepsThePrimaryLines) {
    const long long sword = NewItem("deniz", 20, 34);
    // Make the item's secondary lines a known three.
    ExecuteSql(m_url, "DELETE FROM item_attributes WHERE is_primary = 0");
    // Line numbers 10 to 12 sort after the primary lines left on the item, so Old12 is the last
    // row that FullInfo returns. The checks below use back() for that reason.
    for (int line = 10; line < 13; ++line) {
        ExecuteSql(
            m_url,
            "INSERT INTO item_attributes (item_code, line, name, value_type, value, is_primary)"
            " VALUES (" +
                Code(sword) + ", " + std::to_string(line) + ", 'Old" + std::to_string(line) +
                "', 'Add', 1, 0)");
    }
    // Kept as a complete row, so the later comparison covers the item's own columns as well as the
    // name and value of the primary line.
    const RowMap primaryBefore = FullInfo(sword)[0];
    SetPlayer("deniz", "gold = 899");  // 3 lines x level 20 x 15 = 900
    // One gold short of the price: the refusal must leave both the balance and the old lines
    // untouched.
    EXPECT_EQ(Status("sp_RecycleItem", {Code(sword)}), 409);
    EXPECT_EQ(Money("deniz")[0], 899);
    EXPECT_EQ(FullInfo(sword).back().at("AttributeName"), "Old12");

    SetPlayer("deniz", "gold = 1000");
    ASSERT_EQ(Status("sp_RecycleItem", {Code(sword)}), 200);
    // 1000 - 900 = 100: the price is taken once, for the three lines together.
    EXPECT_EQ(Money("deniz")[0], 100);
    const auto after = FullInfo(sword);
    EXPECT_EQ(after[0], primaryBefore);
    int secondary = 0;
    for (const RowMap& line : after) {
        if (line.at("IsPrimary") == "False") {
            ++secondary;
            // npos means the name does not start with Old, so each of the placeholder lines has
            // been replaced, not just some.
            EXPECT_EQ(line.at("AttributeName").rfind("Old", 0), std::string::npos);
        }
    }
    // A reroll replaces lines one for one; it neither adds nor drops any.
    EXPECT_EQ(secondary, 3);
    // An item without secondary lines costs and changes nothing.
    const long long starter = NewItem("deniz", 1, 6);
    EXPECT_EQ(Status("sp_RecycleItem", {Code(starter)}), 200);
    EXPECT_EQ(Money("deniz")[0], 100);
}

TEST_P(ItemTest, PersonalShopsOfferTakeBackAndSell) {
    // Two slots for three items, so that the third one finds the shop full.
    SetPlayer("deniz", "shop_slots = 2");
    const long long sword = NewItem("deniz", 10, 3);
    const long long hat = NewItem("deniz", 5, 13);
    const long long boots = NewItem("deniz", 5, 12);
    struct Case {
        long long code;
        // Gold, souls and rubies, in the order the procedure takes them after the item code.
        std::vector<std::string> prices;
        int status;
    } cases[] = {
        {sword, {"100", "0", "3"}, 200},
        {hat, {"0", "-1", "0"}, 400},  // negative prices are refused
        {hat, {"-5", "0", "0"}, 400},
        {hat, {"0", "0", "0"}, 200},    // a free offer
        {boots, {"1", "1", "1"}, 409},  // two slots, both taken
        {sword, {"5", "5", "5"}, 409},  // already offered
    };
    // The rows run in order and build on each other: the hat survives two refused prices, then
    // takes the second slot, and only because of that are the boots turned away.
    for (const Case& c : cases) {
        std::vector<std::string> args = {Code(c.code)};
        args.insert(args.end(), c.prices.begin(), c.prices.end());
        EXPECT_EQ(Status("sp_PlayerStoreItem", args), c.status) << c.code << " " << c.prices[0];
    }
    auto shop = Shop("deniz");
    ASSERT_EQ(shop.size(), 2u);
    EXPECT_EQ(shop[0].at("ItemCode"), Code(sword));
    EXPECT_EQ(shop[0].at("GoldPrice"), "100");
    EXPECT_EQ(shop[0].at("SoulPrice"), "0");
    EXPECT_EQ(shop[0].at("RubyPrice"), "3");
    EXPECT_EQ(shop[0].at("ItemLevel"), "10");
    // Offered items leave the inventory, so only the boots are still listed there.
    EXPECT_EQ(Inventory("deniz").size(), 1u);
    // The login reply carries the number of occupied shop slots, which has to follow each offer
    // made and taken back; after both items leave it is 0 again.
    EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "CurrentShopSlot"), "2");
    EXPECT_EQ(Status("sp_PlayerEquipItem", {Code(sword)}), 409) << "offers are not worn";
    EXPECT_EQ(Status("sp_DestroyItem", {Code(sword)}), 409) << "nor destroyed";

    // The owner takes the free offer back; another player buys the sword (and pays for it).
    SetPlayer("mira", "gold = 100, ruby = 3");
    // Offers leave the shop through the same procedure for owner and buyer; who asks decides
    // whether it is free. The buyer was given exactly the sword's price of 100 gold and 3 rubies.
    ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"deniz", Code(hat)}), 200);
    ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"mira", Code(sword)}), 200);
    EXPECT_TRUE(Shop("deniz").empty());
    EXPECT_EQ(Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "CurrentShopSlot"), "0");
    const auto bought = Inventory("mira");
    ASSERT_EQ(bought.size(), 1u);
    // The very same item changes hands under its old code; the purchase does not create a copy.
    EXPECT_EQ(bought[0].at("ItemCode"), Code(sword));
    // The item keeps its lines; out of the shop it carries no price.
    EXPECT_EQ(
        QueryNumber(m_url, "SELECT gold_price + ruby_price FROM items WHERE code = " + Code(sword)),
        0);
    EXPECT_FALSE(FullInfo(sword)[0].at("AttributeName").empty());
}

// Taking an offer out of another player's shop is a purchase: the offer's three prices go from
// the buyer to the seller with the item, all or nothing. The owner takes its own offers back for
// nothing; a buyer short of any currency, or a seller whose balance would pass the limit, leaves
// everything as it was.
TEST_P(ItemTest, APurchaseFromAShopPaysTheSellerInTheSameMove) {
    // The highest balance a player may hold. With limit - 99 gold, a payment of 100 would bring
    // the seller to limit + 1, one past it.
    const long long limit = 1'000'000'000'000'000;
    struct Case {
        const char* name;
        const char* taker;
        std::vector<long long> takerMoney;   // gold, souls, rubies before
        std::vector<long long> sellerMoney;  // deniz's before
        std::vector<std::string> prices;
        int status;
        // When deniz is the taker he is also the seller, so his balance is compared with
        // takerAfter and sellerAfter is not read.
        std::vector<long long> takerAfter, sellerAfter;
    } cases[] = {
        {"paid exactly",
         "mira",
         {130, 4, 3},
         {1, 2, 3},
         {"100", "4", "3"},
         200,
         {30, 0, 0},
         {101, 6, 6}},
        {"one gold short",
         "mira",
         {99, 5, 5},
         {0, 0, 0},
         {"100", "0", "3"},
         409,
         {99, 5, 5},
         {0, 0, 0}},
        {"one ruby short",
         "mira",
         {500, 0, 2},
         {0, 0, 0},
         {"100", "0", "3"},
         409,
         {500, 0, 2},
         {0, 0, 0}},
        {"a free offer needs no money",
         "mira",
         {0, 0, 0},
         {0, 0, 0},
         {"0", "0", "0"},
         200,
         {0, 0, 0},
         {0, 0, 0}},
        {"the owner takes it back for nothing",
         "deniz",
         {0, 0, 0},
         {0, 0, 0},
         {"100", "4", "3"},
         200,
         {0, 0, 0},
         {0, 0, 0}},
        {"the seller's gold would pass the limit",
         "mira",
         {100, 0, 0},
         {limit - 99, 0, 0},
         {"100", "0", "0"},
         409,
         {100, 0, 0},
         {limit - 99, 0, 0}},
    };
    // With a single slot, a case that left its offer behind would make the next case's
    // sp_PlayerStoreItem fail, so every case has to clear up after itself.
    SetPlayer("deniz", "shop_slots = 1");
    // The vectors hold gold, souls and rubies in that order, as do the results of Money that they
    // are compared with.
    auto set = [&](const char* who, const std::vector<long long>& m) {
        SetPlayer(who, "gold = " + std::to_string(m[0]) + ", soul = " + std::to_string(m[1]) +
                           ", ruby = " + std::to_string(m[2]));
    };
    for (const Case& c : cases) {
        set("mira", {0, 0, 0});
        set("deniz", c.sellerMoney);
        // Both balances are set before each case. If deniz is the taker, his money is already in
        // place from sellerMoney, and mira stays at zero.
        if (std::string(c.taker) == "mira") set("mira", c.takerMoney);
        const long long code = NewItem("deniz", 5, 13);
        std::vector<std::string> args = {Code(code)};
        args.insert(args.end(), c.prices.begin(), c.prices.end());
        ASSERT_EQ(Status("sp_PlayerStoreItem", args), 200) << c.name;
        EXPECT_EQ(Status("sp_PlayerPickExistingItme", {c.taker, Code(code)}), c.status) << c.name;
        // For the first case the buyer goes from 130, 4, 3 to 30, 0, 0 while the seller goes from
        // 1, 2, 3 to 101, 6, 6: each currency moves by its own price.
        EXPECT_EQ(Money(c.taker), c.takerAfter) << c.name;
        if (std::string(c.taker) != "deniz") {
            EXPECT_EQ(Money("deniz"), c.sellerAfter) << c.name;
        }
        // A refused purchase must leave the offer standing, and the stored slot count must agree
        // with it: 1 while the item is offered, 0 once it has left.
        EXPECT_EQ(Shop("deniz").empty(), c.status == 200) << c.name;
        EXPECT_EQ(PlayerNumber("deniz", "current_shop_slots"), c.status == 200 ? 0 : 1) << c.name;
        // Out of the way of the next case: back to its owner's inventory and destroyed.
        if (c.status != 200) {
            ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"deniz", Code(code)}), 200) << c.name;
        }
        // The procedure takes only the item code, so it works whoever holds the item now. Gold it
        // may pay out does no harm, because the next case sets the balances again.
        ASSERT_EQ(Status("sp_DestroyItem", {Code(code)}), 200) << c.name;
    }
}

TEST_P(ItemTest, TakingOverMovesOnlyFromShopsAndTheFloor) {
    const long long sword = NewItem("deniz", 1, 3);
    const long long hat = NewItem("deniz", 1, 13);
    // Sets a level that allows the level 1 hat to be worn, so that one item is in the inventory
    // and one in the equipment when the cases begin.
    SetPlayer("deniz", "base_level = 5");
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(hat)}), 200);
    // Each row starts from the state the row before it left. The sword goes from deniz to the
    // floor and on to mira, so reordering the rows changes the expected results.
    struct Case {
        const char* user;
        long long code;
        int status;
        const char* ownerAfter;  // "" on the floor
    } cases[] = {
        {"mira", sword, 409, "deniz"},   // out of someone's inventory: never
        {"mira", hat, 409, "deniz"},     // nor out of their equipment
        {"deniz", sword, 200, "deniz"},  // already there: nothing to do
        {"OnTheFloor", sword, 200, ""},  // thrown away
        {"OnTheFloor", sword, 403, ""},  // again: on the floor nobody holds it to throw
        {"mira", sword, 200, "mira"},    // picked up by anyone
        {"deniz", sword, 409, "mira"},   // and then it is hers
        {"OnTheFloor", hat, 200, ""},    // a worn item can be thrown too
        {"deniz", hat, 200, "deniz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Status("sp_PlayerPickExistingItme", {c.user, Code(c.code)}), c.status)
            << c.user << " " << c.code;
        // An item on the floor matches no player, so the inner query finds no row and COALESCE
        // turns that into 0. Zero therefore stands for no owner.
        const long long owner = QueryNumber(
            m_url,
            "SELECT COALESCE((SELECT p.id FROM items i JOIN players p ON p.id = i.owner_id"
            " WHERE i.code = " +
                Code(c.code) + "), 0)");
        // The first character is tested: an empty string begins with the terminator and selects 0.
        const long long expected = *c.ownerAfter ? PlayerNumber(c.ownerAfter, "id") : 0;
        EXPECT_EQ(owner, expected) << c.user << " " << c.code;
    }
    EXPECT_EQ(Totals("deniz").size(), 0u)
        << "the hat came back to the inventory, not the equipment";
    // A full inventory takes nothing over.
    ASSERT_EQ(Status("sp_PlayerPickExistingItme", {"OnTheFloor", Code(hat)}), 200);
    SetPlayer("mira", "inventory_slots = 1");
    // The sword she picked up in the table already fills her only slot. The hat lies on the floor
    // for anyone to take, so the lack of room is what refuses her.
    EXPECT_EQ(Status("sp_PlayerPickExistingItme", {"mira", Code(hat)}), 409);
    // The unknown user is reported as 404 although the item itself exists and could be taken.
    EXPECT_EQ(Status("sp_PlayerPickExistingItme", {"ghost", Code(hat)}), 404);
}

TEST_P(ItemTest, ArrivalsRespectTheInventoryCapacity) {
    // Capacity: bought slots plus one every 20 base levels.
    SetPlayer("deniz", "inventory_slots = 2, base_level = 39");
    // 2 bought slots plus 39 / 20 = 1 by whole division make 3, so exactly three drops fit.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Status("sp_PlayerDropNewItemFromMob", {"deniz", "1", "3"}), 200);
    // Every way for a new entry to arrive has to meet the same limit. The potion rows need a slot
    // too, since deniz has no stack of template 1 that they could fill.
    struct Case {
        const char* procedure;
        std::vector<std::string> args;
    } arrivals[] = {
        {"sp_PlayerDropNewItemFromMob", {"deniz", "1", "3"}},
        {"sp_PlayerCreateNewItem", {"deniz", "1", "9"}},
        {"sp_PlayerBuyStackables", {"deniz", "0", "1", "1"}},
        {"sp_PlayerCollectItem", {"deniz", "0", "1", "1"}},
    };
    for (const Case& c : arrivals) EXPECT_EQ(Status(c.procedure, c.args), 409) << c.procedure;
    EXPECT_EQ(Inventory("deniz").size(), 3u);
    // 40 / 20 = 2 raises the capacity from 3 to 4, and the same creation that was just refused
    // goes through.
    SetPlayer("deniz", "base_level = 40");
    EXPECT_EQ(Status("sp_PlayerCreateNewItem", {"deniz", "1", "9"}), 200);
    EXPECT_EQ(Inventory("deniz").size(), 4u);
}

TEST_P(ItemTest, StackablesFillStacksUpTo150ThenStartNewOnes) {
    // The stacks add up from row to row: 10 + 145 = 155 gives 150 and 5, and 155 + 445 = 600 gives
    // four full stacks. Refused rows repeat the stacks before them, which shows that nothing was
    // added.
    struct Case {
        std::vector<std::string> args;  // level, template, count
        int status;
        std::vector<std::string> stacks;  // of template 46, in order
    } cases[] = {
        {{"0", "46", "10"}, 200, {"10"}},
        {{"0", "46", "145"}, 200, {"150", "5"}},
        {{"0", "46", "0"}, 400, {"150", "5"}},
        {{"0", "46", "-3"}, 400, {"150", "5"}},
        {{"0", "46", "1501"}, 400, {"150", "5"}},
        {{"0", "3", "2"}, 400, {"150", "5"}},  // not stackable
        {{"0", "46", "445"}, 200, {"150", "150", "150", "150"}},
    };
    for (const Case& c : cases) {
        // The player comes first in the argument list and is the same in all cases, so the table
        // leaves it out.
        std::vector<std::string> args = {"deniz"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Status("sp_PlayerBuyStackables", args), c.status) << c.args[2];
        std::vector<std::string> stacks;
        // The comparison depends on the order of the rows: older stacks are expected first, with
        // the newest and perhaps partly filled one at the end.
        for (const RowMap& row : Inventory("deniz")) {
            EXPECT_EQ(row.at("ItemTemplateCode"), "46");
            EXPECT_EQ(row.at("Stackable"), "True");
            stacks.push_back(row.at("Stack"));
        }
        EXPECT_EQ(stacks, c.stacks) << c.args[2];
    }
    // A purchase that needs more new stacks than free slots changes nothing.
    SetPlayer("deniz", "inventory_slots = 5");
    // All four stacks are full and one slot is free. 151 units would need two new stacks, 150 and
    // 1, so the whole purchase is refused rather than cut to what fits.
    EXPECT_EQ(Status("sp_PlayerBuyStackables", {"deniz", "0", "46", "151"}), 409);
    EXPECT_EQ(Inventory("deniz").size(), 4u);
    // One unit less needs a single new stack and takes the last slot.
    EXPECT_EQ(Status("sp_PlayerBuyStackables", {"deniz", "0", "46", "150"}), 200);
    EXPECT_EQ(Inventory("deniz").size(), 5u);
}

TEST_P(ItemTest, CollectingGrowsAStackByItsOneUnitAndNeverPast150) {
    // Code 0 asks for a new entry. Any other code names the stack to grow, and the last argument
    // is then the size it shall have afterwards, not the number of units to add.
    ASSERT_EQ(Status("sp_PlayerCollectItem", {"deniz", "0", "2", "1"}), 200);
    const std::string stack = Inventory("deniz")[0].at("ItemCode");
    const long long other = NewItem("mira", 0, 2);
    // The stack goes from 1 to 2 to 3 in the first two rows; the refusals that follow must each
    // leave it at 3.
    struct Case {
        std::vector<std::string> args;  // code, template, new stack
        int status;
        const char* after;
    } cases[] = {
        {{stack, "2", "2"}, 200, "2"},
        {{stack, "2", "3"}, 200, "3"},
        {{stack, "2", "0"}, 400, "3"},
        {{stack, "2", "151"}, 409, "3"},      // past the stack limit
        {{stack, "1", "4"}, 400, "3"},        // another template
        {{Code(other), "2", "2"}, 409, "3"},  // someone else's stack
        {{stack, "3", "4"}, 400, "3"},        // not stackable
        {{"424242", "2", "4"}, 404, "3"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"deniz"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Status("sp_PlayerCollectItem", args), c.status) << c.args[0] << "/" << c.args[2];
        EXPECT_EQ(Inventory("deniz")[0].at("Stack"), c.after) << c.args[0] << "/" << c.args[2];
    }
    // The attempt on another player's stack must not have changed that stack either.
    EXPECT_EQ(Inventory("mira")[0].at("Stack"), "1");
    // Written straight to the table to reach the limit without collecting unit by unit. Asking for
    // 150 on a stack that already holds 150 is then refused.
    ExecuteSql(m_url, "UPDATE items SET stack = 150 WHERE code = " + stack);
    EXPECT_EQ(Status("sp_PlayerCollectItem", {"deniz", stack, "2", "150"}), 409);
    EXPECT_EQ(Inventory("deniz")[0].at("Stack"), "150");
    // A new stack holds the units picked up.
    ASSERT_EQ(Status("sp_PlayerCollectItem", {"deniz", "0", "2", "7"}), 200);
    // The full stack comes first in the inventory, the new one second.
    EXPECT_EQ(Inventory("deniz")[1].at("Stack"), "7");
}

TEST_P(ItemTest, TextParametersNeverBecomeSql) {
    // Joined into a statement unescaped, the quote and bracket would close the value list, the
    // second statement would empty the items table, and the dashes would comment out the rest.
    const std::string name = "x'); DELETE FROM items; --";
    // 404 shows that the whole text was looked up as an ordinary user name that nobody has.
    EXPECT_EQ(Status("sp_PlayerCreateNewItem", {name, "1", "3"}), 404);
    NewItem("deniz", 1, 3);
    EXPECT_EQ(Status("sp_PlayerPickExistingItme", {name, "1"}), 404);
    // The item was created between the two calls so that there is something to lose: it has to
    // outlive the second one.
    EXPECT_EQ(Inventory("deniz").size(), 1u);
}

// The item replies against docs/contract/replies: four items whose rolled lines are replaced by
// fixed ones, the first worn, the second offered in the personal shop; the catalogue and the
// gear merchant cut to their first entries.
TEST_P(ItemTest, GoldenRepliesOfEachKind) {
    // Level 30 lets the level 10 sword be worn, and the one shop slot takes the hat.
    SetPlayer("deniz", "base_level = 30, shop_slots = 1");
    const long long sword = NewItem("deniz", 10, 3);
    const long long hat = NewItem("deniz", 5, 13);
    NewItem("deniz", 0, 1);  // a potion
    NewItem("deniz", 2, 12);
    // The rolled lines differ from run to run and could never match a stored reply, so all are
    // removed, including those of the two items that get no new ones.
    ExecuteSql(m_url, "DELETE FROM item_attributes");
    const std::string insert =
        "INSERT INTO item_attributes (item_code, line, name, value_type, value, is_primary) "
        "VALUES ";
    ExecuteSql(m_url, insert + "(" + Code(sword) + ", 1, 'Attack Power', 'Add', 12, 1)");
    // A negative value on a secondary line, so the stored replies also fix how a minus sign is
    // written and summed.
    ExecuteSql(m_url, insert + "(" + Code(sword) + ", 2, 'Speed', 'Add', -3, 0)");
    ExecuteSql(m_url, insert + "(" + Code(hat) + ", 1, 'Armor', 'Add', 4, 1)");
    ASSERT_EQ(Status("sp_PlayerEquipItem", {Code(sword)}), 200);
    ASSERT_EQ(Status("sp_PlayerStoreItem", {Code(hat), "100", "0", "3"}), 200);

    ExpectGoldenReply("item_full_info", Call("sp_PlayerGetItemFullInfo", {Code(sword)}).body);
    ExpectGoldenReply("inventory", Call("sp_PlayerGetInventory", {"deniz"}).body);
    ExpectGoldenReply("equips", Call("sp_PlayerGetEquips", {"deniz"}).body);
    ExpectGoldenReply("attribute_totals", Call("sp_PlayerGetEquipItemsAttributes", {"deniz"}).body);
    ExpectGoldenReply("personal_shop", Call("sp_PlayerGetShopItemsPersonal", {"deniz"}).body);

    // Keeps the first two lines of merchant 1. The cuts wait until the item replies have been
    // compared, since those need their items and templates in place.
    ExecuteSql(m_url, "DELETE FROM merchant_offers WHERE shop_id <> 1 OR line > 2");
    ExpectGoldenReply("merchant_shop", Call("sp_PlayerGetShopItems", {"1"}).body);
    // Offers and items both refer to templates by code, so they go before the templates they name.
    ExecuteSql(m_url, "DELETE FROM merchant_offers");
    ExecuteSql(m_url, "DELETE FROM items");
    ExecuteSql(m_url, "DELETE FROM item_templates WHERE code > 2");
    ExpectGoldenReply("item_templates", Call("sp_PlayerGetAllItemTemplates", {}).body);
}

TEST_P(ItemTest, ANewCharacterGetsAWeaponForEachClassAndWearsItsOwn) {
    struct Case {
        const char* name;
        // Selects the class in the start rules; in this table 1 is melee, 2 distance and 3 magic.
        int64_t startClass;
        const char* worn;  // template codes
        std::set<std::string> carried;
        const char* armed;  // the class whose totals hold "Attack Power"
    } cases[] = {
        {"ece", 1, "6", {"7", "8"}, "Melee"},
        {"arda", 2, "7", {"6", "8"}, "Distance"},
        {"lale", 3, "8", {"6", "7"}, "Magic"},
    };
    for (const Case& c : cases) {
        // The rules are handed over when a service is built, so each case builds a new one. The
        // database stays the same, which is why every case needs its own character name.
        GameRules rules = DefaultRules();
        rules.start.lastClass = c.startClass;
        m_service = std::make_unique<Service>(m_config, rules);
        m_service->SetRequestLog(false);
        CreatePlayer(c.name);
        const auto worn = Equips(c.name);
        ASSERT_EQ(worn.size(), 1u) << c.name;
        EXPECT_EQ(worn[0].at("ItemTemplateCode"), c.worn) << c.name;
        std::set<std::string> carried;
        // Collected in a set because only which weapons are carried matters, not the order in
        // which they are listed.
        for (const auto& row : Inventory(c.name)) carried.insert(row.at("ItemTemplateCode"));
        EXPECT_EQ(carried, c.carried) << c.name;
        // Kept in a variable that can be changed, since operator[] adds a 0 for a missing key.
        // That lets the two classes without a weapon be compared with 0, while the armed one has
        // the fixed 16 of templates 6 to 8.
        auto totals = Totals(c.name);
        for (const char* cls : {"Melee", "Distance", "Magic"})
            EXPECT_EQ(totals[std::string(cls) + "-Attack Power"],
                      cls == std::string(c.armed) ? 16 : 0)
                << c.name << " " << cls;
    }

    // A rules file naming a bow for melee keeps no half-made character.
    GameRules rules = DefaultRules();
    // One template per class, in class order. Template 7 is the distance weapon, so it does not
    // fit the first place.
    rules.start.weapons = {7, 7, 8};
    m_service = std::make_unique<Service>(m_config, rules);
    m_service->SetRequestLog(false);
    EXPECT_NE(Column(Call("sp_CreateAccount", {"can@example.org", "can", "pw"}).body, "Result"),
              "Successfully created!");
    // The account must be missing from the table altogether, not just without weapons.
    EXPECT_EQ(QueryNumber(m_url, "SELECT COUNT(*) FROM players WHERE user_name = 'can'"), 0);
    // None at all is a choice too.
    rules.start.weapons = {0, 0, 0};
    // Zero in a place means no weapon for that class. The same user name can be created now
    // because the failed attempt left nothing behind.
    m_service = std::make_unique<Service>(m_config, rules);
    m_service->SetRequestLog(false);
    CreatePlayer("can");
    EXPECT_TRUE(Equips("can").empty());
    EXPECT_TRUE(Inventory("can").empty());
}

// Runs each test above once per backend and names the runs after the backend, so that a failure
// shows at once which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, ItemTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
