#pragma once
// The looks of the game's characters: the armours, one-handed melee weapons and bows of the
// character rig, and the outfit a new character wears ("ThiefClothes" with "RustedSword" in
// hand). Hand it to every DrawnRig the game makes. Built on first use, main thread only.
#include <memory>

#include "engine/rig/rig_catalogue.h"

namespace spire {

const std::shared_ptr<const RigCatalogue>& CharacterLooks();

}  // namespace spire
