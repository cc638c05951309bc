#pragma once
// The item lists of the player that the game service's routines fill. PlayerController holds
// them (as a base), so the service client writes them without knowing the player. Main thread
// only.
#include <string>
#include <vector>

#include "model/equipped_attributes.h"
#include "model/item_records.h"

namespace spire {

struct PlayerItemLists {
    // Replaced as a whole by each fetch (ServiceWorker); empty until the first one.
    std::vector<InventoryModel> myInventory;
    std::vector<ShopItemModel> shopItems;          // a merchant's offers
    std::vector<ShopItemModel> shopItemsSelected;  // the personal shop on screen
    std::vector<EquippedInventoryModel> myEquips;
    EquippedItemsAttributesMap EquippedItemsAttributes;
};

}  // namespace spire
