// Skills: the four slot buttons, the eleven skills with their checks, costs and cooldowns, the
// dashes and timed shots, the two switched effects (blizzard, mana shield), and changing a slot in
// the skills menu. Every hit goes through the attack operations of the combat classes, so walls,
// kill rewards and training work as for auto-attacks. Skills run on the owning client only. A
// cost shows on the mana bar at once, not at the next mana tick.
#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/audio/audio_source.h"
#include "engine/automation/fields.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "player/mana_shield.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/popup_controller.h"
#include "player/skill_blizzard.h"
#include "player/skill_sword_spin.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "world/mob_controller.h"

namespace spire {
namespace {

// Distances and directions ignore z, which only layers the drawing: the effects below, for
// instance, are created at z -1.
Vector2 Flat(Vector3 v) {
    return {v.x, v.y};
}

// A skill's damage: the roll times the factor, the fraction cut.
int32_t SkillDamage(float roll, double factor) {
    // A roll of 37 with factor 1.5 is 55.5 and becomes 55; with factor 0.75 it is 27.75 and
    // becomes 27.
    return static_cast<int32_t>(Cut(static_cast<double>(roll) * factor));
}

const Color kChangingSlot{1, 0, 0, 1};
const Color kPlainSlot{1, 1, 1, 1};

}  // namespace

const PlayerController::SkillRule& PlayerController::SkillRuleOf(int32_t id) {
    // Class (empty for any), whether a target is needed, and the mana a use costs. Skills 10 and
    // 11 take nothing when they open; their opening needs are worked out by the skills.
    static const SkillRule rules[] = {
        {"Melee", true, 60}, {"Melee", false, 40}, {"Melee", false, 100},   {"Distance", true, 40},
        {"", false, 200},    {"", false, 250},     {"Distance", false, 60}, {"Distance", true, 80},
        {"Magic", true, 60}, {"Magic", false, 0},  {"Magic", false, 0},
    };
    // Ids start at 1 and the table at 0. The clamp keeps a stray id inside the table: 0 reads the
    // row of skill 1, and 12 that of skill 11.
    return rules[std::clamp(id, 1, 11) - 1];
}

// Only tests, never spends: the caller takes the mana and starts the cooldown. The first failed
// test ends it, so at most one warning appears, and a missing target or a copy that is not owned
// fails silently. The mana need comes from the argument, not from the rule's row, so a changed
// cost has to be changed both in the table and in the skill's method.
bool PlayerController::SkillChecks(int32_t id, int64_t manaNeeded) {
    const SkillRule& rule = SkillRuleOf(id);
    if (!Owned()) return false;
    if (rule.needsTarget && !target) return false;
    if (!rule.skillClass.empty() && selectedClass != rule.skillClass) {
        StartRoutine(Warning("This skill is for " + rule.skillClass + "!"));
        return false;
    }
    if (*SkillCooldown(id) > 0) {
        StartRoutine(Warning("Skill is in cooldown!"));
        return false;
    }
    // Skill 4 is refused for distance before anything is paid, whereas skills 1, 8 and 9 test
    // their reach after the mana is gone. The target can be used here because the rule of skill 4
    // demands one, and that was tested above. A distance exactly equal to DistanceRange is too
    // far.
    if (id == 4) {
        const float distance = (Flat(target->GetTransform()->Position()) -
                                Flat(GetGameObject()->GetTransform()->Position()))
                                   .Magnitude();
        if (!(distance < DistanceRange)) {
            StartRoutine(Warning("Too far!"));
            return false;
        }
    }
    // Having exactly the needed mana is enough.
    if (PlayerCurrentMana < manaNeeded) {
        StartRoutine(Warning("Not enough mana!"));
        return false;
    }
    return true;
}

void PlayerController::StartSkillCooldown(int32_t id) {
    *SkillCooldown(id) = *SkillCooldownCap(id);
}

// Needs a target: it is dereferenced without a test. The skills get that from SkillChecks, and the
// field reader below tests it itself.
float PlayerController::TargetDistance() const {
    return (Flat(target->GetTransform()->Position()) -
            Flat(GetGameObject()->GetTransform()->Position()))
        .Magnitude();
}

void PlayerController::RunSkill(int32_t id) {
    switch (id) {
        case 1:
            MeleeSkill_1();
            break;
        case 2:
            MeleeSkill_2();
            break;
        case 3:
            MeleeSkill_3();
            break;
        case 4:
            DistSkill_1();
            break;
        case 5:
            AllSkill_1();
            break;
        case 6:
            AllSkill_2();
            break;
        case 7:
            DistSkill_2();
            break;
        case 8:
            DistSkill_3();
            break;
        case 9:
            MageSkill_1();
            break;
        case 10:
            MageSkill_2();
            break;
        case 11:
            MageSkill_3();
            break;
        default:
            break;  // an empty or unknown slot
    }
}

void PlayerController::SkillSlot1() {
    RunSkill(SelectedSkillFor1);
}
void PlayerController::SkillSlot2() {
    RunSkill(SelectedSkillFor2);
}
void PlayerController::SkillSlot3() {
    RunSkill(SelectedSkillFor3);
}
void PlayerController::SkillSlot4() {
    RunSkill(SelectedSkillFor4);
}

// ---- the skills ----

void PlayerController::MeleeSkill_1() {
    // The cost is taken before the reach is tested, so pressing the button too far from the target
    // still uses up 60 mana.
    if (!SkillChecks(1, 60)) return;
    PlayerCurrentMana -= 60;
    RefreshMana();
    try {
        if (!(TargetDistance() < 5)) return;  // the mana is spent, no cooldown starts
        const Vector3 to =
            target->GetTransform()->Position() - GetGameObject()->GetTransform()->Position();
        // The dash is started and not awaited, so the hit is dealt without waiting for the caster
        // to arrive.
        StartRoutine(DashAttack(to.x, to.y));
        // When the attack returns true the cost is given back and no cooldown starts, so the skill
        // is ready again at once. The refund is capped: with a base of 200 and 170 left, 230
        // becomes 200.
        if (AttackWithDamege(SkillDamage(GetTrueDamage(), 1.0), selectedClass, false)) {
            PlayerCurrentMana = std::min(PlayerCurrentMana + 60, PlayerBaseMana);
            RefreshMana();
            return;
        }
        StartSkillCooldown(1);
    } catch (const std::exception& e) {
        Debug::Log(std::string("Sword Dash ended: ") + e.what());
    }
}

void PlayerController::MeleeSkill_2() {
    if (!SkillChecks(2, 40)) return;
    PlayerCurrentMana -= 40;
    RefreshMana();
    // Cost and cooldown both apply before the spin is created, so they stay even if SpinAround
    // finds no room client. The switched effects do it the other way round and start the cooldown
    // only after a successful creation.
    StartSkillCooldown(2);
    SpinAround("Skill_2");
}

void PlayerController::MeleeSkill_3() {
    if (!SkillChecks(3, 100)) return;
    PlayerCurrentMana -= 100;
    RefreshMana();
    StartSkillCooldown(3);
    SpinAround("Skill_3");
}

void PlayerController::SpinAround(const std::string& resource) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    if (!client) return;
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    // The parent is set directly, not by a remote call, so only this client's copy is attached.
    // OpenAttachedEffect sends SetParent instead, because its effects must follow the player
    // everywhere.
    if (GameObject* spin = client->Instantiate(resource, {at.x, at.y, -1}))
        spin->GetTransform()->SetParent(GetGameObject()->GetTransform());
}

void PlayerController::DistSkill_1() {
    if (!SkillChecks(4, 40)) return;
    PlayerCurrentMana -= 40;
    RefreshMana();
    // The cooldown runs from the button press, not from the last shot, and a volley cut short
    // gives nothing back.
    StartSkillCooldown(4);
    StartRoutine(RapidSwordComb());
}

void PlayerController::AllSkill_1() {
    if (!SkillChecks(5, 200)) return;
    PlayerCurrentMana -= 200;
    RefreshMana();
    StartSkillCooldown(5);
    // Both the factor and its timer are assigned, not added to, so another use renews the effect
    // and never stacks it.
    damageBuff = 1.1f;
    damageBuffTimer = 10;
}

void PlayerController::AllSkill_2() {
    if (!SkillChecks(6, 250)) return;
    PlayerCurrentMana -= 250;
    RefreshMana();
    StartSkillCooldown(6);
    // Three effects with separate timers: attack speed is set for 10, the flat and the percentage
    // movement bonus for 20 each. As with the damage buff, a repeated use overwrites them.
    attackSpeedBuff = 0.8f;
    attackSpeedBuffTimer = 10;
    movementSpeedBuff = 20;
    movementSpeedBuffTimer = 20;
    movementSpeedBuffPercentage = 1.1f;
    movementSpeedBuffPercentageTimer = 20;
}

void PlayerController::DistSkill_2() {
    if (!SkillChecks(7, 60)) return;
    PlayerCurrentMana -= 60;
    RefreshMana();
    StartSkillCooldown(7);
    StartRoutine(MultipleShot_Dist3());
}

void PlayerController::DistSkill_3() {
    if (!SkillChecks(8, 80)) return;
    PlayerCurrentMana -= 80;
    RefreshMana();
    // Unlike skill 1, the attack's result is ignored here: there is no refund, and the cooldown
    // starts once the attack has returned. If something throws before that, the mana stays spent
    // and the skill is not cooling down.
    try {
        if (!(TargetDistance() < 5)) return;
        const Vector3 to =
            target->GetTransform()->Position() - GetGameObject()->GetTransform()->Position();
        StartRoutine(ReverseDashAttack(to.x, to.y));
        AttackWithDamege(SkillDamage(GetTrueDamage(), 1.0), selectedClass, false);
        StartSkillCooldown(8);
    } catch (const std::exception& e) {
        Debug::Log(std::string("Kite ended: ") + e.what());
    }
}

void PlayerController::MageSkill_1() {
    if (!SkillChecks(9, 60)) return;
    PlayerCurrentMana -= 60;
    RefreshMana();
    try {
        // Same order as the other targeted skills: out of reach means the mana is gone and no
        // cooldown starts. The damage is dealt right after the launch and does not wait for the
        // shot to arrive.
        if (!(TargetDistance() < 8)) return;
        LaunchShot("Mage_Skill_1", target->GetTransform()->Position());
        AttackWithDamege(SkillDamage(GetTrueDamage(), 1.5), selectedClass, false);
        StartSkillCooldown(9);
    } catch (const std::exception& e) {
        Debug::Log(std::string("Meteor ended: ") + e.what());
    }
}

void PlayerController::MageSkill_2() {
    // A second press switches the effect off. That goes through the checks too, so the effect
    // cannot be closed until the cooldown started by opening it has run out. The mana need is 0,
    // so an empty mana bar does not prevent closing.
    if (MageSkill2_GO) {
        if (!SkillChecks(10, 0)) return;
        if (auto* identity = MageSkill2_GO->GetComponent<rooms::NetworkIdentity>())
            identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
        // The reference decides which half of the method runs, so it is cleared here for the next
        // press to open a new effect.
        MageSkill2_GO = nullptr;
        StartSkillCooldown(10);
        return;
    }
    // The 70 mana must be there, but nothing is subtracted here.
    if (!SkillChecks(10, 70)) return;
    OpenAttachedEffect("Mage_Skill_2", MageSkill2_GO, 10);
}

void PlayerController::MageSkill_3() {
    if (MageSkill3_GO) {
        if (!SkillChecks(11, 0)) return;
        if (auto* identity = MageSkill3_GO->GetComponent<rooms::NetworkIdentity>())
            identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
        MageSkill3_GO = nullptr;
        StartSkillCooldown(11);
        return;
    }
    // The need grows with the mana pool: a base of 500 asks for 100 + 500 / 20 = 125. As with
    // skill 10, it is tested and not taken.
    if (!SkillChecks(11, 100 + IntDiv(PlayerBaseMana, 20))) return;
    OpenAttachedEffect("Mage_Skill_3", MageSkill3_GO, 11);
}

// Shared by both switched effects. The slot is passed by reference and is filled only when the
// creation succeeds, so a failed attempt leaves the skill in its closed state and can be repeated
// at once.
void PlayerController::OpenAttachedEffect(const std::string& resource, Ref<GameObject>& slot,
                                          int32_t id) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    GameObject* effect = client ? client->Instantiate(resource, {at.x, at.y, -1}) : nullptr;
    if (!effect) return;  // no cooldown for a failed creation
    slot = effect->SelfRef();
    // Each client has its own copy of the effect and of the caster, so the parent is named by its
    // view id, not by a pointer.
    if (auto* identity = effect->GetComponent<rooms::NetworkIdentity>())
        identity->RPC("SetParent", rooms::RpcTarget::AllBuffered, pv->ViewID());
    StartSkillCooldown(id);
}

// ---- timed parts ----

Routine PlayerController::DashAttack(float x, float y) {
    moving = false;
    // The direction is fixed at the start and has length 1, so the dash covers about 0.3 × 8 = 2.4
    // units whatever the distance, and does not follow a target that moves.
    const Vector3 direction = Vector2{x, y}.Normalized();
    const double start = Time::TimeSinceStart();
    while (Time::TimeSinceStart() - start < 0.3) {
        Transform* t = GetGameObject()->GetTransform();
        t->SetPosition(t->Position() + direction * (Time::DeltaTime() * 8));
        co_await WaitNextFrame();
    }
}

Routine PlayerController::ReverseDashAttack(float x, float y) {
    moving = false;
    // The same motion with the sign reversed: about 0.15 × 15 = 2.25 units straight away from the
    // target, in half the time of the forward dash.
    const Vector3 direction = Vector2{x, y}.Normalized();
    const double start = Time::TimeSinceStart();
    while (Time::TimeSinceStart() - start < 0.15) {
        Transform* t = GetGameObject()->GetTransform();
        t->SetPosition(t->Position() - direction * (Time::DeltaTime() * 15));
        co_await WaitNextFrame();
    }
}

Routine PlayerController::RapidSwordComb() {
    struct Shot {
        double at;
        double factor;
        bool fired;
    };
    // Seconds after the start, and the factor of each shot. Together they deal 0.8 + 0.75 + 0.9 =
    // 2.45 times a roll, but damage is rolled and cut for each shot separately.
    Shot shots[] = {{0.1, 0.8, false}, {0.3, 0.75, false}, {0.65, 0.9, false}};
    const double start = Time::TimeSinceStart();
    for (;;) {
        const double elapsed = Time::TimeSinceStart() - start;
        if (elapsed >= 0.7) co_return;
        // All shots that have come due are fired in the same frame: after a frame at 0.05, one at
        // 0.35 fires the first two. The flag keeps a shot from being repeated in later frames.
        for (Shot& shot : shots) {
            if (shot.fired || elapsed < shot.at) continue;
            shot.fired = true;
            try {
                // The target can be lost between frames, so it is tested anew for each shot. The
                // throw leads to the same exit as a failure inside the launch or the attack.
                if (!target) throw std::runtime_error("the target is gone");
                LaunchShot("Dist_AutoAttack_" + std::to_string(DistAutoType),
                           target->GetTransform()->Position());
                AttackWithDamege(SkillDamage(GetTrueDamage(), shot.factor), selectedClass, false);
            } catch (const std::exception& e) {
                Debug::Log(std::string("Rapid Fire ended: ") + e.what());
                co_return;  // the shots fired so far stay fired
            }
        }
        co_await WaitNextFrame();
    }
}

Routine PlayerController::MultipleShot_Dist3() {
    const Vector2 me = Flat(GetGameObject()->GetTransform()->Position());
    std::vector<GameObject*> mobs = GameObject::FindGameObjectsWithTag("Mob");
    auto squared = [&](GameObject* o) {
        const Vector2 d = Flat(o->GetTransform()->Position()) - me;
        return d.x * d.x + d.y * d.y;
    };
    // Comparing squares gives the same order as comparing distances, without the roots. Monsters
    // equally far away keep the order in which they were found.
    std::stable_sort(mobs.begin(), mobs.end(),
                     [&](GameObject* a, GameObject* b) { return squared(a) < squared(b); });
    // A limit on the index, not a count of shots. With the nearest monster dead and three living
    // ones behind it, n grows to 4 and indexes 1 to 3 are shot at. A monster out of reach does not
    // raise it, and since the list is sorted, those after it are out of reach as well.
    size_t n = 3;
    for (size_t i = 0; i < mobs.size() && i < n; ++i) {
        GameObject* mob = mobs[i];
        // The reach is one unit longer than the one SkillChecks demands for skill 4.
        if (!(std::sqrt(squared(mob)) < DistanceRange + 1)) continue;
        const auto* brain = mob->GetComponentInParent<world::MobController>();
        if (brain && brain->isDead) {
            ++n;  // a dead monster uses up no shot
            continue;
        }
        try {
            if (audioSource && distClip) audioSource->PlayOneShot(distClip);
            LaunchShot("Dist_AutoAttack_" + std::to_string(DistAutoType),
                       mob->GetTransform()->Position());
            // The monster is passed in explicitly, so the player's selected target plays no part;
            // that is why the rule of skill 7 does not ask for one.
            AttackWithDamege_Targetted(SkillDamage(GetTrueDamage(), 1.2), selectedClass, mob,
                                       false);
        } catch (const std::exception& e) {
            // Caught inside the loop, so one failed shot does not cost the others. Rapid Fire, in
            // contrast, stops at the first failure.
            Debug::Log(std::string("Aim God shot lost: ") + e.what());
        }
    }
    // Nothing here waits. The co_return is what makes the function a coroutine, so that it can
    // return a Routine.
    co_return;
}

// ---- for the scripted driver ----

void PlayerController::RegisterSkillFields() {
    using P = PlayerController;
    // Each getter is a lambda with its own type, hence the auto parameter. The cooldown readers
    // capture the id by value because they run after the loop has ended. Their const_cast is
    // needed since SkillCooldown is also the way to write the value; the readers only look at it.
    auto add = [](std::string field, auto get) {
        FieldReaders::Add<P>("PlayerController", std::move(field), get);
    };
    // "Skill9Cooling": whether skill 9 is cooling down.
    for (int32_t id = 1; id <= 11; ++id)
        add("Skill" + std::to_string(id) + "Cooling",
            [id](const P& p) { return *const_cast<P&>(p).SkillCooldown(id) > 0; });
    add("SelectedSkillFor1", [](const P& p) { return p.SelectedSkillFor1; });
    add("SelectedSkillFor2", [](const P& p) { return p.SelectedSkillFor2; });
    add("SelectedSkillFor3", [](const P& p) { return p.SelectedSkillFor3; });
    add("SelectedSkillFor4", [](const P& p) { return p.SelectedSkillFor4; });
    add("skillChanger_index", [](const P& p) { return p.skillChanger_index; });
    add("damageBuff", [](const P& p) { return p.damageBuff; });
    add("attackSpeedBuff", [](const P& p) { return p.attackSpeedBuff; });
    add("hasTarget", [](const P& p) { return static_cast<bool>(p.target); });
    // The plane distance to the target in whole units (rounded, as positions are), -1 without
    // one: the reach of a skill a script waits for.
    add("targetDistance", [](const P& p) {
        // The skills compare the exact distance, so a script should leave some margin: 4.6 and 5.4
        // both read as 5, but only the first is within the reach of 5 that skills 1 and 8 require.
        return p.target ? static_cast<int64_t>(std::lround(p.TargetDistance())) : int64_t{-1};
    });
    // The effects this copy carries: a spin follows its caster on the caster's client, the
    // blizzard and the shield on every client.
    add("spinning", [](const P& p) {
        return p.GetGameObject()->GetComponentInChildren<SwordSpin>() != nullptr;
    });
    add("blizzardOn", [](const P& p) {
        return p.GetGameObject()->GetComponentInChildren<Blizzard>() != nullptr;
    });
    add("manaShieldOn", [](const P& p) {
        return p.GetGameObject()->GetComponentInChildren<ManaShield>() != nullptr;
    });
}

// ---- changing a slot ----

void PlayerController::skillChangeMode(int32_t new_index) {
    // 0 means that no slot is being changed. Choosing the slot already marked leaves the mode, so
    // the same button switches it on and off.
    if (new_index == skillChanger_index) new_index = 0;
    skillChanger_index = new_index;
    // All four buttons are recoloured each time, which also removes the mark from the slot chosen
    // before.
    for (int32_t k = 1; k <= 4; ++k)
        if (ui::Image* background = SkillSlotButtonBG[static_cast<size_t>(k - 1)])
            background->color = k == skillChanger_index ? kChangingSlot : kPlainSlot;
}

void PlayerController::newSkillSelected(int32_t skillindex) {
    // The index is used directly on skillDescs below, so it must be in range. Index 0 passes;
    // stored in a slot, it makes RunSkill do nothing.
    if (skillindex < 0 || skillindex >= kSkillDescCount) return;
    // The same buttons serve two purposes: outside the change mode they only show the description,
    // and inside it they propose the skill for the marked slot.
    if (skillChanger_index == 0) {
        if (OKPopupController::current)
            OKPopupController::current->Show(skillDescs[static_cast<size_t>(skillindex)]);
        return;
    }
    // Kept in a member because the answer comes later, from the popup's callback. The slot is not
    // remembered with it: the one marked at the moment of confirming is the one changed. The
    // callback holds this, so the player object must still exist when it runs.
    newSkill_Index = skillindex;
    if (PopUpController::current)
        PopUpController::current->Show(
            "Are you sure to change your skill?", [this] { newSkillSelectedConfimed(); }, [] {});
}

void PlayerController::newSkillSelectedConfimed() {
    int32_t* slots[] = {&SelectedSkillFor1, &SelectedSkillFor2, &SelectedSkillFor3,
                        &SelectedSkillFor4};
    // Has to come before skillChangeMode(0), which resets the index used here. If the mode was
    // left while the popup was open, no slot is written, and the unchanged four are shown and sent
    // again.
    if (skillChanger_index >= 1 && skillChanger_index <= 4)
        *slots[skillChanger_index - 1] = newSkill_Index;
    skillChangeMode(0);
    SetSkillSprites();
    // The four slots are sent together, so the service receives the complete set and not just the
    // one that changed.
    ServiceWorker::PlayerChangeSkills(ServiceWorker::getPrefString(pref_keys::Username),
                                      SelectedSkillFor1, SelectedSkillFor2, SelectedSkillFor3,
                                      SelectedSkillFor4);
}

}  // namespace spire
