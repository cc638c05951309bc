#pragma once
// The flying shot of an auto-attack (arrows "Dist_AutoAttack_<n>", magic orbs
// "Mage_AutoAttack_<n>") and the meteor "Mage_Skill_1": a networked object owned by the attacker.
// It only shows the shot, whose damage was dealt at launch. The owner turns it towards `target`
// and flies it there; other copies follow the position sync. Every copy asks for its removal
// after 3 seconds; the owner also on arrival. Removal is the buffered remote call RPCDestroy, so
// a client that joins later removes it again at once. Main thread only.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/routine.h"

namespace spire {

namespace rooms {
class NetworkIdentity;
}

class AutoAttackSpriteController : public Component {
  public:
    SPIRE_COMPONENT(AutoAttackSpriteController)

    Vector3 target{0, 0, 0};  // the goal, set by the creating client right after creation
    float step = 0;           // distance flown in the current frame
    float WalkSpeed = 2200;   // flight speed: WalkSpeed / 100 world units a second

    void Awake() override;
    void Start() override;
    void Update() override;

    // Sends RPCDestroy (all clients buffered) after `waitTime` seconds.
    Routine WaitAndDestroy(float waitTime);
    // Remote call (all clients buffered): hides and destroys this copy.
    void RPCDestroy();

  private:
    bool Owned() const;
    rooms::NetworkIdentity* pv = nullptr;
};

// The resource names of the shots: "Dist_AutoAttack_1", "_4", "_5", "Mage_AutoAttack_1", "_2",
// "_5" and "Mage_Skill_1".
const std::vector<std::string>& AutoAttackPrefabNames();
// Registers every shot above with Resources, each with its own look.
void RegisterAutoAttackPrefabs();

}  // namespace spire
