// The drops of a killed monster, on the client that took the kill. Kept apart from the rest of
// the monster so that only a program that drops anything needs the drop objects.
#include <exception>

#include "engine/core/debug.h"
#include "engine/core/random.h"
#include "world/gold_drop.h"
#include "world/item_drop.h"
#include "world/mob_controller.h"
#include "world/mob_figures.h"

namespace spire::world {

void MobController::DropGoldAndItems(Vector3 position) {
    try {
        const float a = Random::Range(0.f, 1.f), b = Random::Range(0.f, 1.f);
        GoldDrop::Create({position.x + a, position.y + b, position.z},
                         Random::Range(GoldDropCount / 2, GoldDropCount), kGoldDropResource);
    } catch (const std::exception& e) {
        Debug::Log(std::string("gold drop skipped: ") + e.what());
    }
    const int32_t r = Random::Range(0, DropCap);
    if (r < Drop1) DropItem(position, position);
    if (r < Drop2) DropItem(position, position);
    if (r < Drop3) DropItem(position, position);
}

void MobController::DropItem(Vector3 position, Vector3 /*pos*/) {
    try {
        const int32_t r = Random::Range(0, DropWeightSum(dropables));
        const std::optional<int32_t> itemTemplate = PickDrop(dropables, r);
        if (!itemTemplate) return;  // an empty table drops nothing
        const float a = Random::Range(0.f, 2.f), b = Random::Range(0.f, 2.f);
        const int32_t keyRoll = *itemTemplate == kDungeonKeyTemplate ? Random::Range(0, 10) : 0;
        ItemDrop::Create({position.x + a, position.y + b, position.z}, *itemTemplate,
                         kItemDropResource, 1, DropLevel(*itemTemplate, Lvl, keyRoll));
    } catch (const std::exception& e) {
        Debug::Log(std::string("item drop skipped: ") + e.what());
    }
}

}  // namespace spire::world
