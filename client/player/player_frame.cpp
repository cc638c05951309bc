// The frame step of the local player: revival countdown, cooldowns and buff timers, the
// one-second tick, periodic persistence, walking with its facing and rig-state messages, and the
// auto-attack trigger. Facing and state go out only when they change; the call buffer of the
// object is cleaned every frame, which costs a message only after something was buffered.
// Copies of other players run no step: they follow the room service's position sync and the
// display calls below.
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "net/room_names.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

constexpr int32_t kStateReady = 1;
constexpr int32_t kStateWalk = 2;
constexpr int32_t kStateDeath = 9;
constexpr float kReviveBarWidth = 500;
constexpr float kReviveBarHeight = 100;
constexpr float kReviveChoiceScale = 0.012f;
constexpr float kSyncSeconds = 5;
constexpr float kMeleeStopDistance = 1;
constexpr int64_t kMagicAttackMana = 2;

// Equal under the rule for facings and positions: squared distance below 1e-10.
bool Same(Vector2 a, Vector2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy < 1e-10f;
}

Vector2 Flat(Vector3 v) {
    return {v.x, v.y};
}

float Sign(float v) {
    return v > 0 ? 1.f : (v < 0 ? -1.f : 0.f);
}

}  // namespace

Vector2 PlayerController::FacingTowards(Vector2 delta) {
    const float ax = std::fabs(delta.x), ay = std::fabs(delta.y);
    if (ax > ay) return {Sign(delta.x), 0};
    if (ay > ax) return {0, Sign(delta.y)};
    return {0, 0};
}

float PlayerController::ComputeWalkSpeed() const {
    const float flat = movementSpeedBuffTimer > 0 ? movementSpeedBuff : 0;
    const float factor = movementSpeedBuffPercentageTimer > 0 ? movementSpeedBuffPercentage : 1;
    return (static_cast<float>(BaseLevel) * 0.5f + 200 +
            static_cast<float>(getValueFromEquippedItemsAttributes("Speed")) + flat) *
           factor;
}

void PlayerController::Update() {
    if (!Owned()) return;
    const float dt = Time::DeltaTime();

    if (isDead) {
        StepRevival(dt);
        return;
    }
    AutoAttackTimer -= dt;

    // The owner's calls stay in the room's buffer only until its next frame.
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->RemoveBufferedRpcs(pv);

    // A record without maximum health is loaded again, at most once a reload interval.
    if (PlayerBaseHealth() == 0) {
        m_reloadWait -= dt;
        if (m_reloadWait <= 0) {
            m_reloadWait = reloadInterval;
            Reload();
        }
    } else {
        m_reloadWait = 0;
    }

    // One-second tick: ping, regeneration, mana.
    eachSeconds -= dt;
    defTimer -= dt;
    if (eachSeconds <= 0) {
        eachSeconds = 1;
        if (const rooms::RoomClient* client = rooms::RoomClient::Current(); client && msText)
            msText->text = std::to_string(client->GetPing()) + " ms";
        pv->RPC(
            "regeneration", rooms::RpcTarget::AllBuffered,
            static_cast<int32_t>(RoundHalfEvenF(static_cast<float>(PlayerBaseHealth()) * 0.005f)));
        if (MageSkill3_GO) PlayerCurrentMana -= IntDiv(PlayerBaseMana, 100);
        if (PlayerCurrentMana < PlayerBaseMana) PlayerCurrentMana += 1;
        RefreshMana();
    }

    StepCooldowns(dt);

    syncTimer -= dt;
    attackSpeedBuffTimer -= dt;
    damageBuffTimer -= dt;
    Zeus_BuffTimer -= dt;
    movementSpeedBuffPercentageTimer -= dt;
    movementSpeedBuffTimer -= dt;

    if (syncTimer < 0) {
        StartRoutine(SyncronizeStats());
        syncTimer = kSyncSeconds;
    }

    // Buff expiry; the movement buffs are read only while their timers run.
    if (Zeus_BuffTimer < 0) Zeus_damageBuff = Zeus_tankBuff = 1;
    if (damageBuffTimer < 0 && damageBuff != 1) damageBuff = 1;
    if (attackSpeedBuffTimer < 0 && attackSpeedBuff != 1) attackSpeedBuff = 1;

    // A press on the world: first the interaction (targets, service characters, shops), then,
    // with the new walking speed, the movement goal.
    const bool pressed = PressedOnWorld();
    if (pressed) InteractionClick(PointerWorldPoint());
    WalkSpeed = ComputeWalkSpeed();
    if (pressed) MovementClick(PointerWorldPoint());

    Walk(dt);

    // A melee target keeps the goal on itself.
    const bool meleeTarget = target && selectedClass == "Melee";
    if (meleeTarget) {
        lastClickPos = Flat(target->GetTransform()->Position());
        moving = true;
    }
    if (Same(Flat(GetGameObject()->GetTransform()->Position()), lastClickPos)) moving = false;

    StepAutoAttack();
}

void PlayerController::StepRevival(float dt) {
    GameObject* self = GetGameObject();
    const char* bars[] = {"MainCamera/CanvasDead/ReviveLoadBar/Bar",
                          "MainCamera/CanvasDead/ReviveHere/Bar"};
    const char* choices[] = {"MainCamera/CanvasDead/ReviveLoadBar",
                             "MainCamera/CanvasDead/ReviveHere"};
    if (reviveTimer > 0) {
        reviveTimer -= dt;
        const float width = (reviveTimerCap - reviveTimer) / reviveTimerCap * kReviveBarWidth;
        for (const char* path : bars)
            if (GameObject* bar = self->FindChild(path))
                ui::RectTransform::Of(bar)->sizeDelta = {width, kReviveBarHeight};
    } else {
        reviveTimer = 0;
        for (const char* path : choices)
            if (GameObject* choice = self->FindChild(path))
                choice->GetTransform()->SetLocalScale(
                    {kReviveChoiceScale, kReviveChoiceScale, kReviveChoiceScale});
    }
}

void PlayerController::StepCooldowns(float dt) {
    const int32_t slots[] = {SelectedSkillFor1, SelectedSkillFor2, SelectedSkillFor3,
                             SelectedSkillFor4};
    // Each skill counts down once a frame, however many slots hold it: a skill in two slots
    // would otherwise cool down twice as fast.
    for (size_t i = 0; i < 4; ++i) {
        float* cooldown = SkillCooldown(slots[i]);
        if (!cooldown) continue;
        if (std::find(slots, slots + i, slots[i]) == slots + i && *cooldown > 0)
            *cooldown = std::max(0.f, *cooldown - dt);
        const float cap = *SkillCooldownCap(slots[i]);
        if (SkillSlotButton[i] && cap > 0) SkillSlotButton[i]->fillAmount = (cap - *cooldown) / cap;
    }
    if (UsePotionCooldown >= 0) {
        if (UsePotionCooldown > 0) UsePotionCooldown = std::max(0.f, UsePotionCooldown - dt);
        const float fill = (UsePotionCooldownCap - UsePotionCooldown) / UsePotionCooldownCap;
        if (_HPPotion) _HPPotion->fillAmount = fill;
        if (_MPPotion) _MPPotion->fillAmount = fill;
    }
}

void PlayerController::Walk(float dt) {
    Transform* transform = GetGameObject()->GetTransform();
    const Vector2 here = Flat(transform->Position());
    const bool meleeTarget = target && selectedClass == "Melee";
    const bool walk = meleeTarget ? moving && (lastClickPos - here).Magnitude() > kMeleeStopDistance
                                  : moving && !Same(here, lastClickPos);
    if (!walk) {
        SendState(kStateReady);
        moving = false;
        return;
    }
    SendState(kStateWalk);
    SendFacing(FacingTowards(lastClickPos - here));
    const Vector2 next = Vector2::MoveTowards(here, lastClickPos, WalkSpeed * dt / 100);
    transform->SetPosition({next.x, next.y, 0});
}

void PlayerController::StepAutoAttack() {
    if (!target || AutoAttackTimer > 0) return;
    const Vector2 at = Flat(target->GetTransform()->Position());
    const float distance = (at - Flat(GetGameObject()->GetTransform()->Position())).Magnitude();
    float range = 0;
    if (selectedClass == "Melee") range = MeleeRange;
    if (selectedClass == "Distance") range = DistanceRange;
    if (selectedClass == "Magic") range = MagicRange;
    if (!(distance < range)) return;
    AutoAttackTimer = attackSpeedBuff;
    try {
        // The target may be gone by now, and a character too weak for a roll ends here too
        // (after its shot and its mana).
        if (!target) throw std::runtime_error("the target is gone");
        const Vector3 goal = target->GetTransform()->Position();
        SendFacing(FacingTowards(Flat(goal) - Flat(GetGameObject()->GetTransform()->Position())));
        if (selectedClass == "Magic") {
            if (PlayerCurrentMana < kMagicAttackMana) return;
            LaunchShot("Mage_AutoAttack_" + std::to_string(MageAutoType), goal);
            PlayerCurrentMana -= kMagicAttackMana;
            AttackWithDamege(static_cast<int32_t>(Cut(GetTrueDamage())), selectedClass, true);
            RefreshMana();
        } else if (selectedClass == "Distance") {
            LaunchShot("Dist_AutoAttack_" + std::to_string(DistAutoType), goal);
            AttackWithDamege(static_cast<int32_t>(Cut(GetTrueDamage())), selectedClass, false);
        } else if (selectedClass == "Melee") {
            AttackWithDamege(static_cast<int32_t>(Cut(GetTrueDamage())), selectedClass, false);
        }
    } catch (const std::exception& error) {
        Debug::Log(std::string("auto-attack ended: ") + error.what());
    }
}

void PlayerController::SendFacing(Vector2 facing) {
    if (Same(facing, Last_RPCSetDir)) return;
    Last_RPCSetDir = facing;
    if (pv) pv->RPC("RPCSetDir", rooms::RpcTarget::AllBuffered, facing);
}

void PlayerController::SendState(int32_t state) {
    if (Last_RPCSetAni == state) return;
    Last_RPCSetAni = state;
    if (pv) pv->RPC("RPCSetAni", rooms::RpcTarget::AllBuffered, state);
}

void PlayerController::RPCSetDir(Vector2 dir) {
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->SetFacing(dir);
}

void PlayerController::RPCSetAni(int32_t state) {
    isDead = state == kStateDeath;
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->SetState(state);
}

void PlayerController::RPCSetAnimTrigger(std::string trigger) {
    Debug::Log(trigger);
    if (Rig4D* rig = Rig4D::On(GetGameObject())) {
        rig->FireTrigger(trigger);
        rig->MarkAction();
    }
}

void PlayerController::RPCSetAnimAttack() {
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->PlayAttack();
}

Routine PlayerController::FocusingOn(std::function<void()> OnSuccess, float focusTime) {
    focusing = true;
    const Vector3 start = GetGameObject()->GetTransform()->Position();
    co_await WaitSeconds(focusTime);
    const Vector3 now = GetGameObject()->GetTransform()->Position();
    if (Same(Flat(now), Flat(start)) && now.z == start.z) {
        if (!focusing) co_return;  // cleared by damage meanwhile
        if (OnSuccess) OnSuccess();
    }
    focusing = false;
}

void PlayerController::Reload() {
    rb = GetComponent<Rigidbody2D>();
    pv = GetComponent<rooms::NetworkIdentity>();
    if (!Owned()) return;
    Screen::SetResolution(2960, 1440, true);
    ServiceWorker::GetAllItemsTemplate();
    StartRoutine(ServiceWorker::GetEquippedItemsAttributes(
        ServiceWorker::getPrefString(pref_keys::Username), this));
    ReadFiguresFromPreferences();
    if (ConsealPower_Toggle_Text)
        ConsealPower_Toggle_Text->text = IsConsealPower == "True" ? "On" : "Off";
    SwitchToStoredClass();

    // Towers and dungeons start at their origin here.
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    const std::string room =
        client && client->CurrentRoom() ? client->CurrentRoom()->name : std::string();
    if (Contains(room, "Tower") || Contains(room, "Dungeon"))
        GetGameObject()->GetTransform()->SetPosition({0, 0, 0});
    else
        GetGameObject()->GetTransform()->SetPosition({static_cast<float>(LastPosX),
                                                      static_cast<float>(LastPosY),
                                                      static_cast<float>(LastPosZ)});
    TakeCamera();
    ShowNameAndLevel();
    if (IsConsealPower == "True" && LevelText) LevelText->text = "???";
    RefreshHealthUI();
    PublishPlayerProperties();
    RefreshMana();
    SpawnBoth();
}

}  // namespace spire
