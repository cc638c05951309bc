#pragma once
// The player character, a component of the networked player object. For now it holds what the
// game-service routines fill (the item lists and the equipped-attribute totals, from
// PlayerItemLists) and the class they are read for. staticMe and stackCount come from
// PlayerStatics. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "model/cross_scene.h"
#include "model/player_item_lists.h"

namespace spire {

class PlayerController : public Component, public PlayerItemLists, public PlayerStatics {
  public:
    SPIRE_COMPONENT(PlayerController)
    using InventoryModel = spire::InventoryModel;
    using EquippedInventoryModel = spire::EquippedInventoryModel;
    using ShopItemModel = spire::ShopItemModel;

    // Current class as text: "Melee", "Distance" or "Magic".
    std::string selectedClass = "Melee";

    std::string lastShop;  // owner of the personal shop last opened

    // The equipped total of `keyy` for selectedClass; 0 when absent.
    int32_t getValueFromEquippedItemsAttributes(std::string_view keyy) const;

    void OnDestroy() override;
};

}  // namespace spire
