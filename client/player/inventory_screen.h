#pragma once
// The inventory page of the player's menu (the nine equip slots beside the grid of inventory
// slots and the slot template the grid copies) and the item window over the menu, built into a
// player object after its screen (player_screen.h). Laid out on the 2960×1440 canvas. The local
// player's copy binds them for the scripted driver when its screen first shows: the equip slots
// as "PlayerController.EquipSlots_<slot>", the item window's widgets as "ItemWindow.<field>" and
// its buttons as "ItemWindow.<operation>" (the window itself as "ItemWindow", so the driver reads
// its fields as "ItemWindow.ItemCode"); RefreshInventory binds the grid's slots as
// "PlayerController.Inventory.<index>". Main thread only.

namespace spire {

class GameObject;

// Fills the player's "InventoryMenu" page and adds "MainCamera/CanvasPriv/ItemWindow"; wires them
// to the object's PlayerController. Does nothing to an object without the screen.
void BuildInventoryScreen(GameObject* player);

}  // namespace spire
