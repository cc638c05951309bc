#pragma once
// The mana shield: the effect object "Mage_Skill_3", a glowing bubble around the mage who cast
// it. The caster creates it and attaches it to itself with SetParent, so it follows the caster
// on every client; whoever ends the shield sends RPCDestroy. While it lasts, the caster's damage
// handlers divert part of each hit to mana. Main thread only.
#include <cstdint>

#include "engine/core/component.h"

namespace spire {

class GameObject;

inline constexpr const char* kManaShieldPrefabName = "Mage_Skill_3";

class ManaShield : public Component {
  public:
    SPIRE_COMPONENT(ManaShield)

    void Awake() override;

    // Remote calls (all clients buffered). SetParent attaches the shield to the object numbered
    // `viewID`, centred on it; a number this client does not know leaves the shield where it is.
    void SetParent(int32_t viewID);
    // Hides the shield and removes this client's copy.
    void RPCDestroy();
};

// Builds a new shield object in the active scene: its network identity, the component and the
// bubble's picture.
GameObject* BuildManaShield();
// Registers "Mage_Skill_3" with Resources.
void RegisterManaShieldPrefab();

}  // namespace spire
