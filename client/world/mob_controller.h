#pragma once
// A monster: a networked object owned by the room, so the master client runs its brain
// (wandering, chasing the player who hit it, attacking, giving up, returning home, revival).
// Every client applies the damage calls to its own copy and shows the label, the health bar and
// the death look.
//
// Kill credit: copies can disagree on whose hit was lethal when two players' hits cross, so the
// monster's owner decides. Its copy credits the attacker of the first hit that brought it to 0
// and sends killCredit with that attacker's object number to all clients (0 when true damage
// killed it: nobody). Only the client that owns the credited player takes the kill: the monster
// hands it to that player's MobQuarry::TakeMobKill, once per death, and that player calls
// DropGoldAndItems. KillCreditOf answers "did my hit take the kill" at any time.
//
// The root carries the tag "Mob", the clickable capsule collider and the children "Canvas"
// (label, health bar) and "Canvas/Targetting"; its child "Kind" carries the tag of the
// monster's resource name, which spawners count. Main thread only.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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
namespace rooms {
class NetworkIdentity;
}
}  // namespace spire

namespace spire::world {

class MobController;

// What a monster asks of the player it chases. The player character implements it, so the world
// needs nothing of the player above it.
class MobQuarry {
  public:
    virtual ~MobQuarry() = default;
    // Whether the player is dead on this copy: a chased player that died is forgotten.
    virtual bool IsDeadForMobs() const = 0;
    // The owner of this player took the kill of `mob` (its owner credited this player's hit):
    // the kill rewards and the drops (mob.DropGoldAndItems) belong here. Called once per death,
    // on the client that owns the player only; `position` is where the monster died.
    virtual void TakeMobKill(MobController& mob, Vector3 position) {
        (void)mob;
        (void)position;
    }
};

// Whether a player's hit took a monster's kill (MobController::KillCreditOf).
enum class KillCredit {
    Alive,      // the monster is alive on this copy: no kill to credit
    Undecided,  // dead here, the owner's credit has not arrived yet
    Taken,      // the owner credited this attacker
    NotTaken,   // the owner credited someone else, or nobody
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

    void Awake() override;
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

    // Sent by the owner when its copy dies (all clients): `viewID` is the credited attacker's
    // object number, 0 for nobody.
    void killCredit(int32_t viewID);
    // Sent by the owner (all clients buffered) each time it drops the monster's buffered calls:
    // its home, and the seconds it still waits dead (negative while alive). A later joiner's
    // copy takes them; the owner's own copy ignores them.
    void mobHome(Vector3 home, float deadTimerLeft);

    // Local operations of the client that took the kill.
    void DropGoldAndItems(Vector3 position);
    void DropItem(Vector3 position, Vector3 pos);
    Routine Despawn();

    // Whether the hit of the object `attackerViewID` took this monster's current kill. The
    // answer stays until the monster revives.
    KillCredit KillCreditOf(int32_t attackerViewID) const;
    // The object number credited with the current kill; nothing while alive or undecided.
    std::optional<int32_t> CreditedAttacker() const;

    // Updates the bar's scale and colour from the health.
    void RefreshHealthBar();
    // The bar colour for h = CurrentHealth / MaxHealth.
    static Color HealthColor(float ratio);
    // The label: the name with every "i" as the dotless "ı", " Lv." and the level.
    static std::string LabelText(std::string_view name, int32_t level);
    // How often the owner drops the buffered calls of a living monster at full health.
    static inline float bufferCleanSeconds = 5;
    // Where a dead monster waits, out of the play area.
    static constexpr Vector3 kAwayPosition{-999, 0, 0};

    // The local popup of a hit on the monster: the player's floating numbers register theirs
    // here (template, position, amount). Without one the monster shows a plain copy of the
    // template with the amount in its "Canvas/Text" label for a second.
    static inline std::function<void(GameObject* popupTemplate, Vector3 position, int32_t amount)>
        damagePopupMaker;

  private:
    bool Owned() const;
    rooms::NetworkIdentity* Identity() const;
    // The component of `object` that answers for a player, or null.
    static MobQuarry* QuarryOf(GameObject* object);
    // The start's figures, label and home, once: on Start or on the first call, whichever
    // comes first.
    void Prepare();
    void SendFacing(Vector2 facing);
    void SendState(int32_t state);
    void FaceTowards(Vector3 goal);
    void StepMoveTowards(Vector3 goal, float dt);
    void StepChase(float dt);
    void StepWander(float dt);
    void Attack();
    void CleanUntouchedBuffer(float dt);
    // Drops the room's buffered calls of this monster; the owner then sends mobHome.
    void DropBufferedCalls();
    // A buffered call of this monster, to all clients.
    template <class... Args>
    void Buffered(const char* method, Args&&... args);
    // What both deaths share; `killer` is the attacker whose hit it was, 0 for true damage.
    void Die(int32_t killer);
    void ShowDamagePopup(int32_t amount);
    // A copy that becomes the owner (the master left) goes on from its mirrored state.
    void TakeOver();

    bool m_prepared = false;
    float m_cleanTimer = 0;
    bool m_sentBuffered = false;  // this copy sent a buffered call since its last drop
    bool m_wasOwner = false;
    int32_t m_lethalAttacker = 0;  // the attacker whose hit killed this copy; 0 for true damage
    bool m_creditKnown = false;
    int32_t m_creditedAttacker = 0;
    bool m_creditHandedOver = false;
    Vector3 m_deathPosition;
    int32_t m_shownState = 1;  // what the rig shows, for a new owner's "last sent"
    Vector2 m_shownDir{0, -1};
};

}  // namespace spire::world
