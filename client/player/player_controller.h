#pragma once
// The player character, the component of the networked player object "Player4D". One class
// whose members are grouped by concern; each concern's functions live in their own file (see
// README.md). The owned copy is the local player (staticMe): it reads the signed-in character
// from the preference store and publishes a few figures as player properties. Every other copy
// shows another player from that player's properties and the remote calls it receives.
// Widget references are children of the player object and live as long as it. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "engine/render/image.h"
#include "model/cross_scene.h"
#include "model/player_item_lists.h"
#include "rooms/client/room_client.h"
#include "rooms/value.h"
#include "service/record_copy.h"
#include "world/gold_drop.h"
#include "world/mob_controller.h"
#include "world/teleporter.h"

namespace spire {

class AudioSource;
class Animator;
class Camera;
class GameObject;
class Rig4D;
enum class RigSlot;
class Rigidbody2D;
namespace ui {
class Button;
class Image;
class InputField;
class Text;
class Toggle;
}  // namespace ui
namespace rooms {
class NetworkIdentity;
}

class PlayerController : public Component,
                         public PlayerItemLists,
                         public PlayerStatics,
                         public rooms::RoomCallbacks,
                         public world::MobQuarry,
                         public world::Traveller,
                         public world::GoldPicker {
  public:
    SPIRE_COMPONENT(PlayerController)
    using InventoryModel = spire::InventoryModel;
    using EquippedInventoryModel = spire::EquippedInventoryModel;
    using ShopItemModel = spire::ShopItemModel;

    // ---- record and spawn (player_controller.cpp) ----

    // Identity, status and mode flags. The four statuses and Username hold text; a status is
    // on when it reads "True".
    bool isDead = false;
    bool isFirstInventoryReload = true;
    bool isInSafe = true;
    bool isPkMode = false;
    std::string IsAdmin;
    std::string IsVIP;
    std::string IsHaveConsealPower;
    std::string IsConsealPower;
    std::string Username;
    bool menuactive = false, chatactive = false;
    bool focusing = false;
    bool isTeleporting = false;

    // Persisted place, class and currencies.
    int64_t LastPosX = 0, LastPosY = 0, LastPosZ = 0;
    int64_t LastClass = 1;  // 1 Melee, 2 Distance, 3 Magic
    int64_t TotalPower = 20;
    int64_t PlayerGold = 0, PlayerSoul = 0, PlayerRuby = 0;
    int64_t BaseInventorySlot = 0;
    int64_t BaseShopSlot = 0, CurrentShopSlot = 0;
    std::string selectedClass = "Melee";

    // Vital figures, levels and experience.
    int64_t PlayerBaseHealthX = 0;  // maximum health before the Zeus tank factor
    int64_t PlayerCurrentHealth = 0;
    int64_t PlayerBaseMana = 0;
    int64_t PlayerCurrentMana = 0;
    int64_t BaseLevel = 0, BaseLevelExp = 0, BaseLevelExpCap = 0;
    int64_t MeleeLevel = 0, MeleeExp = 0, MeleeExpCap = 0;
    int64_t MagicLevel = 0, MagicExp = 0, MagicExpCap = 0;
    int64_t DistanceLevel = 0, DistanceExp = 0, DistanceExpCap = 0;
    int64_t DefenseLevel = 0, DefenseExp = 0, DefenseExpCap = 0;

    // The maximum health: Zeus_tankBuff × PlayerBaseHealthX, rounded halves to even. Writing it
    // sets PlayerBaseHealthX.
    int64_t PlayerBaseHealth() const;
    void SetPlayerBaseHealth(int64_t value) { PlayerBaseHealthX = value; }

    // Combat, targeting and buffs.
    int32_t MageAutoType = 1, DistAutoType = 1;
    int32_t possibleDefTick = 0;
    float defTimer = 0;
    int32_t VIPStatCounter = 0, VIPDeffCounter = 0;
    float WalkSpeed = 400;
    float damageBuff = 1, damageBuffTimer = 0;
    float attackSpeedBuff = 1, attackSpeedBuffTimer = 0;
    float movementSpeedBuffPercentage = 1, movementSpeedBuffPercentageTimer = 0;
    float movementSpeedBuff = 0, movementSpeedBuffTimer = 0;
    float Zeus_BuffTimer = 0;
    float Zeus_damageBuff = 1, Zeus_tankBuff = 1;
    Ref<GameObject> target;
    float AutoAttackTimer = 2;
    float MeleeRange = 1.6f, DistanceRange = 5, MagicRange = 5.5f;

    // Skills and potions. The skill id (1 to 11) indexes skillDescs and names the sprite
    // "SkillSprites/Skill_<id>".
    static constexpr int kSkillDescCount = 24;
    std::array<std::string, kSkillDescCount> skillDescs;
    int32_t SelectedHPPotion = 0, SelectedMPPotion = 0;
    int32_t skillChanger_index = 0;
    int32_t newSkill_Index = 0;
    int32_t SelectedSkillFor1 = 2, SelectedSkillFor2 = 3, SelectedSkillFor3 = 1,
            SelectedSkillFor4 = 1;
    float MeleeSkill1Cooldown = 0, MeleeSkill1CooldownCap = 5;
    float MeleeSkill2Cooldown = 0, MeleeSkill2CooldownCap = 1;
    float MeleeSkill3Cooldown = 0, MeleeSkill3CooldownCap = 10;
    float DistSkill1Cooldown = 0, DistSkill1CooldownCap = 5;
    float AllSkill1Cooldown = 0, AllSkill1CooldownCap = 30;
    float AllSkill2Cooldown = 0, AllSkill2CooldownCap = 30;
    float DistSkill2Cooldown = 0, DistSkill2CooldownCap = 2;
    float DistSkill3Cooldown = 0, DistSkill3CooldownCap = 5;
    float MageSkill1Cooldown = 0, MageSkill1CooldownCap = 5;
    float MageSkill2Cooldown = 0, MageSkill2CooldownCap = 0.5f;
    float MageSkill3Cooldown = 0, MageSkill3CooldownCap = 0.5f;
    Ref<GameObject> MageSkill2_GO, MageSkill3_GO;
    float UsePotionCooldown = 0, UsePotionCooldownCap = 1.5f;

    // The cooldown and its cap of skill `id`; null for an id outside 1 to 11.
    float* SkillCooldown(int32_t id);
    float* SkillCooldownCap(int32_t id);

    // Timers, movement and network state.
    float reviveTimer = 0, reviveTimerCap = 20;
    Vector2 lastClickPos{0, 0};
    bool moving = false;
    rooms::NetworkIdentity* pv = nullptr;
    rooms::PropertyTable playerData;  // the properties last published by the local player
    Rigidbody2D* rb = nullptr;
    float syncTimer = 5;
    float eachSeconds = 1;
    Vector2 Last_RPCSetDir{0, -1};
    int32_t Last_RPCSetAni = 1;  // rig animation state

    std::string lastShop;  // owner of the personal shop last opened

    // Found at start.
    AudioSource* audioSource = nullptr;
    Animator* anim = nullptr;       // "Body"
    Animator* swordAnim = nullptr;  // "Body/Sword1"

    // Assigned by the object template. Widgets the template does not build yet stay null and
    // are skipped.
    GameObject* myCamera = nullptr;
    ui::Text* NameText = nullptr;  // overhead, every copy
    ui::Text* LevelText = nullptr;
    ui::Image* HealthBar = nullptr;
    ui::Text* BarNameText = nullptr;  // own status bar
    ui::Text* BarLevelText = nullptr;
    ui::Image* Main_HealthBar = nullptr;
    ui::Image* Main_ManaBar = nullptr;
    ui::Image* ExpBar = nullptr;
    ui::Text* HealthText = nullptr;
    ui::Text* ManaText = nullptr;
    ui::Text* msText = nullptr;  // ping
    ui::Text* serverName = nullptr;
    ui::Image* StatsMenu_BaseBar = nullptr;
    ui::Image* StatsMenu_MeleeBar = nullptr;
    ui::Image* StatsMenu_DistanceBar = nullptr;
    ui::Image* StatsMenu_MagicBar = nullptr;
    ui::Image* StatsMenu_DefenseBar = nullptr;
    ui::Text* StatsMenu_BasePerc = nullptr;
    ui::Text* StatsMenu_MeleePerc = nullptr;
    ui::Text* StatsMenu_DistancePerc = nullptr;
    ui::Text* StatsMenu_MagicPerc = nullptr;
    ui::Text* StatsMenu_DefensePerc = nullptr;
    ui::Text* StatsMenu_BaseLevel = nullptr;
    ui::Text* StatsMenu_MeleeLevel = nullptr;
    ui::Text* StatsMenu_DistanceLevel = nullptr;
    ui::Text* StatsMenu_MagicLevel = nullptr;
    ui::Text* StatsMenu_DefenseLevel = nullptr;
    ui::Text* StatsMenu_CurrExp = nullptr;
    ui::Text* StatsMenu_NextExp = nullptr;
    ui::Text* StatsMenu_Speed = nullptr;
    ui::Text* StatsMenu_Gold = nullptr;
    ui::Text* StatsMenu_Soul = nullptr;
    ui::Text* StatsMenu_Ruby = nullptr;
    std::array<ui::Text*, 15> DetailsMenuLabels{};  // DetailsMenu_1 to DetailsMenu_15
    ui::Text* DetailsMenu_TD = nullptr;
    std::array<ui::Image*, 4> SkillSlotButton{};  // SkillSlot1Button to SkillSlot4Button
    std::array<ui::Image*, 4> SkillSlotMenu{};    // SkillSlot1Menu to SkillSlot4Menu
    // SkillSlot1ButtonBG to SkillSlot4ButtonBG: the frames of the skills-menu slots, tinted red
    // while their slot is being changed.
    std::array<ui::Image*, 4> SkillSlotButtonBG{};
    ui::Toggle* ConsealPower_Toggle = nullptr;
    ui::Text* ConsealPower_Toggle_Text = nullptr;
    ui::Image* PvpToggleButton = nullptr;
    SpritePtr PvpButtonSprite_Protected, PvpButtonSprite_PkOn, PvpButtonSprite_PkOff;

    // The spawn sequence, on every copy.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // Puts the starting body armour ("ThiefClothes") on the rig, when the rig has it.
    void StartingMakeUp();
    // The four skill buttons and skill-menu slots show "SkillSprites/Skill_<id>" of their slot.
    void SetSkillSprites();
    // Leaves the room and loads the lobby; also what losing the connection does.
    void ExitToLobby();
    void OnDisconnected(rooms::DisconnectCause cause) override;
    // A copy that started before its owner had published its properties takes them when they
    // arrive, once.
    void OnPlayerPropertiesUpdate(const rooms::Player& player,
                                  const rooms::PropertyTable& changed) override;
    // Remote calls (all clients). forceToDC forgets the password, leaves the room and the lobby
    // and loads the login scene; the message is not shown.
    void forceToDC(std::string message);
    void notifyAll(std::string message);
    void GTFN(std::string message);
    // Who a notice to everyone reaches on this client: the player of every object tagged
    // "Player", then this object once more.
    std::vector<PlayerController*> NoticeReceivers();

    // The equipped total of `keyy` for selectedClass; 0 when absent.
    int32_t getValueFromEquippedItemsAttributes(std::string_view keyy) const;

    // Whether the room `roomName` is a safe zone (a substring test on "Town", "Floor_1",
    // "Floor_5", "Floor_10").
    static bool IsSafeRoom(std::string_view roomName);
    // `name` as the labels show it: every "i" becomes the dotless "ı".
    static std::string ShownName(std::string_view name);

    // ---- frame loop and movement (player_frame.cpp) ----

    // Assigned by the object template, like the widgets above.
    ui::Image* _HPPotion = nullptr;
    ui::Image* _MPPotion = nullptr;

    // The frame step of the local player; copies of other players run none.
    void Update() override;
    // Remote calls (all clients buffered), on every copy.
    void RPCSetDir(Vector2 dir);
    void RPCSetAni(int32_t state);
    void RPCSetAnimTrigger(std::string trigger);
    void RPCSetAnimAttack();
    // Runs `OnSuccess` after `focusTime` seconds when the player has not moved and nothing
    // cleared `focusing` meanwhile.
    Routine FocusingOn(std::function<void()> OnSuccess, float focusTime);

    // The facing towards a goal `delta` away: the larger axis decides; (0, 0) on a tie.
    static Vector2 FacingTowards(Vector2 delta);
    // The walking speed from the level, the equipped "Speed" and the running speed buffs.
    float ComputeWalkSpeed() const;
    // While the maximum health stays 0 the reload repeats at most once in this many seconds, so
    // one bad record does not flood the services every frame.
    static inline float reloadInterval = 1;

    // ---- stats, experience, levelling (player_stats.cpp) ----

    // Adds base experience (owner only) with the VIP bonus, taking every level-up the game
    // service reports, heard once per gain. At most maxLevelUpsPerGain passes, so a service that
    // keeps answering a cap of 0 cannot hold the frame forever.
    void GainLevelExp(int64_t amount);
    static inline int maxLevelUpsPerGain = 1000;
    // Remote call (all clients): a copy of another player takes its new level and health.
    void lvlUp();
    // Persists the character at the game service and takes back the service's figures.
    Routine SyncronizeStats();
    // Remote call: a copy of another player redraws its overhead health bar.
    void SyncronizeMe();
    void refreshStats();
    void RefreshDetails();
    void RefreshHealthUI();
    void RefreshMana();

    // The health bar colour for a ratio of current to maximum health.
    static Color HealthColor(float ratio);

    // ---- menus, popups, notifications (player_menus.cpp, player_screen.cpp) ----

    // The five pages the link buttons open in the platform's browser; set once at start-up.
    struct MenuLinks {
        std::string youtube, facebook, twitter, instagram, discord;
    };
    static MenuLinks menuLinks;

    // The player's screen. The main menu object itself is the child
    // "MainCamera/CanvasPriv/Menu"; the pages below are inside it.
    GameObject* MainUI = nullptr;
    GameObject* MenuButton = nullptr;
    GameObject* ChatButton = nullptr;
    GameObject* ChatUI = nullptr;
    GameObject* InventoryMenu = nullptr;
    GameObject* StatsMenu = nullptr;
    GameObject* DetailsMenu = nullptr;
    GameObject* SkillsMenu = nullptr;
    GameObject* ShopMenu = nullptr;
    GameObject* ServersMenu = nullptr;
    GameObject* CreditsMenu = nullptr;
    GameObject* ComingSoonMenu = nullptr;
    GameObject* SettingsMenu = nullptr;
    GameObject* ItemWindow = nullptr;  // the item window's panel
    ui::Text* WarningMessage = nullptr;
    ui::Text* NotifyMessage = nullptr;

    // The menu toggles act only on the object this client owns.
    void MenuToggle();
    void InvToggle();
    void ChatToggle();
    void OpenInventoryMenu();
    void OpenStatsMenu();
    void OpenDetailsMenu();
    void OpenSkillsMenu();
    void OpenShopMenu();
    void OpenServersMenu();
    void OpenCreditsMenu();
    void OpenComingSoon();
    void OpenSettingsMenu();
    // Asks for confirmation; yes runs ExitMenu_Confirmed.
    void ExitMenu();
    // Forgets the password, leaves the room and the lobby, disconnects and loads "LoginScene".
    void ExitMenu_Confirmed();
    // Timed routines, started by the caller: the message shows at once and the line is hidden
    // and emptied when 2 (Warning) or 10 (Notify) game seconds have passed since this start,
    // even if a newer message replaced the text meanwhile.
    Routine Warning(std::string message);
    Routine Notify(std::string message);
    void Youtube();
    void Facebook();
    void Twitter();
    void Instagram();
    void Discord();

    // The page the main menu shows now, or nullptr.
    GameObject* ShownMenuPage() const;

    // ---- pointer input and targeting (player_input.cpp) ----

    // The service characters' panels.
    GameObject* PersonalShopMenu = nullptr;
    GameObject* BlacksmithMenu = nullptr;
    GameObject* GearMerchantMenu = nullptr;
    GameObject* SuppliesMerchantMenu = nullptr;
    GameObject* ZeusMenu = nullptr;
    GameObject* TowerMenu = nullptr;

    // Service characters open their panels only nearer than this (world units, depth ignored).
    static constexpr float kServiceReach = 3;

    // Whether the primary pointer went down this frame on the world: a press on the UI is the
    // UI's alone and reaches neither handler.
    bool PressedOnWorld() const;
    // The pointer's place in the world, through this player's camera, depth ignored.
    Vector2 PointerWorldPoint() const;
    // The interaction handler: chooses or drops a target, opens a service character's panel or a
    // player's personal shop under `point`.
    void InteractionClick(Vector2 point);
    // The movement handler: sets a walking goal at `point` unless a wall is on the way or
    // something that is not walked onto lies under it.
    void MovementClick(Vector2 point);

    // ---- drops and pickup (player_drop_collision_detector.cpp) ----

    // Gold walked over (owner only): PlayerGold += amount, GainGold at the service, refreshStats
    // and the gold's sound. An item granted by the pickup trigger plays the item's sound.
    void TakePickedGold(int64_t amount) override;

    // ---- combat classes and auto-attack (player_combat.cpp) ----

    // Assigned by the object template (BuildCombatParts): the hit sound of each class and the
    // templates of the floating numbers, inactive children of the player object.
    AudioClipPtr meleeClip, mageClip, distClip;
    GameObject* _DamagePopup = nullptr;
    GameObject* _ExpPopup = nullptr;
    GameObject* _HealPopup = nullptr;
    GameObject* _ManaShieldDamagePopup = nullptr;
    GameObject* _ManaRecoverPopup = nullptr;
    // Builds the parts above into this object; the template builder calls it once.
    void BuildCombatParts();

    // Class change of the local player: ends a running blizzard and mana shield (melee and
    // distance only), tells the game service (a blocking call whose failure changes nothing
    // here) and sends the class call to all clients buffered. LastClass stays as it is.
    void switchToMelee();
    void switchToDistance();
    void switchToMagic();
    // The switch of the stored LastClass (1 melee, 2 distance, 3 magic; others none): at spawn
    // and at the reload.
    void SwitchToStoredClass();
    // Remote calls (all clients buffered) and their local twins, on every copy: selectedClass
    // and the class's weapon on the rig (kept when the rig has no such weapon).
    void switchToMeleeRPC();
    void switchToDistanceRPC();
    void switchToMagicRPC();
    void switchToMelee_Local();
    void switchToDistance_Local();
    void switchToMagic_Local();

    // The figures of the damage formula for levels L (class) and B (base), the equipped
    // "Attack Power" P and "Damage" D: x, the expected damage, and the roll's bounds lo <= roll
    // < hi. No roll exists when lo > hi (x of -4 or less).
    struct DamageFigures {
        int64_t x, lo, hi;
    };
    static DamageFigures DamageFormula(int64_t L, int64_t B, int64_t P, int64_t D);
    // One damage roll with the current class's figures from a freshly seeded generator. Throws
    // std::out_of_range when no roll exists, which ends the attack that asked for it.
    float GetTrueDamage();
    // The expected damage x, without the roll (details menu).
    float TrueDamage();
    // One hit of `damage` on `target` (the wall test, the monster's or player's damage call,
    // the hit sound, training, the kill rewards). True when it killed a monster; a kill clears
    // `target`. isNAD marks the magic auto-attack, whose 2 mana a wall gives back.
    bool AttackWithDamege(int32_t damage, std::string damageType, bool isNAD);
    // The same on `_targett`, for skills that hit several objects: no wall test, no sound, and
    // `target` stays.
    bool AttackWithDamege_Targetted(int32_t damage, std::string damageType, GameObject* _targett,
                                    bool isNAD);
    // Remote call (all clients, on every copy): a floating number of kind `obj` (2 experience,
    // 3 healing, 4 mana-shield damage, 5 mana regained, anything else damage) at `position`;
    // nothing for an amount of 0 or less.
    void PopupMaker(Vector3 position, int32_t PointsAmount, int32_t obj);
    // The template of a kind of floating number.
    GameObject* PopupTemplate(int32_t obj) const;
    // The kill rewards of a monster whose owner credited this player's hit (owner's copy only):
    // the experience and mana numbers, the drops where it died, the experience, the heal on
    // kill, the mana on kill and the experience bar.
    void TakeMobKill(world::MobController& mob, Vector3 position) override;

    // ---- damage, death, revival (player_damage.cpp) ----

    bool IsDeadForMobs() const override { return isDead; }

    // The death screen's label with the soul price of reviving on the spot.
    ui::Text* ReviveHereBonePrice = nullptr;

    // Remote calls (all clients buffered); only the owner's copy acts, and not while dead: a
    // dead character takes no more hits, so it pays for one death once. Ordinary damage from a
    // player (`id` = its object) or a monster; true damage skips the defence value, "Resist"
    // and "Reflection" (`id` = the object credited with a kill).
    void takeDamage(int32_t damageAmount, int32_t id);
    void takeNPCDamage(int32_t damageAmount, int32_t id);
    void takeTrueDamage(int32_t damageAmount, int32_t id);
    void takeNPCTrueDamage(int32_t damageAmount, int32_t id);
    // Remote call on the killer's object: the owner pays its level in souls for the kill.
    void Murder();
    // Marks the player dead on every copy, shows the death screen with its countdown (with the
    // death's sound) and stores the character with full health and mana at the town's respawn
    // point.
    void Died();
    // The death screen's buttons, once the countdown has run out: back to the town, or on the
    // spot with a tenth of the maximum health for half the level in souls and 100 rubies. Either
    // revival is heard once.
    void Revive();
    void ReviveHere();
    // The player-killing button: off in safe zones, a switch elsewhere.
    void PvPToggle();

    // The defence value from the level, the defence level and the equipped "Armor".
    int64_t DefenceValue() const;
    // Where the town respawns a dead character.
    static constexpr Vector3 kTownRespawnPoint{61, 35, 0};

    // ---- potions, healing, regeneration (player_potions.cpp) ----

    // The two quick buttons (owning client): drink the chosen potion from the inventory list,
    // heard as it is drunk; a refusal (cooldown, none left) plays nothing.
    void UseHP();
    void UseMP();
    // Chooses the potion of the health or mana button; other templates change nothing.
    void SelectPotion(int32_t ItemTemplateCode);
    // Remote calls (all clients buffered), applied by the owner alone.
    void heal(int32_t damageAmount);
    void regeneration(int32_t damageAmount);

    // What a potion template does: which button, the nominal amount, the cooldown it sets. A
    // template that is not a potion has a nominal amount of 0.
    struct PotionEffect {
        bool health = false;
        int64_t nominal = 0;
        float cooldown = 0;
    };
    PotionEffect PotionOf(int32_t itemTemplateCode) const;
    // The amount a potion gives: `strength` percent (80 to 99) of the nominal amount.
    static int64_t PotionAmount(int64_t nominal, int32_t strength);

    // ---- navigation (player_navigation.cpp) ----

    // Moves to another field or region: each signs the character in again, leaves the room and
    // loads the connecting scene. Town, GoTower and ChangeFloor first store the figures (full
    // health and mana, the landing point); a region change goes to the field the service last
    // recorded for the character. A move that goes ahead plays the teleport, except the dead
    // player's way to the town (the revival is heard instead).
    void Town() override;
    void GoTower(int32_t Level);
    void ChangeFloor(std::string newFloor) override;
    void Server1() override;
    void ServerGo(int32_t svv);
    // Enters the dungeon behind a door (its field name), from the door's prompt.
    void GoDungeon(std::string dungeonField);
    // Channels 5 seconds (town, tower) or 30 (elsewhere), then jumps to the field's safe point
    // if the player has not moved (PlaceInField, heard as a teleport).
    void TeleportToSafe();
    void CloseTowerMenu();
    bool IsLocalTraveller() const override;
    void PlaceInField(float x, float y) override;

    // ---- skills (player_skills.cpp, skill_sword_spin.*, skill_blizzard.*) ----

    // The slot buttons (owning client): run the skill in the slot; an id outside 1 to 11 does
    // nothing.
    void SkillSlot1();
    void SkillSlot2();
    void SkillSlot3();
    void SkillSlot4();
    // The eleven skills, ids 1 to 11 in this order.
    void MeleeSkill_1();
    void MeleeSkill_2();
    void MeleeSkill_3();
    void DistSkill_1();
    void AllSkill_1();
    void AllSkill_2();
    void DistSkill_2();
    void DistSkill_3();
    void MageSkill_1();
    void MageSkill_2();
    void MageSkill_3();
    Routine DashAttack(float x, float y);
    Routine ReverseDashAttack(float x, float y);
    Routine RapidSwordComb();
    Routine MultipleShot_Dist3();
    // The skills menu: choose the slot to change (again to leave), press a skill, confirm.
    void skillChangeMode(int32_t new_index);
    void newSkillSelected(int32_t skillindex);
    void newSkillSelectedConfimed();

    // What every use of a skill needs: its class ("" for any), a target, its mana cost.
    struct SkillRule {
        std::string skillClass;
        bool needsTarget;
        int64_t mana;
    };
    static const SkillRule& SkillRuleOf(int32_t id);

    // ---- inventory and equipment (player_inventory.cpp) ----

    // Assigned by the screen (inventory_screen.cpp): the grid's parent panel, the slot template
    // it copies (kept inactive outside the grid) and the nine equip slots, each an object with an
    // InventorySlotManager and its icon in the child "Image".
    GameObject* Inventory = nullptr;
    GameObject* ItemSlot = nullptr;
    GameObject* EquipSlots_Sword = nullptr;
    GameObject* EquipSlots_Bow = nullptr;
    GameObject* EquipSlots_Wand = nullptr;
    GameObject* EquipSlots_Gloves = nullptr;
    GameObject* EquipSlots_Hat = nullptr;
    GameObject* EquipSlots_Chestplate = nullptr;
    GameObject* EquipSlots_Panths = nullptr;
    GameObject* EquipSlots_Boots = nullptr;
    GameObject* EquipSlots_OffHand = nullptr;
    // The equip slot of an item type, or nullptr for a type that is not worn.
    GameObject* EquipSlotOfType(int32_t itemTypeCode) const;

    // Canvas units per layout unit of the grid: it is 8.7 units wide, a row 1.1 units high.
    static constexpr float kInventoryUnit = 110;
    static constexpr int kInventoryColumns = 8;
    // A new slot of the item-slot prefab at place `index` of `grid` (rows of kInventoryColumns),
    // shown, its button opening the slot's window.
    GameObject* NewGridSlot(GameObject* grid, size_t index) const;
    // The grid shows at most this many slots, whatever the capacity reads.
    static inline int64_t maxInventorySlotsShown = 1000;

    // Fetches the inventory, the equipment and the attribute totals (three blocking requests)
    // and rebuilds the grid and the equip slots from them. Owner's copy only.
    void RefreshInventory();
    // Fetches the attribute totals, recomputes the maximum health and mana, publishes them and
    // redraws the health bar.
    void ReloadEquipAttributes();
    // Dresses the rig in its default armour, "ArcherTunic [ShowEars]".
    void equipp();
    // The rig wears what myEquips holds: the look of the equipped chestplate, sword or wand and
    // bow, and the starting outfit where nothing is worn.
    void DressRigFromEquips();

    // ---- shops, merchants and blacksmith (player_shops.cpp, shop_screens.cpp) ----

    // The merchant the gear merchant's offers come from at the game service.
    static constexpr int32_t kGearMerchantShop = 1;
    // The sounds of a trade (the coin) and of a reroll (the anvil), set by BuildShopScreens.
    AudioClipPtr tradeClip, blacksmithClip;
    // Builds the four panels (GearMerchantMenu, SuppliesMerchantMenu, BlacksmithMenu,
    // PersonalShopMenu) and the sell popup into this object; BuildPlayerScreen calls it once.
    void BuildShopScreens();

    // The grids: each is rebuilt from a fresh list, one slot per entry.
    void RefreshInventoryOnGearMerchant(GameObject* Inv);
    // The gear merchant's sell grid alone, after a sale; ends after one frame.
    Routine RefreshInventoryOnGearMerchant_MT(GameObject* Inv);
    void RefreshInventoryOnPersonalShop(GameObject* Inv, std::string user);
    void RefreshInventoryOnBlacksmith(GameObject* Inv);
    // The supplies merchant's potions: the stackable offers of the gear merchant's shop.
    void RefreshSuppliesMerchant(GameObject* Inv);
    // Remote call (all clients buffered) on the object of the client that changed user's shop:
    // every client showing that shop rebuilds it and hides a window on the changed offer.
    void RefreshInventoryOnPersonalShop_RPC(std::string user, int32_t _itemCode);
    void OpenGearMerchantBuyMenu();
    void OpenGearMerchantSellMenu();
    void CloseGearMerchant();
    void CloseSuppliesMerchant();
    void CloseBlacksmith();
    void ClosePersonalShop();

    // A shop grid rests this many canvas units inside its frame's top-left corner; it is built
    // 9 layout units higher, and every rebuild but the remote call's puts it back to rest.
    static constexpr float kShopGridInset = 10;
    static constexpr float kShopGridBuiltRise = 9;
    // A shop grid's height in layout units for `entries` entries: 6.0 up to 40, then a row of
    // 1.1 per 8 entries and one more.
    static float ShopGridHeight(size_t entries);
    // The grids' paths under their panels.
    static constexpr const char* kGearBuyGrid =
        "BuyItemsWindow/Inv/Inventory/ItemsParentGearMerchantBuy";
    static constexpr const char* kGearSellGrid =
        "SellItemsWindow/Inv/Inventory/ItemsParentGearMerchantSell";
    static constexpr const char* kPersonalGrid =
        "SellItemsWindow/Inv/Inventory/ItemsParentPersonal";
    static constexpr const char* kBlacksmithGrid =
        "ItemWindowBlacksmith/Inv/Inventory/ItemsParentBlacksmith";
    static constexpr const char* kSuppliesGrid = "Inv/Inventory/ItemsParentSuppliesMerchant";
    // Plays `clip` on the player's audio source, when both are there.
    void PlayClip(const AudioClipPtr& clip);

    // ---- premium services and buffs (player_premium.cpp, premium_screen.cpp) ----

    // Ruby prices of the four services and the three blessings (types 1 to 3).
    static constexpr int64_t kVipPrice = 3490, kInventorySlotPrice = 980, kShopSlotPrice = 1480,
                             kConsealPowerPrice = 50000;
    static constexpr std::array<int64_t, 3> kBlessingPrices{100, 100, 200};
    // A blessing lasts this long, and a new one is taken only while the timer is below
    // kBlessingRenewal (four hours after the last ran out).
    static constexpr float kBlessingSeconds = 3600, kBlessingRenewal = -14400;
    static constexpr int64_t kGoldPerRuby = 100;

    // The exchange's two fields (built by the screen).
    ui::InputField* Exchange_Ruby = nullptr;
    ui::InputField* Exchange_Gold = nullptr;

    // The four services: each checks, then asks for confirmation; yes runs its confirmed twin,
    // which takes the price locally and asks the game service for the service (the service
    // takes the price itself in the same step).
    void buy7DaysVIP();
    void buy7DaysVIPConfirmed();
    void buyInventorySlot();
    void buyInventorySlotConfirmed();
    void buyShopSlot();
    void buyShopSlotConfirmed();
    void buyConsealPower();
    void buyConsealPowerConfirmed();
    // Remote call (all clients, not buffered): the player shows as VIP on every copy.
    void buy7DaysVIPConfirmed_RPC();
    // The level-concealing toggle: acts only when the power is owned, then follows the toggle.
    void Toggle_ConsealPower();
    void Toggle_ConsealPower_Confirmed();
    // Remote call (all clients, not buffered): "True" hides the level as "???", anything else
    // shows it.
    void ConsealPowerToggled(std::string tg);
    // The three blessings of Zeus: +20 % damage, +20 % health, +15 % of both, for an hour.
    void ZeusBuff_Strength();
    void ZeusBuff_Tankness();
    void ZeusBuff_Balanced();
    void CloseZeusMenu();
    // The exchange: the change events of the two fields rewrite the other one (the gold amount
    // to a multiple of 100); DoExchange asks, the confirmed twin sends the exchange.
    void ExcRubyOnChange();
    void ExcGoldOnChange();
    void DoExchange();
    void DoExchange_Confirmed();

    // The factors of a blessing type; 1 and 1 for any other type.
    struct BlessingFactor {
        float damage = 1, tank = 1;
    };
    static BlessingFactor BlessingFactors(int64_t type);

  private:
    // ---- record and spawn ----
    bool Owned() const;
    void SpawnOwned();
    void SpawnRemote();
    void SpawnBoth();
    void TakeCamera();
    // Steps the spawn and the reload share: every figure from the preference store (the skill
    // slots and the Zeus blessing included), the own position, labels and the properties.
    void ReadFiguresFromPreferences();
    void PlaceAtStoredPosition();
    void ShowNameAndLevel();
    void PublishPlayerProperties();
    void BindWidgets();
    // The owner's properties as this copy sees them; empty when unknown.
    rooms::PropertyTable OwnerProperties() const;
    bool m_awaitingOwnerProperties = false;

    // ---- frame loop and movement ----
    void Reload();
    void StepRevival(float dt);
    void StepCooldowns(float dt);
    void Walk(float dt);
    void StepAutoAttack();
    // Sends the facing or the rig state when it differs from the last one sent.
    void SendFacing(Vector2 facing);
    void SendState(int32_t state);
    float m_reloadWait = 0;

    // ---- menus and input ----
    // Shows `page` and hides the other seven pages and the item window; empties the OK popup.
    void ShowMenuPage(GameObject* page);
    bool IsOwnedHere() const;
    // Makes `candidate` the target, or drops it, by the rules shared by players and monsters.
    void ClickTarget(GameObject* candidate);
    void SetTarget(GameObject* newTarget);
    void ClearTarget();

    // ---- combat ----
    void RegisterCombatRpcs();
    // Applies the class `classText` with the weapon `weapon` in `slot` to this copy.
    void ApplyClass(const char* classText, RigSlot slot, const char* weapon);
    // Ends the blizzard and the mana shield, with their full cooldowns.
    void EndMageEffects();
    // The hit shared by both attack operations; `checkWalls` and `clearTargetOnKill` tell them
    // apart.
    bool ResolveHit(int32_t damage, const std::string& damageType, GameObject* victim, bool isNAD,
                    bool checkWalls, bool clearTargetOnKill);
    // The auto-attack's hit on a monster or a player, heard in the sound of `damageType`'s class.
    void PlayHitClip(const std::string& damageType);
    void Train(const std::string& damageType);
    void TakeKillRewards(world::MobController& mob, Vector3 at);
    // Creates the shot `resource` at the player (depth -1) flying to `goal`.
    void LaunchShot(const std::string& resource, Vector3 goal);

    // ---- damage ----
    void RegisterDamageCalls();
    enum class Hit { Player, Monster };
    // An ordinary hit after the defence value and "Resist"; sends the "Reflection" share back
    // to the attacker `id`.
    int64_t AfterDefences(int32_t damageAmount, int32_t id);
    // The steps every damage call shares from the mana shield on, with the damage `d`; a true
    // hit from a monster earns defence experience without the one-second limit and a true
    // hit's death keeps the target.
    void ApplyHit(int64_t d, int32_t id, Hit from, bool trueDamage);
    void DefenceTick(bool fromOrdinaryDamage);
    void DieOf(Hit from, bool trueDamage, int32_t id);
    void SendPopup(int64_t amount, int32_t kind);
    void DropSoulBag(int32_t souls);
    void ShowDeathScreen(bool dead);
    void ScaleReviveChoices(float scale);

    // ---- potions ----
    // The shared cooldown, the stack and the service: the amount drunk, or nothing when the
    // press is refused (cooldown, not the owner, none left).
    std::optional<int64_t> DrinkPotion(int32_t selected);
    // Sets "CurrentHealth" and "MaxHealth" in the player properties and publishes them.
    void PublishHealth();

    // ---- skills ----
    // The skills' state the scripted driver reads on any copy: cooldowns, buffs, the slots and
    // the effects a copy carries.
    static void RegisterSkillFields();
    void RunSkill(int32_t id);
    // The checks of every skill in their order, each failing one warning and ending the skill.
    bool SkillChecks(int32_t id, int64_t manaNeeded);
    void StartSkillCooldown(int32_t id);
    float TargetDistance() const;
    // Creates `resource` at the player and attaches it to the player on this client.
    void SpinAround(const std::string& resource);
    // Opens a switched effect (blizzard, shield) attached to the player on every client.
    void OpenAttachedEffect(const std::string& resource, Ref<GameObject>& slot, int32_t id);

    // ---- navigation ----
    // Sets the field, stores the figures (full health and mana, the experience, `at`) with it,
    // then leaves for it with the record copy `variant`.
    void MoveStoringFigures(std::string field, Vector3 at, RecordCopy variant);

    // ---- inventory ----

    // ---- shops ----
    void RegisterShopCalls();
    // Empty `grid` and fill it with one slot per entry (inventory entries with their stacks, or
    // offers, whose slots hold the offer and, in a personal shop, its item), sized by the
    // entries; `rest` puts it back at its resting place, the top of its list.
    void FillShopGrid(GameObject* grid, const std::vector<InventoryModel>& entries, bool rest);
    void FillShopGrid(GameObject* grid, const std::vector<ShopItemModel>& offers, bool personal,
                      bool rest);
    // Empties `grid` and makes `count` slots in it, each bound for the driver; the slots.
    std::vector<GameObject*> MakeShopSlots(GameObject* grid, size_t count, bool rest);
    // Hides the item window and empties the OK popup, as every switch between shop lists does.
    void HideShopWindows();

    // ---- premium ----
    void RegisterPremiumRpcs();
    // The checks shared by the four services: the balance against `price`, then the question;
    // yes runs `confirmed`.
    void OfferService(int64_t price, const std::string& question,
                      void (PlayerController::*confirmed)());
    // Asks for the blessing of `type`, unless the last one is too recent.
    void OfferBlessing(int32_t type, const std::string& name);
    // Sets one status text in the player properties, so a player who joins later sees it.
    void PublishStatus(const std::string& key, const std::string& value);
    // The level label as every copy shows it: "???" while concealed.
    void ShowConcealedLevel();
};

}  // namespace spire
