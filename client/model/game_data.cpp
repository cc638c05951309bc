/*
 * Looks up item templates, the scene's GameData component and item icons.
 */
#include "model/game_data.h"

#include <string>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"

namespace spire {

const GameData::ItemsList_Model* GameData::FindTemplate(int32_t itemTemplateCode) {
    // The first match wins if a code occurs twice. The result points into the vector, so don't
    // keep it across a refill.
    for (const ItemsList_Model& t : ItemsList)
        if (t.ItemTemplateCode == itemTemplateCode) return &t;
    return nullptr;
}

GameData* GameData::Find() {
    GameObject* master = GameObject::Find("GameMaster");
    return master ? master->GetComponent<GameData>() : nullptr;
}

SpritePtr GameData::ItemSprite(int32_t itemTemplateCode) {
    return Resources::LoadSprite("ItemSprites/" + std::to_string(itemTemplateCode));
}

}  // namespace spire
