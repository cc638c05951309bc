// The combat classes and the resolution of a hit: class switches with the rig's weapon, the
// damage roll, the wall test, the damage calls to a monster or a player, training of the class's
// track, the rewards of a kill, and the floating numbers every client shows.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/audio/audio_source.h"
#include "engine/audio/sound_synth.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "player/auto_attack_sprite_controller.h"
#include "player/damage_popup.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "world/mob_controller.h"

namespace spire {
namespace {

constexpr const char* kObstacleWarning = "Can not attack due to an obstacle!";
// Mana credited when a wall stops a Magic hit that was made with isNAD set.
constexpr int32_t kMagicAttackMana = 2;
// possibleDefTick is set to this by a hit above the monster's armour; while it is positive, hits
// on monsters train the class.
constexpr int32_t kDefTicksOnHit = 10;
constexpr int32_t kVipBonusEvery = 5;

// These numbers travel as the last argument of PopupMaker, so sender and receiver must agree on
// them. PopupTemplate maps any other number to the plain damage popup.
constexpr int32_t kPopupExp = 2;
constexpr int32_t kPopupHeal = 3;
constexpr int32_t kPopupManaShield = 4;
constexpr int32_t kPopupManaRecover = 5;

Vector2 Flat(Vector3 v) {
    return {v.x, v.y};
}

// Sends `method` on `identity`, or runs nothing outside the network.
template <class... Args>
void Send(rooms::NetworkIdentity* identity, const char* method, rooms::RpcTarget to,
          Args&&... args) {
    if (identity) identity->RPC(method, to, std::forward<Args>(args)...);
}

}  // namespace

// ---- the object template's parts ----

void PlayerController::BuildCombatParts() {
    meleeClip = SoundSynth::Hit();
    distClip = SoundSynth::Swish();
    mageClip = SoundSynth::MagicZap();
    GameObject* holder = GameObject::Create("Popups", GetGameObject()->GetTransform());
    _DamagePopup = DamagePopUp::BuildTemplate("_DamagePopup", Color::FromRgb(0xff5a3c), holder);
    _ExpPopup = DamagePopUp::BuildTemplate("_ExpPopup", Color::FromRgb(0xffd23f), holder);
    _HealPopup = DamagePopUp::BuildTemplate("_HealPopup", Color::FromRgb(0x4ade80), holder);
    _ManaShieldDamagePopup =
        DamagePopUp::BuildTemplate("_ManaShieldDamagePopup", Color::FromRgb(0xa78bfa), holder);
    _ManaRecoverPopup =
        DamagePopUp::BuildTemplate("_ManaRecoverPopup", Color::FromRgb(0x38bdf8), holder);
}

void PlayerController::RegisterCombatRpcs() {
    pv->RegisterRpc("switchToMeleeRPC", this, &PlayerController::switchToMeleeRPC);
    pv->RegisterRpc("switchToDistanceRPC", this, &PlayerController::switchToDistanceRPC);
    pv->RegisterRpc("switchToMagicRPC", this, &PlayerController::switchToMagicRPC);
    pv->RegisterRpc("PopupMaker", this, &PlayerController::PopupMaker);
}

// ---- classes ----

void PlayerController::EndMageEffects() {
    // Ties each effect to its own cooldown by reference, so the loop below writes straight into
    // the player's fields.
    struct Effect {
        Ref<GameObject>& object;
        float& cooldown;
        float cap;
    } effects[] = {{MageSkill2_GO, MageSkill2Cooldown, MageSkill2CooldownCap},
                   {MageSkill3_GO, MageSkill3Cooldown, MageSkill3CooldownCap}};
    for (Effect& e : effects) {
        GameObject* running = e.object.Get();
        // An effect that is not running keeps its cooldown as it stands; the full cooldown is
        // charged just for one that is cut short here.
        if (!running) continue;
        Send(running->GetComponent<rooms::NetworkIdentity>(), "RPCDestroy",
             rooms::RpcTarget::AllBuffered);
        // Forgetting the object makes a second call find nothing, so it neither sends the removal
        // again nor restarts the cooldown.
        e.object.Reset();
        e.cooldown = e.cap;
    }
}

// Goes through the full switches, so the game service and the other clients hear of the class too.
// A stored value outside 1 to 3 changes nothing and leaves selectedClass as it was.
void PlayerController::SwitchToStoredClass() {
    switch (LastClass) {
        case 1:
            switchToMelee();
            break;
        case 2:
            switchToDistance();
            break;
        case 3:
            switchToMagic();
            break;
        default:
            break;
    }
}

// The service is told first, then the class is applied through the remote call, whose handler runs
// switchToMelee_Local on each receiving client. Without a network identity there is nobody to
// call, so the local form runs directly. The other two switches follow the same pattern.
void PlayerController::switchToMelee() {
    EndMageEffects();
    ServiceWorker::SwitchClass(ServiceWorker::getPrefString(pref_keys::Username), 1);
    if (pv)
        pv->RPC("switchToMeleeRPC", rooms::RpcTarget::AllBuffered);
    else
        switchToMelee_Local();
}

void PlayerController::switchToDistance() {
    EndMageEffects();
    ServiceWorker::SwitchClass(ServiceWorker::getPrefString(pref_keys::Username), 2);
    if (pv)
        pv->RPC("switchToDistanceRPC", rooms::RpcTarget::AllBuffered);
    else
        switchToDistance_Local();
}

void PlayerController::switchToMagic() {
    // A running blizzard or mana shield stays with the mage.
    ServiceWorker::SwitchClass(ServiceWorker::getPrefString(pref_keys::Username), 3);
    if (pv)
        pv->RPC("switchToMagicRPC", rooms::RpcTarget::AllBuffered);
    else
        switchToMagic_Local();
}

// The class text is more than a label: ClassLevel, the equipped attribute totals and so the damage
// figures are all chosen by it. It must be spelled exactly as ClassLevel compares it.
void PlayerController::ApplyClass(const char* classText, RigSlot slot, const char* weapon) {
    selectedClass = classText;
    // Equip leaves the rig as it is when the collection has no such weapon.
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->Equip(slot, weapon);
}

void PlayerController::switchToMeleeRPC() {
    switchToMelee_Local();
}
void PlayerController::switchToDistanceRPC() {
    switchToDistance_Local();
}
void PlayerController::switchToMagicRPC() {
    switchToMagic_Local();
}
void PlayerController::switchToMelee_Local() {
    ApplyClass("Melee", RigSlot::MeleeWeapon, "RustedSword");
}
void PlayerController::switchToDistance_Local() {
    ApplyClass("Distance", RigSlot::Bow, "FathersBow");
}
// The wand goes into the same rig slot as the sword, while the bow has a slot of its own.
void PlayerController::switchToMagic_Local() {
    ApplyClass("Magic", RigSlot::MeleeWeapon, "HermitWand");
}

// ---- damage ----

PlayerController::DamageFigures PlayerController::DamageFormula(int64_t L, int64_t B, int64_t P,
                                                                int64_t D) {
    // Double precision throughout.
    const double part1 = static_cast<double>(L) * 0.3 + static_cast<double>(B) * 0.15;
    // The first part grows with the class level, the base level and the full attack power. With L
    // = 10, B = 20 and P = 10 it is (3 + 3) * 0.4 * 0.8 = 1.92, rounded to 2.
    const int64_t p1 = RoundHalfEven(part1 * 0.4 * (static_cast<double>(P) * 0.08));
    // The product in single precision, the factor in double.
    const float product =
        static_cast<float>(std::min<int64_t>(P, 20)) * static_cast<float>(B + 2 * L + P);
    // As a multiplier the attack power counts up to 20, but inside the sum it counts in full. For
    // the same figures: 10 * (20 + 20 + 10) = 500, and a tenth of that is 50.
    const int64_t p2 = RoundHalfEven(static_cast<double>(product) * 0.1);
    // The flat 8 is taken off last. With D = 5 the example ends at 2 + 50 + 5 - 8 = 49, giving a
    // roll between 42 (41.65) and 54 (53.9). Weak figures can fall below zero.
    const int64_t x = p1 + p2 + D - 8;
    return {x, RoundHalfEvenF(static_cast<float>(x) * 0.85f),
            RoundHalfEvenF(static_cast<float>(x) * 1.1f)};
}

namespace {

// Without a recognised class the level is 0, and the damage then rests on the base level and the
// equipment.
int64_t ClassLevel(const PlayerController& p) {
    if (p.selectedClass == "Melee") return p.MeleeLevel;
    if (p.selectedClass == "Distance") return p.DistanceLevel;
    if (p.selectedClass == "Magic") return p.MagicLevel;
    return 0;
}

}  // namespace

// Rolls one hit between the lower and upper figures of DamageFormula, using the attributes that
// count for the current class. Callers must be ready for the exception below.
float PlayerController::GetTrueDamage() {
    const DamageFigures f = DamageFormula(ClassLevel(*this), BaseLevel,
                                          getValueFromEquippedItemsAttributes("Attack Power"),
                                          getValueFromEquippedItemsAttributes("Damage"));
    // Negative figures can swap the bounds: -8 gives -7 as the lower and -9 as the upper one, and
    // no roll exists between them.
    if (f.lo > f.hi)
        throw std::out_of_range("no damage roll: " + std::to_string(f.lo) + " is above " +
                                std::to_string(f.hi));
    RandomSource fresh;
    return static_cast<float>(fresh.Range(static_cast<int>(f.lo), static_cast<int>(f.hi)));
}

// The unrolled middle figure, for the same inputs as GetTrueDamage. It makes no range check, so it
// can return a negative number where the roll would throw.
float PlayerController::TrueDamage() {
    return static_cast<float>(DamageFormula(ClassLevel(*this), BaseLevel,
                                            getValueFromEquippedItemsAttributes("Attack Power"),
                                            getValueFromEquippedItemsAttributes("Damage"))
                                  .x);
}

// ---- hits ----

bool PlayerController::AttackWithDamege(int32_t damage, std::string damageType, bool isNAD) {
    // The hit on the current target: walls can stop it, it plays the class's sound, and a kill
    // clears the target.
    return ResolveHit(damage, damageType, target.Get(), isNAD, true, true);
}

bool PlayerController::AttackWithDamege_Targetted(int32_t damage, std::string damageType,
                                                  GameObject* _targett, bool isNAD) {
    // The hit on a victim named by the caller: walls are not tested, no clip is played and the
    // current target stays selected after a kill.
    return ResolveHit(damage, damageType, _targett, isNAD, false, false);
}

// Returns true just for a monster that is dead after this hit and whose kill credit for this
// player is not NotTaken. A hit that lands without killing returns false, and so does a hit on a
// player, so the result does not tell whether damage was sent.
bool PlayerController::ResolveHit(int32_t damage, const std::string& damageType, GameObject* victim,
                                  bool isNAD, bool checkWalls, bool clearTargetOnKill) {
    // No weapon bonus, no hits.
    if (getValueFromEquippedItemsAttributes("Attack Power") == 0) return false;
    // Both buffs multiply before the single rounding: 50 damage with buffs of 1.1 and 1.2 becomes
    // 66.
    const int32_t a = static_cast<int32_t>(
        RoundHalfEvenF(damageBuff * static_cast<float>(damage) * Zeus_damageBuff));
    // The weapon test above comes first, so a missing victim throws for an armed player, while an
    // unarmed one gets a plain false.
    if (!victim) throw std::runtime_error("the target is gone");
    const Vector3 at = victim->GetTransform()->Position();

    // Walls between the player and the target stop the hit.
    if (checkWalls) {
        // One collider tagged Wall anywhere on the straight line between the two positions is
        // enough. The test comes before any damage call, so a blocked hit sends no damage and
        // trains nothing.
        for (const RaycastHit2D& hit :
             Physics2D::LinecastAll(Flat(GetGameObject()->GetTransform()->Position()), Flat(at)))
            if (hit.collider->GetGameObject()->CompareTag("Wall")) {
                StartRoutine(Warning(kObstacleWarning));
                if (isNAD && damageType == "Magic") PlayerCurrentMana += kMagicAttackMana;
                return false;
            }
    }

    if (victim->CompareTag("Mob")) {
        auto* mob = victim->GetComponentInParent<world::MobController>();
        // Covers a tagged object without a controller as well as a monster that died before this
        // hit arrived.
        if (!mob || mob->isDead) return false;
        // The hit must exceed the armour: 66 against an armour of 66 does not refill the ticks.
        // Ticks left from an earlier hit still allow training below.
        if (mob->Armor < a) possibleDefTick = kDefTicksOnHit;
        Send(pv, "RPCSetAnimAttack", rooms::RpcTarget::AllBuffered);
        // The attacker's view number goes along with the damage so that the kill can be credited;
        // 0 stands for an attacker without a network identity.
        Send(mob->GetComponent<rooms::NetworkIdentity>(), "takeDamage",
             rooms::RpcTarget::AllBuffered, a, pv ? pv->ViewID() : 0);
        if (checkWalls) PlayHitClip(damageType);
        if (possibleDefTick > 0) Train(damageType);
        // Read again after the damage call, which may have changed it since the test at the top.
        if (!mob->isDead) return false;
        // The monster's owner credits one hit with the kill, and its rewards come through
        // TakeMobKill: at once when this client owns the monster, else when the credit arrives.
        if (clearTargetOnKill) ClearTarget();
        return mob->KillCreditOf(pv ? pv->ViewID() : 0) != world::KillCredit::NotTaken;
    }

    // Another player: its own client decides whether the hit counts.
    PlayerController* player = victim->GetComponentInParent<PlayerController>();
    // Accepts the player's tagged collider child or the player object itself; other untagged
    // children do not count as a hit.
    if (player && (victim->CompareTag("Player") || victim == player->GetGameObject())) {
        Send(pv, "RPCSetAnimAttack", rooms::RpcTarget::AllBuffered);
        Send(player->pv, "takeDamage", rooms::RpcTarget::AllBuffered, a, pv ? pv->ViewID() : 0);
        if (checkWalls) PlayHitClip(damageType);
    }
    return false;
}

// An unknown damage type plays nothing.
void PlayerController::PlayHitClip(const std::string& damageType) {
    const AudioClipPtr* clip = damageType == "Melee"      ? &meleeClip
                               : damageType == "Distance" ? &distClip
                               : damageType == "Magic"    ? &mageClip
                                                          : nullptr;
    if (clip) PlayClip(*clip);
}

// Gives one point to the track of the damage type. The counter runs over all types together, and
// an unknown type moves it without earning experience.
void PlayerController::Train(const std::string& damageType) {
    ++VIPStatCounter;
    int64_t* exp = nullptr;
    int64_t cap = 0;
    if (damageType == "Melee") exp = &MeleeExp, cap = MeleeExpCap;
    if (damageType == "Distance") exp = &DistanceExp, cap = DistanceExpCap;
    if (damageType == "Magic") exp = &MagicExp, cap = MagicExpCap;
    if (exp) {
        // With VIP, each fifth counted hit earns two points, so five hits on one track bring 6
        // points instead of 5.
        if (IsVIP == "True" && VIPStatCounter % kVipBonusEvery == 0) *exp += 1;
        *exp += 1;
        // The experience is not reset here; SyncronizeStats takes over from the cap. Until the
        // experience or the cap changes, each further hit starts that routine again.
        if (*exp >= cap) StartRoutine(SyncronizeStats());
    }
    refreshStats();
}

void PlayerController::TakeMobKill(world::MobController& mob, Vector3 position) {
    TakeKillRewards(mob, position);
}

// Pays out one kill. The loot falls at the position passed in, while the numbers float above the
// player. Experience is granted before the bar is drawn at the end, so the bar shows the new
// amount.
void PlayerController::TakeKillRewards(world::MobController& mob, Vector3 at) {
    const Vector3 here = GetGameObject()->GetTransform()->Position();
    const Vector3 overhead{here.x, here.y + 1, 0};
    const int64_t exp = mob.KillExp + getValueFromEquippedItemsAttributes("Exp On Kill");
    // Sent without buffering, so players who join later do not see old numbers.
    Send(pv, "PopupMaker", rooms::RpcTarget::All, overhead, static_cast<int32_t>(exp), kPopupExp);
    mob.DropGoldAndItems(at);
    GainLevelExp(exp);
    // Its handler heals the owner's copy (potions and healing).
    Send(pv, "heal", rooms::RpcTarget::AllBuffered,
         getValueFromEquippedItemsAttributes("HP On Kill"));
    const int32_t mana = getValueFromEquippedItemsAttributes("MP On Kill");
    Send(pv, "PopupMaker", rooms::RpcTarget::All, overhead, mana, kPopupManaRecover);
    // Mana is added straight to this copy, while the health bonus above travels as a remote call.
    PlayerCurrentMana += mana;
    RefreshMana();
    if (ExpBar) {
        // The fraction scales the bar's width and leaves its other axes alone: 250 of 1000 gives
        // 0.25.
        const float ratio = static_cast<float>(BaseLevelExp) / static_cast<float>(BaseLevelExpCap);
        const Vector3 scale = ExpBar->GetTransform()->LocalScale();
        // 0 / 0 draws nothing rather than a bar of undefined width.
        ExpBar->GetTransform()->SetLocalScale({std::isnan(ratio) ? 0 : ratio, scale.y, scale.z});
    }
}

// ---- the auto-attack's shot ----

void PlayerController::LaunchShot(const std::string& resource, Vector3 goal) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    if (!client) return;
    const Vector3 here = GetGameObject()->GetTransform()->Position();
    // The shot is created through the room client rather than as a plain local object, and starts
    // at the player's x and y with a z of -1.
    GameObject* shot = client->Instantiate(resource, {here.x, here.y, -1});
    if (!shot) return;
    // The goal is written after creation, so the component has no goal from here while it is being
    // created. A resource without that component still appears but receives none.
    if (auto* flight = shot->GetComponent<AutoAttackSpriteController>()) flight->target = goal;
}

// ---- floating numbers ----

GameObject* PlayerController::PopupTemplate(int32_t obj) const {
    switch (obj) {
        case kPopupExp:
            return _ExpPopup;
        case kPopupHeal:
            return _HealPopup;
        case kPopupManaShield:
            return _ManaShieldDamagePopup;
        case kPopupManaRecover:
            return _ManaRecoverPopup;
        default:
            return _DamagePopup;
    }
}

void PlayerController::PopupMaker(Vector3 position, int32_t PointsAmount, int32_t obj) {
    // A bonus of 0 still sends its call after a kill; this test keeps an empty number off the
    // screen.
    if (PointsAmount <= 0) return;
    DamagePopUp::Create(position, PointsAmount, PopupTemplate(obj));
}

}  // namespace spire
