#include "player/player_controller.h"

namespace spire {

int32_t PlayerController::getValueFromEquippedItemsAttributes(std::string_view keyy) const {
    return EquippedAttributeTotal(EquippedItemsAttributes, selectedClass, keyy);
}

void PlayerController::OnDestroy() {
    // The static must never point at a destroyed player.
    if (staticMe == this) staticMe = nullptr;
}

}  // namespace spire
