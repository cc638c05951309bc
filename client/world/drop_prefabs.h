#pragma once
// The object templates of the drops: "Gold" (GoldDrop) and "ItemDrop" (ItemDrop, tag
// "DroppedItem"). Each has a trigger collider, a network identity, the picture child "Square"
// and the world-space label "Canvas/Amount". Main thread only.
#include <cstdint>

#include "engine/render/image.h"

namespace spire {
class GameObject;
}

namespace spire::world {

inline constexpr const char* kDroppedItemTag = "DroppedItem";
// The item icons are registered under this prefix by template code ("ItemSprites/12").
inline constexpr const char* kItemSpritesPrefix = "ItemSprites/";

// Build a new drop object in the active scene.
GameObject* BuildGoldDrop();
GameObject* BuildItemDrop();
// Registers "Gold" and "ItemDrop" with Resources.
void RegisterDropPrefabs();

// The picture of a dropped item of `itemTemplateCode`: its icon among the item sprites, scaled
// to one size on the ground, or a plain bag when there is no icon for the code.
SpritePtr ItemDropSprite(int32_t itemTemplateCode);

}  // namespace spire::world
