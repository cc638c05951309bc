// The inventory and equipment screen and the item window against a game-service stand-in on
// loopback: the grid and the equip slots rebuilt from fresh lists, the equipped totals with the
// maximum health and mana, the rig's dress, the window's captions as modes with its lines and
// prices, and its actions (equip and unequip, break, drop, the dungeon key) with what they ask of
// the service.
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/automation/fields.h"
#include "engine/core/screen.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "net/player_properties.h"
#include "player/inventory_slot_manager.h"
#include "player/item_window.h"
#include "player/player_controller.h"
#include "player/player_prefab.h"
#include "player_fixture.h"
#include "service/pref_keys.h"
#include "world/item_drop.h"

namespace spire {
namespace {

using testing::Reply;
using testing::Row;

// Booleans go into the rows as the words "true" and "false", since Row is given text values
// throughout.
std::string Flag(bool on) {
    return on ? "true" : "false";
}

struct Item {
    int code, templateCode, stack;
    bool stackable;
    std::string name;
    int type;
};
// Turns entries into the service's reply, one row each and in the order given, which is also the
// order in which the grid fills its slots. An empty list gives a reply without rows.
std::string InventoryReply(const std::vector<Item>& items) {
    std::vector<std::string> rows;
    for (const Item& i : items)
        rows.push_back(Row({{"ItemCode", std::to_string(i.code)},
                            {"ItemTemplateCode", std::to_string(i.templateCode)},
                            {"Stack", std::to_string(i.stack)},
                            {"Stackable", Flag(i.stackable)},
                            {"ItemTemplateName", i.name},
                            {"ItemTypeCode", std::to_string(i.type)}}));
    return Reply(rows);
}

// One equipped item. Its type picks the equip slot: in the cases below 2 lands in Sword, 10 in
// Chestplate and 13 in OffHand, while a bag of type 5 has no slot.
struct Worn {
    int code, templateCode, type;
};
// Row order matters here: when two items share a type, the slot keeps the later one.
std::string EquipsReply(const std::vector<Worn>& worn) {
    std::vector<std::string> rows;
    for (const Worn& w : worn)
        rows.push_back(Row({{"ItemCode", std::to_string(w.code)},
                            {"ItemTemplateCode", std::to_string(w.templateCode)},
                            {"ItemTypeCode", std::to_string(w.type)}}));
    return Reply(rows);
}

// Attribute totals as name and value. The names carry the class in front, as in "Melee-Max HP",
// and a reload counts those of the player's selected class.
std::string TotalsReply(const std::vector<std::pair<std::string, int>>& totals) {
    std::vector<std::string> rows;
    for (const auto& [name, value] : totals)
        rows.push_back(Row({{"AttributeName", name}, {"TotalValue", std::to_string(value)}}));
    return Reply(rows);
}

// One attribute of an item. A valueType of "Add" is shown as a plain number, "Percent" with a
// percent sign; primary decides whether it goes to the window's primary or secondary lines.
struct Line {
    std::string name, valueType;
    int value;
    bool primary;
};
// The item information: one row per attribute line (one row without a name when it has none).
std::string InfoReply(int store, int level, int templateCode, const std::string& name,
                      const std::vector<Line>& lines) {
    // An item without attributes still needs one row, because level, template and name travel on
    // the attribute rows. A reply with no rows means there is no information at all, and the
    // window then stays hidden.
    std::vector<Line> shown = lines.empty() ? std::vector<Line>{{"", "", 0, false}} : lines;
    std::vector<std::string> rows;
    for (const Line& l : shown)
        rows.push_back(Row({{"StoreTypeCode", std::to_string(store)},
                            {"ItemLevel", std::to_string(level)},
                            {"ItemTemplateCode", std::to_string(templateCode)},
                            {"ItemTemplateName", name},
                            {"AttributeName", l.name},
                            {"AttributeValueType", l.valueType},
                            {"AttributeValue", std::to_string(l.value)},
                            {"IsPrimary", Flag(l.primary)}}));
    return Reply(rows);
}

// Answers are looked up when a request arrives, so a later Set or SetAfter takes effect without
// installing again. The handler holds a reference to replies, which must therefore outlive its use
// by the server.
void Install(testing::LoopbackHttpServer& server, testing::ProcedureReplies& replies) {
    server.SetHandler([&replies](const std::string& target) {
        testing::CannedReply reply;
        reply.body = replies.Answer(target);
        return reply;
    });
}

// A null object counts as not shown, and so does an active object under an inactive parent.
bool Shown(const GameObject* o) {
    return o && o->ActiveInHierarchy();
}

// The live slots of the grid, in order.
std::vector<GameObject*> GridSlots(const PlayerController* p) {
    // A destroyed object stays among the children until its frame ends. Skipping those already
    // marked keeps the slots of an earlier build out of the count.
    std::vector<GameObject*> slots;
    for (Transform* child : p->Inventory->GetTransform()->Children())
        if (!child->GetGameObject()->IsDestroyRequested()) slots.push_back(child->GetGameObject());
    return slots;
}

// A local player in a bare level with its screen on, as in the menus' tests.
class InventoryTest : public testing::FlowTest {
  protected:
    // The stand-in's handler reads this fixture's replies: stop it before they go.
    ~InventoryTest() override { server.Stop(); }
    // The preferences are written before the player is built. The 200 health and 80 mana are the
    // bases that the equipment totals are added to in the tests below, for example 200 + 50 = 250.
    InventoryTest() {
        Install(server, replies);
        ServiceWorker::setPrefString(pref_keys::Username, "deniz");
        ServiceWorker::setPrefInt(pref_keys::PlayerBaseHealth, 200);
        ServiceWorker::setPrefInt(pref_keys::PlayerBaseMana, 80);
        Start("Arena");
        NewPlayer();
    }

    // Replaces the player with a freshly built one, so that grid, equip slots and the
    // first-refresh flag start anew. A test may call it again between cases; pointers into the old
    // player, window included, must not be used afterwards.
    void NewPlayer() {
        if (object) GameObject::Destroy(object);
        object = BuildPlayer4D();
        player = object->GetComponent<PlayerController>();
        // The static pointer is moved to the new object by hand, before the frame runs, so that it
        // does not go on naming the replaced player.
        PlayerController::staticMe = player;
        object->FindChild("MainCamera")->SetActive(true);
        // Defaults the tests rely on: forty slots give the grid its basic height, and level 30 is
        // above the level-20 sword of the equip test, which lowers the level itself.
        player->BaseInventorySlot = 40;
        player->BaseLevel = 30;
        Frame();
        // The window belongs to the player object, so it has to be looked up again after each
        // rebuild.
        window = player->ItemWindow->GetComponent<ItemWindow>();
    }

    // The grid and equip slots in one line: slot count, each filled slot's code with its stack
    // when shown, the grid's height in units, and the filled equip slots.
    std::string Screen() const {
        // One string per screen lets a whole case be compared at once, and a failure prints the
        // full state instead of a single differing field.
        std::string s;
        const std::vector<GameObject*> slots = GridSlots(player);
        s += "slots=" + std::to_string(slots.size()) + " items=";
        for (GameObject* slot : slots) {
            const int code = slot->GetComponent<InventorySlotManager>()->ItemCode;
            auto* icon = slot->FindChild<ui::Image>("ItemIcon");
            // A slot is left out only if both its code and its icon are empty. A code of 0 with
            // the icon still on prints as "0", and a code without a picture gets "(no icon)", so
            // half-cleared slots show up as a mismatch.
            if (code == 0 && !icon->Enabled()) continue;
            s += std::to_string(code) + (icon->Enabled() && icon->sprite ? "" : "(no icon)");
            // The count is added when its label is active, so a stack of 7 reads "11x7" while a
            // non-stackable entry reads "12" whatever its stack number is.
            if (GameObject* stack = slot->FindChild("Stack"); stack->ActiveSelf())
                s += "x" + stack->GetComponent<ui::Text>()->text;
            s += ",";
        }
        char height[16];
        // The height is given in inventory units with one decimal, which keeps the expected
        // strings independent of the unit's size. It follows the slot count and not whole rows: 41
        // and 48 slots expect 6.6 and 7.7, and 40 or fewer expect 6.0.
        std::snprintf(height, sizeof height, "%.1f",
                      ui::RectTransform::Of(player->Inventory)->sizeDelta.y /
                          PlayerController::kInventoryUnit);
        s += std::string(" height=") + height + " worn=";
        // This list fixes the order of the worn part of the string, so the expected text does not
        // depend on the order of the reply's rows.
        for (const char* name : {"Sword", "Bow", "Wand", "Gloves", "Hat", "Chestplate", "Panths",
                                 "Boots", "OffHand"}) {
            GameObject* slot = object->FindChild(
                std::string("MainCamera/CanvasPriv/Menu/InventoryMenu/Equipment/EquipSlots_") +
                name);
            const int code = slot->GetComponent<InventorySlotManager>()->ItemCode;
            // As in the grid, a picture left on in a slot without an item is reported, as
            // "Sword:0," for instance.
            if (code != 0 || slot->FindChild("Image")->ActiveSelf())
                s += std::string(name) + ":" + std::to_string(code) + ",";
        }
        return s;
    }

    void Refresh() {
        player->RefreshInventory();
        Frame();
    }
    // Searches the requests the server has recorded, for an exact match of procedure and quoted
    // parameters. It tells that a request was made, not how often or when; the tests use
    // RequestsOf and LastTarget for that.
    bool Asked(const std::string& procedure, const std::string& parameters) const {
        for (const std::string& t : server.Targets())
            if (t == Target(procedure, parameters)) return true;
        return false;
    }

    testing::ProcedureReplies replies;
    GameObject* object = nullptr;
    PlayerController* player = nullptr;
    ItemWindow* window = nullptr;
};

TEST_F(InventoryTest, RefreshBuildsTheGridAndTheEquipSlotsFromFreshLists) {
    // The sword has a stack of 5 but is not stackable, so that a count shown by mistake would be
    // visible; a stack of 1 would leave the cause unclear.
    const std::vector<Item> three = {{11, 1, 7, true, "Small Health Potion", 1},
                                     {12, 3, 5, false, "Iron Sword", 2},
                                     {13, 110, 1, false, "Gold Bag", 5}};
    struct Case {
        const char* name;
        int64_t capacity;
        std::vector<Item> items;
        std::vector<Worn> worn;
        std::string screen;
    } cases[] = {
        {"three entries in forty slots; a non-stackable stack shows no count",
         40,
         three,
         {},
         "slots=40 items=11x7,12,13, height=6.0 worn="},
        {"one slot more than a full five rows",
         41,
         three,
         {},
         "slots=41 items=11x7,12,13, "
         "height=6.6 worn="},
        {"six rows", 48, {}, {}, "slots=48 items= height=7.7 worn="},
        {"more entries than places: the first ones show",
         2,
         three,
         {},
         "slots=2 items=11x7,12, height=6.0 worn="},
        {"worn items fill their type's slot, the later of one type stays, a bag has none",
         40,
         {},
         {{21, 3, 2}, {22, 14, 10}, {23, 34, 2}, {24, 110, 5}, {25, 91, 13}},
         "slots=40 items= height=6.0 worn=Sword:23,Chestplate:22,OffHand:25,"},
    };
    for (const Case& c : cases) {
        // Without a new player the equip slots of one case could carry over into the next, since a
        // reply without worn items does not clear them.
        NewPlayer();
        player->BaseInventorySlot = c.capacity;
        replies.Set("sp_PlayerGetInventory", InventoryReply(c.items));
        replies.Set("sp_PlayerGetEquips", EquipsReply(c.worn));
        Refresh();
        EXPECT_EQ(Screen(), c.screen) << c.name;
        // The player keeps the whole list even when the grid is too small: with two slots, three
        // entries are still held and the third just has no place.
        EXPECT_EQ(player->myInventory.size(), c.items.size()) << c.name;
    }

    // An empty reply empties the grid and leaves the equip slots as they were.
    replies.Set("sp_PlayerGetInventory", Reply({}));
    // No new player is made here, so the worn items expected below are those of the last case in
    // the table.
    replies.Set("sp_PlayerGetEquips", Reply({}));
    Refresh();
    EXPECT_EQ(Screen(), "slots=40 items= height=6.0 worn=Sword:23,Chestplate:22,OffHand:25,");
}

// The lambda reads the player's grid anew on each call. The starting height is taken before any
// refresh, as building the player and running a frame does not use up the first-refresh shift.
TEST_F(InventoryTest, TheGridMovesDownOnTheFirstRefreshOfAPlayerObjectOnly) {
    auto y = [&] { return ui::RectTransform::Of(player->Inventory)->anchoredPosition.y; };
    const float built = y();
    Refresh();
    EXPECT_FLOAT_EQ(y(), built - 9 * PlayerController::kInventoryUnit);
    EXPECT_FALSE(player->isFirstInventoryReload);
    Refresh();
    // The second refresh must find the flag cleared. Otherwise the grid would slide down by
    // another nine units each time the inventory is reloaded.
    EXPECT_FLOAT_EQ(y(), built - 9 * PlayerController::kInventoryUnit);
}

// Touching edges count as inside, so a slot may lie flush against its frame.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}
// The comparisons are strict, so neighbours that share an edge do not overlap: for spans 0 to 10
// and 10 to 20 the test 10 < 10 fails.
bool Overlap(const Rect& a, const Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Eight full rows of slots stay inside the grid's frame, and the item window's buttons inside the
// window on the screen, none over another.
TEST_F(InventoryTest, AFullGridAndTheWindowFitTheirFrames) {
    // The capacity must be set before the menu opens, because opening it refreshes the inventory
    // and builds the grid from this number.
    player->BaseInventorySlot = 64;
    player->MenuToggle();
    Frame();
    const Rect frame = *ui::RectTransform::ScreenRect(
        player->Inventory->GetTransform()->Parent()->GetGameObject());
    std::vector<Rect> placed;
    for (int i = 0; i < 64; ++i) {
        GameObject* slot = Bindings::Resolve("PlayerController.Inventory." + std::to_string(i));
        ASSERT_TRUE(slot) << i;
        const Rect rect = *ui::RectTransform::ScreenRect(slot);
        EXPECT_TRUE(Inside(rect, frame)) << i;
        // Each slot is compared with all those placed before it, which covers every pair once: 64
        // * 63 / 2 = 2016 checks.
        for (const Rect& other : placed) EXPECT_FALSE(Overlap(rect, other)) << i;
        placed.push_back(rect);
    }

    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 10, 3, "Iron Sword", {}));
    window->OpenWindow(12, nullptr, "Inventory");
    Frame();
    const Rect screen{0, 0, static_cast<float>(Screen::Width()),
                      static_cast<float>(Screen::Height())};
    const Rect box = *ui::RectTransform::ScreenRect(window->GetGameObject());
    EXPECT_TRUE(Inside(box, screen));
    // The slots are forgotten first, since the window may lie over the grid. Its buttons are
    // compared only with one another.
    placed.clear();
    for (const char* name : {"Equip", "DestroyItem", "RecycleItem", "HideWindow"}) {
        const Rect rect =
            *ui::RectTransform::ScreenRect(Bindings::Resolve(std::string("ItemWindow.") + name));
        EXPECT_TRUE(Inside(rect, box)) << name;
        for (const Rect& other : placed) EXPECT_FALSE(Overlap(rect, other)) << name;
        placed.push_back(rect);
    }
}

TEST_F(InventoryTest, ReloadTakesTheSelectedClassesTotalsIntoHealthAndManaAndPublishesThem) {
    // The Magic total is far larger than the Melee one, so taking it for the wrong class could not
    // go unnoticed: 200 + 50 = 250 for Melee against 200 + 999 = 1199 for Magic.
    replies.Set("sp_PlayerGetEquipItemsAttributes",
                TotalsReply({{"Melee-Max HP", 50}, {"Melee-Max MP", 20}, {"Magic-Max HP", 999}}));
    player->PlayerCurrentHealth = 120;
    player->ReloadEquipAttributes();
    EXPECT_EQ(player->PlayerBaseHealthX, 250);
    EXPECT_EQ(player->PlayerBaseMana, 100);
    EXPECT_EQ(player->HealthText->text, "120/250");
    EXPECT_EQ(player->playerData.size(), 4u);
    // The fallbacks "?" and -1 differ from the expected values, so a missing key or one of another
    // type fails the comparison instead of passing as a default.
    EXPECT_EQ(net::player_keys::ReadText(player->playerData, "Username").value_or("?"), "deniz");
    EXPECT_EQ(net::player_keys::ReadLong(player->playerData, "MaxHealth").value_or(-1), 250);
    EXPECT_EQ(net::player_keys::ReadLong(player->playerData, "CurrentHealth").value_or(-1), 120);

    // Another class reads its own totals; an empty reply counts as none.
    player->selectedClass = "Magic";
    player->ReloadEquipAttributes();
    // Each reload starts from the stored base and not from the last result. Adding to the earlier
    // 250 would give 1249 here.
    EXPECT_EQ(player->PlayerBaseHealthX, 1199);
    replies.Set("sp_PlayerGetEquipItemsAttributes", Reply({}));
    player->ReloadEquipAttributes();
    // With no totals both figures fall back to the stored bases of 200 and 80.
    EXPECT_EQ(player->PlayerBaseHealthX, 200);
    EXPECT_EQ(player->PlayerBaseMana, 80);
}

// The sword and the wand share the rig's melee weapon place, while the bow has its own. The
// selected class decides which of the two the hand holds.
TEST_F(InventoryTest, TheRigWearsTheEquippedChestplateAndWeapons) {
    auto* rig = object->GetComponent<DrawnRig>();
    struct Case {
        const char* name;
        std::string selectedClass;
        std::vector<Worn> worn;
        std::string dress;  // armour, melee weapon, bow, hand
    } cases[] = {
        {"nothing worn: the starting outfit", "Melee", {}, "ThiefClothes RustedSword - melee"},
        {"a leather chestplate, a knight sword and a hunting bow",
         "Melee",
         {{1, 14, 10}, {2, 37, 2}, {3, 4, 3}},
         "LeatherArmour KnightSword HuntersBow melee"},
        {"the distance class holds its bow",
         "Distance",
         {{3, 4, 3}, {2, 37, 2}},
         "ThiefClothes KnightSword HuntersBow bow"},
        {"the magic class holds its wand over a sword",
         "Magic",
         {{2, 3, 2}, {4, 5, 4}},
         "ThiefClothes HermitWand - melee"},
    };
    // All cases dress the same player, so they also check that clothes come off: the leather
    // armour of the second case gives way to the starting outfit in the third, and the bow is gone
    // in the fourth.
    for (const Case& c : cases) {
        player->selectedClass = c.selectedClass;
        replies.Set("sp_PlayerGetEquips", EquipsReply(c.worn));
        Refresh();
        const std::string bow = rig->Equipped(RigSlot::Bow);
        EXPECT_EQ(rig->Equipped(RigSlot::Armour) + " " + rig->Equipped(RigSlot::MeleeWeapon) + " " +
                      (bow.empty() ? "-" : bow) + " " +
                      (rig->HandSlot() == RigSlot::Bow ? "bow" : "melee"),
                  c.dress)
            << c.name;
    }
    // The last list held no chestplate, so the tunic seen here comes from the call to equipp()
    // itself and not from the worn items.
    player->equipp();
    EXPECT_EQ(rig->Equipped(RigSlot::Armour), "ArcherTunic [ShowEars]");
}

// What the window shows, in one line.
std::string Shows(const ItemWindow* w) {
    // A button is hidden through the caption's parent, and its text stays readable. ActiveSelf
    // looks at the button alone, so the result does not depend on whether the window around it is
    // open.
    auto shown = [](const ui::Text* caption) {
        return caption->GetTransform()->Parent()->GetGameObject()->ActiveSelf() ? "" : "(hidden)";
    };
    // The brackets make spaces in a caption visible, and they matter: "[ Sell ]" is the trade
    // button of the player's own screens, "[Sell]" the one in the merchant's list.
    return "[" + w->equip->text + "]" + shown(w->equip) + " [" + w->drop->text + "]" +
           shown(w->drop) + " [" + w->recycle->text + "]" + shown(w->recycle) + " " +
           w->tmpName->text + " " + w->tmpLevel->text + " price=" + w->tmpPrice->text + " | " +
           w->tmpPri1->text + " | " + w->tmpPri2->text + " | " + w->tmpSec1->text + " | " +
           w->tmpSec2->text + " | " + w->tmpSec3->text;
}

TEST_F(InventoryTest, TheWindowsCaptionsFollowTheItemAndTheGridThatOpenedIt) {
    // One primary line and three secondary ones, which exactly fill the window's three secondary
    // places.
    const std::vector<Line> sword = {{"Attack Power", "Add", 8, true},
                                     {"Armor", "Add", 5, false},
                                     {"Speed", "Percent", 5, false},
                                     {"Max HP", "Add", 30, false}};
    // One primary line and five secondary ones. The last two find no place in the window but still
    // count in the reroll price: 900 golds for three lines and 1500 for five are both 300 a line
    // at level 20.
    const std::vector<Line> five = {{"Damage", "Add", 4, true},  {"Armor", "Add", 1, false},
                                    {"Resist", "Add", 2, false}, {"Speed", "Add", 3, false},
                                    {"Max HP", "Add", 4, false}, {"Max MP", "Add", 5, false}};
    // The order of the cases matters, because one window serves them all and an item of level 0
    // leaves the level line as it was. The gold bag shows Lv.40 from the soul bag before it, yet
    // its price is the 50 of level 0.
    struct Case {
        const char* name;
        std::string info;
        std::string parent;
        std::string shows;
    } cases[] = {
        {"a level-10 sword in the inventory", InfoReply(1, 10, 3, "Iron Sword", sword), "Inventory",
         "[Equip] [Drop] [ Sell ] Iron Sword Lv.10 price=75 | +8 Attack Power |  | +5 Armor | "
         "+5% Speed | +30 Max HP"},
        {"the same sword worn", InfoReply(2, 10, 3, "Iron Sword", sword), "Equipment",
         "[Unequip] [Drop] [ Sell ] Iron Sword Lv.10 price=75 | +8 Attack Power |  | +5 Armor | "
         "+5% Speed | +30 Max HP"},
        {"another place counts as worn", InfoReply(7, 1, 3, "Iron Sword", {}), "Equipment",
         "[Unequip] [Drop] [ Sell ] Iron Sword Lv.1 price=50 |  |  |  |  | "},
        {"a potion; the level line of the sword before stays at level 0",
         InfoReply(1, 0, 1, "Small Health Potion", {}), "Inventory",
         "[Select] [Drop] [ Sell ] Small Health Potion Lv.1 price=50 |  |  |  |  | "},
        {"a soul bag named like a potion breaks", InfoReply(1, 40, 109, "Soul Potion Bag", {}),
         "Inventory", "[Break] [Drop] [ Sell ] Soul Potion Bag Lv.40 price=450 |  |  |  |  | "},
        {"a gold bag", InfoReply(1, 0, 110, "Gold Bag", {}), "Inventory",
         "[Break] [Drop] [ Sell ] Gold Bag Lv.40 price=50 |  |  |  |  | "},
        {"a dungeon key", InfoReply(1, 12, 112, "Dungeon Key", {}), "Inventory",
         "[Create Dungeon] [Drop] [ Sell ] Dungeon Key Lv.12 price=86 |  |  |  |  | "},
        {"the merchant's sell list", InfoReply(1, 10, 3, "Iron Sword", {}),
         "ItemsParentGearMerchantSell",
         "[Equip](hidden) [Drop](hidden) [Sell] Iron Sword Lv.10 price=75 |  |  |  |  | "},
        {"the blacksmith: three secondary lines at level 20",
         InfoReply(1, 20, 3, "Iron Sword", sword), "ItemsParentBlacksmith",
         "[Equip](hidden) [Drop](hidden) [Reroll (900 Golds)] Iron Sword Lv.20 price=150 | +8 "
         "Attack Power |  | +5 Armor | +5% Speed | +30 Max HP"},
        {"the blacksmith: five secondary lines, three shown",
         InfoReply(1, 20, 3, "Rune Blade", five), "ItemsParentBlacksmith",
         "[Equip](hidden) [Drop](hidden) [Reroll (1500 Golds)] Rune Blade Lv.20 price=150 | +4 "
         "Damage |  | +1 Armor | +2 Resist | +3 Speed"},
    };
    for (const Case& c : cases) {
        replies.Set("sp_PlayerGetItemFullInfo", c.info);
        window->OpenWindow(41, nullptr, c.parent);
        EXPECT_TRUE(Shown(window->GetGameObject())) << c.name;
        EXPECT_EQ(Shows(window), c.shows) << c.name;
        EXPECT_EQ(window->itemID->text, "Item ID : 41") << c.name;
    }

    // No information: the window stays hidden.
    window->HideWindow();
    replies.Set("sp_PlayerGetItemFullInfo", Reply({}));
    window->OpenWindow(42, nullptr, "Inventory");
    EXPECT_FALSE(Shown(window->GetGameObject()));
}

// The two lists put 12 in the grid's second place and 21 in the chestplate slot. The other places
// stay empty, for the clicks that must do nothing.
TEST_F(InventoryTest, ClickedSlotsOpenTheWindowForTheirEntryAndEmptyOnesNothing) {
    replies.Set("sp_PlayerGetInventory", InventoryReply({{11, 1, 7, true, "Small Health Potion", 1},
                                                         {12, 3, 1, false, "Iron Sword", 2}}));
    replies.Set("sp_PlayerGetEquips", EquipsReply({{21, 14, 10}}));
    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 5, 3, "Iron Sword", {}));
    player->MenuToggle();  // refreshes and shows the inventory page
    Frame();
    // The grid binds its slots by place; the clicks are the slots' buttons.
    Press("PlayerController.Inventory.1");
    EXPECT_TRUE(Shown(window->GetGameObject()));
    // The code comes from the clicked slot, since the information reply carries no item code.
    EXPECT_EQ(window->ItemCode, 12);
    EXPECT_EQ(window->parentt, "Inventory");
    // The driver reads the window's and the slots' fields by their bindings.
    std::string reason;
    // The field is compared as a 64-bit integer; the literal has to have that type to match the
    // reader's value.
    EXPECT_EQ(FieldReaders::Read("ItemWindow.ItemCode", reason), FieldValue(int64_t{12})) << reason;
    EXPECT_EQ(FieldReaders::Read("PlayerController.Inventory.0.ItemCode", reason),
              FieldValue(int64_t{11}))
        << reason;
    // The window is closed so that the next check can tell whether a click on an empty slot opens
    // it.
    window->HideWindow();

    Press("PlayerController.Inventory.2");       // beyond the list
    Press("PlayerController.EquipSlots_Sword");  // nothing worn there
    EXPECT_FALSE(Shown(window->GetGameObject()));
    // The one request is that of the filled slot. An empty slot must not even ask for information,
    // which a hidden window alone would not prove.
    EXPECT_EQ(RequestsOf("sp_PlayerGetItemFullInfo"), 1u);

    // The answer now names another place than the inventory's 1, so the same button has to offer
    // taking the item off.
    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(2, 5, 14, "Leather Chestplate", {}));
    Press("PlayerController.EquipSlots_Chestplate");
    EXPECT_EQ(window->ItemCode, 21);
    EXPECT_EQ(window->equip->text, "Unequip");
    EXPECT_EQ(window->parentt, "Equipment");
}

// Follows one sword through both directions. The replies change when the equip or unequip request
// is seen, so the screen comes out right only if that request goes out before the refresh.
TEST_F(InventoryTest, EquipRaisesTheFiguresOfTheDetailsPageAndUnequipEmptiesItsSlot) {
    replies.Set("sp_PlayerGetInventory", InventoryReply({{12, 37, 1, false, "Knight Sword", 2}}));
    replies.Set("sp_PlayerGetEquipItemsAttributes", TotalsReply({{"Melee-Attack Power", 2}}));
    replies.Set("sp_PlayerGetItemFullInfo",
                InfoReply(1, 20, 37, "Knight Sword", {{"Attack Power", "Add", 9, true}}));
    // The service's view once the sword is worn.
    replies.SetAfter("sp_PlayerEquipItem", "sp_PlayerGetInventory", InventoryReply({}));
    replies.SetAfter("sp_PlayerEquipItem", "sp_PlayerGetEquips", EquipsReply({{12, 37, 2}}));
    replies.SetAfter("sp_PlayerEquipItem", "sp_PlayerGetEquipItemsAttributes",
                     TotalsReply({{"Melee-Attack Power", 11}, {"Melee-Max HP", 40}}));
    replies.SetAfter("sp_PlayerEquipItem", "sp_PlayerGetItemFullInfo",
                     InfoReply(2, 20, 37, "Knight Sword", {{"Attack Power", "Add", 9, true}}));
    player->MenuToggle();
    player->OpenDetailsMenu();
    EXPECT_EQ(player->DetailsMenuLabels[1]->text, "2");  // Attack Power

    // Too low a level: nothing is asked, the window closes without a word.
    player->OpenInventoryMenu();
    // One level below the sword's 20. Setting the level to exactly 20 further down shows that an
    // equal level is enough.
    player->BaseLevel = 19;
    Press("PlayerController.Inventory.0");
    Press("ItemWindow.Equip");
    EXPECT_EQ(RequestsOf("sp_PlayerEquipItem"), 0u);
    EXPECT_FALSE(Shown(window->GetGameObject()));

    player->BaseLevel = 20;
    Press("PlayerController.Inventory.0");
    Press("ItemWindow.Equip");
    EXPECT_TRUE(Asked("sp_PlayerEquipItem", "'12'"));
    EXPECT_FALSE(Shown(window->GetGameObject()));
    // The base of 200 plus the 40 of "Melee-Max HP" that the totals hold once the sword is worn.
    EXPECT_EQ(player->PlayerBaseHealthX, 240);
    player->OpenDetailsMenu();
    // The details page shows the service's total of 11 as it stands. The sword's own 9 is not
    // added again on the client.
    EXPECT_EQ(player->DetailsMenuLabels[1]->text, "11");
    player->OpenInventoryMenu();
    EXPECT_EQ(Screen(), "slots=40 items= height=6.0 worn=Sword:12,");
    EXPECT_EQ(object->GetComponent<DrawnRig>()->Equipped(RigSlot::MeleeWeapon), "KnightSword");

    // A refresh with no worn items leaves the equip slots alone, as the first test shows. The
    // empty Sword slot expected below therefore depends on the unequip action clearing it.
    replies.SetAfter("sp_PlayerUnequipItem", "sp_PlayerGetEquips", EquipsReply({}));
    replies.SetAfter("sp_PlayerUnequipItem", "sp_PlayerGetEquipItemsAttributes", Reply({}));
    Press("PlayerController.EquipSlots_Sword");
    EXPECT_EQ(window->equip->text, "Unequip");
    Press("ItemWindow.Equip");
    EXPECT_TRUE(Asked("sp_PlayerUnequipItem", "'12'"));
    EXPECT_EQ(Screen(), "slots=40 items= height=6.0 worn=");
    EXPECT_EQ(player->PlayerBaseHealthX, 200);
}

// The template decides the currency and the item's level the amount. At level 35 the gold bag
// turns 500 into 535, the soul bag 6 into 41 and the ruby bag 2 into 37.
TEST_F(InventoryTest, BreakingABagCreditsItsLevelInItsCurrencyAndDestroysIt) {
    struct Case {
        int templateCode;
        std::string money;  // the GainMoney parameters after the user name
        int64_t gold, soul, ruby;
    } cases[] = {
        {110, "'35','0','0'", 535, 6, 2},
        {109, "'0','35','0'", 500, 41, 2},
        {111, "'0','0','35'", 500, 6, 37},
    };
    for (const Case& c : cases) {
        // The purses are reset for each case, so every expected figure is the start plus at most
        // one bag.
        player->PlayerGold = 500;
        player->PlayerSoul = 6;
        player->PlayerRuby = 2;
        replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 35, c.templateCode, "Bag", {}));
        // Requests add up over the cases, so the count is taken beforehand and the check asks for
        // exactly one refresh more.
        const size_t refreshes = RequestsOf("sp_PlayerGetInventory");
        window->OpenWindow(70, nullptr, "Inventory");
        Press("ItemWindow.Equip");
        EXPECT_TRUE(Asked("sp_PlayerGainMoney", "'deniz'," + c.money)) << c.templateCode;
        // The totals are the final request of a refresh. Finding them last means that the credit
        // and the destruction went out earlier, so the refreshed grid no longer rests on the state
        // before them.
        EXPECT_EQ(LastTarget(), Target("sp_PlayerGetEquipItemsAttributes", "'deniz'"))
            << "the inventory is refreshed last";
        EXPECT_EQ(RequestsOf("sp_PlayerGetInventory"), refreshes + 1);
        EXPECT_EQ(player->PlayerGold, c.gold);
        EXPECT_EQ(player->PlayerSoul, c.soul);
        EXPECT_EQ(player->PlayerRuby, c.ruby);
        EXPECT_FALSE(Shown(window->GetGameObject()));
    }
    // All three bags have the same item code, so looking for the request would be satisfied by the
    // first one. The count shows that each was destroyed.
    EXPECT_EQ(RequestsOf("sp_DestroyItem"), 3u);
    EXPECT_TRUE(Asked("sp_DestroyItem", "'70'"));
}

// "Select" puts the potion on the quick button of its kind and remembers it; it asks the service
// nothing. The trade button (" Sell ") only asks for prices, and cancelling them asks nothing.
TEST_F(InventoryTest, SelectPutsThePotionOnItsButtonAndSellingAsksForPricesFirst) {
    // The cases build on one another: choosing a mana potion leaves the health potion at 48, and
    // the small health potion then replaces 48 while the mana choice stays 2.
    struct Case {
        int32_t templateCode;
        const char* name;
        int32_t hp, mp;  // the selected potions afterwards
    } cases[] = {
        {48, "Great Health Potion", 48, 0},
        {2, "Small Mana Potion", 48, 2},
        {1, "Small Health Potion", 1, 2},
    };
    for (const Case& c : cases) {
        replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 0, c.templateCode, c.name, {}));
        window->OpenWindow(11, nullptr, "Inventory");
        // Counted after the window has opened, since opening it asks for the item's information.
        // From here on no request may follow.
        const size_t asked = server.Targets().size();
        Press("ItemWindow.RecycleItem");
        EXPECT_TRUE(Shown(window->GetGameObject())) << c.name;
        EXPECT_TRUE(Shown(Bindings::Resolve("SellPopUpController.noButton"))) << c.name;
        // Declining closes the price question but leaves the item window usable, so the same item
        // can still be selected.
        Press("SellPopUpController.noButton");
        Press("ItemWindow.Equip");  // "Select"
        EXPECT_FALSE(Shown(window->GetGameObject())) << c.name;
        EXPECT_EQ(server.Targets().size(), asked) << c.name;
        EXPECT_EQ(player->SelectedHPPotion, c.hp) << c.name;
        EXPECT_EQ(player->SelectedMPPotion, c.mp) << c.name;
        // The choice is kept in the preferences as well as on the player, and both must agree
        // after each case.
        EXPECT_EQ(ServiceWorker::getPrefInt(pref_keys::SelectedHPPotion), c.hp) << c.name;
        EXPECT_EQ(ServiceWorker::getPrefInt(pref_keys::SelectedMPPotion), c.mp) << c.name;
    }
}

TEST(ItemWindowLines, AttributeLinesAndPricesOfLevels) {
    EXPECT_EQ(ItemWindow::AttributeLine(5, "Add", "Armor"), "+5 Armor");
    EXPECT_EQ(ItemWindow::AttributeLine(5, "Percent", "Speed"), "+5% Speed");
    // An empty value type is treated like "Percent", not like "Add".
    EXPECT_EQ(ItemWindow::AttributeLine(5, "", "Speed"), "+5% Speed");
    // These prices fit 50 plus the square of half the level, with the half rounded down: 21 gives
    // 10, so 50 + 100 = 150, and 3 gives 1, so 51. Levels 0 and 1 both stay at 50.
    const std::pair<int32_t, int32_t> prices[] = {{0, 50}, {1, 50}, {3, 51}, {10, 75}, {21, 150}};
    for (const auto& [level, price] : prices)
        EXPECT_EQ(ItemWindow::GoldPriceOfLevel(level), price) << level;
}

// The window's actions that reach the room: a dropped item lies on the ground for everyone, and
// a dungeon key works only in the town.
class ItemWindowRoomTest : public testing::PlayerRoomTest {
  protected:
    // The stand-in's handler reads this fixture's replies: stop it before they go.
    ~ItemWindowRoomTest() override { server.Stop(); }
    // The replies are installed before any test enters a room, so the requests made while entering
    // are already answered from them.
    ItemWindowRoomTest() { Install(server, replies); }
    // The window is part of the player's object, which exists only after entering, so it cannot be
    // looked up in the constructor. The field is the name of the room to join.
    void EnterWithWindow(const std::string& field) {
        Enter(field);
        window = Own()->ItemWindow->GetComponent<ItemWindow>();
    }
    testing::ProcedureReplies replies;
    ItemWindow* window = nullptr;
};

// The refresh after the throw shows the bag as the service holds it once the item is on the
// floor: the hand-over reaches the service before the refresh's fetch.
TEST_F(ItemWindowRoomTest, DropHandsTheItemToTheFloorAndLaysItAtThePlayersFeet) {
    EnterWithWindow("Town");
    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 3, 7, "Training Bow", {}));
    // The bag holds the item until the hand-over request arrives and is empty from then on. A
    // refresh that ran too early would bring the item back and fail the check below.
    replies.Set("sp_PlayerGetInventory", InventoryReply({{77, 7, 1, false, "Training Bow", 3}}));
    replies.SetAfter("sp_PlayerPickExistingItme", "sp_PlayerGetInventory", InventoryReply({}));
    // Loads the item first; otherwise the empty inventory expected after the drop would prove
    // nothing.
    Own()->RefreshInventory();
    ASSERT_EQ(Own()->myInventory.size(), 1u);
    window->OpenWindow(77, nullptr, "Inventory");
    const Vector3 at = Own()->GetGameObject()->GetTransform()->Position();
    // Despite its name this action drops the item: the service is asked to give it to the owner
    // "OnTheFloor", and a drop appears in the room.
    window->DestroyItem();
    EXPECT_FALSE(Shown(window->GetGameObject()));
    EXPECT_TRUE(Own()->myInventory.empty()) << "the refresh shows the thrown item gone";
    ASSERT_TRUE(
        FramesUntil([&] { return Asked("sp_PlayerPickExistingItme", "'OnTheFloor','77'"); }));
    // The object on the ground appears some frames after the call, so the test runs frames until a
    // drop with this item code exists.
    ASSERT_TRUE(FramesUntil([&] {
        for (GameObject* o : Engine::Current().AllObjects())
            if (auto* drop = o->GetComponent<world::ItemDrop>(); drop && drop->ItemCode == 77)
                return true;
        return false;
    }));
    // This loop has no early exit, so each drop in the level has to carry the right values; a
    // stray second one with another template would fail.
    for (GameObject* o : Engine::Current().AllObjects())
        if (auto* drop = o->GetComponent<world::ItemDrop>()) {
            EXPECT_TRUE(drop->isExisting);
            EXPECT_EQ(drop->ItemTemplateCode, 7);
            EXPECT_FLOAT_EQ(o->GetTransform()->Position().y, at.y + 1.5f);
        }
}

// In the town a key claims a free door up and to the left of the player for its level, closes
// the menu and is destroyed; with every door taken it is refused and kept.
TEST_F(ItemWindowRoomTest, ADungeonKeyInTheTownClaimsAFreeDoorOrIsRefusedAndKept) {
    EnterWithWindow("Town");  // standing at (12, 7)
    // A single door, so that the first key takes the last free one and the second key meets the
    // limit.
    const std::vector<world::DungeonDoor*> doors = testing::PlaceDoors(1);
    Frame();
    PlayerController* p = Own();
    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 12, 112, "Dungeon Key", {}));
    // The menu is opened first so that the check further down can see the claim close it.
    p->MenuToggle();
    window->OpenWindow(90, nullptr, "Inventory");
    Press("ItemWindow.Equip");
    const world::DungeonDoor* door = doors[0];
    // The claim does not show on the door at once, so frames run until it has a creator. The
    // level, type and position are read after that.
    ASSERT_TRUE(FramesUntil([&] { return !door->Creator.empty(); }));
    EXPECT_EQ(door->Creator, "deniz");
    EXPECT_EQ(door->Level, 12);
    // The type and the number are not fixed in advance, so only their ranges are checked: 1 to 5,
    // and five digits.
    EXPECT_GE(door->Type, 1);
    EXPECT_LE(door->Type, 5);
    EXPECT_GE(door->Randomizer, 10000);
    EXPECT_LE(door->Randomizer, 99999);
    const Vector3 at = door->GetGameObject()->GetTransform()->Position();
    // The player stands at (12, 7), so the door ends up one unit to the left and two up.
    EXPECT_FLOAT_EQ(at.x, 11);
    EXPECT_FLOAT_EQ(at.y, 9);
    EXPECT_FALSE(p->menuactive);
    EXPECT_FALSE(Shown(window->GetGameObject()));
    EXPECT_TRUE(Asked("sp_DestroyItem", "'90'"));

    // The claim has closed the menu, so this toggle opens it again. The refusal must leave both
    // the menu and the window open, so that the player can try again.
    p->MenuToggle();
    window->OpenWindow(91, nullptr, "Inventory");
    Press("ItemWindow.Equip");
    EXPECT_EQ(p->WarningMessage->text,
              "Maximum available dungeon limit is reached. Please wait few seconds and try again.");
    EXPECT_TRUE(Shown(window->GetGameObject()));
    EXPECT_TRUE(p->menuactive);
    // The one request is that of the first key, number 90. A second would mean that the refused
    // key was lost.
    EXPECT_EQ(RequestsOf("sp_DestroyItem"), 1u) << "the refused key is kept";
    EXPECT_EQ(door->Creator, "deniz") << "the claimed door stays its creator's";
}

TEST_F(ItemWindowRoomTest, ADungeonKeyOutsideTheTownWarnsAndIsKept) {
    // A dungeon room: the town's name is not in it.
    EnterWithWindow("Dungeon_deniz_3_1_7");
    replies.Set("sp_PlayerGetItemFullInfo", InfoReply(1, 12, 112, "Dungeon Key", {}));
    window->OpenWindow(90, nullptr, "Inventory");
    Press("ItemWindow.Equip");
    EXPECT_EQ(Own()->WarningMessage->text, "Dungeon can only be created in town.");
    EXPECT_TRUE(Shown(window->GetGameObject()));
    // Nothing was destroyed, so the player keeps the key and can still use it in the town.
    EXPECT_EQ(RequestsOf("sp_DestroyItem"), 0u);
}

}  // namespace
}  // namespace spire
