#include "world/mob_controller.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "world/mob_figures.h"

namespace spire::world {
namespace {

using rooms::RpcTarget;

constexpr int32_t kIdle = 0, kReady = 1, kWalk = 2, kDeath = 9;

Vector2 Flat(Vector3 v) {
    return {v.x, v.y};
}

// The facing towards a goal `delta` away: the larger axis decides; (0, 0) on a tie.
Vector2 FacingTowards(Vector2 delta) {
    const float ax = std::fabs(delta.x), ay = std::fabs(delta.y);
    if (ax > ay) return {delta.x > 0 ? 1.f : -1.f, 0};
    if (ay > ax) return {0, delta.y > 0 ? 1.f : -1.f};
    return {0, 0};
}

// The fields the scripted driver reads as Mob.<binding>.<field>.
void RegisterDriverFields() {
    using M = MobController;
    auto add = [](const char* field, auto get) {
        FieldReaders::Add<M>("MobController", field, get);
    };
    add("MobName", [](const M& m) { return m.MobName; });
    add("Lvl", [](const M& m) { return m.Lvl; });
    add("MaxHealth", [](const M& m) { return m.MaxHealth; });
    add("CurrentHealth", [](const M& m) { return m.CurrentHealth; });
    add("KillExp", [](const M& m) { return m.KillExp; });
    add("isDead", [](const M& m) { return m.isDead; });
    add("chasing", [](const M& m) { return static_cast<bool>(m.targetPlayer); });
    // Rounded to whole units, as the player's position is.
    add("PositionX", [](const M& m) {
        return static_cast<int64_t>(std::lround(m.GetGameObject()->GetTransform()->Position().x));
    });
    add("PositionY", [](const M& m) {
        return static_cast<int64_t>(std::lround(m.GetGameObject()->GetTransform()->Position().y));
    });
}

// Binds a copy for the scripted driver as "Mob.<object number>", and as "Mob.<resource name>"
// while it is the lowest-numbered copy of its kind: a tower floor keeps its monsters (the dead
// wait away), so that one is the same monster on every client.
void BindForDriver(MobController& mob, int32_t viewId) {
    static const bool registered = (RegisterDriverFields(), true);
    (void)registered;
    GameObject* object = mob.GetGameObject();
    Bind("Mob." + std::to_string(viewId), object);
    const std::string kind = "Mob." + object->Name();
    GameObject* bound = Bindings::Resolve(kind);
    const auto* boundIdentity = bound ? bound->GetComponent<rooms::NetworkIdentity>() : nullptr;
    if (!boundIdentity || viewId < boundIdentity->ViewID()) Bind(kind, object);
    Debug::Log("mob " + object->Name() + " " + std::to_string(viewId) + " is here");
}

}  // namespace

// ---- start ----------------------------------------------------------------------------------

void MobController::Awake() {
    rooms::NetworkIdentity* pv = Identity();
    if (!pv) {
        Debug::LogError("MobController on \"" + GetGameObject()->Name() +
                        "\" has no NetworkIdentity; it answers no remote call");
        return;
    }
    pv->RegisterRpc("RPCSetDir", this, &MobController::RPCSetDir);
    pv->RegisterRpc("RPCSetAni", this, &MobController::RPCSetAni);
    pv->RegisterRpc("RPCSetAnimAttack", this, &MobController::RPCSetAnimAttack);
    pv->RegisterRpc("RPCSetAnimTrigger", this, &MobController::RPCSetAnimTrigger);
    pv->RegisterRpc("takeDamage", this, &MobController::takeDamage);
    pv->RegisterRpc("takeTrueDamage", this, &MobController::takeTrueDamage);
    pv->RegisterRpc("killed", this, &MobController::killed);
    pv->RegisterRpc("revive", this, &MobController::revive);
    pv->RegisterRpc("killCredit", this, &MobController::killCredit);
    pv->RegisterRpc("mobHome", this, &MobController::mobHome);
}

void MobController::Prepare() {
    if (m_prepared) return;
    m_prepared = true;
    // Calls may reach a copy before its first frame (a joiner receives the buffered ones right
    // after the creation), so the figures are settled on the first of either.
    const MobMultipliers multipliers = MultipliersFor(GetGameObject()->Name(), Is4DPlayer);
    if (isDungeonMob) {
        Debug::Log("Dungeon Mob İnitialize");
        try {
            const rooms::RoomClient* client = rooms::RoomClient::Current();
            const rooms::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
            if (!room) throw std::runtime_error("not in a room");
            const LevelFigures f =
                FiguresForLevel(LevelOfRoom(room->name), multipliers, isFloorMob);
            DungeonLevel = f.level;
            Lvl = f.level;
            DropCap = f.dropCap;
            MaxHealth = CurrentHealth = f.maxHealth;
            KillExp = f.killExp;
            GoldDropCount = f.goldDropCount;
            NADDamage = f.nadDamage;
            Armor = f.armor;
            dropables = f.dropables;
        } catch (const std::exception& e) {
            // The template's own figures stay.
            Debug::LogWarning("\"" + GetGameObject()->Name() +
                              "\" keeps its template figures: " + e.what());
        }
    }
    if (LevelText) LevelText->text = LabelText(MobName, Lvl);
    if (HealthBar) HealthBar->GetTransform()->SetLocalScale({1, 1, 1});
    bornPosition = GetTransform()->Position();
    if (rooms::NetworkIdentity* pv = Identity()) BindForDriver(*this, pv->ViewID());
}

void MobController::Start() {
    Buffered("RPCSetDir", Vector2{0, -1});
    Buffered("RPCSetAni", kReady);
    Prepare();
    m_wasOwner = Owned();
    if (m_wasOwner) restTimer = Random::Range(5.f, 10.f);
}

// ---- frame step -----------------------------------------------------------------------------

void MobController::Update() {
    GetTransform()->SetRotation(0);
    const float dt = Time::DeltaTime();
    // Every copy counts the revival down, so a copy that becomes the owner revives on time.
    deadTimer -= dt;
    const bool owned = Owned();
    if (owned && !m_wasOwner) TakeOver();
    m_wasOwner = owned;
    if (!owned) return;

    if (bornPosition.x == 0 && bornPosition.y == 0) bornPosition = GetTransform()->Position();
    if (deadTimer < 0 && isDead) Buffered("revive");
    if (isDead) return;

    if (targetPlayer)
        StepChase(dt);
    else
        StepWander(dt);
    CleanUntouchedBuffer(dt);
}

void MobController::CleanUntouchedBuffer(float dt) {
    // At full health nothing a later joiner needs is in the room's cache: only facings and
    // states, which the next change sends again. Dropping them keeps the cache flat while the
    // monster wanders for hours.
    m_cleanTimer -= dt;
    if (m_cleanTimer > 0) return;
    m_cleanTimer = bufferCleanSeconds;
    if (CurrentHealth < MaxHealth || !m_sentBuffered) return;
    DropBufferedCalls();
}

void MobController::DropBufferedCalls() {
    rooms::NetworkIdentity* pv = Identity();
    rooms::RoomClient* client = rooms::RoomClient::Current();
    if (!pv || !client) return;
    client->RemoveBufferedRpcs(pv);
    m_sentBuffered = false;
    // What a later joiner cannot learn otherwise: where home is (its copy is made where the
    // monster stands now) and whether it waits dead.
    if (Owned())
        pv->RPC("mobHome", RpcTarget::AllBuffered, bornPosition, isDead ? deadTimer : -1.f);
}

void MobController::mobHome(Vector3 home, float deadTimerLeft) {
    Prepare();
    if (Owned()) return;
    bornPosition = home;
    if (deadTimerLeft < 0 || isDead) return;
    // It died before this copy was made: the kill was decided long ago.
    isDead = true;
    deadTimer = deadTimerLeft;
    m_creditKnown = true;
    m_creditedAttacker = 0;
    CurrentHealth = MaxHealth;
    if (GameObject* canvas = GetGameObject()->FindChild("Canvas")) canvas->SetActive(false);
    if (auto* body = GetComponent<CapsuleCollider2D>()) body->SetEnabled(false);
    RefreshHealthBar();
}

void MobController::StepChase(float dt) {
    GameObject* player = targetPlayer.Get();
    if (MobQuarry* quarry = QuarryOf(player); quarry && quarry->IsDeadForMobs()) {
        targetPlayer.Reset();
        return;
    }
    const Vector3 here = GetTransform()->Position();
    const Vector3 there = player->GetTransform()->Position();
    const float dp = Vector2::Distance(Flat(here), Flat(there));
    const float dh = Vector2::Distance(Flat(here), Flat(bornPosition));
    FaceTowards(there);
    if (dp > GiveUpRange) {
        targetPlayer.Reset();
        return;
    }
    if (dh > BaseLeaveRange) {
        // Home at once, standing idle; the last state sent is left as it was.
        targetPlayer.Reset();
        GetTransform()->SetPosition(bornPosition);
        Buffered("RPCSetAni", kIdle);
        return;
    }
    NADTimer -= dt;
    if (NADTimer <= 0) {
        NADTimer = NADCooldown;
        if (dp <= NADRange) Attack();
    }
    if (dp > NADTraceDistance) {
        SendState(kWalk);
        StepMoveTowards(there, dt);
        return;
    }
    SendState(kReady);
}

void MobController::StepWander(float dt) {
    restTimer -= dt;
    if (target == Vector3{0, 0, 0}) {
        target = {bornPosition.x + Random::Range(-WalkAroundRange, WalkAroundRange),
                  bornPosition.y + Random::Range(-WalkAroundRange, WalkAroundRange),
                  bornPosition.z};
        return;
    }
    FaceTowards(target);
    if (Vector3::Distance(GetTransform()->Position(), target) <= 0.1f) {
        SendState(kReady);
        if (restTimer < 0) {
            restTimer = Random::Range(15.f, 30.f);
            target = {0, 0, 0};
        }
        return;
    }
    SendState(kWalk);
    StepMoveTowards(target, dt);
}

void MobController::Attack() {
    rooms::NetworkIdentity* pv = Identity();
    if (!pv) return;
    Buffered("RPCSetAnimAttack");
    try {
        GameObject* player = targetPlayer.Get();
        auto* victim = player ? player->GetComponent<rooms::NetworkIdentity>() : nullptr;
        if (!victim) throw std::runtime_error("the target has no network identity");
        victim->RPC("takeNPCDamage", RpcTarget::AllBuffered,
                    AttackRoll(NADDamage, Random::Shared()), pv->ViewID());
    } catch (const std::exception& e) {
        // The attack is lost; the monster goes on.
        Debug::Log(std::string("monster attack not sent: ") + e.what());
    }
}

template <class... Args>
void MobController::Buffered(const char* method, Args&&... args) {
    if (rooms::NetworkIdentity* pv = Identity()) {
        m_sentBuffered = true;
        pv->RPC(method, RpcTarget::AllBuffered, std::forward<Args>(args)...);
    }
}

void MobController::FaceTowards(Vector3 goal) {
    SendFacing(FacingTowards(Flat(goal) - Flat(GetTransform()->Position())));
}

void MobController::StepMoveTowards(Vector3 goal, float dt) {
    const Vector3 here = GetTransform()->Position();
    const Vector2 next = Vector2::MoveTowards(Flat(here), Flat(goal), dt);
    GetTransform()->SetPosition({next.x, next.y, here.z});
}

void MobController::SendFacing(Vector2 facing) {
    if (facing == Last_RPCSetDir) return;
    Last_RPCSetDir = facing;
    Buffered("RPCSetDir", facing);
}

void MobController::SendState(int32_t state) {
    if (state == Last_RPCSetAni) return;
    Last_RPCSetAni = state;
    Buffered("RPCSetAni", state);
}

void MobController::TakeOver() {
    // The old owner may have given its target up or gone home meanwhile, which the other copies
    // never learn: the next hit names the target again. Health, home, death and its timer are
    // kept as every copy mirrored them.
    targetPlayer.Reset();
    Last_RPCSetAni = m_shownState;
    Last_RPCSetDir = m_shownDir;
    if (!isDead) {
        // The old owner revived it and left before its move home reached this copy.
        if (GetTransform()->Position() == kAwayPosition) GetTransform()->SetPosition(bornPosition);
        return;
    }
    // The old owner left before its copy died: nobody credited this death yet.
    if (!m_creditKnown)
        if (rooms::NetworkIdentity* pv = Identity())
            pv->RPC("killCredit", RpcTarget::All, m_lethalAttacker);
    if (!(GetTransform()->Position() == kAwayPosition)) StartRoutine(Despawn());
}

// ---- display calls --------------------------------------------------------------------------

void MobController::RPCSetDir(Vector2 dir) {
    m_shownDir = dir;
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->SetFacing(dir);
}

void MobController::RPCSetAni(int32_t state) {
    m_shownState = state;
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->SetState(state);
}

void MobController::RPCSetAnimAttack() {
    if (Rig4D* rig = Rig4D::On(GetGameObject())) rig->PlayAttack();
}

void MobController::RPCSetAnimTrigger(std::string trigger) {
    if (Rig4D* rig = Rig4D::On(GetGameObject())) {
        rig->FireTrigger(trigger);
        rig->MarkAction();
    }
}

// ---- damage, death, revival -----------------------------------------------------------------

void MobController::takeDamage(int32_t damageAmount, int32_t viewID) {
    Prepare();
    // A hit that crossed the death on its way does nothing: the kill is decided already.
    if (isDead) return;
    Buffered("RPCSetAnimTrigger", std::string("Hit"));
    if (!targetPlayer) {
        const rooms::RoomClient* client = rooms::RoomClient::Current();
        if (rooms::NetworkIdentity* attacker = client ? client->Find(viewID) : nullptr)
            targetPlayer = attacker->GetGameObject()->SelfRef();
    }
    const int32_t d = std::max(0, damageAmount - Armor);
    CurrentHealth -= static_cast<float>(d);
    ShowDamagePopup(d);
    if (CurrentHealth <= 0) {
        targetPlayer.Reset();
        Buffered("killed");
        Die(viewID);
    }
    RefreshHealthBar();
}

void MobController::takeTrueDamage(int32_t damageAmount, int32_t /*viewID*/) {
    Prepare();
    if (isDead) return;
    Buffered("RPCSetAnimTrigger", std::string("Hit"));
    CurrentHealth -= static_cast<float>(std::max(0, damageAmount));
    if (CurrentHealth <= 0) {
        // No kill: nobody is credited.
        targetPlayer.Reset();
        Die(0);
    }
    RefreshHealthBar();
}

void MobController::Die(int32_t killer) {
    deadTimer = isDungeonMob && !isFloorMob ? 1000000000.f : deadTimerCap;
    isDead = true;
    m_lethalAttacker = killer;
    m_deathPosition = GetTransform()->Position();
    DropBufferedCalls();
    rooms::NetworkIdentity* pv = Identity();
    if (GameObject* marker = GetGameObject()->FindChild("Canvas/Targetting"))
        marker->SetActive(false);
    CurrentHealth = MaxHealth;
    if (Owned()) {
        StartRoutine(Despawn());
        // The owner's copy decides whose kill it was: the first hit that brought it to 0.
        if (!m_creditKnown && pv) pv->RPC("killCredit", RpcTarget::All, killer);
    }
}

void MobController::killCredit(int32_t viewID) {
    if (m_creditKnown) return;  // one credit per death
    m_creditKnown = true;
    m_creditedAttacker = viewID;
    if (viewID == 0 || m_creditHandedOver) return;
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    rooms::NetworkIdentity* attacker = client ? client->Find(viewID) : nullptr;
    if (!attacker || !attacker->IsMine()) return;
    if (MobQuarry* quarry = QuarryOf(attacker->GetGameObject())) {
        m_creditHandedOver = true;
        quarry->TakeMobKill(*this, isDead ? m_deathPosition : GetTransform()->Position());
    }
}

KillCredit MobController::KillCreditOf(int32_t attackerViewID) const {
    if (!m_creditKnown) return isDead ? KillCredit::Undecided : KillCredit::Alive;
    return attackerViewID != 0 && attackerViewID == m_creditedAttacker ? KillCredit::Taken
                                                                       : KillCredit::NotTaken;
}

std::optional<int32_t> MobController::CreditedAttacker() const {
    if (!m_creditKnown) return std::nullopt;
    return m_creditedAttacker;
}

void MobController::killed() {
    Prepare();
    if (Owned() && Last_RPCSetAni != kDeath) {
        Last_RPCSetAni = kDeath;
        Buffered("RPCSetAni", kDeath);
    }
    if (GameObject* canvas = GetGameObject()->FindChild("Canvas")) canvas->SetActive(false);
    if (auto* body = GetComponent<CapsuleCollider2D>()) body->SetEnabled(false);
}

Routine MobController::Despawn() {
    co_await WaitSeconds(1.5);
    GetTransform()->SetPosition(kAwayPosition);
}

void MobController::revive() {
    Prepare();
    const bool owned = Owned();
    if (owned && Last_RPCSetAni != kReady) {
        Last_RPCSetAni = kReady;
        Buffered("RPCSetAni", kReady);
    }
    if (GameObject* canvas = GetGameObject()->FindChild("Canvas")) canvas->SetActive(true);
    if (auto* body = GetComponent<CapsuleCollider2D>()) body->SetEnabled(true);
    if (owned) {
        GetTransform()->SetPosition(bornPosition);
        if (rooms::NetworkIdentity* pv = Identity()) pv->RefreshRpcHandlerCache();
    }
    isDead = false;
    CurrentHealth = MaxHealth;
    m_creditKnown = false;
    m_creditedAttacker = 0;
    m_creditHandedOver = false;
    m_lethalAttacker = 0;
    if (HealthBar) {
        HealthBar->GetTransform()->SetLocalScale({1, 1, 1});
        HealthBar->color = HealthColor(1);
    }
}

// ---- display --------------------------------------------------------------------------------

void MobController::RefreshHealthBar() {
    if (!HealthBar) return;
    const float h = MaxHealth > 0 ? CurrentHealth / MaxHealth : 0;
    HealthBar->GetTransform()->SetLocalScale({h, 1, 1});
    HealthBar->color = HealthColor(h);
}

Color MobController::HealthColor(float ratio) {
    if (ratio >= 0.66f) return {8 / 255.f, 217 / 255.f, 0, 1};
    if (ratio >= 0.33f) return {251 / 255.f, 142 / 255.f, 35 / 255.f, 1};
    return {248 / 255.f, 36 / 255.f, 13 / 255.f, 1};
}

std::string MobController::LabelText(std::string_view name, int32_t level) {
    return ReplaceAll(name, "i", "ı") + " Lv." + std::to_string(level);
}

void MobController::ShowDamagePopup(int32_t amount) {
    if (!_DamagePopup) return;
    const Vector3 at = GetTransform()->Position();
    if (damagePopupMaker) {
        damagePopupMaker(_DamagePopup, at, amount);
        return;
    }
    GameObject* popup = GameObject::Instantiate(*_DamagePopup, at);
    popup->SetActive(true);
    if (auto* label = popup->FindChild<ui::Text>("Canvas/Text"))
        label->text = std::to_string(amount);
    GameObject::Destroy(popup, 1.f);
}

// ---- helpers --------------------------------------------------------------------------------

rooms::NetworkIdentity* MobController::Identity() const {
    return GetComponent<rooms::NetworkIdentity>();
}

bool MobController::Owned() const {
    rooms::NetworkIdentity* pv = Identity();
    return pv && pv->IsMine();
}

MobQuarry* MobController::QuarryOf(GameObject* object) {
    if (!object) return nullptr;
    for (const auto& component : object->Components())
        if (auto* quarry = dynamic_cast<MobQuarry*>(component.get())) return quarry;
    return nullptr;
}

}  // namespace spire::world
