/*
 * Turns loose values into the rig's own terms: a direction into one of four facings, a number into
 * a state, enum values into display names, and a game object into the Rig4D reached through it.
 * The functions keep no state and do not call each other.
 */
#include "engine/rig/rig4d.h"

#include <cmath>

#include "engine/core/game_object.h"

namespace spire {

RigFacing FacingFromVector(Vector2 direction, RigFacing previous) {
    const float ax = std::fabs(direction.x), ay = std::fabs(direction.y);
    // A zero or non-finite direction points nowhere, so the previous facing stays.
    if (!std::isfinite(ax) || !std::isfinite(ay) || (ax == 0 && ay == 0)) return previous;
    // Ties go to the horizontal: (1, 1) gives Right. x cannot be 0 here, because the zero vector
    // has already returned.
    if (ax >= ay) return direction.x > 0 ? RigFacing::Right : RigFacing::Left;
    return direction.y > 0 ? RigFacing::Up : RigFacing::Down;
}

std::optional<RigState> RigStateFromNumber(int number) {
    switch (number) {
        case 0:
            return RigState::Idle;
        case 1:
            return RigState::Ready;
        case 2:
            return RigState::Walk;
        case 3:
            return RigState::Run;
        case 9:
            return RigState::Death;
        default:
            return std::nullopt;
    }
}

const char* RigFacingName(RigFacing facing) {
    switch (facing) {
        case RigFacing::Down:
            return "down";
        case RigFacing::Up:
            return "up";
        case RigFacing::Left:
            return "left";
        case RigFacing::Right:
            return "right";
    }
    // Reached only by a value outside the enumerators, such as one cast from an int.
    return "?";
}

const char* RigSlotName(RigSlot slot) {
    switch (slot) {
        case RigSlot::Armour:
            return "armour";
        case RigSlot::MeleeWeapon:
            return "melee weapon";
        case RigSlot::Bow:
            return "bow";
    }
    return "?";
}

Rig4D* Rig4D::On(const GameObject* object) {
    if (!object) return nullptr;
    return object->GetComponentInChildren<Rig4D>(GameObject::IncludeInactive::Yes);
}

}  // namespace spire
