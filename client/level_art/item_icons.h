#pragma once
// The icon of every item template, painted in code by family (potions, swords, bows, wands,
// armour pieces, charms, tokens, shields, bags, the dungeon key …) in the colours of its tier or
// set. The game reaches them as the sprites "ItemSprites/<template code>", the item sprite table
// the slots, the item window and the drops draw from. Pure functions of the code (the same
// picture on every call); the registration is process-wide, main thread only.
#include <cstdint>
#include <string_view>

#include "engine/render/image.h"
#include "engine/render/pixel_art.h"

namespace spire::world {

inline constexpr int kItemIconPixels = 32;  // icon side in art pixels; one icon is one world unit
inline constexpr std::string_view kItemSpriteFamily = "ItemSprites/";
// The highest template code the icons know; codes above it (and 0) show the unknown-item icon.
inline constexpr int32_t kLastItemTemplate = 112;

enum class ItemFamily {
    Unknown,
    HealthPotion,
    ManaPotion,
    Sword,
    Axe,
    Bow,
    Crossbow,
    Wand,
    Staff,
    Chestplate,
    Gloves,
    Pants,
    Boots,
    Hat,
    Charm,
    Token,
    BrokenToken,
    Shield,
    SoulBag,
    GoldBag,
    RubyBag,
    DungeonKey,
};

// The family an icon of `templateCode` is drawn as; Unknown outside 1 to kLastItemTemplate.
ItemFamily ItemFamilyOf(int32_t templateCode);
// The icon picture, kItemIconPixels square, transparent around the item.
PixelCanvas PaintItemIcon(int32_t templateCode);
// The icon as a sprite, centred, kItemIconPixels pixels per world unit.
SpritePtr ItemIconSprite(int32_t templateCode);
// Makes "ItemSprites/<code>" resolve through Resources::LoadSprite for every whole number code.
// Safe to call more than once.
void RegisterItemSprites();

}  // namespace spire::world
