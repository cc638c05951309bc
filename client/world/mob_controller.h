#pragma once
// A monster: a networked object owned by the room, so the master client runs its brain
// (wandering, chasing the player who hit it, attacking, giving up, returning home, revival).
// Every client applies the damage calls to its own copy and shows the label, the health bar and
// the death look. The client whose own hit brings its copy to 0 takes the kill and calls
// DropGoldAndItems. The object carries the tag "Mob" on its clickable body; the spawner counts
// the tag of the monster's resource name on the root. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "rooms/value.h"

namespace spire {
class GameObject;
namespace ui {
class Text;
class Image;
}  // namespace ui
}  // namespace spire

namespace spire::world {

// What a monster asks of the player it chases. The player character implements it, so the world
// needs nothing of the player above it.
class MobQuarry {
  public:
    virtual ~MobQuarry() = default;
    // Whether the player is dead on this copy: a chased player that died is forgotten.
    virtual bool IsDeadForMobs() const = 0;
};

class MobController : public Component {
  public:
    SPIRE_COMPONENT(MobController)

    // Fields in declaration order; "template" marks values the monster template supplies.
    bool Is4DPlayer = false;                   // template: uses the character rig; name multipliers
    std::vector<std::string> dropables;        // template: "weight,template" entries
    std::string MobName;                       // template: display name
    float MaxHealth = 50;                      // template
    float CurrentHealth = 50;                  // kept separately on every client
    int64_t KillExp = 15;                      // template: base-level experience for the kill
    int32_t Lvl = 1;                           // template: label and drop levels
    int32_t GoldDropCount = 10;                // template: upper bound of the gold dropped
    int32_t Drop1 = 10, Drop2 = 5, Drop3 = 1;  // template: item-drop thresholds
    int32_t DropCap = 100;                     // template: range of the item-drop roll
    Vector3 bornPosition{0, 0, 0};             // home of wandering and respawn
    ui::Text* LevelText = nullptr;             // template: label above the monster
    rooms::PropertyTable playerData;           // carried; nothing reads it
    ui::Image* HealthBar = nullptr;            // template: scaled and coloured
    GameObject* _DamagePopup = nullptr;        // template: popup templates
    GameObject* _ExpPopup = nullptr;
    GameObject* _HealPopup = nullptr;
    int32_t FloorLevel = 1;     // template: carried; nothing reads it
    bool isDungeonMob = false;  // template: figures from the room's level
    bool isFloorMob = false;    // template: lives on a tower floor (respawns, no rare drops)
    int32_t DungeonLevel = 1;
    bool isDead = false;
    float deadTimer = 50;
    float deadTimerCap = 50;  // template
    Vector3 target{0, 0, 0};  // wandering goal; (0, 0, 0) is none
    float restTimer = 15;
    float WalkAroundRange = 2;  // template
    float NADTimer = 0;
    float NADCooldown = 1;       // template
    int32_t NADDamage = 5;       // template
    float NADRange = 1.5f;       // template
    float NADTraceDistance = 1;  // template
    int32_t Armor = 0;           // template
    float GiveUpRange = 5;       // template
    float BaseLeaveRange = 10;   // template
    Vector2 Last_RPCSetDir{0, -1};
    int32_t Last_RPCSetAni = 1;
    Ref<GameObject> targetPlayer;  // the player object being chased

    void Start() override;
    void Update() override;

    // Remote calls (all clients buffered).
    void RPCSetDir(Vector2 dir);
    void RPCSetAni(int32_t state);
    void RPCSetAnimAttack();
    void RPCSetAnimTrigger(std::string trigger);
    void takeDamage(int32_t damageAmount, int32_t viewID);
    void takeTrueDamage(int32_t damageAmount, int32_t viewID);
    void killed();
    void revive();

    // Local operations of the client that took the kill.
    void DropGoldAndItems(Vector3 position);
    void DropItem(Vector3 position, Vector3 pos);
    Routine Despawn();
};

}  // namespace spire::world
