#pragma once
// The slot of an item grid (the inventory, the equip slots, the merchants' and the personal
// shops' lists, the blacksmith): which item it stands for, and the clicks that open the item
// window for it. A grid slot shows its icon in the child image "ItemIcon" and its stack count in
// the child text "Stack"; an equip slot its icon in the child image "Image". Slots live under a
// player object's screen, whose item window they open. Main thread only.
#include <cstdint>

#include "engine/core/component.h"
#include "model/item_records.h"

namespace spire {

class PlayerController;

class InventorySlotManager : public Component {
  public:
    SPIRE_COMPONENT(InventorySlotManager)

    int32_t ItemCode = 0;     // 0: an empty equip slot
    ShopItemModel shopModel;  // the offer, on the slots of offer lists only

    // A grid slot: opens the item window for the entry at the slot's place in its grid (the
    // offer lists for the two shop grids, the inventory for every other grid). A slot beyond its
    // list does nothing.
    void SlotClicked();
    // An equip slot: opens the item window for the equipped item; an empty slot does nothing.
    void EquipSlotClicked();
    // Empties an equip slot: no item, the icon hidden.
    void Unequipped();

    // The slot's place among its grid's slots that are not being destroyed.
    int SiblingIndex() const;
    // The player whose screen holds the slot, or nullptr.
    PlayerController* OwningPlayer() const;
};

// The equipment panel's marker component; it has no behaviour.
class EquippedItemManager : public Component {
  public:
    SPIRE_COMPONENT(EquippedItemManager)
};

}  // namespace spire
