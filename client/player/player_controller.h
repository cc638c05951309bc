#pragma once
// The player character, a component of the networked player object. For now it holds what the
// game-service routines fill: the item lists and the equipped-attribute totals, and the class
// they are read for. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "items/equipped_attributes.h"
#include "items/item_records.h"

namespace spire {

class PlayerController : public Component {
  public:
    SPIRE_COMPONENT(PlayerController)
    using InventoryModel = spire::InventoryModel;
    using EquippedInventoryModel = spire::EquippedInventoryModel;
    using ShopItemModel = spire::ShopItemModel;

    // The local player object; set when the owned instance starts. Not owned.
    static PlayerController* staticMe;
    // Most units one stack of a stackable item may hold.
    static int32_t stackCount;

    // Current class as text: "Melee", "Distance" or "Magic".
    std::string selectedClass = "Melee";

    // Replaced as a whole by each fetch (ServiceWorker); empty until the first one.
    std::vector<InventoryModel> myInventory;
    std::vector<ShopItemModel> shopItems;          // a merchant's offers
    std::vector<ShopItemModel> shopItemsSelected;  // the personal shop on screen
    std::vector<EquippedInventoryModel> myEquips;
    EquippedItemsAttributesMap EquippedItemsAttributes;
    std::string lastShop;  // owner of the personal shop last opened

    // The equipped total of `keyy` for selectedClass; 0 when absent.
    int32_t getValueFromEquippedItemsAttributes(std::string_view keyy) const;

    void OnDestroy() override;
};

}  // namespace spire
