// The trade against a game-service stand-in on loopback: the gear merchant's grids, its purchases
// and sales, the supplies merchant, the blacksmith's reroll, the personal shop's offers with the
// sell popup, a purchase from another player's shop and the viewers' refresh.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/ui/ui.h"
#include "flow_fixture.h"
#include "player/inventory_slot_manager.h"
#include "player/item_window.h"
#include "player/player_controller.h"
#include "player/player_prefab.h"
#include "player/sell_popup_controller.h"
#include "service/pref_keys.h"

namespace spire {
namespace {

using testing::Reply;
using testing::Row;

struct Offer {
    int templateCode, level, gold, soul, ruby;
    std::string name;
    int code = 0;  // personal shops only
};
// Turns the offers into a service reply, one row each in the given order, so the first offer
// becomes slot 0 of the grid unless the panel filters the list. An empty vector gives a reply
// without rows.
std::string OffersReply(const std::vector<Offer>& offers, bool personal) {
    std::vector<std::string> rows;
    for (const Offer& o : offers) {
        std::vector<std::pair<std::string, std::string>> columns = {{"ItemTemplateName", o.name}};
        // Only a personal shop's row names a concrete item. A merchant's row has no ItemCode
        // column, and the window opened from it is expected to carry the template code as its
        // ItemCode instead.
        if (personal) columns.emplace_back("ItemCode", std::to_string(o.code));
        const std::pair<std::string, std::string> rest[] = {
            {"ItemTemplateCode", std::to_string(o.templateCode)},
            {"ItemLevel", std::to_string(o.level)},
            {"IsBuy", "true"},
            {"GoldPrice", std::to_string(o.gold)},
            {"SoulPrice", std::to_string(o.soul)},
            {"RubyPrice", std::to_string(o.ruby)}};
        columns.insert(columns.end(), std::begin(rest), std::end(rest));
        rows.push_back(Row(columns));
    }
    return Reply(rows);
}

// Builds the full info of one item as one row per secondary attribute, with level, template and
// name repeated in each. The values count up from 1, so three secondaries read Speed Add 1, 2 and
// 3. No primary attribute is ever included, and zero secondaries give a reply without rows.
std::string InfoReply(int level, int templateCode, const std::string& name, int secondaries) {
    std::vector<std::string> rows;
    for (int i = 0; i < secondaries; ++i)
        rows.push_back(Row({{"StoreTypeCode", "1"},
                            {"ItemLevel", std::to_string(level)},
                            {"ItemTemplateCode", std::to_string(templateCode)},
                            {"ItemTemplateName", name},
                            {"AttributeName", "Speed"},
                            {"AttributeValueType", "Add"},
                            {"AttributeValue", std::to_string(i + 1)},
                            {"IsPrimary", "false"}}));
    return Reply(rows);
}

// Asks for activity in the whole hierarchy, so an object that is active itself still counts as
// hidden under a closed panel. Null counts as hidden too.
bool Shown(const GameObject* o) {
    return o && o->ActiveInHierarchy();
}

// Counts what a grid holds after a rebuild. Slots already marked for destruction can still hang
// under the grid until the engine removes them, so they are skipped; without that, a check made
// before the next frame would count old and new slots together.
std::vector<GameObject*> LiveChildren(GameObject* grid) {
    std::vector<GameObject*> out;
    for (Transform* child : grid->GetTransform()->Children())
        if (!child->GetGameObject()->IsDestroyRequested()) out.push_back(child->GetGameObject());
    return out;
}

// Gives the grid's height in inventory units with one decimal, as text, so that the tables can
// compare it exactly without a float tolerance. A sizeDelta.y of six times kInventoryUnit reads
// "6.0".
std::string Height(GameObject* grid) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f",
                  ui::RectTransform::Of(grid)->sizeDelta.y / PlayerController::kInventoryUnit);
    return text;
}

class ShopTest : public testing::FlowTest {
  protected:
    ShopTest() {
        // A request of the test may still be answered while the fixture is taken down: the
        // replies live as long as the stand-in's handler.
        server.SetHandler([replies = replies](const std::string& target) {
            testing::CannedReply reply;
            reply.body = replies->Answer(target);
            return reply;
        });
        // The name is stored before the scene starts and the player is built. It is the 'deniz'
        // expected as the first parameter of many requests, and it is what makes a shop named
        // "deniz" the player's own.
        ServiceWorker::setPrefString(pref_keys::Username, "deniz");
        Start("Arena");
        object = BuildPlayer4D();
        player = object->GetComponent<PlayerController>();
        // The player is built by hand here, so the test also makes it the local one and switches
        // its camera on itself.
        PlayerController::staticMe = player;
        object->FindChild("MainCamera")->SetActive(true);
        // The capacities the tables below count against: an inventory reply of 40 entries is a
        // full bag. The offering test replaces the shop capacity for each case.
        player->BaseInventorySlot = 40;
        player->BaseShopSlot = 3;
        Frame();
        window = player->ItemWindow->GetComponent<ItemWindow>();
    }
    GameObject* Grid(GameObject* panel, const char* path) { return panel->FindChild(path); }
    bool Asked(const std::string& procedure, const std::string& parameters) const {
        for (const std::string& t : server.Targets())
            if (t == Target(procedure, parameters)) return true;
        return false;
    }
    // Opens the merchant's buy grid on `offer` and presses its first slot.
    void OpenOffer(const Offer& offer) {
        // The offer's reply has to be in place before the refresh that fetches it. The same
        // refresh also rebuilds the sell grid from the inventory reply, so a case that depends on
        // how full the bag is must set that reply before calling this.
        replies->Set("sp_PlayerGetShopItems", OffersReply({offer}, false));
        player->RefreshInventoryOnGearMerchant(player->GearMerchantMenu);
        player->GearMerchantMenu->SetActive(true);
        Frame();
        Press("PlayerController.ItemsParentGearMerchantBuy.0");
    }

    std::shared_ptr<testing::ProcedureReplies> replies =
        std::make_shared<testing::ProcedureReplies>();
    GameObject* object = nullptr;
    PlayerController* player = nullptr;
    ItemWindow* window = nullptr;
};

// The merchant's grids hold one slot per entry (not per capacity) and are 6.0 high up to 40
// entries, then a row per eight more; each rebuild puts them back at the top of their list.
TEST_F(ShopTest, TheMerchantsGridsHaveASlotPerEntryAndGrowPastFortyEntries) {
    // The limits around 40 entries: 0, 3 and 40 share the minimum height and 41 is the first to
    // exceed it. 41 and 48 fall in the same group of eight yet expect 6.6 and 7.7, so the height
    // also grows within a group. The 48-entry case must stay last, because the check on slot 47
    // after the loop needs that grid.
    struct Case {
        int entries;
        const char* height;
    } cases[] = {{0, "6.0"}, {3, "6.0"}, {40, "6.0"}, {41, "6.6"}, {48, "7.7"}};
    GameObject* sell = Grid(player->GearMerchantMenu, PlayerController::kGearSellGrid);
    GameObject* buy = Grid(player->GearMerchantMenu, PlayerController::kGearBuyGrid);
    ASSERT_TRUE(sell && buy);
    // Read once, before the first refresh. Every case must end nine units below this same
    // position, which shows that a rebuild sets the position afresh; if each refresh moved the
    // grid from where it stood, the second case would already be off.
    const float built = ui::RectTransform::Of(sell)->anchoredPosition.y;
    for (const Case& c : cases) {
        replies->Set("sp_PlayerGetInventory", testing::HatsInventory(c.entries));
        replies->Set("sp_PlayerGetShopItems", OffersReply({{46, 0, 25, 0, 0, "Health Potion"},
                                                           {3, 1, 100, 0, 0, "Iron Sword"}},
                                                          false));
        player->RefreshInventoryOnGearMerchant(player->GearMerchantMenu);
        EXPECT_EQ(LiveChildren(sell).size(), static_cast<size_t>(c.entries)) << c.entries;
        EXPECT_EQ(Height(sell), c.height) << c.entries;
        EXPECT_EQ(LiveChildren(buy).size(), 2u);
        EXPECT_EQ(Height(buy), "6.0");
        EXPECT_FLOAT_EQ(ui::RectTransform::Of(sell)->anchoredPosition.y,
                        built - 9 * PlayerController::kInventoryUnit)
            << c.entries;
    }
    // The offers' slots carry their offer; the inventory's their item.
    EXPECT_EQ(LiveChildren(buy)[1]->GetComponent<InventorySlotManager>()->shopModel.GoldPrice, 100);
    // The hats' item codes start at 100, so the last of 48 slots, index 47, carries 147. The same
    // numbering gives '100' and '101' in the selling and reroll test.
    EXPECT_EQ(LiveChildren(sell)[47]->GetComponent<InventorySlotManager>()->ItemCode, 147);
    // A reply without tables empties the grid.
    replies->Set("sp_PlayerGetInventory", "");
    player->RefreshInventoryOnBlacksmith(player->BlacksmithMenu);
    EXPECT_TRUE(
        LiveChildren(Grid(player->BlacksmithMenu, PlayerController::kBlacksmithGrid)).empty());
}

// Checks the preview at two levels: first the line computed from the template code alone, without
// a window, then the window opened from an offer, where the same line appears beside the prices,
// the level and the slider.
TEST_F(ShopTest, AMerchantOfferPreviewsItsAttributeFamily) {
    // The codes are picked at the edges and gaps of the families, which are not plain ranges: 71
    // and 73 preview Melee while 72 between them has no line. Some codes show a fixed number, such
    // as 5 for code 6 and 4 for code 106, others only question marks. A code without a family
    // gives an empty line.
    const std::pair<int32_t, const char*> previews[] = {
        {6, "+ 5 Attack Power"},
        {8, "+ 5 Attack Power"},
        {3, "+ ??? Attack Power"},
        {45, "+ ??? Attack Power"},
        {100, "+ ??? Attack Power"},
        {106, "+ 4 Attack Power"},
        {9, "+ ??? Armor"},
        {95, "+ ??? Armor"},
        {54, "+ ??? Max HP"},
        {55, "+ ??? Max MP"},
        {64, "+ ??? Speed"},
        {65, "+ ??? Exp on Kill"},
        {70, "+ ??? Melee"},
        {71, "+ ??? Melee"},
        {72, ""},
        {73, "+ ??? Melee"},
        {75, "+ ??? Melee"},
        {76, "+ ??? Distance"},
        {85, "+ ??? Magic"},
        {86, "+ ??? Defense"},
        {101, "+ ??? Damage"},
        {105, "+ ??? Damage"},
        {1, ""},
        {109, ""},
        {112, ""},
        {0, ""},
    };
    for (const auto& [templateCode, line] : previews)
        EXPECT_EQ(ItemWindow::PreviewLine(templateCode), line) << templateCode;

    // The window: a stackable offer shows the slider, every merchant offer its prices and "Buy".
    struct Case {
        Offer offer;
        bool slider;
        const char* pri1;
        const char* level;
    } cases[] = {
        {{47, 0, 25, 0, 0, "Health Potion"}, true, "", ""},
        {{72, 1, 100, 2, 0, "Ring"}, false, "", "Lv.1"},
        {{36, 10, 500, 0, 3, "Rune Blade"}, false, "+ ??? Attack Power", "Lv.10"},
    };
    for (const Case& c : cases) {
        // A stackable offer is expected to show no level. Blanking the text first keeps whatever
        // it held before from deciding that check.
        window->tmpLevel->text = "";
        OpenOffer(c.offer);
        EXPECT_TRUE(Shown(window->GetGameObject())) << c.offer.name;
        EXPECT_EQ(window->recycle->text, "Buy") << c.offer.name;
        EXPECT_EQ(window->ItemCode, c.offer.templateCode) << c.offer.name;
        EXPECT_EQ(window->itemID->text, "Item ID : " + std::to_string(c.offer.templateCode));
        EXPECT_EQ(Shown(window->countSlider->GetGameObject()), c.slider) << c.offer.name;
        EXPECT_EQ(window->tmpPri1->text, c.pri1) << c.offer.name;
        EXPECT_EQ(window->tmpLevel->text, c.level) << c.offer.name;
        EXPECT_EQ(window->tmpName->text, c.offer.name);
        EXPECT_EQ(window->tmpPrice->text, std::to_string(c.offer.gold));
        EXPECT_EQ(window->tmpSoulPrice->text, std::to_string(c.offer.soul));
        EXPECT_EQ(window->tmpRubyPrice->text, std::to_string(c.offer.ruby));
        // The two texts are looked up through their parents, because the object to be hidden is
        // the one around the text. An offer that is not yet owned can be neither equipped nor
        // dropped.
        EXPECT_FALSE(Shown(window->equip->GetTransform()->Parent()->GetGameObject()));
        EXPECT_FALSE(Shown(window->drop->GetTransform()->Parent()->GetGameObject()));
    }
}

// A merchant purchase: the quantity times the unit prices, paid locally and sent as one money
// change before the item is asked for; refused whole when any currency falls short or the bag
// is full.
TEST_F(ShopTest, AMerchantPurchasePaysQuantityTimesPriceOrIsRefused) {
    // Each bought case holds exactly the price, so one unit less would be refused. Ten potions at
    // 25 cost 250, which 250 gold pays and 249 does not. A count of 9.5 becomes 10, so one gold
    // and one soul each make -10 and -10. The sword ignores the slider's 7 and costs 100 gold and
    // 2 rubies once. The amulet needs 50 souls, and 49 refuse it despite 999 gold and rubies.
    struct Case {
        const char* name;
        Offer offer;
        float count;  // the slider
        int64_t gold, soul, ruby;
        int inventory;
        const char* warning;  // "" when bought
        const char* money;    // the change sent
        const char* item;     // the procedure and its parameters
    } cases[] = {
        {"10 potions at 25 with exactly 250",
         {46, 0, 25, 0, 0, "Potion"},
         10,
         250,
         0,
         0,
         3,
         "",
         "'deniz','-250','0','0'",
         "sp_PlayerBuyStackables 'deniz','0','46','10'"},
        {"10 potions at 25 with 249",
         {46, 0, 25, 0, 0, "Potion"},
         10,
         249,
         0,
         0,
         3,
         "You don't have enough money!",
         "",
         ""},
        {"9.5 rounds to the even 10",
         {1, 0, 1, 1, 0, "Potion"},
         9.5f,
         10,
         10,
         0,
         3,
         "",
         "'deniz','-10','-10','0'",
         "sp_PlayerBuyStackables 'deniz','0','1','10'"},
        {"a sword is one, whatever the slider",
         {3, 1, 100, 0, 2, "Sword"},
         7,
         100,
         0,
         2,
         3,
         "",
         "'deniz','-100','0','-2'",
         "sp_PlayerCreateNewItem 'deniz','1','3'"},
        {"souls short",
         {65, 5, 0, 50, 0, "Amulet"},
         1,
         999,
         49,
         999,
         3,
         "You don't have enough money!",
         "",
         ""},
        {"a full bag",
         {46, 0, 25, 0, 0, "Potion"},
         1,
         999,
         0,
         0,
         40,
         "Your inventory is full!",
         "",
         ""},
    };
    for (const Case& c : cases) {
        replies->Set("sp_PlayerGetInventory", testing::HatsInventory(c.inventory));
        OpenOffer(c.offer);
        // The slider and the balances are set once the window is open and before the press, which
        // is when the purchase is worked out. The warning is cleared so that an earlier case's
        // text cannot pass for this one's.
        window->countSlider->SetValue(c.count);
        player->PlayerGold = c.gold;
        player->PlayerSoul = c.soul;
        player->PlayerRuby = c.ruby;
        player->WarningMessage->text = "";
        const size_t money = RequestsOf("sp_PlayerGainMoney");
        Press("ItemWindow.RecycleItem");
        EXPECT_EQ(player->WarningMessage->text, c.warning) << c.name;
        if (std::string(c.warning).empty()) {
            EXPECT_FALSE(Shown(window->GetGameObject())) << c.name;
            EXPECT_TRUE(Asked("sp_PlayerGainMoney", c.money)) << c.name;
            const std::string item = c.item;
            // The expected request is one string, split at its first space into procedure and
            // parameters. For the potions the parameters are the player, level 0, template 46 and
            // count 10; for the sword they are the player, level 1 and template 3, without a
            // count.
            const std::string procedure = item.substr(0, item.find(' '));
            // The item request may follow some frames after the press, so it is waited for, while
            // the money change must already have been sent when the press returns.
            EXPECT_TRUE(FramesUntil([&] {
                return Asked(procedure, item.substr(item.find(' ') + 1));
            })) << c.name;
            EXPECT_EQ(player->PlayerGold + player->PlayerSoul + player->PlayerRuby, 0) << c.name;
        } else {
            EXPECT_TRUE(Shown(window->GetGameObject())) << c.name;
            // A refusal leaves the window open and sends no money change at all, not even for a
            // currency that would have sufficed.
            EXPECT_EQ(RequestsOf("sp_PlayerGainMoney"), money) << c.name;
            EXPECT_EQ(player->PlayerGold, c.gold) << c.name;
        }
        // A refused purchase keeps the window up, so it is closed here before the next case opens
        // its own offer.
        window->HideWindow();
    }
}

// Selling to the merchant destroys the item and rebuilds the sell grid; the gold comes from the
// service. The blacksmith asks the service to reroll and shows the item anew; neither counts
// money here.
TEST_F(ShopTest, SellingToTheMerchantAndRerollingLeaveTheMoneyToTheService) {
    replies->Set("sp_PlayerGetInventory", testing::HatsInventory(2));
    player->RefreshInventoryOnGearMerchant(player->GearMerchantMenu);
    player->OpenGearMerchantSellMenu();
    player->GearMerchantMenu->SetActive(true);
    player->PlayerGold = 70;
    replies->Set("sp_PlayerGetItemFullInfo", InfoReply(20, 13, "Leather Hat", 3));
    Press("PlayerController.ItemsParentGearMerchantSell.1");
    EXPECT_EQ(window->recycle->text, "Sell");
    replies->Set("sp_PlayerGetInventory", testing::HatsInventory(1));
    Press("ItemWindow.RecycleItem");
    EXPECT_FALSE(Shown(window->GetGameObject()));
    EXPECT_TRUE(Asked("sp_DestroyItem", "'101'"));
    Frame();
    EXPECT_EQ(LiveChildren(Grid(player->GearMerchantMenu, PlayerController::kGearSellGrid)).size(),
              1u);
    EXPECT_EQ(player->PlayerGold, 70);

    replies->Set("sp_PlayerGetInventory", testing::HatsInventory(2));
    player->BlacksmithMenu->SetActive(true);
    player->RefreshInventoryOnBlacksmith(player->BlacksmithMenu);
    Press("PlayerController.ItemsParentBlacksmith.0");
    EXPECT_EQ(window->recycle->text, "Reroll (900 Golds)");
    // Counted after the slot press, so that the window's own opening is left out and the one extra
    // request can only come from the reroll showing the item again.
    const size_t infos = RequestsOf("sp_PlayerGetItemFullInfo");
    Press("ItemWindow.RecycleItem");
    // The request goes out although the player holds 70 gold and the caption says 900: the client
    // makes no balance check of its own before a reroll.
    EXPECT_TRUE(Asked("sp_RecycleItem", "'100'"));
    EXPECT_EQ(RequestsOf("sp_PlayerGetItemFullInfo"), infos + 1) << "the new attributes shown";
    EXPECT_TRUE(Shown(window->GetGameObject()));
    EXPECT_EQ(player->PlayerGold, 70);
}

// " Sell " asks for three prices; yes offers the item unless the shop is full or a price is
// negative; a field that reads as no number keeps the popup open.
TEST_F(ShopTest, OfferingInTheOwnShopTakesThePopupsPrices) {
    // The prices are kept as typed text, because one case needs "-", which is not a number. Two of
    // three slots used still leaves room for an offer, three of three does not. A price of 0 is
    // allowed and -1 in any one currency is refused.
    struct Case {
        const char* name;
        int64_t base, current;
        std::vector<std::string> prices;
        const char* warning;
        bool stored, popupStays;
    } cases[] = {
        {"a free offer", 3, 2, {"0", "0", "0"}, "", true, false},
        {"priced", 3, 0, {"120", "4", "2"}, "", true, false},
        {"no empty slot",
         3,
         3,
         {"10", "0", "0"},
         "You dont have any empty space in your shop. You "
         "can buy more slots in shop menu!",
         false,
         false},
        {"negative gold", 3, 0, {"-1", "0", "0"}, "Negative prices not allowed!", false, false},
        {"negative souls", 3, 0, {"0", "-1", "0"}, "Negative prices not allowed!", false, false},
        {"negative rubies", 3, 0, {"0", "0", "-1"}, "Negative prices not allowed!", false, false},
        {"no number", 3, 0, {"-", "0", "0"}, "", false, true},
    };
    replies->Set("sp_PlayerGetItemFullInfo", InfoReply(5, 13, "Leather Hat", 1));
    SellPopUpController* popup = SellPopUpController::current;
    ASSERT_TRUE(popup);
    for (const Case& c : cases) {
        player->BaseShopSlot = c.base;
        player->CurrentShopSlot = c.current;
        player->WarningMessage->text = "";
        // Opened from the inventory, the window's button reads " Sell " with spaces and leads to
        // the price popup. The merchant's "Sell" without spaces destroys the item directly, so the
        // exact caption tells the two paths apart.
        window->OpenWindow(77, nullptr, "Inventory");
        ASSERT_EQ(window->recycle->text, " Sell ");
        Press("ItemWindow.RecycleItem");
        ASSERT_TRUE(Shown(popup->GetGameObject())) << c.name;
        EXPECT_EQ(SellPopUpController::ItemCode, 77);
        // The popup starts from 0 each time it opens: the case after the one priced 120 must not
        // find the old price in the field.
        EXPECT_EQ(popup->goldInput->GetText(), "0");
        popup->goldInput->SetText(c.prices[0]);
        popup->soulInput->SetText(c.prices[1]);
        popup->rubyInput->SetText(c.prices[2]);
        const size_t stored = RequestsOf("sp_PlayerStoreItem");
        Press("SellPopUpController.yesButton");
        EXPECT_EQ(player->WarningMessage->text, c.warning) << c.name;
        EXPECT_EQ(RequestsOf("sp_PlayerStoreItem"), stored + (c.stored ? 1 : 0)) << c.name;
        if (c.stored) {
            EXPECT_TRUE(Asked("sp_PlayerStoreItem", "'77','" + c.prices[0] + "','" + c.prices[1] +
                                                        "','" + c.prices[2] + "'"))
                << c.name;
        }
        EXPECT_EQ(Shown(popup->GetGameObject()), c.popupStays) << c.name;
        // The item window closes only when the offer was stored. After a refused price or a full
        // shop it stays open, although the popup itself has closed.
        EXPECT_EQ(Shown(window->GetGameObject()), !c.stored) << c.name;
        // An unreadable price leaves the popup open, so it is dismissed with no; otherwise it
        // would still be up when the next case begins.
        if (c.popupStays) Press("SellPopUpController.noButton");
        EXPECT_FALSE(Shown(popup->GetGameObject())) << c.name;
        window->HideWindow();
    }
    // Death empties the popup and leaves its buttons doing nothing.
    window->OpenWindow(77, nullptr, "Inventory");
    Press("ItemWindow.RecycleItem");
    SellPopUpController::Clear();
    EXPECT_FALSE(Shown(popup->GetGameObject()));
    // Clear has hidden the popup, so it is shown again by hand to press yes with no item behind
    // it. The count of store requests must not move.
    popup->GetGameObject()->SetActive(true);
    const size_t stored = RequestsOf("sp_PlayerStoreItem");
    Press("SellPopUpController.yesButton");
    EXPECT_EQ(RequestsOf("sp_PlayerStoreItem"), stored);
}

// Another player's offer is bought by the take-over alone: the service moves the money, so no
// money change is sent; a buyer short of money or with a full bag is refused. The own offer is
// taken back.
TEST_F(ShopTest, APersonalShopPurchaseSendsOnlyTheTakeOver) {
    // Costs 120 gold, 1 soul and 2 rubies. The cases give the buyer exactly 1 soul and 2 rubies,
    // so gold alone decides: 120 buys and 119 is refused. Taking back the own offer works with no
    // gold at all.
    const Offer sword{3, 10, 120, 1, 2, "Iron Sword", 555};
    replies->Set("sp_PlayerGetShopItemsPersonal", OffersReply({sword}, true));
    replies->Set("sp_PlayerGetItemFullInfo", InfoReply(10, 3, "Iron Sword", 1));
    struct Case {
        const char* name;
        const char* shop;
        int64_t gold;
        int inventory;
        const char* caption;
        const char* warning;
        bool taken;
    } cases[] = {
        {"enough money", "ayse", 120, 3, " Buy ", "", true},
        {"one gold short", "ayse", 119, 3, " Buy ", "You don't have enough money!", false},
        {"a full bag", "ayse", 999, 40, " Buy ", "Your inventory is full!", false},
        {"the own offer", "deniz", 0, 3, "Remove", "", true},
    };
    for (const Case& c : cases) {
        replies->Set("sp_PlayerGetInventory", testing::HatsInventory(c.inventory));
        // The personal shop's refresh is given only the shop's name, so the bag is refreshed
        // separately. Its 40 entries against 40 slots are what refuses the third case even with
        // 999 gold.
        player->RefreshInventory();
        player->RefreshInventoryOnPersonalShop(player->PersonalShopMenu, c.shop);
        player->PersonalShopMenu->SetActive(true);
        EXPECT_EQ(player->lastShop, c.shop);
        player->PlayerGold = c.gold;
        player->PlayerSoul = 1;
        player->PlayerRuby = 2;
        player->WarningMessage->text = "";
        Press("PlayerController.ItemsParentPersonal.0");
        ASSERT_EQ(window->recycle->text, c.caption) << c.name;
        EXPECT_EQ(window->tmpPrice->text, "120");
        const size_t picks = RequestsOf("sp_PlayerPickExistingItme");
        Press("ItemWindow.RecycleItem");
        EXPECT_EQ(player->WarningMessage->text, c.warning) << c.name;
        if (c.taken) {
            EXPECT_TRUE(FramesUntil([&] {
                return Asked("sp_PlayerPickExistingItme", "'deniz','555'");
            })) << c.name;
            EXPECT_FALSE(Shown(window->GetGameObject())) << c.name;
        } else {
            // A request could still come some frames after the press, so a few frames pass before
            // the count is compared. Checking at once could miss a late one.
            Frames(3);
            EXPECT_EQ(RequestsOf("sp_PlayerPickExistingItme"), picks) << c.name;
            EXPECT_EQ(player->PlayerGold, c.gold) << c.name;
        }
        window->HideWindow();
    }
    // Counted over the whole test, so it covers the purchase, both refusals and the own offer
    // taken back.
    EXPECT_EQ(RequestsOf("sp_PlayerGainMoney"), 0u);
    player->ClosePersonalShop();
    EXPECT_EQ(player->lastShop, "");
    EXPECT_FALSE(Shown(player->PersonalShopMenu));
}

// The remote call acts only where the changed shop is on screen: the grid is rebuilt from the
// service (the sold offer gone) and a window on that offer is hidden.
TEST_F(ShopTest, TheShopsRefreshReachesOnlyItsViewers) {
    replies->Set(
        "sp_PlayerGetShopItemsPersonal",
        OffersReply({{3, 10, 1, 0, 0, "Iron Sword", 555}, {13, 2, 1, 0, 0, "Hat", 556}}, true));
    replies->Set("sp_PlayerGetItemFullInfo", InfoReply(10, 3, "Iron Sword", 1));
    player->RefreshInventoryOnPersonalShop(player->PersonalShopMenu, "ayse");
    player->PersonalShopMenu->SetActive(true);
    GameObject* grid = Grid(player->PersonalShopMenu, PlayerController::kPersonalGrid);
    ASSERT_EQ(LiveChildren(grid).size(), 2u);
    EXPECT_EQ(LiveChildren(grid)[1]->GetComponent<InventorySlotManager>()->ItemCode, 556);
    // Slot 0 is the sword, item 555, so the window now shows the very item that both remote calls
    // below name.
    Press("PlayerController.ItemsParentPersonal.0");
    ASSERT_TRUE(Shown(window->GetGameObject()));

    // Another shop changed: nothing here.
    const size_t fetches = RequestsOf("sp_PlayerGetShopItemsPersonal");
    // The item matches the open window and only the shop's name differs. That the window stays and
    // nothing is fetched shows that the shop's name is checked first, not the item alone.
    player->RefreshInventoryOnPersonalShop_RPC("mira", 555);
    EXPECT_EQ(RequestsOf("sp_PlayerGetShopItemsPersonal"), fetches);
    EXPECT_TRUE(Shown(window->GetGameObject()));

    // The shop on screen sold its sword.
    replies->Set("sp_PlayerGetShopItemsPersonal",
                 OffersReply({{13, 2, 1, 0, 0, "Hat", 556}}, true));
    // The reply without the sword is set before this call, because the call fetches the shop
    // again. The grid is then checked without a frame in between, which works because LiveChildren
    // leaves out the slots being removed.
    player->RefreshInventoryOnPersonalShop_RPC("ayse", 555);
    EXPECT_FALSE(Shown(window->GetGameObject()));
    ASSERT_EQ(LiveChildren(grid).size(), 1u);
    EXPECT_EQ(LiveChildren(grid)[0]->GetComponent<InventorySlotManager>()->ItemCode, 556);
}

// Every panel switch and close hides the item window; the buy and sell lists take turns.
TEST_F(ShopTest, TheMerchantsListsTakeTurnsAndClosingHidesTheWindow) {
    GameObject* buy = player->GearMerchantMenu->FindChild("BuyItemsWindow");
    GameObject* sell = player->GearMerchantMenu->FindChild("SellItemsWindow");
    player->GearMerchantMenu->SetActive(true);
    EXPECT_TRUE(Shown(buy));
    EXPECT_FALSE(Shown(sell));
    Press("PlayerController.OpenGearMerchantSellMenu");
    EXPECT_FALSE(Shown(buy));
    EXPECT_TRUE(Shown(sell));
    const std::pair<GameObject*, const char*> closes[] = {
        {player->GearMerchantMenu, "PlayerController.CloseGearMerchant"},
        {player->SuppliesMerchantMenu, "PlayerController.CloseSuppliesMerchant"},
        {player->BlacksmithMenu, "PlayerController.CloseBlacksmith"},
        {player->PersonalShopMenu, "PlayerController.ClosePersonalShop"},
    };
    for (const auto& [panel, close] : closes) {
        panel->SetActive(true);
        // Switched on by hand for each panel, since the previous close has just hidden it;
        // otherwise the later closes would prove nothing about the window.
        window->GetGameObject()->SetActive(true);
        Press(close);
        EXPECT_FALSE(Shown(panel)) << close;
        EXPECT_FALSE(Shown(window->GetGameObject())) << close;
    }
    player->GearMerchantMenu->SetActive(true);
    Press("PlayerController.OpenGearMerchantBuyMenu");
    EXPECT_TRUE(buy->ActiveSelf());
    EXPECT_FALSE(sell->ActiveSelf());
}

// The supplies merchant shows the potions among the merchant's offers, bought by the quantity.
TEST_F(ShopTest, TheSuppliesMerchantOffersThePotions) {
    // Three offers with a sword in the middle. Only the potions get slots, so slot 1 is the great
    // potion, the third offer: a slot's index counts the shown potions, not the rows of the reply.
    replies->Set("sp_PlayerGetShopItems", OffersReply({{1, 0, 10, 0, 0, "Small Health Potion"},
                                                       {3, 1, 100, 0, 0, "Iron Sword"},
                                                       {48, 0, 60, 0, 0, "Great Health Potion"}},
                                                      false));
    player->SuppliesMerchantMenu->SetActive(true);
    player->RefreshSuppliesMerchant(player->SuppliesMerchantMenu);
    GameObject* grid = Grid(player->SuppliesMerchantMenu, PlayerController::kSuppliesGrid);
    ASSERT_TRUE(grid);
    ASSERT_EQ(LiveChildren(grid).size(), 2u);
    Press("PlayerController.ItemsParentSuppliesMerchant.1");
    EXPECT_EQ(window->tmpName->text, "Great Health Potion");
    EXPECT_TRUE(Shown(window->countSlider->GetGameObject()));
    window->countSlider->SetValue(3);
    // The price text follows the slider as a total: 3 potions at 60 read 180.
    EXPECT_EQ(window->tmpPrice->text, "180");
    EXPECT_EQ(window->recycle->text, "Buy");
}

// A tap on a townsperson in reach (menu closed) fills its panel and shows it; a tap on a player
// with player killing off opens that player's shop, at any distance.
TEST_F(ShopTest, TappingATownspersonOrAPlayerOpensItsPanelFilled) {
    // Makes something to tap: the tag says what kind it is and the small circle collider gives the
    // tap something to hit.
    auto thing = [](const char* tag, Vector2 at) {
        GameObject* o = GameObject::Create(tag);
        o->SetTag(tag);
        o->GetTransform()->SetPosition({at.x, at.y, 0});
        o->AddComponent<CircleCollider2D>()->SetRadius(0.3f);
        return o;
    };
    thing("GearMerchant", {2.5f, 0});
    thing("SuppliesMerchant", {0, -2.5f});
    thing("Blacksmith", {-2.5f, 0});
    thing("GearMerchant", {0, -4});  // out of reach
    // The second player stands far beyond the distance at which a merchant is out of reach, so
    // that opening its shop shows that reach does not count for players.
    GameObject* otherObject = BuildPlayer4D();
    otherObject->GetTransform()->SetPosition({8, 8, 0});
    otherObject->GetComponent<PlayerController>()->Username = "ayse";
    Frame();
    replies->Set("sp_PlayerGetInventory", testing::HatsInventory(4));
    replies->Set("sp_PlayerGetShopItems", OffersReply({{46, 0, 25, 0, 0, "Potion"},
                                                       {3, 1, 100, 0, 0, "Sword"},
                                                       {1, 0, 10, 0, 0, "Potion"}},
                                                      false));
    replies->Set("sp_PlayerGetShopItemsPersonal",
                 OffersReply({{3, 10, 1, 0, 0, "Iron Sword", 555}}, true));
    // Each case names the panel, one grid in it and the slots expected there. The three offers
    // fill the buy list with 3 and the supplies list with 2, since the sword is left out, and the
    // four hats fill the sell and blacksmith grids with 4. A tap that must do nothing expects 0
    // slots as well as a closed panel, so a refresh behind a closed panel would fail too.
    struct Case {
        const char* name;
        Vector2 press;
        bool menuOpen, pk;
        GameObject* PlayerController::*panel;
        const char* grid;
        size_t slots;  // in the grid once opened
        bool opened;
    } cases[] = {
        {"the gear merchant",
         {2.5f, 0},
         false,
         false,
         &PlayerController::GearMerchantMenu,
         PlayerController::kGearBuyGrid,
         3,
         true},
        {"its sell list too",
         {2.5f, 0},
         false,
         false,
         &PlayerController::GearMerchantMenu,
         PlayerController::kGearSellGrid,
         4,
         true},
        {"the supplies merchant's potions",
         {0, -2.5f},
         false,
         false,
         &PlayerController::SuppliesMerchantMenu,
         PlayerController::kSuppliesGrid,
         2,
         true},
        {"the blacksmith",
         {-2.5f, 0},
         false,
         false,
         &PlayerController::BlacksmithMenu,
         PlayerController::kBlacksmithGrid,
         4,
         true},
        {"out of reach",
         {0, -4},
         false,
         false,
         &PlayerController::GearMerchantMenu,
         PlayerController::kGearBuyGrid,
         0,
         false},
        {"not over the menu",
         {2.5f, 0},
         true,
         false,
         &PlayerController::GearMerchantMenu,
         PlayerController::kGearBuyGrid,
         0,
         false},
        {"a player's shop, far away",
         {8, 8.5f},
         false,
         false,
         &PlayerController::PersonalShopMenu,
         PlayerController::kPersonalGrid,
         1,
         true},
        {"not while killing players",
         {8, 8.5f},
         false,
         true,
         &PlayerController::PersonalShopMenu,
         PlayerController::kPersonalGrid,
         0,
         false},
    };
    for (const Case& c : cases) {
        // Every panel closed and empty.
        const std::pair<GameObject*, const char*> grids[] = {
            {player->GearMerchantMenu, PlayerController::kGearBuyGrid},
            {player->GearMerchantMenu, PlayerController::kGearSellGrid},
            {player->SuppliesMerchantMenu, PlayerController::kSuppliesGrid},
            {player->BlacksmithMenu, PlayerController::kBlacksmithGrid},
            {player->PersonalShopMenu, PlayerController::kPersonalGrid}};
        for (const auto& [panel, grid] : grids) {
            panel->SetActive(false);
            // Slots left over from the case before would make the expected 0 fail and hide a list
            // that was not filled. The frame after the loop lets the removals take effect before
            // the tap.
            for (GameObject* slot : LiveChildren(panel->FindChild(grid))) GameObject::Destroy(slot);
        }
        Frame();
        if (c.menuOpen != player->menuactive) player->MenuToggle();
        player->isPkMode = c.pk;
        // Cleared so that the check on a refused tap shows the name was not set by this case,
        // rather than finding "ayse" from the one before.
        player->lastShop = "";
        player->InteractionClick(c.press);
        EXPECT_EQ((player->*c.panel)->ActiveSelf(), c.opened) << c.name;
        EXPECT_EQ(LiveChildren((player->*c.panel)->FindChild(c.grid)).size(), c.slots) << c.name;
        if (c.panel == &PlayerController::PersonalShopMenu) {
            EXPECT_EQ(player->lastShop, c.opened ? "ayse" : "") << c.name;
            if (c.opened) {
                EXPECT_EQ(TextOf("PlayerController.PersonalShopMenu.Title"), "Shop of ayse");
            }
        }
    }
}

}  // namespace
}  // namespace spire
