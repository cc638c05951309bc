#pragma once
// The item records of the client: copies of the game service's lists, replaced at each fetch.
// PlayerController and GameData name them as their nested types (PlayerController::
// InventoryModel, GameData::ItemsList_Model, …).
#include <cstdint>
#include <string>

namespace spire {

// One item, or one stack, in the character's inventory.
struct InventoryModel {
    int32_t ItemCode = 0;          // the item instance at the game service
    int32_t ItemTemplateCode = 0;  // its kind; indexes the item sprites
    int32_t Stack = 0;             // units in this stack
    bool Stackable = false;
    std::string ItemTemplateName;
    int32_t ItemTypeCode = 0;  // decides the equip slot
};

struct EquippedInventoryModel {
    int32_t ItemCode = 0;
    int32_t ItemTemplateCode = 0;
    int32_t ItemTypeCode = 0;
};

// An offer of a merchant (ItemCode 0) or of a player's personal shop.
struct ShopItemModel {
    int32_t ItemTemplateCode = 0;
    int32_t ItemLevel = 0;  // 0: no level line
    int32_t ItemCode = 0;
    bool IsBuy = false;     // carried from the reply, not used
    int32_t GoldPrice = 0;  // unit prices; 0 costs nothing in that currency
    int32_t SoulPrice = 0;
    int32_t RubyPrice = 0;
    std::string ItemTemplateName;
};

// One item template.
struct ItemsList_Model {
    int32_t ItemTemplateCode = 0;
    std::string ItemTemplateName;
    int32_t ItemTypeCode = 0;
    std::string ItemTypeDescription;
    bool Stackable = false;
};

}  // namespace spire
