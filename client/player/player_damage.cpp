// Damage taken, death and revival. Only the client that owns a player object applies a hit to
// it: the defence value, "Resist" and "Reflection", the mana shield, the defence experience and
// the health; every other copy learns the outcome from the player properties and the display
// calls. A death charges souls (a player kill drops them as a soul bag and charges the killer),
// stores the character at the town's respawn point and shows the death screen, from which the
// player returns to the town or revives on the spot.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/scene.h"
#include "engine/ui/ui.h"
#include "model/cross_scene.h"
#include "net/player_properties.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/popup_controller.h"
#include "player/sell_popup_controller.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/record_copy.h"
#include "service/service_worker.h"
#include "ui/game_sounds.h"
#include "world/item_drop.h"

namespace spire {
namespace {

namespace keys = net::player_keys;

constexpr int32_t kStateIdle = 0;
constexpr int32_t kStateDeath = 9;
constexpr int32_t kPopupDamage = 1;
constexpr int32_t kPopupShield = 4;
constexpr int32_t kSoulBagTemplate = 109;
constexpr int32_t kReviveHereRubies = 100;
constexpr float kVipReviveSeconds = 5;
constexpr float kReviveSeconds = 10;
constexpr float kReviveChoiceRest = 0.01f;
constexpr float kDefenceTickSeconds = 1;
constexpr int32_t kVipDefenceEvery = 5;
constexpr const char* kTownField = "Town";
constexpr const char* kConnectingScene = "ConnectingScene";
constexpr const char* kLoginScene = "LoginScene";

bool IsOn(const std::string& status) {
    return status == "True";
}

std::string StoredUser() {
    return ServiceWorker::getPrefString(pref_keys::Username);
}

// The object with room-wide number `id` in this client's room, or nullptr.
rooms::NetworkIdentity* ObjectNumbered(int32_t id) {
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    return client ? client->Find(id) : nullptr;
}

int32_t Whole(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

void PlayerController::RegisterDamageCalls() {
    pv->RegisterRpc("takeDamage", this, &PlayerController::takeDamage);
    pv->RegisterRpc("takeNPCDamage", this, &PlayerController::takeNPCDamage);
    pv->RegisterRpc("takeTrueDamage", this, &PlayerController::takeTrueDamage);
    pv->RegisterRpc("takeNPCTrueDamage", this, &PlayerController::takeNPCTrueDamage);
    pv->RegisterRpc("Murder", this, &PlayerController::Murder);
}

int64_t PlayerController::DefenceValue() const {
    // Each whole number in single precision first, the sum in double.
    const double d =
        static_cast<double>(static_cast<float>(BaseLevel)) * 0.5 +
        static_cast<double>(static_cast<float>(DefenseLevel)) * 1.5 +
        static_cast<double>(static_cast<float>(getValueFromEquippedItemsAttributes("Armor"))) * 1.5;
    return RoundHalfEven(d);
}

void PlayerController::takeDamage(int32_t damageAmount, int32_t id) {
    if (!Owned() || isDead) return;
    ApplyHit(AfterDefences(damageAmount, id), id, Hit::Player, false);
}

void PlayerController::takeNPCDamage(int32_t damageAmount, int32_t id) {
    if (!Owned() || isDead) return;
    ApplyHit(AfterDefences(damageAmount, id), id, Hit::Monster, false);
}

int64_t PlayerController::AfterDefences(int32_t damageAmount, int32_t id) {
    const int32_t resist = getValueFromEquippedItemsAttributes("Resist");
    const int32_t reflection = getValueFromEquippedItemsAttributes("Reflection");
    int64_t d = std::max<int64_t>(0, damageAmount - DefenceValue());
    if (resist >= 1)
        d = RoundHalfEvenF(static_cast<float>(100 - resist) * static_cast<float>(d) / 100.f);
    if (reflection >= 1) {
        const int64_t e =
            RoundHalfEvenF(static_cast<float>(reflection) * static_cast<float>(d) / 100.f);
        // The attacker is credited with our own number: should the reflection kill it, we are
        // the one it sends its murder notice to. One that has left the room is spared.
        if (rooms::NetworkIdentity* attacker = ObjectNumbered(id))
            attacker->RPC("takeTrueDamage", rooms::RpcTarget::AllBuffered, Whole(e), pv->ViewID());
    }
    return d;
}

void PlayerController::takeTrueDamage(int32_t damageAmount, int32_t id) {
    if (!Owned() || isDead || damageAmount < 0) return;
    ApplyHit(damageAmount, id, Hit::Player, true);
}

void PlayerController::takeNPCTrueDamage(int32_t damageAmount, int32_t id) {
    if (!Owned() || isDead || damageAmount < 0) return;
    ApplyHit(damageAmount, id, Hit::Monster, true);
}

void PlayerController::ApplyHit(int64_t d, int32_t id, Hit from, bool trueDamage) {
    // The mana shield takes 40% from mana while there is enough of it; a hit it cannot pay
    // breaks it and lands whole.
    if (MageSkill3_GO) {
        const int64_t s = d * 40 / 100;
        if (PlayerCurrentMana < s) {
            if (auto* shield = MageSkill3_GO->GetComponent<rooms::NetworkIdentity>())
                shield->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
            MageSkill3_GO.Reset();
        } else {
            SendPopup(s, kPopupShield);
            PlayerCurrentMana -= s;
            RefreshMana();
            d = d * 60 / 100;
        }
    }
    if (d >= 1) focusing = false;
    SendPopup(d, kPopupDamage);
    // Defence experience comes from monsters' hits only; ordinary ones at most once a second.
    if (from == Hit::Monster) {
        if (!trueDamage && possibleDefTick >= 1 && defTimer <= 0)
            DefenceTick(true);
        else if (trueDamage && possibleDefTick >= 1)
            DefenceTick(false);
    }
    if (pv) pv->RPC("RPCSetAnimTrigger", rooms::RpcTarget::AllBuffered, std::string("Hit"));

    PlayerCurrentHealth -= d;
    if (PlayerCurrentHealth > PlayerBaseHealth()) PlayerCurrentHealth = PlayerBaseHealth();
    if (PlayerCurrentHealth <= 0) DieOf(from, trueDamage, id);

    RefreshHealthUI();
    playerData[keys::CurrentHealth] = PlayerCurrentHealth;
    if (rooms::RoomClient* client = rooms::RoomClient::Current())
        client->SetLocalPlayerProperties({{keys::CurrentHealth, PlayerCurrentHealth}});
    if (pv) pv->RPC("SyncronizeMe", rooms::RpcTarget::All);
}

void PlayerController::DefenceTick(bool fromOrdinaryDamage) {
    possibleDefTick -= 1;
    if (fromOrdinaryDamage) defTimer = kDefenceTickSeconds;
    VIPDeffCounter += 1;
    if (IsOn(IsVIP) && VIPDeffCounter % kVipDefenceEvery == 0) DefenseExp += 1;
    DefenseExp += 1;
    if (StatsMenu_DefenseLevel)
        StatsMenu_DefenseLevel->text = "Defense " + std::to_string(DefenseLevel);
    if (StatsMenu_DefensePerc)
        StatsMenu_DefensePerc->text = FormatProgressPercent(DefenseExp, DefenseExpCap);
    if (StatsMenu_DefenseBar) {
        const float ratio = static_cast<float>(DefenseExp) / static_cast<float>(DefenseExpCap);
        StatsMenu_DefenseBar->GetTransform()->SetLocalScale(
            {std::isfinite(ratio) ? ratio : 0, 1, 0});
    }
    if (DefenseExp >= DefenseExpCap) StartRoutine(SyncronizeStats());
}

void PlayerController::SendPopup(int64_t amount, int32_t kind) {
    // A popup of 0 or less shows nothing on any client, so it is not sent.
    if (amount <= 0 || !pv) return;
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    pv->RPC("PopupMaker", rooms::RpcTarget::AllBuffered, Vector3{at.x, at.y + 1, 0}, Whole(amount),
            kind);
}

void PlayerController::DieOf(Hit from, bool trueDamage, int32_t id) {
    isDead = true;
    isInSafe = true;
    isPkMode = false;
    if (PvpToggleButton) PvpToggleButton->sprite = PvpButtonSprite_Protected;
    const std::string user = StoredUser();
    if (from == Hit::Player) {
        // The killer pays for the kill; one who has left the room is not charged.
        if (rooms::NetworkIdentity* killer = ObjectNumbered(id))
            killer->RPC("Murder", rooms::RpcTarget::AllBuffered);
        const int64_t m = std::min(PlayerSoul, BaseLevel);
        DropSoulBag(Whole(m));
        ServiceWorker::GainMoney(user, 0, -Whole(m), 0);
        PlayerSoul -= m;
    } else {
        const int64_t m = std::min(PlayerSoul, 2 * BaseLevel);
        ServiceWorker::GainMoney(user, 0, -Whole(m), 0);
        PlayerSoul -= m;
    }
    PlayerCurrentHealth = PlayerBaseHealth();
    if (!trueDamage) ClearTarget();
    Died();
}

void PlayerController::DropSoulBag(int32_t souls) {
    // A soul bag is a new item of its own template whose level is the number of souls in it.
    world::ItemDrop::Create(GetGameObject()->GetTransform()->Position(), kSoulBagTemplate,
                            world::kItemDropResource, 1, souls);
}

void PlayerController::Died() {
    isDead = true;
    Last_RPCSetAni = kStateDeath;
    if (pv) pv->RPC("RPCSetAni", rooms::RpcTarget::AllBuffered, kStateDeath);
    if (ReviveHereBonePrice) ReviveHereBonePrice->text = std::to_string(IntDiv(BaseLevel, 2));
    ShowDeathScreen(true);
    kit::PlayGameSound(kit::GameSound::Death);
    // Nothing asked before the death may be answered on the death screen. The personal shop's
    // sell popup is closed here too once shops exist.
    PopUpController::Clear();
    SellPopUpController::Clear();
    OKPopupController::Clear();
    reviveTimer = reviveTimerCap = IsOn(IsVIP) ? kVipReviveSeconds : kReviveSeconds;
    ScaleReviveChoices(kReviveChoiceRest);
    StartRoutine(ServiceWorker::SyncronizeStats_SetPos(
        StoredUser(), PlayerBaseHealth(), PlayerBaseMana, MeleeExp, DistanceExp, MagicExp,
        DefenseExp, static_cast<int64_t>(kTownRespawnPoint.x),
        static_cast<int64_t>(kTownRespawnPoint.y), static_cast<int64_t>(kTownRespawnPoint.z)));
}

void PlayerController::ShowDeathScreen(bool dead) {
    GameObject* self = GetGameObject();
    if (GameObject* priv = self->FindChild("MainCamera/CanvasPriv")) priv->SetActive(!dead);
    if (GameObject* deathScreen = self->FindChild("MainCamera/CanvasDead"))
        deathScreen->SetActive(dead);
}

void PlayerController::ScaleReviveChoices(float scale) {
    for (const char* path :
         {"MainCamera/CanvasDead/ReviveLoadBar", "MainCamera/CanvasDead/ReviveHere"})
        if (GameObject* choice = GetGameObject()->FindChild(path))
            choice->GetTransform()->SetLocalScale({scale, scale, scale});
}

void PlayerController::Revive() {
    if (reviveTimer > 0) return;
    ScaleReviveChoices(kReviveChoiceRest);
    kit::PlayGameSound(kit::GameSound::Revive);
    Town();  // still dead: the way to the town is heard as the revival alone
}

void PlayerController::ReviveHere() {
    const int64_t souls = IntDiv(BaseLevel, 2);
    if (reviveTimer > 0 || PlayerSoul < souls || PlayerRuby < kReviveHereRubies) return;
    ServiceWorker::GainMoney(StoredUser(), 0, -Whole(souls), -kReviveHereRubies);
    // Paid here at once as well, so a second death before the next persistence does not offer
    // a revival with money already spent.
    PlayerSoul -= souls;
    PlayerRuby -= kReviveHereRubies;
    ScaleReviveChoices(kReviveChoiceRest);
    Last_RPCSetAni = kStateIdle;
    if (pv) pv->RPC("RPCSetAni", rooms::RpcTarget::AllBuffered, kStateIdle);
    ClearTarget();
    PlayerCurrentHealth = IntDiv(PlayerBaseHealth(), 10);
    RefreshHealthUI();
    ShowDeathScreen(false);
    kit::PlayGameSound(kit::GameSound::Revive);
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    StartRoutine(ServiceWorker::SyncronizeStats_SetPos(
        StoredUser(), PlayerBaseHealth(), PlayerBaseMana, MeleeExp, DistanceExp, MagicExp,
        DefenseExp, RoundHalfEvenF(at.x), RoundHalfEvenF(at.y), 0));
    isDead = false;
}

void PlayerController::Murder() {
    if (!Owned()) return;
    PlayerSoul -= BaseLevel;
    ServiceWorker::GainMoney(StoredUser(), 0, -Whole(BaseLevel), 0);
}

void PlayerController::PvPToggle() {
    if (!Owned()) return;
    if (isInSafe) {
        isPkMode = false;
        if (PvpToggleButton) PvpToggleButton->sprite = PvpButtonSprite_Protected;
        return;
    }
    isPkMode = !isPkMode;
    if (PvpToggleButton)
        PvpToggleButton->sprite = isPkMode ? PvpButtonSprite_PkOn : PvpButtonSprite_PkOff;
}

}  // namespace spire
