#pragma once
// The blizzard "Mage_Skill_2": a networked effect the mage switches on and off, attached to the
// caster on every client. On the caster's client it pulses once a second while the caster has 70
// mana: the pulse takes the mana and switches the circle on for a moment, so every monster inside
// takes one hit; without the mana it closes itself. Other clients only show it. Main thread only.
#include <cstdint>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "rooms/value.h"

namespace spire {

class Collider2D;

class Blizzard : public Component {
  public:
    SPIRE_COMPONENT(Blizzard)

    float spinSpeed = 0.2f;           // turns per second of the child "GO"
    rooms::PropertyTable playerData;  // carried; nothing reads it
    float frozeTimer = 0;             // seconds to the next pulse
    float damageMultiplier = 1;

    static constexpr int64_t kPulseMana = 70;

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnTriggerEnter2D(Collider2D* other) override;

    Routine Froze();
    // Remote calls (all clients buffered).
    void SetParent(int32_t viewID);
    void RPCDestroy();
};

// Registers "Mage_Skill_2" with Resources.
void RegisterBlizzardPrefab();

}  // namespace spire
