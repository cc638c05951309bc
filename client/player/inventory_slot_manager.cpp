/*
 * Turns a click on an item slot into an item window opened for the right entry. A grid slot finds
 * its player by walking up the object tree, takes its place among its siblings as an index, and
 * lets the name of its parent object pick the list that index goes into. An equip slot skips the
 * index and passes the item code it holds. Without a player or an item window the click is
 * dropped.
 */
#include "player/inventory_slot_manager.h"

#include <string>

#include "engine/core/game_object.h"
#include "player/item_window.h"
#include "player/player_controller.h"

namespace spire {
namespace {

constexpr const char* kItemWindowPath = "MainCamera/CanvasPriv/ItemWindow";

std::string ParentName(const GameObject* object) {
    const Transform* parent = object->GetTransform()->Parent();
    return parent ? parent->GetGameObject()->Name() : std::string();
}

}  // namespace

int InventorySlotManager::SiblingIndex() const {
    const Transform* self = GetGameObject()->GetTransform();
    const Transform* parent = self->Parent();
    if (!parent) return 0;
    int index = 0;
    // Siblings awaiting destruction are not counted, so they do not shift the index while they are
    // still in the tree: with children A (being destroyed), B and C, slot C gets 1, not 2.
    for (const Transform* sibling : parent->Children()) {
        if (sibling == self) return index;
        if (!sibling->GetGameObject()->IsDestroyRequested()) ++index;
    }
    return index;
}

PlayerController* InventorySlotManager::OwningPlayer() const {
    for (const Transform* at = GetGameObject()->GetTransform(); at; at = at->Parent())
        if (auto* player = at->GetGameObject()->GetComponent<PlayerController>()) return player;
    return nullptr;
}

void InventorySlotManager::SlotClicked() {
    PlayerController* player = OwningPlayer();
    if (!player) return;
    auto* window = player->GetGameObject()->FindChild<ItemWindow>(kItemWindowPath);
    if (!window) return;
    const auto i = static_cast<size_t>(SiblingIndex());
    const std::string p = ParentName(GetGameObject());
    if (p == "ItemsParentGearMerchantBuy") {
        if (i < player->shopItems.size())
            window->OpenSellWindow(player->shopItems[i].ItemTemplateCode, this, p, shopModel);
        return;
    }
    if (p == "ItemsParentSuppliesMerchant") {
        // The supplies merchant lists a part of the offers: the slot holds its own.
        window->OpenSellWindow(shopModel.ItemTemplateCode, this, p, shopModel);
        return;
    }
    if (p == "ItemsParentPersonal") {
        if (i < player->shopItemsSelected.size())
            window->OpenWindow(player->shopItemsSelected[i].ItemCode, this, p, shopModel);
        return;
    }
    // Any other parent name means the inventory, so a new offer grid needs its own branch above,
    // or its clicks would look up myInventory.
    if (i < player->myInventory.size())
        window->OpenWindow(player->myInventory[i].ItemCode, this, p);
}

void InventorySlotManager::EquipSlotClicked() {
    if (ItemCode == 0) return;
    PlayerController* player = OwningPlayer();
    if (!player) return;
    if (auto* window = player->GetGameObject()->FindChild<ItemWindow>(kItemWindowPath))
        window->OpenWindow(ItemCode, this, ParentName(GetGameObject()));
}

void InventorySlotManager::Unequipped() {
    ItemCode = 0;
    if (GameObject* image = GetGameObject()->FindChild("Image")) image->SetActive(false);
}

}  // namespace spire
