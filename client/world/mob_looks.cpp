/*
 * Gives a monster object its visible body, choosing between a body drawn in code and the character
 * rig with its outfit.
 */
#include "world/mob_looks.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/rig/drawn_rig.h"
#include "rig/character_looks.h"
#include "world/mob_body.h"
#include "world/mob_templates.h"

namespace spire::world {

void AddMobLook(GameObject* mob, const MobTemplate& t) {
    if (t.body != MobBody::Rig) {
        // Only these two bodies are created with the floating flag set.
        const bool floats = t.body == MobBody::Wisp || t.body == MobBody::Winged;
        mob->AddComponent<DrawnMobBody>(MobBodyArt(t.body, t.colour, t.accent), t.size, floats);
        return;
    }
    auto* rig = mob->AddComponent<DrawnRig>(CharacterLooks());
    rig->height = t.size;
    rig->tint = Color::FromRgb(t.colour);
    if (!t.armour.empty() && !rig->Equip(RigSlot::Armour, t.armour))
        Debug::LogWarning("monster \"" + t.name + "\": no armour \"" + t.armour + "\"");
    // The bow slot is tried only after the melee slot refuses the weapon, so the warning means
    // that both refused. The monster is kept without it.
    if (!t.weapon.empty() && !rig->Equip(RigSlot::MeleeWeapon, t.weapon) &&
        !rig->Equip(RigSlot::Bow, t.weapon))
        Debug::LogWarning("monster \"" + t.name + "\": no weapon \"" + t.weapon + "\"");
}

}  // namespace spire::world
