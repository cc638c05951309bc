/*
 * Drives the window that shows one item or offer and carries out what the player picks there:
 * equip, break, drop, trade or reroll. The open calls fill the labels and set the button captions;
 * Equip, DestroyItem and RecycleItem read those captions back to choose their action, so the
 * caption texts, spaces included, are part of the logic. The item's codes and level and the offer
 * in shopModell stay on the window between opening and click. Actions send their request through
 * ServiceWorker, and trades check the local balances first.
 */
#include "player/item_window.h"

#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/ui/ui.h"
#include "model/game_data.h"
#include "model/item_codes.h"
#include "platform/http_client.h"
#include "player/inventory_slot_manager.h"
#include "player/player_controller.h"
#include "player/sell_popup_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "world/dungeon_door.h"
#include "world/item_drop.h"

namespace spire {
namespace {

namespace codes = item_codes;

// The owner name the game service keeps thrown-away items under until someone picks them up.
constexpr const char* kFloorOwner = "OnTheFloor";
// A thrown item lands this far above the player's feet.
constexpr float kDropRise = 1.5f;

// A dungeon key's door: where it stands from the player, and the ranges (both ends included)
// of the dungeon's type and randomizer.
constexpr Vector2 kDoorOffset{-1, 2};
constexpr std::pair<int32_t, int32_t> kDungeonTypes{1, 5};
constexpr std::pair<int32_t, int32_t> kDungeonRandomizers{10000, 99999};

// Setup gives these templates the "Break" caption, and Equip pays out each in a branch of its own.
// A bag added here without such a branch would be destroyed with nothing credited.
constexpr int32_t kCurrencyBags[] = {codes::kSoulBag, codes::kGoldBag, codes::kRubyBag};

// The stackable templates (the potions): bought in a chosen quantity.
constexpr int32_t kStackables[] = {1, 2, 46, 47, 48, 49};

// The first primary line a merchant's offer previews, by template ranges (both ends included);
// the first row that holds the template wins.
struct Preview {
    std::initializer_list<std::pair<int32_t, int32_t>> ranges;
    const char* line;
};
const Preview kPreviews[] = {
    {{{6, 8}}, "+ 5 Attack Power"},        {{{3, 5}, {34, 45}, {96, 100}}, "+ ??? Attack Power"},
    {{{106, 108}}, "+ 4 Attack Power"},    {{{9, 33}, {91, 95}}, "+ ??? Armor"},
    {{{50, 54}}, "+ ??? Max HP"},          {{{55, 59}}, "+ ??? Max MP"},
    {{{60, 64}}, "+ ??? Speed"},           {{{65, 69}}, "+ ??? Exp on Kill"},
    {{{70, 71}, {73, 75}}, "+ ??? Melee"}, {{{76, 80}}, "+ ??? Distance"},
    {{{81, 85}}, "+ ??? Magic"},           {{{86, 90}}, "+ ??? Defense"},
    {{{101, 105}}, "+ ??? Damage"},
};

// The refusals of a trade.
constexpr const char* kInventoryFull = "Your inventory is full!";
constexpr const char* kNoMoney = "You don't have enough money!";
constexpr const char* kShopFull =
    "You dont have any empty space in your shop. You can buy more slots in shop menu!";
constexpr const char* kNegativePrice = "Negative prices not allowed!";

void SetText(ui::Text* label, std::string text) {
    if (label) label->text = std::move(text);
}

std::string TextOf(const ui::Text* label) {
    return label ? label->text : std::string();
}

void SetShown(GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

GameObject* ObjectOf(const Component* component) {
    return component ? component->GetGameObject() : nullptr;
}

std::string CurrentRoomName() {
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    const rooms::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
    return room ? room->name : std::string();
}

// After a take-over from a personal shop (a purchase or a take-back), once the request has
// reached the service: every viewer of `shopOwner`'s shop is told to refresh, and this player
// refreshes its own lists, so nobody reads the shop before the item has left it. The wait ends
// with the background requests, each bounded by the service's time-out; the watchdog is a
// second beyond it.
Routine AfterTakeOver(PlayerController* player, std::string shopOwner, int32_t code,
                      bool purchase) {
    // With a time-out of 10 seconds the wait gives up after 11. It watches all pending requests,
    // not just the take-over, so other traffic can hold the refresh back until then.
    const auto limit =
        std::chrono::steady_clock::now() +
        std::chrono::duration<double>(ServiceWorker::Http().Options().timeoutSeconds + 1);
    co_await WaitUntil([limit] {
        return ServiceWorker::Http().PendingCount() == 0 ||
               std::chrono::steady_clock::now() > limit;
    });
    if (player->pv)
        player->pv->RPC("RefreshInventoryOnPersonalShop_RPC", rooms::RpcTarget::AllBuffered,
                        shopOwner, code);
    if (purchase) player->RefreshInventoryOnPersonalShop(player->PersonalShopMenu, shopOwner);
    player->RefreshInventory();
}

}  // namespace

// The nearest PlayerController above the window wins; a window outside any player's tree acts for
// staticMe. The result can still be null, which the actions check before doing anything.
PlayerController* ItemWindow::Player() const {
    for (const Transform* at = GetGameObject()->GetTransform(); at; at = at->Parent())
        if (auto* player = at->GetGameObject()->GetComponent<PlayerController>()) return player;
    return PlayerController::staticMe;
}

bool ItemWindow::DoHave(std::span<const int32_t> array, int32_t search) {
    for (int32_t each : array)
        if (each == search) return true;
    return false;
}

std::string ItemWindow::PreviewLine(int32_t itemTemplateCode) {
    for (const Preview& row : kPreviews)
        for (const auto& [low, high] : row.ranges)
            if (itemTemplateCode >= low && itemTemplateCode <= high) return row.line;
    return "";
}

bool ItemWindow::IsStackableTemplate(int32_t itemTemplateCode) {
    return DoHave(kStackables, itemTemplateCode);
}

// Integer division makes levels share a price in pairs: 10 and 11 both give 5 * 5 + 50 = 75.
int32_t ItemWindow::GoldPriceOfLevel(int32_t level) {
    const int32_t half = level / 2;
    return half * half + 50;
}

std::string ItemWindow::AttributeLine(int32_t value, std::string_view valueType,
                                      std::string_view name) {
    std::string line = "+" + std::to_string(value);
    if (valueType != "Add") line += "%";
    return line + " " + std::string(name);
}

// An offer's picture, level, three prices and name.
void ItemWindow::ShowOffer(const ShopItemModel& shopModel) {
    if (ItemImage) {
        ItemImage->sprite = GameData::ItemSprite(shopModel.ItemTemplateCode);
        ItemImage->SetEnabled(true);
    }
    if (shopModel.ItemLevel != 0) SetText(tmpLevel, "Lv." + std::to_string(shopModel.ItemLevel));
    // Clearing the caption also clears the mode, so Equip has nothing to act on while an offer is
    // shown.
    SetText(equip, "");
    SetText(tmpPrice, std::to_string(shopModel.GoldPrice));
    SetText(tmpSoulPrice, std::to_string(shopModel.SoulPrice));
    SetText(tmpRubyPrice, std::to_string(shopModel.RubyPrice));
    SetText(tmpName, shopModel.ItemTemplateName);
}

// The button is the caption's parent object, so hiding it takes the caption along. A caption
// passed here must have a parent; a null caption is ignored.
void ItemWindow::ShowButton(ui::Text* caption, bool shown) {
    if (caption) SetShown(caption->GetTransform()->Parent()->GetGameObject(), shown);
}

// Loads the item from the service and fills the labels from it. Returns false when no rows come
// back; ItemCode and the attribute lines have changed by then, so callers use the result to decide
// whether to show the window.
bool ItemWindow::Setup(int32_t _ItemCode) {
    if (_ItemCode >= 1) SetText(itemID, "Item ID : " + std::to_string(_ItemCode));
    for (ui::Text* line : {tmpPri1, tmpPri2, tmpSec1, tmpSec2, tmpSec3}) SetText(line, "");
    ItemCode = _ItemCode;

    const std::vector<ServiceWorker::GetItemFullInfo_Return> info =
        ServiceWorker::GetItemFullInfo(_ItemCode);
    if (info.empty()) return false;
    const ServiceWorker::GetItemFullInfo_Return& first = info.front();
    if (ItemImage) {
        ItemImage->sprite = GameData::ItemSprite(first.ItemTemplateCode);
        ItemImage->SetEnabled(true);
    }
    ItemTemplateCode = first.ItemTemplateCode;
    if (first.ItemLevel != 0) {
        SetText(tmpLevel, "Lv." + std::to_string(first.ItemLevel));
        ItemLevel = first.ItemLevel;
    }
    StoreTypeCode = first.StoreTypeCode;

    // The first button's caption is its mode.
    std::string caption = "Unequip";
    // StoreTypeCode 1 leads to the four other captions; any other value keeps "Unequip". The bags
    // and the key are recognised by template, potions by name, and "Equip" is what remains.
    // Equip() compares these exact words, so a caption changed here must change there too.
    if (StoreTypeCode == 1) {
        if (DoHave(kCurrencyBags, first.ItemTemplateCode))
            caption = "Break";
        else if (first.ItemTemplateCode == codes::kDungeonKey)
            caption = "Create Dungeon";
        else if (Contains(first.ItemTemplateName, "Potion"))
            caption = "Select";
        else
            caption = "Equip";
    }
    SetText(equip, caption);

    SetText(tmpPrice, "");
    SetText(tmpName, first.ItemTemplateName);

    // Attribute lines: two primary, three secondary shown; every secondary counts for the price.
    int primaries = 0, secondaries = 0;
    // Each row carries one attribute, and the first row also supplies the item's own fields used
    // above. An empty name in it means no attributes, so both counts stay 0.
    if (!first.AttributeName.empty()) {
        ui::Text* const primaryLines[] = {tmpPri1, tmpPri2};
        ui::Text* const secondaryLines[] = {tmpSec1, tmpSec2, tmpSec3};
        for (const auto& row : info) {
            const std::string line =
                AttributeLine(row.AttributeValue, row.AttributeValueType, row.AttributeName);
            if (row.IsPrimary) {
                if (primaries < 2) SetText(primaryLines[primaries], line);
                ++primaries;
            } else {
                if (secondaries < 3) SetText(secondaryLines[secondaries], line);
                ++secondaries;
            }
        }
    }

    const int32_t level = first.ItemLevel;
    SetText(tmpPrice, std::to_string(GoldPriceOfLevel(level)));
    // Only the bare word set by OpenWindow's blacksmith branch matches, so that caption must be
    // written before Setup runs. Four secondaries at level 10 cost 4 * 10 * 15 = 600, although
    // three lines are shown.
    if (TextOf(recycle) == "Reroll") {
        const int64_t cost = static_cast<int64_t>(secondaries) * level * 15;
        SetText(recycle, "Reroll (" + std::to_string(cost) + " Golds)");
    }
    return true;
}

void ItemWindow::OpenWindow(int32_t _ItemCode, InventorySlotManager* slott,
                            std::string parentName) {
    if (countSlider) {
        countSlider->SetValueWithoutNotify(1);
        SetShown(countSlider->GetGameObject(), false);
    }
    SetText(TotalCount, "1");
    SetShown(ObjectOf(tmpSoulPrice), false);
    SetShown(ObjectOf(tmpRubyPrice), false);
    hasShopModel = false;

    parentt = std::move(parentName);
    // "Sell" trades with the gear merchant, while " Sell " with its spaces puts the item up in the
    // player's own shop. Trimming the spaces would send RecycleItem down the wrong branch.
    if (parentt == "ItemsParentBlacksmith" || parentt == "ItemsParentGearMerchantSell") {
        SetText(recycle, parentt == "ItemsParentBlacksmith" ? "Reroll" : "Sell");
        ShowButton(equip, false);
        ShowButton(drop, false);
    } else {
        SetText(recycle, " Sell ");
        SetText(drop, "Drop");
        ShowButton(equip, true);
        ShowButton(drop, true);
    }
    ShowButton(recycle, true);

    // Held as a Ref and not as a raw pointer, because the slot may be destroyed while the window
    // is open; Equip tests it before use.
    slot = slott ? slott->SelfRef<InventorySlotManager>() : Ref<InventorySlotManager>();
    if (Setup(_ItemCode)) GetGameObject()->SetActive(true);
}

void ItemWindow::OpenWindow(int32_t _ItemCode, InventorySlotManager* slott, std::string parentName,
                            const ShopItemModel& shopModel) {
    // Runs before the offer is stored, so a failed lookup leaves shopModell as it was. Setup also
    // writes a level-based price and an equip caption, which ShowOffer below has to replace.
    if (!Setup(_ItemCode)) return;
    shopModell = shopModel;
    hasShopModel = true;
    if (countSlider) {
        countSlider->SetValueWithoutNotify(1);
        SetShown(countSlider->GetGameObject(), false);
    }
    SetText(TotalCount, "1");

    parentt = std::move(parentName);
    const PlayerController* player = Player();
    // A shop is the player's own when its owner's name equals the stored user name. The item is
    // then taken back without payment as "Remove"; otherwise " Buy " charges the offer's prices.
    const bool ownShop =
        player && player->lastShop == ServiceWorker::getPrefString(pref_keys::Username);
    SetText(recycle, ownShop ? "Remove" : " Buy ");
    ShowButton(equip, false);
    ShowButton(drop, false);
    ShowButton(recycle, true);
    SetShown(ObjectOf(tmpSoulPrice), true);
    SetShown(ObjectOf(tmpRubyPrice), true);

    slot = slott ? slott->SelfRef<InventorySlotManager>() : Ref<InventorySlotManager>();
    ItemCode = _ItemCode;
    ShowOffer(shopModel);
    GetGameObject()->SetActive(true);
}

// Acts on the mode that Setup wrote into the first button's caption; an empty or unknown caption
// does nothing.
void ItemWindow::Equip() {
    PlayerController* player = Player();
    if (!player) return;
    const std::string mode = TextOf(equip);
    const std::string user = ServiceWorker::getPrefString(pref_keys::Username);

    if (mode == "Select") {
        player->SelectPotion(ItemTemplateCode);
        HideWindow();
        return;
    }
    if (mode == "Create Dungeon") {
        if (!Contains(CurrentRoomName(), "Town")) {
            player->StartRoutine(player->Warning("Dungeon can only be created in town."));
            return;
        }
        // The door stands up and to the left of the player; the type picks the dungeon's map
        // and the randomizer keeps its room apart from other dungeons of the same creator.
        const Vector3 at = player->GetGameObject()->GetTransform()->Position();
        // The + 1 brings in the upper end of the pair, since Range leaves out its second bound:
        // Range(1, 6) yields 1 to 5.
        const int32_t type = Random::Range(kDungeonTypes.first, kDungeonTypes.second + 1);
        const int32_t randomizer =
            Random::Range(kDungeonRandomizers.first, kDungeonRandomizers.second + 1);
        // The key is spent only once the doors' owner has placed the claim; one claim per key
        // at a time.
        if (claimingKey == ItemCode) return;
        auto refused = [](PlayerController& p) {
            p.StartRoutine(p.Warning(
                "Maximum available dungeon limit is reached. Please wait few seconds and try "
                "again."));
        };
        const int32_t key = ItemCode;
        // The answer may come after the window or the player is gone, so both are held as Refs and
        // tested. The key is captured by value because the window may show another item by then:
        // it is hidden only if it still shows this key, while a won claim destroys the key in
        // either case.
        auto answered = [window = SelfRef<ItemWindow>(), who = player->SelfRef<PlayerController>(),
                         key, refused](bool won) {
            ItemWindow* w = window.Get();
            if (w && w->claimingKey == key) w->claimingKey = 0;
            PlayerController* p = who.Get();
            if (!won) {
                if (p) refused(*p);
                return;
            }
            if (p) p->MenuToggle();
            if (w && w->ItemCode == key) w->HideWindow();
            ServiceWorker::DestroyItem(key);
        };
        // Marked before Create, so an answer given during the call would already find the claim to
        // clear. When Create returns false the mark is taken back, or further clicks on this key
        // would be ignored.
        claimingKey = key;
        if (!world::DungeonDoor::Create({at.x + kDoorOffset.x, at.y + kDoorOffset.y, at.z}, user,
                                        ItemLevel, type, randomizer, answered)) {
            claimingKey = 0;
            refused(*player);
        }
        return;
    }
    if (mode == "Break") {
        // A bag's level is the amount inside: a gold bag of level 20 adds 20 gold to the local
        // balance and to the service's. GainMoney takes gold, soul and ruby in that order.
        if (ItemTemplateCode == codes::kRubyBag) {
            player->PlayerRuby += ItemLevel;
            ServiceWorker::GainMoney(user, 0, 0, ItemLevel);
        } else if (ItemTemplateCode == codes::kGoldBag) {
            player->PlayerGold += ItemLevel;
            ServiceWorker::GainMoney(user, ItemLevel, 0, 0);
        } else if (ItemTemplateCode == codes::kSoulBag) {
            player->PlayerSoul += ItemLevel;
            ServiceWorker::GainMoney(user, 0, ItemLevel, 0);
        }
        ServiceWorker::DestroyItem(ItemCode);
        HideWindow();
        player->RefreshInventory();
        return;
    }
    if (mode == "Equip" || mode == "Unequip") {
        if (StoreTypeCode == 1) {
            // An item above the player's base level is not equipped, yet the window still closes
            // and the inventory is refreshed.
            if (player->BaseLevel >= ItemLevel) {
                ServiceWorker::EquipItem(ItemCode);
                player->ReloadEquipAttributes();
            }
        } else if (StoreTypeCode == 2) {
            ServiceWorker::UnequipItem(ItemCode);
            if (InventorySlotManager* opener = slot.Get()) opener->Unequipped();
            player->ReloadEquipAttributes();
        }
        HideWindow();
        player->RefreshInventory();
    }
}

// Throws the item on the floor and does not destroy it: the service is asked to move it to the
// floor owner, and a drop in the world carries its code and template.
void ItemWindow::DestroyItem() {
    if (TextOf(drop) != "Drop") return;
    PlayerController* player = Player();
    if (!player) return;
    player->StartRoutine(ServiceWorker::PlayerPickExistingItme(kFloorOwner, ItemCode));
    const Vector3 at = player->GetGameObject()->GetTransform()->Position();
    world::ItemDrop::Create({at.x, at.y + kDropRise, at.z}, ItemCode, ItemTemplateCode);
    HideWindow();
    player->RefreshInventory();
}

// Opens the window for a merchant's offer. The item does not exist yet, so the labels are filled
// from shopModel and the service is not asked; the merchant slots pass a template code as
// _ItemCode.
void ItemWindow::OpenSellWindow(int32_t _ItemCode, InventorySlotManager* slott,
                                std::string parentName, const ShopItemModel& shopModel) {
    SetText(itemID, "Item ID : " + std::to_string(_ItemCode));
    shopModell = shopModel;
    hasShopModel = true;
    parentt = std::move(parentName);
    if (countSlider) countSlider->SetValueWithoutNotify(1);
    SetText(TotalCount, "1");
    // Template 46 shows the quantity slider and template 50 hides it. RecycleItem takes a visible
    // slider as the sign that a quantity applies.
    if (countSlider && parentt != "ItemsParentPersonal")
        SetShown(countSlider->GetGameObject(), IsStackableTemplate(shopModel.ItemTemplateCode));

    SetShown(ObjectOf(tmpSoulPrice), true);
    SetShown(ObjectOf(tmpRubyPrice), true);
    ShowButton(equip, false);
    ShowButton(drop, false);
    ShowButton(recycle, true);
    slot = slott ? slott->SelfRef<InventorySlotManager>() : Ref<InventorySlotManager>();
    for (ui::Text* line : {tmpPri1, tmpPri2, tmpSec1, tmpSec2, tmpSec3}) SetText(line, "");
    ItemCode = _ItemCode;
    // A merchant's offer is a template: what is bought is made at the offer's level.
    ItemTemplateCode = shopModel.ItemTemplateCode;
    ItemLevel = shopModel.ItemLevel;
    ShowOffer(shopModel);
    if (const std::string preview = PreviewLine(shopModel.ItemTemplateCode); !preview.empty())
        SetText(tmpPri1, preview);

    SetText(recycle, parentt == "ItemsParentPersonal" ? " Buy " : "Buy");
    GetGameObject()->SetActive(true);
}

// Five captions are matched exactly. The blacksmith's holds a changing number, so it is reached as
// what is left over, and any new caption needs its own branch above that end.
void ItemWindow::RecycleItem() {
    PlayerController* player = Player();
    if (!player) return;
    const std::string mode = TextOf(recycle);
    const std::string user = ServiceWorker::getPrefString(pref_keys::Username);
    auto warn = [player](const char* text) { player->StartRoutine(player->Warning(text)); };
    auto inventoryFull = [player] {
        // Entries are counted: with 20 slots, 19 entries leave room for one more and 20 refuse.
        // Stackable purchases and take-backs from the own shop need a free place too.
        return static_cast<int64_t>(player->myInventory.size()) >= player->BaseInventorySlot;
    };

    if (mode == "Sell") {
        // Sold to the gear merchant: the service's balance reaches the client at the next
        // synchronisation; nothing is added here.
        player->PlayClip(player->tradeClip);
        player->StartRoutine(ServiceWorker::DestroyItem_MT(ItemCode));
        player->StartRoutine(player->RefreshInventoryOnGearMerchant_MT(player->GearMerchantMenu));
        HideWindow();
        return;
    }
    if (mode == "Buy") {
        if (inventoryFull()) {
            warn(kInventoryFull);
            return;
        }
        const bool quantity = countSlider && countSlider->GetGameObject()->ActiveSelf();
        // Rounds as CountChanged does, so the price charged is the one on the labels: 2.5 becomes
        // 2 and 3.5 becomes 4. A hidden slider means one piece, whatever its value.
        const int64_t n = quantity ? RoundHalfEven(countSlider->Value()) : 1;
        const int64_t gold = shopModell.GoldPrice * n, soul = shopModell.SoulPrice * n,
                      ruby = shopModell.RubyPrice * n;
        if (player->PlayerGold < gold || player->PlayerSoul < soul || player->PlayerRuby < ruby) {
            warn(kNoMoney);
            return;
        }
        // The local balance drops at once, and the service gets the same amounts as negative
        // gains: 4 pieces at 30 gold send -120.
        player->PlayerGold -= gold;
        player->PlayerSoul -= soul;
        player->PlayerRuby -= ruby;
        ServiceWorker::GainMoney(user, static_cast<int32_t>(-gold), static_cast<int32_t>(-soul),
                                 static_cast<int32_t>(-ruby));
        player->PlayClip(player->tradeClip);
        if (IsStackableTemplate(shopModell.ItemTemplateCode)) {
            player->StartRoutine(ServiceWorker::PlayerBuyStackables(
                user, shopModell.ItemLevel, shopModell.ItemTemplateCode, static_cast<int32_t>(n)));
        } else {
            player->StartRoutine(ServiceWorker::PlayerCreateNewItem(user, shopModell.ItemLevel,
                                                                    shopModell.ItemTemplateCode));
        }
        HideWindow();
        return;
    }
    if (mode == " Buy " || mode == "Remove") {
        if (inventoryFull()) {
            warn(kInventoryFull);
            return;
        }
        const std::string seller = player->lastShop;
        if (seller != user) {
            if (player->PlayerGold < shopModell.GoldPrice ||
                player->PlayerSoul < shopModell.SoulPrice ||
                player->PlayerRuby < shopModell.RubyPrice) {
                warn(kNoMoney);
                return;
            }
            // The service takes the prices from the buyer and pays the seller in the move that
            // hands the item over, or refuses the whole purchase; no money change is sent for
            // it, and the service's balances come with the next synchronisation.
            player->PlayerGold -= shopModell.GoldPrice;
            player->PlayerSoul -= shopModell.SoulPrice;
            player->PlayerRuby -= shopModell.RubyPrice;
            player->StartRoutine(ServiceWorker::PlayerPickExistingItme(user, ItemCode));
            player->PlayClip(player->tradeClip);
            HideWindow();
            // Must start after the move above: it waits for pending requests to finish, and with
            // none sent yet it could refresh the lists while the item is still in the shop.
            player->StartRoutine(AfterTakeOver(player, seller, ItemCode, true));
            return;
        }
        player->StartRoutine(ServiceWorker::PlayerPickExistingItme(user, ItemCode));
        player->PlayClip(player->tradeClip);
        HideWindow();
        player->StartRoutine(AfterTakeOver(player, user, ItemCode, false));
        return;
    }
    if (mode == " Sell ") {
        // Nothing is stored yet. The callback runs SellItem, which takes the prices from the
        // popup's static fields.
        if (SellPopUpController* popup = SellPopUpController::current)
            popup->Show(
                ItemCode, [this] { SellItem(0); }, [] {});
        return;
    }
    // The blacksmith's "Reroll (… Golds)": the service charges the cost it shows.
    player->PlayClip(player->blacksmithClip);
    // Has to come before Setup, which reads the item back from the service to show its new
    // attribute lines.
    ServiceWorker::RecycleItem(ItemCode);
    Setup(ItemCode);
}

// Puts the item up in the player's own shop at the popup's prices; the argument is ignored. Both
// refusals come before any request is sent and leave the window open, so the player can try again.
void ItemWindow::SellItem(int32_t /*aaasas*/) {
    PlayerController* player = Player();
    if (!player) return;
    auto warn = [player](const char* text) { player->StartRoutine(player->Warning(text)); };
    PlayerController* local = PlayerController::staticMe ? PlayerController::staticMe : player;
    // The slot counts come from the local player's object when there is one. With 5 slots, 5 in
    // use already refuses.
    if (local->CurrentShopSlot >= local->BaseShopSlot) {
        warn(kShopFull);
        return;
    }
    using Popup = SellPopUpController;
    // One negative price in any currency refuses the whole listing; zero passes.
    if (Popup::Gold < 0 || Popup::Soul < 0 || Popup::Ruby < 0) {
        warn(kNegativePrice);
        return;
    }
    player->PlayClip(player->tradeClip);
    ServiceWorker::PlayerStoreItem(ItemCode, Popup::Gold, Popup::Soul, Popup::Ruby);
    if (player->pv)
        player->pv->RPC("RefreshInventoryOnPersonalShop_RPC", rooms::RpcTarget::AllBuffered,
                        ServiceWorker::getPrefString(pref_keys::Username), ItemCode);
    player->RefreshInventory();
    HideWindow();
}

// Updates the labels only: 3 pieces at 25 gold show 75. RecycleItem works out the amount again
// from the slider when the player buys.
void ItemWindow::CountChanged() {
    if (!countSlider) return;
    const int64_t n = RoundHalfEven(countSlider->Value());
    SetText(TotalCount, std::to_string(n));
    SetText(tmpPrice, std::to_string(n * shopModell.GoldPrice));
    SetText(tmpSoulPrice, std::to_string(n * shopModell.SoulPrice));
    SetText(tmpRubyPrice, std::to_string(n * shopModell.RubyPrice));
}

// The fields keep their values, and RecycleItem relies on that when it reads ItemCode after hiding
// the window.
void ItemWindow::HideWindow() {
    GetGameObject()->SetActive(false);
}

}  // namespace spire
