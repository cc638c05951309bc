// The player record and what happens when a player object starts: the owned copy reads the
// signed-in character from the preference store, every other copy takes its owner's player
// properties. Also leaving the world and the small remote calls of the record.
#include "player/player_controller.h"

#include <cmath>

#include "engine/assets/resources.h"
#include "engine/audio/audio_source.h"
#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/rig/animator.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "model/equipped_attributes.h"
#include "net/player_properties.h"
#include "net/room_names.h"
#include "rooms/client/network_identity.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

namespace keys = net::player_keys;

constexpr const char* kLobbyScene = "Lobby";
constexpr const char* kLoginScene = "LoginScene";
constexpr float kMusicVolume = 0.3f;
constexpr int kFullScreenWidth = 2960;
constexpr int kFullScreenHeight = 1440;

const Color kVipName{191 / 255.f, 64 / 255.f, 191 / 255.f, 1};
const Color kAdminName{231 / 255.f, 100 / 255.f, 23 / 255.f, 1};

// One description: its lines joined by line breaks (an empty line gives two in a row).
std::string Lines(std::initializer_list<const char*> lines) {
    // The break goes in front of each line but the first, so the text has none at its end: "a",
    // "", "b" becomes a, an empty line, b.
    std::string out;
    bool first = true;
    for (const char* line : lines) {
        if (!first) out += "\n";
        out += line;
        first = false;
    }
    return out;
}

// The index is the skill number used by SkillCooldown and SkillCooldownCap, so entry 0 stays
// empty. The percentages, costs and cooldowns are display text; changing them here changes no
// skill.
std::array<std::string, PlayerController::kSkillDescCount> SkillDescriptions() {
    std::array<std::string, PlayerController::kSkillDescCount> d;
    d[1] = Lines({"[Sword Dash]", "Gıves damage and dash towards to selected enemy.", "",
                  "Damage scaler : 100%", "Cost : 60 Mana | Cooldown : 5 Seconds"});
    d[2] = Lines({"[Spinner]", "Spıns your sword and deals damage to anyone who hıts.", "",
                  "Damage scaler : 120%", "Cost : 40 Mana | Cooldown : 1 Seconds"});
    d[3] = Lines({"[Shout Out Loud]", "Shouts loudly, dealing damage to large-area.", "",
                  "Damage scaler : 80%", "Cost : 100 Mana | Cooldown : 10 Seconds"});
    d[4] = Lines({"[Rapid Fire]", "Rapidly hits 3 arrows.", "", "Damage scaler : 80% 75% 90%",
                  "Cost : 40 Mana | Cooldown : 5 Seconds"});
    d[5] = Lines({"[Damage Buff]", "Increases your potential damage by 10% for 10 seconds.", "",
                  "Cost : 200 Mana | Cooldown : 30 Seconds"});
    d[6] = Lines({"[Can't Touch This]", "Gives;", "Attack speed bonus by 20% for 10 seconds.",
                  "Movement speed bonus by 10 + 10% for 20 seconds.", "",
                  "Cost : 250 Mana | Cooldown : 30 Seconds"});
    d[7] = Lines({"[Aim God]", "Shoot 3 arrows to 3 different target within a range.", "",
                  "Damage scaler : 120%", "Cost : 60 Mana | Cooldown : 2 Seconds"});
    d[8] = Lines({"[Kite]", "Shoots an arrow to selected enemy and dashes backward.", "",
                  "Damage scaler : 100%", "Cost : 80 Mana | Cooldown : 5 Seconds"});
    d[9] = Lines({"[Meteor]", "Throws a meteor from an insane range.", "", "Damage scaler : 150%",
                  "Cost : 60 Mana | Cooldown : 5 Seconds"});
    d[10] = Lines({"[BlızzarD]",
                   "Casts a deadly blızzard arround yourself. Damages everythıng ıt hıt. Scales "
                   "wıth Magıc Stat. On-Off type. Automatıcly closes when mana ıs out.",
                   "", "Damage scaler: 90%", "Cost : 70 Mana / Seconds"});
    d[11] = Lines({"[Mana Shield]", "Directs 40% of incoming damage to Mana.", "",
                   "Opening Cost : 100 + 5% Mana", "Cost : 1% Mana / Seconds"});
    return d;
}

// Flags are kept as text, and just the exact spelling "True" counts as on; "true", "1" or an empty
// string are off.
bool IsOn(const std::string& status) {
    return status == "True";
}

// Null both without a client and outside a room, so callers need a single test.
const rooms::RoomInfo* CurrentRoom() {
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    return client ? client->CurrentRoom() : nullptr;
}

std::string CurrentRoomName() {
    const rooms::RoomInfo* room = CurrentRoom();
    return room ? room->name : std::string();
}

// A key that is missing or cannot be read leaves the field with the value it had, which lets
// SpawnRemote run on an incomplete table.
void SetIfPresent(int64_t& field, const rooms::PropertyTable& table, const char* key) {
    if (auto v = keys::ReadLong(table, key)) field = *v;
}
void SetIfPresent(std::string& field, const rooms::PropertyTable& table, const char* key) {
    if (auto v = keys::ReadText(table, key)) field = *v;
}

}  // namespace

// The blessing is applied at each reading, not stored: PlayerBaseHealthX of 1000 with a tank
// factor of 1.2 reads as 1200. Code that changes the maximum should change PlayerBaseHealthX, not
// write this result back.
int64_t PlayerController::PlayerBaseHealth() const {
    return RoundHalfEvenF(Zeus_tankBuff * static_cast<float>(PlayerBaseHealthX));
}

// Hands out a pointer to the player's own field, so the caller can read and set it; a number
// outside 1 to 11 gives null. The two skills shared by the classes, 5 and 6, sit between the first
// and second distance skills.
float* PlayerController::SkillCooldown(int32_t id) {
    float* fields[] = {&MeleeSkill1Cooldown, &MeleeSkill2Cooldown, &MeleeSkill3Cooldown,
                       &DistSkill1Cooldown,  &AllSkill1Cooldown,   &AllSkill2Cooldown,
                       &DistSkill2Cooldown,  &DistSkill3Cooldown,  &MageSkill1Cooldown,
                       &MageSkill2Cooldown,  &MageSkill3Cooldown};
    return id >= 1 && id <= 11 ? fields[id - 1] : nullptr;
}

// Must list the skills in the same order as SkillCooldown, or a skill would be paired with another
// one's cap.
float* PlayerController::SkillCooldownCap(int32_t id) {
    float* fields[] = {&MeleeSkill1CooldownCap, &MeleeSkill2CooldownCap, &MeleeSkill3CooldownCap,
                       &DistSkill1CooldownCap,  &AllSkill1CooldownCap,   &AllSkill2CooldownCap,
                       &DistSkill2CooldownCap,  &DistSkill3CooldownCap,  &MageSkill1CooldownCap,
                       &MageSkill2CooldownCap,  &MageSkill3CooldownCap};
    return id >= 1 && id <= 11 ? fields[id - 1] : nullptr;
}

// The class is part of the lookup, so the same key can give another total after a class switch.
int32_t PlayerController::getValueFromEquippedItemsAttributes(std::string_view keyy) const {
    return EquippedAttributeTotal(EquippedItemsAttributes, selectedClass, keyy);
}

// A part found anywhere in the name is enough; an empty name, as outside a room, is not safe.
bool PlayerController::IsSafeRoom(std::string_view roomName) {
    for (const char* part : {"Town", "Floor_1", "Floor_5", "Floor_10"})
        if (Contains(roomName, part)) return true;
    return false;
}

// For labels only: "mike" is shown as "mıke". Username, the player properties and the driver's
// bindings keep the stored spelling, so a label's text must not be used to look a player up.
std::string PlayerController::ShownName(std::string_view name) {
    return ReplaceAll(name, "i", "ı");
}

// A copy without a network identity counts as not owned and starts as a remote one.
bool PlayerController::Owned() const {
    return pv && pv->IsMine();
}

void PlayerController::Awake() {
    skillDescs = SkillDescriptions();
    pv = GetComponent<rooms::NetworkIdentity>();
    // Descriptions are filled in before this exit, so they exist even on an object without a
    // network identity; remote calls do not.
    if (!pv) return;
    // Handlers exist before the first call can arrive: buffered calls come with the creation.
    pv->RegisterRpc("forceToDC", this, &PlayerController::forceToDC);
    pv->RegisterRpc("notifyAll", this, &PlayerController::notifyAll);
    pv->RegisterRpc("lvlUp", this, &PlayerController::lvlUp);
    pv->RegisterRpc("SyncronizeMe", this, &PlayerController::SyncronizeMe);
    pv->RegisterRpc("RPCSetDir", this, &PlayerController::RPCSetDir);
    pv->RegisterRpc("RPCSetAni", this, &PlayerController::RPCSetAni);
    pv->RegisterRpc("RPCSetAnimTrigger", this, &PlayerController::RPCSetAnimTrigger);
    pv->RegisterRpc("RPCSetAnimAttack", this, &PlayerController::RPCSetAnimAttack);
    RegisterDamageCalls();
    RegisterCombatRpcs();
    pv->RegisterRpc("heal", this, &PlayerController::heal);
    pv->RegisterRpc("regeneration", this, &PlayerController::regeneration);
}

// Prepares what both kinds of copy need, then branches on ownership. SpawnBoth comes last because
// it adjusts the name and level labels that the branch has just written.
void PlayerController::Start() {
    // Components of the object.
    audioSource = GetComponent<AudioSource>();
    rb = GetComponent<Rigidbody2D>();
    pv = GetComponent<rooms::NetworkIdentity>();

    StartingMakeUp();
    if (Rig4D* rig = Rig4D::On(GetGameObject())) {
        rig->SetFacing({0, -1});
        rig->SetState(static_cast<int>(RigState::Ready));
    }

    // Must be settled before SpawnOwned, which picks the PvP button's picture from it.
    isInSafe = IsSafeRoom(CurrentRoomName());
    isPkMode = false;

    if (Owned())
        SpawnOwned();
    else
        SpawnRemote();
    SpawnBoth();
}

// Brings up the local player. The order matters: the figures are read from the preferences before
// the skill pictures, the class, the position and the labels that depend on them, and the
// properties are published after the name is known.
void PlayerController::SpawnOwned() {
    // Marks this copy as the local player; OnDisconnected compares against it and ignores the
    // event on other copies.
    staticMe = this;
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->AddCallbackTarget(this);

    if (GameObject* music = GameObject::Find("Music"))
        if (auto* source = music->GetComponent<AudioSource>()) source->volume = kMusicVolume;
    Screen::SetSleepTimeout(Screen::kNeverSleep);

    // A safe room shows the protected picture, any other room the one for PK switched off,
    // matching isPkMode, which Start has just cleared.
    if (PvpToggleButton)
        PvpToggleButton->sprite = isInSafe ? PvpButtonSprite_Protected : PvpButtonSprite_PkOff;
    if (serverName) {
        const rooms::RoomClient* client = rooms::RoomClient::Current();
        serverName->text =
            (client ? client->CurrentLobby() : std::string()) + ":" + CurrentRoomName();
    }
    Screen::SetResolution(kFullScreenWidth, kFullScreenHeight, true);
    SelectPotion(static_cast<int32_t>(ServiceWorker::getPrefInt(pref_keys::SelectedHPPotion)));
    SelectPotion(static_cast<int32_t>(ServiceWorker::getPrefInt(pref_keys::SelectedMPPotion)));

    // The own body is solid.
    if (auto* collider = GetComponent<CircleCollider2D>()) collider->SetTrigger(false);

    // Item templates, and the equipped totals when their reply arrives.
    ServiceWorker::GetAllItemsTemplate();
    // Started as a routine, so the steps below do not wait for the reply.
    StartRoutine(ServiceWorker::GetEquippedItemsAttributes(
        ServiceWorker::getPrefString(pref_keys::Username), this));

    // Everything from here to the end of the start-up works on these fields, so no step that uses
    // them may move above this call.
    ReadFiguresFromPreferences();
    SetSkillSprites();

    if (ConsealPower_Toggle) {
        ConsealPower_Toggle->GetGameObject()->SetActive(true);
        if (ConsealPower_Toggle_Text)
            ConsealPower_Toggle_Text->text = IsOn(IsConsealPower) ? "On" : "Off";
    }
    // The stored class, told to the game service and to every client.
    SwitchToStoredClass();

    PlaceAtStoredPosition();
    // Replaces the level's camera and looks up the animators of the body and the sword.
    TakeCamera();
    ShowNameAndLevel();
    // Has to follow ShowNameAndLevel, which sets the Username that goes into the table. Remote
    // copies take the presence of that key as the sign that the table has been published.
    PublishPlayerProperties();
    RefreshMana();
    RefreshHealthUI();
    BindWidgets();
    RefreshInventory();
}

// Copies the signed-in character from the preference store into the record. It makes no calls to
// the service and refreshes no widget; the caller does that afterwards.
void PlayerController::ReadFiguresFromPreferences() {
    using W = ServiceWorker;
    namespace k = pref_keys;
    // Positions are stored as whole units, so a returning player stands on rounded coordinates.
    LastPosX = W::getPrefInt(k::LastPosX);
    LastPosY = W::getPrefInt(k::LastPosY);
    LastPosZ = W::getPrefInt(k::LastPosZ);
    LastClass = W::getPrefInt(k::LastClass);
    TotalPower = W::getPrefInt(k::TotalPower);
    WalkSpeed = static_cast<float>(W::getPrefInt(k::WalkSpeed));
    SelectedSkillFor1 = static_cast<int32_t>(W::getPrefInt(k::SkillSlot1));
    SelectedSkillFor2 = static_cast<int32_t>(W::getPrefInt(k::SkillSlot2));
    SelectedSkillFor3 = static_cast<int32_t>(W::getPrefInt(k::SkillSlot3));
    SelectedSkillFor4 = static_cast<int32_t>(W::getPrefInt(k::SkillSlot4));

    PlayerGold = W::getPrefInt(k::PlayerGold);
    PlayerSoul = W::getPrefInt(k::PlayerSoul);
    PlayerRuby = W::getPrefInt(k::PlayerRuby);
    // The equipment's bonus, as known at this moment, is added to the stored base. The blessing's
    // factor is left out, because PlayerBaseHealth() applies it on reading.
    PlayerBaseHealthX =
        W::getPrefInt(k::PlayerBaseHealth) + getValueFromEquippedItemsAttributes("Max HP");
    PlayerCurrentHealth = W::getPrefInt(k::PlayerCurrentHealth);
    PlayerBaseMana =
        W::getPrefInt(k::PlayerBaseMana) + getValueFromEquippedItemsAttributes("Max MP");
    PlayerCurrentMana = W::getPrefInt(k::PlayerCurrentMana);
    BaseInventorySlot = W::getPrefInt(k::BaseInventorySlot);
    BaseShopSlot = W::getPrefInt(k::BaseShopSlot);
    CurrentShopSlot = W::getPrefInt(k::CurrentShopSlot);

    BaseLevel = W::getPrefInt(k::BaseLevel);
    BaseLevelExp = W::getPrefInt(k::BaseLevelExp);
    BaseLevelExpCap = W::getPrefInt(k::BaseLevelExpCap);
    MeleeLevel = W::getPrefInt(k::MeleeLevel);
    MeleeExp = W::getPrefInt(k::MeleeExp);
    MeleeExpCap = W::getPrefInt(k::MeleeExpCap);
    MagicLevel = W::getPrefInt(k::MagicLevel);
    MagicExp = W::getPrefInt(k::MagicExp);
    MagicExpCap = W::getPrefInt(k::MagicExpCap);
    DistanceLevel = W::getPrefInt(k::DistanceLevel);
    DistanceExp = W::getPrefInt(k::DistanceExp);
    DistanceExpCap = W::getPrefInt(k::DistanceExpCap);
    DefenseLevel = W::getPrefInt(k::DefenseLevel);
    DefenseExp = W::getPrefInt(k::DefenseExp);
    DefenseExpCap = W::getPrefInt(k::DefenseExpCap);
    IsAdmin = W::getPrefString(k::IsAdmin);
    IsVIP = W::getPrefString(k::IsVIP);
    IsHaveConsealPower = W::getPrefString(k::IsHaveConsealPower);
    IsConsealPower = W::getPrefString(k::IsConsealPower);

    // The Zeus blessing still running.
    Zeus_BuffTimer = static_cast<float>(W::getPrefInt(k::ZeusBuffTimer));
    // With no time left the two factors keep the values they had.
    if (Zeus_BuffTimer > 0) {
        // Type 1 raises damage by 20%, type 2 health by 20%, type 3 both by 15%; another type
        // changes neither. The damage factor is applied in ResolveHit, the tank factor in
        // PlayerBaseHealth().
        switch (W::getPrefInt(k::ZeusBuffType)) {
            case 1:
                Zeus_damageBuff = 1.2f, Zeus_tankBuff = 1;
                break;
            case 2:
                Zeus_damageBuff = 1, Zeus_tankBuff = 1.2f;
                break;
            case 3:
                Zeus_damageBuff = 1.15f, Zeus_tankBuff = 1.15f;
                break;
            default:
                break;
        }
    }
}

// In a dungeon room the stored coordinates are ignored and the player starts at the origin.
void PlayerController::PlaceAtStoredPosition() {
    const Vector3 at = net::IsDungeonRoom(CurrentRoomName())
                           ? Vector3{0, 0, 0}
                           : Vector3{static_cast<float>(LastPosX), static_cast<float>(LastPosY),
                                     static_cast<float>(LastPosZ)};
    GetGameObject()->GetTransform()->SetPosition(at);
}

void PlayerController::TakeCamera() {
    // Without a camera of its own the player leaves the level's cameras running, so there is still
    // a picture.
    if (myCamera) {
        // The player's camera replaces the one the level brought.
        for (GameObject* other : GameObject::FindGameObjectsWithTag("MainCamera"))
            if (other != myCamera) other->SetActive(false);
        // Switched on after the loop, which skips this camera because it may carry the same tag.
        myCamera->SetActive(true);
    }
    anim = GetGameObject()->FindChild<Animator>("Body");
    swordAnim = GetGameObject()->FindChild<Animator>("Body/Sword1");
}

void PlayerController::ShowNameAndLevel() {
    if (ExpBar) {
        // The bar is capped at its full width: 1500 of 1000 draws as 1, and 250 of 1000 as 0.25.
        const float ratio = static_cast<float>(BaseLevelExp) / static_cast<float>(BaseLevelExpCap);
        // 0 / 0 draws nothing rather than a bar of undefined width.
        ExpBar->GetTransform()->SetLocalScale({std::isnan(ratio) ? 0 : std::min(ratio, 1.f), 1, 1});
    }
    const std::string stored = ServiceWorker::getPrefString(pref_keys::Username);
    const std::string level = "Lv." + std::to_string(BaseLevel);
    if (NameText) NameText->text = ShownName(stored);
    if (BarNameText) BarNameText->text = ShownName(stored);
    if (LevelText) LevelText->text = level;
    if (BarLevelText) BarLevelText->text = level;
    if (IsOn(IsConsealPower)) {
        // Set without notification, so restoring the stored choice does not run the toggle's
        // handler as if the player had clicked it.
        if (ConsealPower_Toggle) ConsealPower_Toggle->SetIsOnWithoutNotify(true);
        if (ConsealPower_Toggle_Text) ConsealPower_Toggle_Text->text = "On";
    }
    // The record keeps the stored spelling, not the one shown on the labels.
    Username = stored;
}

// Tells the other clients what SpawnRemote needs to build their copies of this player. A key added
// here has an effect there once SpawnRemote reads it too.
void PlayerController::PublishPlayerProperties() {
    rooms::PropertyTable table;
    table[keys::Username] = Username;
    table[keys::BaseLevel] = BaseLevel;
    table[keys::LastClass] = LastClass;
    // The maximum is sent with the blessing already applied. A base of 1000 under a factor of 1.2
    // goes out as 1200, and the remote copy stores that as its PlayerBaseHealthX.
    table[keys::MaxHealth] = PlayerBaseHealth();
    table[keys::IsAdmin] = IsAdmin;
    table[keys::IsVIP] = IsVIP;
    table[keys::IsHaveConsealPower] = IsHaveConsealPower;
    table[keys::IsConsealPower] = IsConsealPower;
    table[keys::CurrentHealth] = PlayerCurrentHealth;
    table[keys::MaxMana] = PlayerBaseMana;
    table[keys::CurrentMana] = PlayerCurrentMana;
    // A copy of the table stays with the player, even when there is no client to send it to.
    playerData = table;
    if (rooms::RoomClient* client = rooms::RoomClient::Current())
        client->SetLocalPlayerProperties(table);
}

rooms::PropertyTable PlayerController::OwnerProperties() const {
    // An unknown owner gives an empty table, which SpawnRemote treats like an owner who has not
    // published yet.
    const rooms::Player* owner = pv ? pv->Owner() : nullptr;
    return owner ? owner->customProperties : rooms::PropertyTable{};
}

namespace {

// The record's fields the scripted driver reads as PlayerController.<field>.
void RegisterRecordFields() {
    using P = PlayerController;
    // Each reader is handed the player at the time of the question, so scripts see current values,
    // not those at registration.
    auto add = [](const char* field, auto get) {
        FieldReaders::Add<P>("PlayerController", field, get);
    };
    add("Username", [](const P& p) { return p.Username; });
    add("selectedClass", [](const P& p) { return p.selectedClass; });
    add("LastClass", [](const P& p) { return p.LastClass; });
    add("BaseLevel", [](const P& p) { return p.BaseLevel; });
    add("BaseLevelExp", [](const P& p) { return p.BaseLevelExp; });
    add("BaseLevelExpCap", [](const P& p) { return p.BaseLevelExpCap; });
    add("MeleeLevel", [](const P& p) { return p.MeleeLevel; });
    add("DistanceLevel", [](const P& p) { return p.DistanceLevel; });
    add("MagicLevel", [](const P& p) { return p.MagicLevel; });
    add("DefenseLevel", [](const P& p) { return p.DefenseLevel; });
    // Read through the method, so a script sees the maximum including the blessing.
    add("PlayerBaseHealth", [](const P& p) { return p.PlayerBaseHealth(); });
    add("PlayerCurrentHealth", [](const P& p) { return p.PlayerCurrentHealth; });
    add("PlayerBaseMana", [](const P& p) { return p.PlayerBaseMana; });
    add("PlayerCurrentMana", [](const P& p) { return p.PlayerCurrentMana; });
    add("PlayerGold", [](const P& p) { return p.PlayerGold; });
    add("PlayerSoul", [](const P& p) { return p.PlayerSoul; });
    add("PlayerRuby", [](const P& p) { return p.PlayerRuby; });
    add("WalkSpeed", [](const P& p) { return p.WalkSpeed; });
    add("moving", [](const P& p) { return p.moving; });
    add("isInSafe", [](const P& p) { return p.isInSafe; });
    add("isPkMode", [](const P& p) { return p.isPkMode; });
    add("isDead", [](const P& p) { return p.isDead; });
    add("menuactive", [](const P& p) { return p.menuactive; });
    add("IsVIP", [](const P& p) { return p.IsVIP; });
    add("IsAdmin", [](const P& p) { return p.IsAdmin; });
    // Where the copy stands, rounded to whole units (the form persistence stores), so a script
    // can tell that a copy has come to a tile without an exact position.
    add("PositionX", [](const P& p) {
        // Halves round away from zero: 2.5 reads as 3 and -2.5 as -3.
        return static_cast<int64_t>(std::lround(p.GetGameObject()->GetTransform()->Position().x));
    });
    add("PositionY", [](const P& p) {
        return static_cast<int64_t>(std::lround(p.GetGameObject()->GetTransform()->Position().y));
    });
}

}  // namespace

void PlayerController::BindWidgets() {
    // The local player's record and its labels and bars, for the scripted driver.
    static const bool registered = (RegisterRecordFields(), true);
    (void)registered;
    // The field readers are registered once per process, but the name is bound again for each
    // owned player that starts, so it follows the newest one.
    Bind("PlayerController", this);
    // The text is the name a script uses after "PlayerController."; renaming one breaks scripts,
    // not the game.
    const std::pair<const char*, Component*> widgets[] = {
        {"NameText", NameText},
        {"LevelText", LevelText},
        {"HealthBar", HealthBar},
        {"BarNameText", BarNameText},
        {"BarLevelText", BarLevelText},
        {"Main_HealthBar", Main_HealthBar},
        {"Main_ManaBar", Main_ManaBar},
        {"ExpBar", ExpBar},
        {"HealthText", HealthText},
        {"ManaText", ManaText},
        {"msText", msText},
        {"serverName", serverName},
        {"StatsMenu_BaseLevel", StatsMenu_BaseLevel},
        {"StatsMenu_BasePerc", StatsMenu_BasePerc},
        {"StatsMenu_CurrExp", StatsMenu_CurrExp},
        {"StatsMenu_NextExp", StatsMenu_NextExp},
        {"StatsMenu_Speed", StatsMenu_Speed},
        {"StatsMenu_Gold", StatsMenu_Gold},
        {"StatsMenu_Soul", StatsMenu_Soul},
        {"StatsMenu_Ruby", StatsMenu_Ruby},
        {"StatsMenu_BaseBar", StatsMenu_BaseBar},
        {"StatsMenu_MeleeLevel", StatsMenu_MeleeLevel},
        {"StatsMenu_MeleePerc", StatsMenu_MeleePerc},
        {"StatsMenu_MeleeBar", StatsMenu_MeleeBar},
        {"StatsMenu_DistanceLevel", StatsMenu_DistanceLevel},
        {"StatsMenu_DistancePerc", StatsMenu_DistancePerc},
        {"StatsMenu_DistanceBar", StatsMenu_DistanceBar},
        {"StatsMenu_MagicLevel", StatsMenu_MagicLevel},
        {"StatsMenu_MagicPerc", StatsMenu_MagicPerc},
        {"StatsMenu_MagicBar", StatsMenu_MagicBar},
        {"StatsMenu_DefenseLevel", StatsMenu_DefenseLevel},
        {"StatsMenu_DefensePerc", StatsMenu_DefensePerc},
        {"StatsMenu_DefenseBar", StatsMenu_DefenseBar},
    };
    // Widgets missing from this object are skipped, and a script then finds no binding for them
    // from here.
    for (const auto& [name, widget] : widgets)
        if (widget) Bind(std::string("PlayerController.") + name, widget);
    // Scripts count from 1, so the label at index 0 is DetailsMenu_1.
    for (size_t i = 0; i < DetailsMenuLabels.size(); ++i)
        if (DetailsMenuLabels[i])
            Bind("PlayerController.DetailsMenu_" + std::to_string(i + 1), DetailsMenuLabels[i]);
}

// Builds the copy of another player from its owner's properties. It can run twice, from Start and
// again from OnPlayerPropertiesUpdate when the properties come late, so each step has to bear
// repetition.
void PlayerController::SpawnRemote() {
    // Other players walk through this one; the position sync moves it, never the simulation.
    if (auto* collider = GetComponent<CircleCollider2D>()) collider->SetTrigger(true);
    if (rb) rb->SetBodyType(RigidbodyType2D::Kinematic);

    const rooms::PropertyTable props = OwnerProperties();
    // The owner publishes its table during its own start, which may come after this copy exists. A
    // missing name means it has not, so the copy listens for the update; the flag keeps a second
    // run from registering again while it waits.
    if (!props.contains(keys::Username) && !m_awaitingOwnerProperties) {
        m_awaitingOwnerProperties = true;
        if (rooms::RoomClient* client = rooms::RoomClient::Current())
            client->AddCallbackTarget(this);
    }
    // Keys that have not arrived leave the fields as they are, and the second run fills them in.
    SetIfPresent(BaseLevel, props, keys::BaseLevel);
    SetIfPresent(Username, props, keys::Username);
    // The published maximum includes the owner's blessing, although it lands in the field that
    // holds the unbuffed base on the owner's copy.
    SetIfPresent(PlayerBaseHealthX, props, keys::MaxHealth);
    SetIfPresent(LastClass, props, keys::LastClass);
    SetIfPresent(IsAdmin, props, keys::IsAdmin);
    SetIfPresent(IsVIP, props, keys::IsVIP);
    SetIfPresent(IsHaveConsealPower, props, keys::IsHaveConsealPower);
    SetIfPresent(IsConsealPower, props, keys::IsConsealPower);
    SetIfPresent(PlayerCurrentHealth, props, keys::CurrentHealth);
    SetIfPresent(PlayerBaseMana, props, keys::MaxMana);
    SetIfPresent(PlayerCurrentMana, props, keys::CurrentMana);

    if (NameText) NameText->text = ShownName(Username);
    if (LevelText) LevelText->text = "Lv." + std::to_string(BaseLevel);
    // The owner's class, on this copy only.
    switch (LastClass) {
        case 1:
            // The local form is needed here: switchToMelee would report the change to the game
            // service under the name stored on this client, which is the local player's, and would
            // send the call on to everyone.
            switchToMelee_Local();
            break;
        case 2:
            switchToDistance_Local();
            break;
        case 3:
            switchToMagic_Local();
            break;
        default:
            break;
    }
    // The level written above is hidden again for an owner who conceals it; BaseLevel itself keeps
    // the true number.
    if (IsOn(IsConsealPower) && LevelText) LevelText->text = "???";
    RefreshHealthUI();
    // A copy still waiting for its name is not bound, since its bindings are built from that name;
    // the second run does it.
    if (!Username.empty()) {
        // Another player's copy, for the scripted driver: its fields as Player4D.NAME.field and
        // its overhead labels as Player4D.NAME.NameText and .LevelText, its hitbox as .Hitbox.
        const std::string bound = "Player4D." + Username;
        Bind(bound, this);
        if (NameText) Bind(bound + ".NameText", NameText);
        if (LevelText) Bind(bound + ".LevelText", LevelText);
        // The collider a tap on this player must find (over its feet, which have their own).
        if (GameObject* hitbox = GetGameObject()->FindChild("Hitbox"))
            Bind(bound + ".Hitbox", hitbox);
        Debug::Log("player " + Username + " is here");
    }
}

// Finishes the start of a copy whose owner had not yet published its properties. Updates from
// other owners, updates without a name and those that arrive when nothing is awaited are ignored.
void PlayerController::OnPlayerPropertiesUpdate(const rooms::Player& player,
                                                const rooms::PropertyTable& changed) {
    if (!m_awaitingOwnerProperties || !pv || player.actorNumber != pv->OwnerActorNr() ||
        !changed.contains(keys::Username))
        return;
    // Cleared before the second run, so SpawnRemote goes back to waiting just in case the table
    // still lacks the name.
    m_awaitingOwnerProperties = false;
    SpawnRemote();
    // SpawnRemote has rewritten the labels, so the colour, the prefix and the hidden level must be
    // applied again.
    SpawnBoth();
}

// Applies VIP first and admin second, so an admin who is also VIP ends with the admin's attack
// types and colour.
void PlayerController::SpawnBoth() {
    if (IsOn(IsVIP)) {
        MageAutoType = 2;
        DistAutoType = 4;
        if (NameText) NameText->color = kVipName;
    }
    if (IsOn(IsAdmin)) {
        MageAutoType = 5;
        DistAutoType = 5;
        if (NameText) {
            // Put in front of whatever the label holds, so the label must have been written afresh
            // before each call, or the prefix would appear twice. Both spawn paths do that.
            NameText->text = "[GM] " + NameText->text;
            NameText->color = kAdminName;
        }
    }
    // Covers the owned copy too: its overhead label is hidden, while BarLevelText keeps showing
    // the real level to the player.
    if (IsOn(IsConsealPower) && LevelText) LevelText->text = "???";
}

// Dresses the rig in its starting armour if the collection lists it; otherwise the rig stays as it
// is.
void PlayerController::StartingMakeUp() {
    Rig4D* rig = Rig4D::On(GetGameObject());
    if (!rig) return;
    for (const std::string& name : rig->EntryNames(RigSlot::Armour))
        if (name == "ThiefClothes") {
            rig->Equip(RigSlot::Armour, name);
            return;
        }
}

// Shows each chosen skill on its button and in the menu from one loaded picture; skill 7 uses
// "SkillSprites/Skill_7".
void PlayerController::SetSkillSprites() {
    const int32_t slots[] = {SelectedSkillFor1, SelectedSkillFor2, SelectedSkillFor3,
                             SelectedSkillFor4};
    for (size_t i = 0; i < 4; ++i) {
        const SpritePtr sprite =
            Resources::LoadSprite("SkillSprites/Skill_" + std::to_string(slots[i]));
        if (SkillSlotButton[i]) SkillSlotButton[i]->sprite = sprite;
        if (SkillSlotMenu[i]) SkillSlotMenu[i]->sprite = sprite;
    }
}

// The room is left before the scene changes, and without a client the lobby is still loaded.
void PlayerController::ExitToLobby() {
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->LeaveRoom();
    SceneManager::LoadScene(kLobbyScene);
}

void PlayerController::OnDisconnected(rooms::DisconnectCause cause) {
    if (staticMe != this) return;  // copies of other players listen for their owner only
    Debug::Log(rooms::DisconnectCauseName(cause));
    ExitToLobby();
}

// Sends the player to the login scene instead of the lobby, leaving the room first and the lobby
// after it. The text that comes with the call is not used.
void PlayerController::forceToDC(std::string) {
    // Overwrites the stored password, so the login scene does not find the old one.
    ServiceWorker::setPrefString(pref_keys::Password, "");
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) {
        client->LeaveRoom();
        client->LeaveLobby();
    }
    SceneManager::LoadScene(kLoginScene);
}

std::vector<PlayerController*> PlayerController::NoticeReceivers() {
    std::vector<PlayerController*> out;
    // The tagged collider is a child; its parent is the player object.
    for (GameObject* tagged : GameObject::FindGameObjectsWithTag("Player")) {
        Transform* parent = tagged->GetTransform()->Parent();
        // The tagged object itself is tried before its parent, so both layouts work; tagged
        // objects without a player on either are left out.
        PlayerController* player = tagged->GetComponent<PlayerController>();
        if (!player && parent) player = parent->GetGameObject()->GetComponent<PlayerController>();
        if (player) out.push_back(player);
    }
    out.push_back(this);
    return out;
}

// Each receiver runs the notice as its own routine on its own object, with its own copy of the
// text handling.
void PlayerController::notifyAll(std::string message) {
    for (PlayerController* receiver : NoticeReceivers())
        receiver->StartRoutine(receiver->Notify(message));
}

// Shows the notice on this player alone, without looking for other receivers.
void PlayerController::GTFN(std::string message) {
    StartRoutine(Notify(std::move(message)));
}

// The comparison matters when a newer local player has already taken over the pointer, which must
// then survive this object's end.
void PlayerController::OnDestroy() {
    // The static must never point at a destroyed player.
    if (staticMe == this) staticMe = nullptr;
}

}  // namespace spire
