#pragma once
// The object templates of the drops: "Gold" (GoldDrop, tag "Gold") and "ItemDrop" (ItemDrop, tag
// "DroppedItem"); a press on either tag walks the player onto the drop. Each has a trigger
// collider, a network identity, the picture child "Square" and the world-space label
// "Canvas/Amount". Main thread only.
#include <cstdint>

#include "engine/render/image.h"

namespace spire {
class GameObject;
}

namespace spire::world {

inline constexpr const char* kDroppedItemTag = "DroppedItem";
inline constexpr const char* kGoldTag = "Gold";
// The side of a dropped item's picture at display scale 1, in world units.
inline constexpr float kItemPictureSize = 0.6f;
// The item icons are registered under this prefix by template code ("ItemSprites/12").
inline constexpr const char* kItemSpritesPrefix = "ItemSprites/";

// Build a new drop object in the active scene.
GameObject* BuildGoldDrop();
GameObject* BuildItemDrop();
// Registers "Gold" and "ItemDrop" with Resources.
void RegisterDropPrefabs();

// Names under which the scripted driver finds drops: the lowest-numbered gold pile and item lying
// here, with their fields ("Drop.Gold.Amount", "Drop.Item.ItemTemplateCode" …).
inline constexpr const char* kGoldDropBinding = "Drop.Gold";
inline constexpr const char* kItemDropBinding = "Drop.Item";
// Points `binding` at the lowest-numbered active drop object carrying a component of type
// `componentType`; called when a copy starts and when one is taken away. With none left the
// name reads as gone.
void BindLowestDrop(const char* binding, const char* componentType);

// The picture of a dropped item of `itemTemplateCode`: its icon among the item sprites, scaled
// to one size on the ground, or a plain bag when there is no icon for the code.
SpritePtr ItemDropSprite(int32_t itemTemplateCode);

}  // namespace spire::world
