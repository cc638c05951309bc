// Replies of the game service read into records and lists.
#include <gtest/gtest.h>

#include "engine/core/numbers.h"
#include "model/game_data.h"
#include "player/player_controller.h"
#include "service/record_columns.h"
#include "service_fixture.h"

namespace spire::testing {
namespace {

using W = ServiceWorker;

// Adds a player to receive the lists and an owner to start the routines on. The base fixture, with
// its engine and server, is constructed before these members, so their initialisers can already
// create game objects.
class ServiceRecords : public ServiceTest {
  protected:
    PlayerController* curr = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    Component* owner = NewOwner();

    // Looks only at lines written since this test began, so a message logged by an earlier test
    // cannot satisfy the check.
    bool Logged(std::string_view part) const {
        for (const std::string& line : LogSinceStart())
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
};

// Builds one login row from the same column table that the checks walk. Each value holds its own
// column name, for example "LastField-1", so a value read into the wrong field or taken from the
// wrong row shows up in the comparison.
std::vector<std::pair<std::string, std::string>> CharacterColumns(const std::string& level) {
    std::vector<std::pair<std::string, std::string>> columns;
    for (const auto& field : Columns<LoginToGame_Return>())
        columns.emplace_back(std::string(field.name), std::string(field.name) + "-" + level);
    return columns;
}

// The three rows differ in their suffix, which proves that each record is read from its own row.
// The middle row holds the special values. It is changed by index, so the positions 0 and 21 below
// depend on the order of the column table.
TEST_F(ServiceRecords, LoginReadsAll45FieldsOfEveryRowAsText) {
    auto second = CharacterColumns("2");
    // Only the doubly escaped quote is turned back into a character; the plain "&amp;" must come
    // through as it was sent.
    second[0].second = "O&amp;#39;Neil&amp;#39;s &amp; Town";  // LastField
    // Row writes this as "<IsBanned />", which has to read as an empty text without disturbing the
    // columns after it.
    second[21].second = "";                                    // IsBanned, the empty element
    Serve({{"sp_PlayerLogin",
            Reply({Row(CharacterColumns("1")), Row(second), Row(CharacterColumns("3"))})}});
    const auto records = W::LoginToGame("deniz", "pw");
    ASSERT_EQ(records.size(), 3u);
    for (const auto& field : Columns<LoginToGame_Return>()) {
        EXPECT_EQ(field.Text(records[0]), std::string(field.name) + "-1");
        EXPECT_EQ(field.Text(records[2]), std::string(field.name) + "-3");
    }
    EXPECT_EQ(records[1].LastField, "O'Neil's &amp; Town");
    EXPECT_EQ(records[1].IsBanned, "");
    EXPECT_EQ(records[1].ZeusBuffTimer, "ZeusBuffTimer-2");
}

// Serve with an empty map answers each procedure with the empty body. Calls that return lists then
// give empty lists and the count gives 0, while GetGameDefault, which returns a single record,
// gives one with empty texts. None of them throws, because without rows there is no number to
// parse.
TEST_F(ServiceRecords, AnEmptyReplyGivesNoRecordsAndEmptyDefaults) {
    Serve({});
    EXPECT_TRUE(W::LoginToGame("deniz", "pw").empty());
    EXPECT_TRUE(W::CreateAccount("a@b.c", "deniz", "pw").empty());
    EXPECT_TRUE(W::GetAllExpCaps("deniz").empty());
    EXPECT_TRUE(W::SyncronizeStats("deniz", "Town", 1, 1, 1, 1, 1, 1, 1, 1, 1).empty());
    EXPECT_TRUE(W::GetItemFullInfo(42).empty());
    EXPECT_EQ(W::GetShopItemsPersonal_Count("seller", curr), 0);
    const auto defaults = W::GetGameDefault();
    EXPECT_EQ(defaults.VersionCode, "");
    EXPECT_EQ(defaults.VersionDescription, "");
    EXPECT_EQ(defaults.Status, "");
}

// GetGameDefault returns one record however many rows arrive, and a later row replaces an earlier
// one: "1.0.0" is sent first and "1.2.0" is what remains. The status also shows that text outside
// ASCII passes through unchanged.
TEST_F(ServiceRecords, TheLastGameDefaultRowWins) {
    Serve({{"sp_PlayerGetGameDefault",
            Reply({Row({{"VersionCode", "1.0.0"}, {"VersionDescription", "Beta"}, {"Status", "x"}}),
                   Row({{"VersionCode", "1.2.0"},
                        {"VersionDescription", "Release"},
                        {"Status", "Bakımdayız"}})})}});
    const auto defaults = W::GetGameDefault();
    EXPECT_EQ(defaults.VersionCode, "1.2.0");
    EXPECT_EQ(defaults.VersionDescription, "Release");
    EXPECT_EQ(defaults.Status, "Bakımdayız");
}

// The second row lacks the Result column but still counts as a record, so the number of records
// follows the rows and not the columns found in them.
TEST_F(ServiceRecords, CreateAccountReadsTheResultOfEachRow) {
    Serve({{"sp_CreateAccount",
            Reply({Row({{"Result", "Successfully created!"}}), Row({{"Other", "x"}})})}});
    const auto records = W::CreateAccount("a@b.c", "deniz", "pw");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Result, "Successfully created!");
    EXPECT_EQ(records[1].Result, "");  // a missing column is an empty text
}

// Gives the columns 1000000000, 2000000000, 3000000000 and so on, in table order. From the third
// on they exceed the signed 32-bit maximum of 2147483647, so a figure narrowed to 32 bits would
// not match, and no two columns share a value.
std::vector<std::pair<std::string, std::string>> StatsColumns() {
    std::vector<std::pair<std::string, std::string>> columns;
    int64_t value = 1;
    for (const auto& field : Columns<GetAllExpCaps_Return>())
        columns.emplace_back(std::string(field.name), std::to_string(value++ * 1000000000));
    return columns;
}

// Both procedures answer with the same row, so a difference between the two results comes from the
// reading and not from the data.
TEST_F(ServiceRecords, SynchronisationReadsAll18FiguresAndTheExpCapsLeaveTheCurrenciesAt0) {
    const std::string stats = Reply({Row(StatsColumns())});
    Serve({{"sp_PlayerSyncronizeWithField", stats}, {"sp_PlayerGetAllStats", stats}});
    const auto synced = W::SyncronizeStats("deniz", "Town", 120, 40, 5, 6, 7, 8, 61, 35, 0);
    const auto caps = W::GetAllExpCaps("deniz");
    ASSERT_EQ(synced.size(), 1u);
    ASSERT_EQ(caps.size(), 1u);
    int64_t value = 1;
    for (const auto& field : Columns<GetAllExpCaps_Return>()) {
        SCOPED_TRACE(field.name);
        // Has to count exactly as StatsColumns does, one step per column in table order, or the
        // expected values would drift from those sent.
        const int64_t sent = value++ * 1000000000;
        EXPECT_EQ(field.Cell(synced[0]), std::to_string(sent));
        // The reply does carry these three columns, yet GetAllExpCaps leaves them at 0; only the
        // synchronisation fills them.
        const bool currency =
            field.name == "PlayerGold" || field.name == "PlayerSoul" || field.name == "PlayerRuby";
        EXPECT_EQ(field.Cell(caps[0]), std::to_string(currency ? 0 : sent));
    }
}

// The first stats row is well formed and the second is not, and still the caller gets an exception
// instead of a shortened list. The item reply does the same for a boolean: its numbers are valid
// and "maybe" alone makes the call fail.
TEST_F(ServiceRecords, AMalformedNumberEndsABlockingCallWithAParseError) {
    auto columns = StatsColumns();
    columns[5].second = "12x";  // BaseLevelExpCap
    Serve({{"sp_PlayerGetAllStats", Reply({Row(StatsColumns()), Row(columns)})},
           {"sp_PlayerGetItemFullInfo", Reply({Row({{"StoreTypeCode", "1"},
                                                    {"ItemLevel", "3"},
                                                    {"ItemTemplateCode", "21"},
                                                    {"ItemTemplateName", "Sword"},
                                                    {"AttributeName", "Damage"},
                                                    {"AttributeValueType", "Add"},
                                                    {"AttributeValue", "12"},
                                                    {"IsPrimary", "maybe"}})})}});
    EXPECT_THROW(W::GetAllExpCaps("deniz"), ParseError);
    EXPECT_THROW(W::GetItemFullInfo(42), ParseError);
}

TEST_F(ServiceRecords, ItemFullInfoGivesOneRecordPerAttributeLine) {
    // Repeats the item's own columns in each row and varies only the attribute. An item with two
    // attributes therefore comes back as two records with the same item data.
    const auto line = [](const std::string& name, const std::string& value, const char* primary) {
        return Row({{"StoreTypeCode", "2"},
                    {"ItemLevel", "5"},
                    {"ItemTemplateCode", "21"},
                    {"ItemTemplateName", "Knight&amp;#39;s Sword"},
                    {"AttributeName", name},
                    {"AttributeValueType", "Add"},
                    {"AttributeValue", value},
                    {"IsPrimary", primary}});
    };
    // The flags are sent as "True" and "false" to show that their case does not matter, and "-3"
    // shows that an attribute may lower a value.
    Serve({{"sp_PlayerGetItemFullInfo",
            Reply({line("Damage", "12", "True"), line("Speed", "-3", "false")})}});
    const auto lines = W::GetItemFullInfo(42);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].StoreTypeCode, 2);
    EXPECT_EQ(lines[0].ItemLevel, 5);
    EXPECT_EQ(lines[0].ItemTemplateName, "Knight's Sword");
    EXPECT_EQ(lines[0].AttributeName, "Damage");
    EXPECT_EQ(lines[0].AttributeValueType, "Add");
    EXPECT_TRUE(lines[0].IsPrimary);
    EXPECT_EQ(lines[1].AttributeValue, -3);
    EXPECT_FALSE(lines[1].IsPrimary);
}

// Takes the stackable flag as raw text instead of a bool, so that a test can also send a value
// that does not parse, such as "no".
std::string InventoryRow(int code, int templ, int stack, const char* stackable, const char* name,
                         const char* type = "2") {
    return Row({{"ItemCode", std::to_string(code)},
                {"ItemTemplateCode", std::to_string(templ)},
                {"Stack", std::to_string(stack)},
                {"Stackable", stackable},
                {"ItemTemplateName", name},
                {"ItemTypeCode", type}});
}

// No frame is run between starting the routine and the checks: the request, the reading and the
// filling of the list all happen inside StartRoutine. Code that uses the inventory directly after
// the start call relies on this.
TEST_F(ServiceRecords, TheInventoryIsInPlaceWhenTheStartCallReturns) {
    Serve({{"sp_PlayerGetInventory",
            Reply({InventoryRow(10, 1, 37, "True", "Health Potion", "1"),
                   InventoryRow(11, 21, 1, "False", "Sword"),
                   InventoryRow(12, 112, 1, "false", "Dungeon Key", "7")})}});
    owner->StartRoutine(W::GetPlayerInventory("deniz", curr));
    ASSERT_EQ(curr->myInventory.size(), 3u);
    EXPECT_EQ(curr->myInventory[0].ItemCode, 10);
    EXPECT_EQ(curr->myInventory[0].Stack, 37);
    EXPECT_TRUE(curr->myInventory[0].Stackable);
    EXPECT_EQ(curr->myInventory[0].ItemTypeCode, 1);
    EXPECT_EQ(curr->myInventory[1].ItemTemplateName, "Sword");
    EXPECT_EQ(curr->myInventory[2].ItemTemplateCode, 112);

    // A reply without rows replaces the list with an empty one.
    Serve({});
    owner->StartRoutine(W::GetPlayerInventory("deniz", curr));
    EXPECT_TRUE(curr->myInventory.empty());
}

// Unlike the blocking calls, these routines do not let the parse error out: they end, log it and
// leave the player's list as it was. The first inventory row is valid, but it must not reach the
// list either, since a list is replaced as a whole or not at all.
TEST_F(ServiceRecords, AMalformedRowKeepsThePreviousListAndIsLogged) {
    curr->myInventory = {InventoryModel{1, 2, 3, true, "Old", 4}};
    curr->myEquips = {EquippedInventoryModel{5, 6, 7}};
    Serve({{"sp_PlayerGetInventory",
            Reply({InventoryRow(10, 1, 37, "True", "Potion"), InventoryRow(11, 21, 1, "no", "X")})},
           {"sp_PlayerGetEquips",
            Reply({Row({{"ItemCode", "8"}, {"ItemTemplateCode", ""}, {"ItemTypeCode", "2"}})})}});
    // One reply breaks on a boolean that is neither true nor false, the other on an empty number.
    RoutineHandle inventory = owner->StartRoutine(W::GetPlayerInventory("deniz", curr));
    RoutineHandle equips = owner->StartRoutine(W::GetPlayerEquips("deniz", curr));
    // Both routines have finished without a frame being run, so a failed read does not leave them
    // waiting.
    EXPECT_TRUE(inventory.Done());
    EXPECT_TRUE(equips.Done());
    ASSERT_EQ(curr->myInventory.size(), 1u);
    EXPECT_EQ(curr->myInventory[0].ItemTemplateName, "Old");
    ASSERT_EQ(curr->myEquips.size(), 1u);
    EXPECT_EQ(curr->myEquips[0].ItemCode, 5);
    // The log names the offending column in quotes, which is what lets someone trace the bad data.
    EXPECT_TRUE(Logged("\"Stackable\""));
    EXPECT_TRUE(Logged("\"ItemTemplateCode\""));
}

// The two shop routines read rows of the same shape into different lists: GetShopItemsInventory
// fills shopItems, and GetShopItemsPersonal fills shopItemsSelected. The replies differ in length,
// two offers against five, so a mix-up of the lists would show.
TEST_F(ServiceRecords, EquipsAndShopsFillTheirListsOfThePlayer) {
    const auto offer = [](const char* code) {
        return Row({{"ItemTemplateName", "Bow"},
                    {"ItemCode", code},
                    {"ItemTemplateCode", "31"},
                    {"ItemLevel", "4"},
                    {"IsBuy", "True"},
                    {"GoldPrice", "100"},
                    {"SoulPrice", "0"},
                    {"RubyPrice", "2"}});
    };
    Serve({{"sp_PlayerGetEquips",
            Reply({Row({{"ItemCode", "8"}, {"ItemTemplateCode", "21"}, {"ItemTypeCode", "2"}})})},
           {"sp_PlayerGetShopItems", Reply({offer("77"), offer("78")})},
           {"sp_PlayerGetShopItemsPersonal",
            Reply({offer("55"), offer("56"), offer("57"), offer("58"), offer("59")})}});
    owner->StartRoutine(W::GetPlayerEquips("deniz", curr));
    owner->StartRoutine(W::GetShopItemsInventory("deniz", 1, curr));
    owner->StartRoutine(W::GetShopItemsPersonal("seller", curr));

    ASSERT_EQ(curr->myEquips.size(), 1u);
    EXPECT_EQ(curr->myEquips[0].ItemTemplateCode, 21);
    EXPECT_EQ(curr->myEquips[0].ItemTypeCode, 2);
    ASSERT_EQ(curr->shopItems.size(), 2u);
    // The rows carried the codes 77 and 78, but this list does not take them over; the personal
    // shop below keeps its codes, as 59 in the last entry shows.
    for (const ShopItemModel& m : curr->shopItems) EXPECT_EQ(m.ItemCode, 0);  // merchants
    EXPECT_EQ(curr->shopItems[0].GoldPrice, 100);
    EXPECT_EQ(curr->shopItems[0].RubyPrice, 2);
    EXPECT_TRUE(curr->shopItems[0].IsBuy);
    ASSERT_EQ(curr->shopItemsSelected.size(), 5u);
    EXPECT_EQ(curr->shopItemsSelected[4].ItemCode, 59);
    EXPECT_EQ(curr->shopItemsSelected[0].ItemLevel, 4);
    // The count comes from the same procedure's reply, so it agrees with the list just filled.
    EXPECT_EQ(W::GetShopItemsPersonal_Count("seller", curr), 5);
}

// The template list is filled in place, in contrast to the player's lists, which stay untouched on
// a bad row. The stale entry 99 is gone, rows 1 and 2 are kept, row 3 throws on the type "sword",
// and row 4 is never reached. A caller that catches the error is left with a partial list.
TEST_F(ServiceRecords, AMalformedTemplateRowLeavesTheTemplatesBeforeIt) {
    // This list belongs to GameData and not to the fixture, so the test sets its own starting
    // content instead of relying on what is there.
    GameData::ItemsList = {ItemsList_Model{99, "Stale", 1, "Old", false}};
    const auto templ = [](const char* code, const char* type) {
        return Row({{"ItemTemplateCode", code},
                    {"ItemTemplateName", "T"},
                    {"ItemTypeCode", type},
                    {"ItemTypeDescription", "Weapon"},
                    {"Stackable", "False"}});
    };
    Serve({{"sp_PlayerGetAllItemTemplates",
            Reply({templ("1", "1"), templ("2", "1"), templ("3", "sword"), templ("4", "1")})}});
    EXPECT_THROW(W::GetAllItemsTemplate(), ParseError);
    ASSERT_EQ(GameData::ItemsList.size(), 2u);
    EXPECT_EQ(GameData::ItemsList[1].ItemTemplateCode, 2);
    EXPECT_EQ(GameData::FindTemplate(99), nullptr);

    // A reply without rows is not an error, and it does not bring back the two templates from
    // before.
    Serve({});
    EXPECT_TRUE(W::GetAllItemsTemplate().empty());
}

TEST_F(ServiceRecords, AttributeTotalsReplaceTheMapUnlessANameRepeats) {
    const auto total = [](const char* name, const char* value) {
        return Row({{"AttributeName", name}, {"TotalValue", value}});
    };
    Serve({{"sp_PlayerGetEquipItemsAttributes",
            Reply({total("Melee-Attack Power", "40"), total("Distance-Speed", "12")})}});
    // The earlier entry must disappear: new totals replace the map and are not merged into it.
    curr->EquippedItemsAttributes = {{"Magic-Max MP", 5}};
    owner->StartRoutine(W::GetEquippedItemsAttributes("deniz", curr));
    EXPECT_EQ(curr->EquippedItemsAttributes,
              (EquippedItemsAttributesMap{{"Melee-Attack Power", 40}, {"Distance-Speed", 12}}));

    // A name that comes twice rejects the whole reply. Neither 1 nor 2 is taken for
    // "Melee-Damage", the two totals from the first reply stay, and the log names the repeated
    // attribute.
    Serve({{"sp_PlayerGetEquipItemsAttributes",
            Reply({total("Melee-Damage", "1"), total("Melee-Damage", "2")})}});
    owner->StartRoutine(W::GetEquippedItemsAttributes("deniz", curr));
    EXPECT_EQ(curr->EquippedItemsAttributes.size(), 2u);
    EXPECT_EQ(curr->EquippedItemsAttributes.count("Melee-Damage"), 0u);
    EXPECT_TRUE(Logged("Melee-Damage"));
}

}  // namespace
}  // namespace spire::testing
