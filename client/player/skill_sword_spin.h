#pragma once
// The spinning blade effects "Skill_2" (Spinner) and "Skill_3" (Shout Out Loud): networked
// objects created by the caster and attached to its player on the caster's client. Each spins its
// child "GO", hits every monster it touches once (on the caster's client only, through the
// caster's attack operations) and removes itself after one turn. Main thread only.
#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "rooms/value.h"

namespace spire {

class Collider2D;

class SwordSpin : public Component {
  public:
    SPIRE_COMPONENT(SwordSpin)

    float spinSpeed = 5;              // turns per second; the effect lives one turn
    rooms::PropertyTable playerData;  // carried; nothing reads it
    float damageMultiplier = 1;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter2D(Collider2D* other) override;

    Routine WaitAndDestroy(float waitTime);
    // Remote call (all clients buffered).
    void RPCDestroy();
};

// A monster touched by a caster's effect takes the caster's expected damage times `multiplier`,
// through the caster's attack operation for several targets. Only the effect's owning client
// deals it; every client logs the touch.
void HitWithCasterEffect(Component& effect, Collider2D* other, float multiplier);

// Registers "Skill_2" and "Skill_3" with Resources.
void RegisterSwordSpinPrefabs();

}  // namespace spire
