// Shops, merchants and the blacksmith: the grids of the gear merchant (buy and sell), the
// supplies merchant's potions, the blacksmith's grid and the personal shops, each rebuilt from a
// fresh list, and the remote call that keeps every viewer's copy of a personal shop current.
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "model/game_data.h"
#include "player/inventory_slot_manager.h"
#include "player/item_window.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

// A grid is 8.7 units wide with eight columns; a row is 1.1 units high; 40 entries fit its
// resting height of 6.0.
constexpr float kGridWidth = 8.7f;
// Five rows of eight make the 40 entries and take 5 × 1.1 = 5.5 units, which is why they still fit
// under the resting 6.0.
constexpr float kRowHeight = 1.1f;
constexpr float kRestingHeight = 6.0f;
constexpr size_t kEntriesAtRestingHeight = 40;

// The stackable templates: the potions, bought in a chosen quantity.
constexpr int32_t kStackables[] = {1, 2, 46, 47, 48, 49};

void Show(GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

GameObject* Grid(GameObject* panel, const char* path) {
    return panel ? panel->FindChild(path) : nullptr;
}

// Read from the preferences on each call, so a caller that needs the name twice keeps it in a
// local.
std::string OwnUser() {
    return ServiceWorker::getPrefString(pref_keys::Username);
}

}  // namespace

// Height in grid units; MakeShopSlots multiplies it by the canvas unit. Beyond 40 entries the
// whole rows are counted and one is added for the remainder: 41 entries give 41 / 8 + 1 = 6 rows,
// or 6.6 units. An exact multiple of eight gets a spare row: 48 entries give 7 rows, or 7.7 units.
float PlayerController::ShopGridHeight(size_t entries) {
    if (entries <= kEntriesAtRestingHeight) return kRestingHeight;
    return static_cast<float>(entries / kInventoryColumns + 1) * kRowHeight;
}

void PlayerController::PlayClip(const AudioClipPtr& clip) {
    if (audioSource && clip) audioSource->PlayOneShot(clip);
}

void PlayerController::RegisterShopCalls() {
    pv->RegisterRpc("RefreshInventoryOnPersonalShop_RPC", this,
                    &PlayerController::RefreshInventoryOnPersonalShop_RPC);
}

// Rebuilds the grid from nothing and returns the new slots in list order, so slots[i] belongs to
// entry i of the list the caller is showing. A null grid, or no ItemSlot to copy, gives an empty
// result. With rest false the grid keeps its scroll position and changes only its slots and size.
std::vector<GameObject*> PlayerController::MakeShopSlots(GameObject* grid, size_t count,
                                                         bool rest) {
    std::vector<GameObject*> slots;
    if (!grid) return slots;
    // The old slots go at the end of the frame and no longer count as the grid's.
    const std::vector<Transform*> old = grid->GetTransform()->Children();
    for (Transform* child : old) GameObject::Destroy(child->GetGameObject());

    const float unit = kInventoryUnit;
    const std::string gridName = grid->Name();
    for (size_t i = 0; i < count && ItemSlot; ++i) {
        GameObject* slotObject = NewGridSlot(grid, i);
        // The binding name is made of the grid's name and the position, for example
        // "PlayerController.<grid name>.0". Other players' copies have grids of the same names, so
        // they must not bind theirs.
        if (IsOwnedHere())
            Bind("PlayerController." + gridName + "." + std::to_string(i), slotObject);
        slots.push_back(slotObject);
    }

    ui::RectTransform* rect = ui::RectTransform::Of(grid);
    rect->sizeDelta = {kGridWidth * unit, ShopGridHeight(count) * unit};
    // The grid is built kRestDrop units above its resting place, the top of its list.
    if (rest) rect->anchoredPosition = {kShopGridInset, -kShopGridInset};
    return slots;
}

// For things the player owns: the slot gets just the item code, and the stack count is switched on
// for stackable entries alone. The loop runs over the slots made, not over the entries, so nothing
// is indexed when the grid is missing.
void PlayerController::FillShopGrid(GameObject* grid, const std::vector<InventoryModel>& entries,
                                    bool rest) {
    const std::vector<GameObject*> slots = MakeShopSlots(grid, entries.size(), rest);
    for (size_t i = 0; i < slots.size(); ++i) {
        const InventoryModel& entry = entries[i];
        if (auto* slot = slots[i]->GetComponent<InventorySlotManager>())
            slot->ItemCode = entry.ItemCode;
        if (auto* icon = slots[i]->FindChild<ui::Image>("ItemIcon")) {
            icon->sprite = GameData::ItemSprite(entry.ItemTemplateCode);
            icon->SetEnabled(true);
        }
        if (entry.Stackable) {
            if (auto* stack = slots[i]->FindChild<ui::Text>("Stack")) {
                stack->text = std::to_string(entry.Stack);
                stack->GetGameObject()->SetActive(true);
            }
        }
    }
}

// For offers: the slot carries the whole offer. The item code is set for personal shops only; in a
// merchant's grid the offer itself is what identifies the slot.
void PlayerController::FillShopGrid(GameObject* grid, const std::vector<ShopItemModel>& offers,
                                    bool personal, bool rest) {
    const std::vector<GameObject*> slots = MakeShopSlots(grid, offers.size(), rest);
    for (size_t i = 0; i < slots.size(); ++i) {
        const ShopItemModel& offer = offers[i];
        if (auto* slot = slots[i]->GetComponent<InventorySlotManager>()) {
            slot->shopModel = offer;
            if (personal) slot->ItemCode = offer.ItemCode;
        }
        if (auto* icon = slots[i]->FindChild<ui::Image>("ItemIcon")) {
            icon->sprite = GameData::ItemSprite(offer.ItemTemplateCode);
            icon->SetEnabled(true);
        }
    }
}

// Both grids are filled straight after StartRoutine returns, so they show what the service
// routines have stored in myInventory and shopItems by then. A list that arrived later would need
// another refresh to become visible.
void PlayerController::RefreshInventoryOnGearMerchant(GameObject* Inv) {
    const std::string user = OwnUser();
    StartRoutine(ServiceWorker::GetPlayerInventory(user, this));
    FillShopGrid(Grid(Inv, kGearSellGrid), myInventory, true);
    StartRoutine(ServiceWorker::GetShopItemsInventory(user, kGearMerchantShop, this));
    FillShopGrid(Grid(Inv, kGearBuyGrid), shopItems, false, true);
}

// Refreshes the sell grid alone. The wait comes after the filling, so the routine ends a frame
// later, when the replaced slots have already been destroyed.
Routine PlayerController::RefreshInventoryOnGearMerchant_MT(GameObject* Inv) {
    StartRoutine(ServiceWorker::GetPlayerInventory(OwnUser(), this));
    FillShopGrid(Grid(Inv, kGearSellGrid), myInventory, true);
    co_await WaitNextFrame();
}

void PlayerController::RefreshInventoryOnBlacksmith(GameObject* Inv) {
    StartRoutine(ServiceWorker::GetPlayerInventory(OwnUser(), this));
    FillShopGrid(Grid(Inv, kBlacksmithGrid), myInventory, true);
}

// Asks for the same shop as the gear merchant and so overwrites the shared shopItems with the full
// list. The selection of potions happens in a local copy.
void PlayerController::RefreshSuppliesMerchant(GameObject* Inv) {
    StartRoutine(ServiceWorker::GetShopItemsInventory(OwnUser(), kGearMerchantShop, this));
    std::vector<ShopItemModel> potions;
    for (const ShopItemModel& offer : shopItems)
        if (ItemWindow::DoHave(kStackables, offer.ItemTemplateCode)) potions.push_back(offer);
    FillShopGrid(Grid(Inv, kSuppliesGrid), potions, false, true);
}

// lastShop is what the remote call compares to decide whether this client is showing the shop, so
// it has to be set whenever the panel is filled.
void PlayerController::RefreshInventoryOnPersonalShop(GameObject* Inv, std::string user) {
    lastShop = user;
    // The panel's title names whose shop it is.
    if (auto* title = Inv ? Inv->FindChild<ui::Text>("Title") : nullptr)
        title->text = user == OwnUser() ? "Your Shop" : "Shop of " + ShownName(user);
    StartRoutine(ServiceWorker::GetShopItemsPersonal(user, this));
    FillShopGrid(Grid(Inv, kPersonalGrid), shopItemsSelected, true, true);
    Debug::Log("shop of " + user + ": " + std::to_string(shopItemsSelected.size()) + " offers");
}

// The call arrives on a copy of some player object, which need not be the local player's. The slot
// count belongs to this copy, while the panel, the item window and the offers that get refreshed
// are those of staticMe.
void PlayerController::RefreshInventoryOnPersonalShop_RPC(std::string user, int32_t _itemCode) {
    PlayerController* local = staticMe;
    const bool mine = Owned();
    // An owner who is not looking at the shop loads no list below, so the number of used slots is
    // asked for separately.
    if (mine && lastShop != user)
        CurrentShopSlot = ServiceWorker::GetShopItemsPersonal_Count(user, this);
    // Only a client that shows user's shop goes on.
    if (!local || local->lastShop != user) return;
    if (GameObject* window = local->ItemWindow; window && window->ActiveSelf()) {
        // Inside the class the member ItemWindow hides the type of that name, so the template
        // argument needs the namespace. Before "::", as in ItemWindow::DoHave, lookup considers
        // only types and namespaces and needs no help.
        auto* shown = window->GetComponent<spire::ItemWindow>();
        if (shown && shown->ItemCode == _itemCode) shown->HideWindow();
    }
    // The list is loaded into the local player's object and drawn with rest false, so a viewer who
    // has scrolled down is not thrown back to the top by someone else's change.
    local->StartRoutine(ServiceWorker::GetShopItemsPersonal(user, local));
    local->FillShopGrid(Grid(local->PersonalShopMenu, kPersonalGrid), local->shopItemsSelected,
                        true, false);
    Debug::Log("shop of " + user + " changed: " + std::to_string(local->shopItemsSelected.size()) +
               " offers");
    if (mine && user == OwnUser())
        CurrentShopSlot = static_cast<int64_t>(local->shopItemsSelected.size());
}

// Called first by the menu methods below, before they test their panel, so the item window and the
// OK popup go away even when the panel is missing.
void PlayerController::HideShopWindows() {
    if (ItemWindow) ItemWindow->SetActive(false);
    OKPopupController::Clear();
}

void PlayerController::OpenGearMerchantBuyMenu() {
    HideShopWindows();
    if (!GearMerchantMenu) return;
    Show(GearMerchantMenu->FindChild("SellItemsWindow"), false);
    Show(GearMerchantMenu->FindChild("BuyItemsWindow"), true);
}

void PlayerController::OpenGearMerchantSellMenu() {
    HideShopWindows();
    if (!GearMerchantMenu) return;
    Show(GearMerchantMenu->FindChild("BuyItemsWindow"), false);
    Show(GearMerchantMenu->FindChild("SellItemsWindow"), true);
}

void PlayerController::CloseGearMerchant() {
    HideShopWindows();
    Show(GearMerchantMenu, false);
}

void PlayerController::CloseSuppliesMerchant() {
    HideShopWindows();
    Show(SuppliesMerchantMenu, false);
}

void PlayerController::CloseBlacksmith() {
    HideShopWindows();
    Show(BlacksmithMenu, false);
}

// Clearing lastShop stops the remote call from reloading a shop that is no longer on screen.
void PlayerController::ClosePersonalShop() {
    HideShopWindows();
    Show(PersonalShopMenu, false);
    lastShop = "";
}

}  // namespace spire
