#pragma once
// The item data of a scene: a component on the scene object "GameMaster". The template list is
// shared by every scene and replaced as a whole by ServiceWorker::GetAllItemsTemplate. Main
// thread only.
#include <vector>

#include "engine/core/component.h"
#include "engine/render/image.h"
#include "model/cross_scene.h"
#include "model/item_records.h"

namespace spire {

class GameData : public Component, public GameDataStatics {
  public:
    SPIRE_COMPONENT(GameData)
    using ItemsList_Model = spire::ItemsList_Model;

    // ItemsList, every item template, comes from GameDataStatics.
    // The template with this code in ItemsList, or null.
    static const ItemsList_Model* FindTemplate(int32_t itemTemplateCode);
    // The component on the active "GameMaster" object, or null.
    static GameData* Find();
    // The item sprite table: the icon of a template, the sprite "ItemSprites/<code>" (painted
    // for every template the game service knows); null when nothing provides that sprite.
    static SpritePtr ItemSprite(int32_t itemTemplateCode);
};

}  // namespace spire
