#pragma once
// Item type and template codes with a fixed meaning in the client. Every other code is data of
// the game service.
#include <cstdint>
#include <string_view>

namespace spire::item_codes {

// The equip slot of an item type; None for types that are not worn.
enum class EquipSlot { None, Sword, Bow, Wand, Gloves, Hat, Chestplate, Panths, Boots, OffHand };

constexpr EquipSlot EquipSlotOfType(int32_t itemTypeCode) {
    switch (itemTypeCode) {
        case 2:
            return EquipSlot::Sword;
        case 3:
            return EquipSlot::Bow;
        case 4:
            return EquipSlot::Wand;
        case 8:
            return EquipSlot::Gloves;
        case 9:
            return EquipSlot::Hat;
        case 10:
            return EquipSlot::Chestplate;
        case 11:
            return EquipSlot::Panths;
        case 12:
            return EquipSlot::Boots;
        case 13:
            return EquipSlot::OffHand;
        default:
            return EquipSlot::None;
    }
}

// Name of the PlayerController field that holds the slot ("EquipSlots_Sword"); empty for None.
constexpr std::string_view EquipSlotFieldName(EquipSlot slot) {
    switch (slot) {
        case EquipSlot::Sword:
            return "EquipSlots_Sword";
        case EquipSlot::Bow:
            return "EquipSlots_Bow";
        case EquipSlot::Wand:
            return "EquipSlots_Wand";
        case EquipSlot::Gloves:
            return "EquipSlots_Gloves";
        case EquipSlot::Hat:
            return "EquipSlots_Hat";
        case EquipSlot::Chestplate:
            return "EquipSlots_Chestplate";
        case EquipSlot::Panths:
            return "EquipSlots_Panths";
        case EquipSlot::Boots:
            return "EquipSlots_Boots";
        case EquipSlot::OffHand:
            return "EquipSlots_OffHand";
        case EquipSlot::None:
            break;
    }
    return {};
}

// Potions that can sit on the health and mana potion buttons.
constexpr bool IsHealthPotion(int32_t templateCode) {
    return templateCode == 1 || templateCode == 46 || templateCode == 48;
}
constexpr bool IsManaPotion(int32_t templateCode) {
    return templateCode == 2 || templateCode == 47 || templateCode == 49;
}
// Bought from a merchant in a chosen quantity: the potions.
constexpr bool IsBoughtInQuantity(int32_t templateCode) {
    return IsHealthPotion(templateCode) || IsManaPotion(templateCode);
}

constexpr int32_t kDefaultHealthPotion = 1;
constexpr int32_t kDefaultManaPotion = 2;
// Bags add their ItemLevel in their currency when broken; the key opens a dungeon door of its
// ItemLevel.
constexpr int32_t kSoulBag = 109;
constexpr int32_t kGoldBag = 110;
constexpr int32_t kRubyBag = 111;
constexpr int32_t kDungeonKey = 112;

}  // namespace spire::item_codes
