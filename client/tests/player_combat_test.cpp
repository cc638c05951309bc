// The combat classes and the auto-attack, against a room service and a game-service stand-in on
// loopback: the damage formula with its rounding, class switches on the own copy and on others,
// hits on another player's copy with the buffs and the wall test, the auto-attack's shots and its
// mana, the shots' flight and removal, and the floating numbers.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/physics/collider2d.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "model/equipped_attributes.h"
#include "player/auto_attack_sprite_controller.h"
#include "player/damage_popup.h"
#include "player_fixture.h"
#include "world/mob_controller.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;

// The rows fix both the middle value x and the two roll bounds. In each of them lo equals x times
// 0.85 and hi equals x times 1.1, rounded to whole numbers: 143 gives 121.55 and 157.3, so 122 and
// 157. A negative x turns the order round, as -8 gives -7 and -9, and a hi below lo leaves nothing
// to roll.
TEST(DamageFormula, RollBoundsFollowTheirRoundingRules) {
    struct Case {
        int64_t L, B, P, D;
        int64_t x, lo, hi;
    } cases[] = {
        {1, 1, 10, 0, 5, 4, 6},          // 13 from the second part; 5.5 rounds to 6
        {1, 1, 1, 0, -8, -7, -9},        // too weak: no roll
        {1, 0, 5, 0, -4, -3, -4},        // 3.5 rounds up to 4; x = -4 has no roll
        {1, 0, 5, 1, -3, -3, -3},        // one roll only, lo itself
        {2, 0, 5, 0, -4, -3, -4},        // 4.5 rounds down to 4
        {10, 20, 30, 5, 143, 122, 157},  // "Attack Power" counts at most 20 in the product
        {40, 60, 45, 12, 404, 343, 444},
    };
    for (const Case& c : cases) {
        const auto f = PlayerController::DamageFormula(c.L, c.B, c.P, c.D);
        EXPECT_EQ(f.x, c.x) << c.L << " " << c.B << " " << c.P << " " << c.D;
        EXPECT_EQ(f.lo, c.lo) << c.L << " " << c.B << " " << c.P << " " << c.D;
        EXPECT_EQ(f.hi, c.hi) << c.L << " " << c.B << " " << c.P << " " << c.D;
    }
}

// Adds to the room fixture what a fight needs: equipped figures, a second player, a wall, and
// lists of the numbers and shots now in the scene. The tests count on the own player standing near
// (12, 7), so a target at (14, 7) is two units to its right and a wall at x = 13 lies between
// them.
class PlayerCombatTest : public testing::PlayerRoomTest {
  protected:
    // Writes straight into the attribute map under the key of class and attribute. A second call
    // for the same pair replaces the value, which lets a test change a weapon's power from row to
    // row.
    static void Equip(PlayerController* p, std::string_view cls, std::string_view attribute,
                      int32_t value) {
        p->EquippedItemsAttributes[EquippedAttributeKey(cls, attribute)] = value;
    }
    // A second player in the room with its own player object, and our copy of it.
    PlayerController* PeerPlayer(TestPeer& peer, Vector3 at = {14, 7, 0}) {
        // The properties go out before the object, so the name and class are on their way before
        // the copy appears. The object number is the first one in the actor's own range. A failed
        // join or a copy that never gets its name yields null, so callers must assert the result
        // before using it.
        auto joined = JoinPeer(peer);
        if (!joined) return nullptr;
        peer.Send(rooms::SetProperties{{{"Username", "ayse"}, {"LastClass", int64_t{3}}}});
        peer.Send(rooms::Instantiate{
            joined->actor * rooms::kObjectsPerActor + 1, "Player4D", {at.x, at.y, at.z}, 0, false});
        if (!FramesUntil([&] { return Copy() && Copy()->Username == "ayse"; })) return nullptr;
        Frame();
        return Copy();
    }
    // With a width of 0.5 and a height of 4, a wall at (13, 7) crosses the straight line between
    // attacker and target. The tag is set along with the collider. The caller destroys the wall if
    // later steps need a free line.
    static GameObject* Wall(Vector2 at) {
        GameObject* wall = GameObject::Create("Wall");
        wall->SetTag("Wall");
        wall->GetTransform()->SetPosition({at.x, at.y, 0});
        wall->AddComponent<BoxCollider2D>()->SetSize({0.5f, 4});
        return wall;
    }
    // Walks all objects of the engine but takes active ones only, so a list of size one means
    // exactly one number on display. The pointers are good only until the popup is removed.
    static std::vector<DamagePopUp*> Popups() {
        std::vector<DamagePopUp*> out;
        for (GameObject* o : Engine::Current().AllObjects())
            if (auto* popup = o->GetComponent<DamagePopUp>(); popup && o->ActiveInHierarchy())
                out.push_back(popup);
        return out;
    }
    // An object asked to go can stay in the engine's list until the frame is done. Skipping those
    // with a destroy request makes an empty result mean that no shot is in flight any more.
    static std::vector<AutoAttackSpriteController*> Shots() {
        std::vector<AutoAttackSpriteController*> out;
        for (GameObject* o : Engine::Current().AllObjects())
            if (auto* shot = o->GetComponent<AutoAttackSpriteController>();
                shot && !o->IsDestroyRequested())
                out.push_back(shot);
        return out;
    }
};

TEST_F(PlayerCombatTest, TheDamageRollStaysWithinItsBoundsAndEndsAnAttackWithoutOne) {
    Enter();
    PlayerController* p = Own();
    p->BaseLevel = 1;
    p->MeleeLevel = 1;
    p->DistanceLevel = 9;
    Equip(p, "Melee", "Attack Power", 10);
    std::set<float> rolls;
    // The bounds here are 4 and 6, and the upper one is never rolled, so just 4 and 5 may come up.
    // With two equally likely values, 200 rolls make it practically impossible to miss one, which
    // is why the set can be compared exactly.
    for (int i = 0; i < 200; ++i) rolls.insert(p->GetTrueDamage());
    EXPECT_EQ(rolls, (std::set<float>{4, 5}));
    // TrueDamage gives the middle value x without a roll, the 5 of the first row in the formula
    // test.
    EXPECT_EQ(p->TrueDamage(), 5);

    // Another class counts its own level and its own equipped figures.
    p->selectedClass = "Distance";
    EXPECT_EQ(p->TrueDamage(), -8) << "no distance weapon";
    Equip(p, "Distance", "Attack Power", 1);
    // With so weak a weapon the upper bound falls below the lower one. The roll then throws
    // instead of returning a number, so a caller that attacks has to be ready for the exception.
    EXPECT_THROW(p->GetTrueDamage(), std::out_of_range);
    p->selectedClass = "Nothing";
    Equip(p, "Nothing", "Attack Power", 10);
    // The same attack power of 10 gave 5 with melee level 1. The class name is only a key for the
    // equipped figures, so an unknown class still finds its weapon but adds no level.
    EXPECT_EQ(p->TrueDamage(), 3) << "level 0 for an unknown class";
}

TEST_F(PlayerCombatTest, ClassesSwitchOnEveryCopyAndEndTheMageEffectsOutsideMagic) {
    // Has to be stored before Enter, because the spawn reads it and picks the class from it. The
    // numbers used here are 2 for Distance and 3 for Magic.
    ServiceWorker::setPrefInt(pref_keys::LastClass, 2);
    Enter();
    PlayerController* p = Own();
    Rig4D* rig = Rig4D::On(p->GetGameObject());
    EXPECT_EQ(p->selectedClass, "Distance") << "the stored class applies at spawn";
    EXPECT_EQ(rig->Equipped(RigSlot::Bow), "FathersBow");
    EXPECT_TRUE(Asked("sp_PlayerSwitched", "'deniz','2'"));

    TestPeer peer;
    PlayerController* copy = PeerPlayer(peer);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->selectedClass, "Magic") << "from its owner's LastClass, locally";
    EXPECT_EQ(Rig4D::On(copy->GetGameObject())->Equipped(RigSlot::MeleeWeapon), "HermitWand");
    // The one request is the own player's switch at spawn. Setting up the copy's class must not
    // add another, or each client in the room would report a class change for somebody else's
    // player.
    EXPECT_EQ(RequestsOf("sp_PlayerSwitched"), 1u) << "a copy tells no one";

    // A running blizzard and mana shield: magic keeps them, melee ends them.
    // (Two networked objects that answer RPCDestroy stand in for the effects.)
    GameObject* blizzard = roomClient->Instantiate("Mage_AutoAttack_1", {12, 7, 0});
    GameObject* shield = roomClient->Instantiate("Mage_AutoAttack_2", {12, 7, 0});
    const int32_t blizzardNumber = blizzard->GetComponent<rooms::NetworkIdentity>()->ViewID();
    p->MageSkill2_GO = blizzard->SelfRef();
    p->MageSkill3_GO = shield->SelfRef();
    // The player's own references are cleared by the switch, so they cannot tell whether the
    // objects are really gone. These separate references turn false only when the objects
    // themselves are destroyed, which is checked after the next frame.
    const Ref<GameObject> blizzardLeft = blizzard->SelfRef(), shieldLeft = shield->SelfRef();
    p->switchToMagic();
    EXPECT_EQ(p->selectedClass, "Magic");
    EXPECT_EQ(rig->Equipped(RigSlot::MeleeWeapon), "HermitWand");
    EXPECT_TRUE(p->MageSkill2_GO);
    EXPECT_TRUE(Asked("sp_PlayerSwitched", "'deniz','3'"));
    p->switchToMelee();
    EXPECT_EQ(p->selectedClass, "Melee");
    EXPECT_EQ(rig->Equipped(RigSlot::MeleeWeapon), "RustedSword");
    EXPECT_FALSE(p->MageSkill2_GO);
    EXPECT_FALSE(p->MageSkill3_GO);
    // Ending the effects early also starts their full cooldowns, so leaving magic and coming back
    // does not make the two skills ready at once.
    EXPECT_EQ(p->MageSkill2Cooldown, p->MageSkill2CooldownCap);
    EXPECT_EQ(p->MageSkill3Cooldown, p->MageSkill3CooldownCap);
    EXPECT_EQ(p->LastClass, 2) << "a switch leaves the stored class";
    Frame();
    EXPECT_FALSE(blizzardLeft);
    EXPECT_FALSE(shieldLeft);

    // The other client saw the switches in order and the effects removed.
    std::vector<std::string> seen;
    // Only the own player's class switches and the destroy calls are kept, in order of arrival.
    // The expected list shows that the effects are removed before the switch to melee is
    // announced, and that the switch to magic removes nothing.
    for (const rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>())
        if (e.object == p->pv->ViewID() && e.method.starts_with("switchTo"))
            seen.push_back(e.method);
        else if (e.method == "RPCDestroy")
            seen.push_back(e.object == blizzardNumber ? "RPCDestroy blizzard"
                                                      : "RPCDestroy shield");
    EXPECT_EQ(seen, (std::vector<std::string>{"switchToMagicRPC", "RPCDestroy blizzard",
                                              "RPCDestroy shield", "switchToMeleeRPC"}));
}

// Follows one hit from the attacker to the takeDamage call that the other client receives. In
// these tests AttackWithDamege returns true only for a hit that kills a monster, so hits on a
// player give false even when they land; the calls seen by the peer tell the two apart.
TEST_F(PlayerCombatTest, AHitOnAPlayerCarriesTheBuffedDamageUnlessAWallOrNoWeaponStopsIt) {
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    PlayerController* victim = PeerPlayer(peer);
    ASSERT_TRUE(victim);
    p->target = victim->GetGameObject()->SelfRef();
    // Standing still, and no auto-attack of its own meanwhile.
    p->selectedClass = "Distance";
    // A timer this high does not run out during the test, so each takeDamage counted below comes
    // from an explicit call.
    p->AutoAttackTimer = 1e9f;
    // The calls go out at the end of a frame.
    const auto sent = [&](const std::string& method) {
        Frame();
        return CallsOf(peer, method);
    };

    EXPECT_FALSE(p->AttackWithDamege(10, "Melee", false)) << "no Attack Power";
    EXPECT_TRUE(sent("takeDamage").empty());

    // The weapon check looks at the selected class, not at the type passed with the hit: the type
    // stays "Melee" while the power that lets the hit through belongs to "Distance".
    Equip(p, "Distance", "Attack Power", 3);
    struct Case {
        int32_t damage;
        float damageBuff, zeus;
        int32_t dealt;
    } cases[] = {
        {10, 1.1f, 1.2f, 13},
        {10, 1, 1, 10},
        {15, 1.1f, 1, 16},  // 16.5 rounds to even
        {5, 1.1f, 1, 6},    // 5.5 too
    };
    for (const Case& c : cases) {
        p->damageBuff = c.damageBuff;
        p->Zeus_damageBuff = c.zeus;
        // Both buffs multiply the damage before it is rounded once: 10 * 1.1 * 1.2 is 13.2, sent
        // as 13. The call carries the attacker's view number as its second value, so the victim's
        // side knows who hit.
        EXPECT_FALSE(p->AttackWithDamege(c.damage, "Melee", false));
        const auto calls = sent("takeDamage");
        ASSERT_EQ(calls.size(), 1u) << c.damage;
        EXPECT_EQ(calls[0].object, victim->pv->ViewID());
        EXPECT_EQ(calls[0].params,
                  (std::vector<rooms::Value>{rooms::Value(c.dealt), rooms::Value(p->pv->ViewID())}))
            << c.damage << " " << c.damageBuff << " " << c.zeus;
    }
    EXPECT_EQ(p->possibleDefTick, 0) << "players give no training";

    // Through the hitbox as well: the skills hand over what they found.
    p->damageBuff = p->Zeus_damageBuff = 1;
    // The hitbox is a child object without being the player itself, yet the call still arrives at
    // the player's own view.
    EXPECT_FALSE(p->AttackWithDamege_Targetted(7, "Magic",
                                               victim->GetGameObject()->FindChild("Hitbox"), true));
    EXPECT_EQ(sent("takeDamage").size(), 1u);

    // A wall on the line: a warning, no call, and a magic auto-attack's mana comes back.
    Wall({13, 7});
    struct Blocked {
        const char* type;
        bool isNAD;
        int64_t manaBack;
    } blocked[] = {{"Magic", true, 2}, {"Magic", false, 0}, {"Distance", true, 0}};
    for (const Blocked& b : blocked) {
        p->PlayerCurrentMana = 40;
        // Nothing was paid before this direct call, so the refund shows as a gain: 40 becomes 42.
        // It needs both the magic type and isNAD set; magic without the flag, or a distance shot
        // with it, leaves the mana at 40.
        EXPECT_FALSE(p->AttackWithDamege(10, b.type, b.isNAD));
        EXPECT_EQ(p->PlayerCurrentMana, 40 + b.manaBack) << b.type << " " << b.isNAD;
        EXPECT_EQ(p->WarningMessage->text, "Can not attack due to an obstacle!");
    }
    EXPECT_TRUE(sent("takeDamage").empty());
    // Skills that name their target do not look for walls.
    EXPECT_FALSE(p->AttackWithDamege_Targetted(7, "Magic", victim->GetGameObject(), true));
    EXPECT_EQ(sent("takeDamage").size(), 1u);
}

TEST_F(PlayerCombatTest, HitsOnAMonsterTrainTheClassWhileTheyLeaveDefenceCredits) {
    Enter();
    PlayerController* p = Own();
    Equip(p, "Melee", "Attack Power", 3);
    GameObject* monster = roomClient->InstantiateRoomObject("Kubby", {14, 7, 0});
    ASSERT_TRUE(monster);
    Frame();
    auto* mob = monster->GetComponent<world::MobController>();
    // Enough health to outlast all the hits below, so no kill interferes with the training counts.
    mob->MaxHealth = mob->CurrentHealth = 1e6f;
    p->target = monster->SelfRef();
    p->AutoAttackTimer = 1e9f;

    // Armour at or above the hit gives no credits: no training.
    mob->Armor = 10;
    EXPECT_FALSE(p->AttackWithDamege(10, "Melee", false));
    // Damage 10 against armour 10 leaves nothing, so no credits arise and the experience stays at
    // its starting 5.
    EXPECT_EQ(p->possibleDefTick, 0);
    EXPECT_EQ(p->MeleeExp, 5);
    EXPECT_EQ(mob->CurrentHealth, 1e6f) << "the armour took all of it";

    struct Case {
        const char* vip;
        int64_t expAfter15;
    } cases[] = {{"True", 5 + 15 + 3}, {"False", 5 + 15}};
    for (const Case& c : cases) {
        p->IsVIP = c.vip;
        p->MeleeExp = 5;
        p->MeleeExpCap = 50;
        p->VIPStatCounter = 0;
        // One hit without armour is needed first to leave the credits, here 10 for the 10 points
        // that got through. The 14 hits that follow meet armour 50 and deal nothing, but still
        // train, which also shows that a hit does not use a credit up.
        mob->Armor = 0;
        EXPECT_FALSE(p->AttackWithDamege(10, "Melee", false));
        EXPECT_EQ(p->possibleDefTick, 10);
        // Later hits train on the credits even where the armour stops them.
        mob->Armor = 50;
        for (int hit = 2; hit <= 15; ++hit) EXPECT_FALSE(p->AttackWithDamege(10, "Melee", false));
        // Fifteen hits give 15 points, and a VIP gets 3 more, one for five hits: 5 + 15 + 3 is 23.
        // The cap of 50 is well above that, so no row reaches it early.
        EXPECT_EQ(p->MeleeExp, c.expAfter15) << "VIP " << c.vip;
        EXPECT_EQ(p->VIPStatCounter, 15);
        EXPECT_EQ(p->StatsMenu_MeleeLevel != nullptr, true);
    }
    // Reaching the cap persists the stats at once; the other tracks are their classes'.
    const size_t synced = RequestsOf("sp_PlayerSyncronizeWithField");
    // The last row ended without VIP at 20, so the next hit brings exactly one point and meets the
    // cap of 21. The count of requests taken before it shows that this very hit causes the save.
    p->MeleeExpCap = 21;
    EXPECT_FALSE(p->AttackWithDamege(10, "Melee", false));
    EXPECT_EQ(p->MeleeExp, 21);
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), synced + 1);
    const int64_t distance = p->DistanceExp;
    // The type passed with the hit decides which track grows, so melee stays at 21 although the
    // selected class has not been changed.
    EXPECT_FALSE(p->AttackWithDamege(10, "Distance", false));
    EXPECT_EQ(p->DistanceExp, distance + 1);
    EXPECT_EQ(p->MeleeExp, 21);
}

TEST_F(PlayerCombatTest, AKillPaysItsRewardsOnceAndLeavesTheDeadMonsterAlone) {
    Enter();
    PlayerController* p = Own();
    TestPeer peer;
    ASSERT_TRUE(JoinPeer(peer));
    Equip(p, "Melee", "Attack Power", 3);
    Equip(p, "Melee", "Exp On Kill", 4);
    Equip(p, "Melee", "HP On Kill", 6);
    Equip(p, "Melee", "MP On Kill", 7);
    GameObject* monster = roomClient->InstantiateRoomObject("Kubby", {14, 7, 0});
    ASSERT_TRUE(monster);
    Frame();
    auto* mob = monster->GetComponent<world::MobController>();
    mob->Armor = 0;
    mob->CurrentHealth = 8;
    mob->KillExp = 20;
    p->target = monster->SelfRef();
    p->AutoAttackTimer = 1e9f;
    p->PlayerCurrentMana = 40;
    p->BaseLevelExp = 30;
    p->BaseLevelExpCap = 120;
    // Empties what the peer has received so far, so the list checked after the kill starts with
    // the first attack.
    CallsOf(peer, "");

    // The two hits are the same; only the second takes the remaining health and returns true. All
    // rewards must hang on that one, since the tests below expect each of them once.
    EXPECT_FALSE(p->AttackWithDamege(5, "Melee", false)) << "still alive";
    EXPECT_TRUE(p->target);
    EXPECT_TRUE(p->AttackWithDamege(5, "Melee", false));
    EXPECT_FALSE(p->target) << "a kill drops the target";
    EXPECT_TRUE(mob->isDead);
    EXPECT_EQ(p->PlayerCurrentMana, 47);
    EXPECT_EQ(p->ManaText->text, "47/80");
    // Experience of the kill and its equipped bonus, with the VIP's fifth more.
    EXPECT_TRUE(Asked("sp_PlayerGetBaseExp", "'deniz','29'"));
    EXPECT_EQ(p->BaseLevelExp, 59);
    EXPECT_FLOAT_EQ(p->ExpBar->GetTransform()->LocalScale().x, 59.f / 120);
    // The numbers over the player: experience, the health of the kill healed, mana regained.
    std::map<std::string, std::string> shown;
    for (DamagePopUp* popup : Popups())
        if (popup->GetGameObject()->Name() != "DamagePopup")  // the monster's own numbers
            shown[popup->GetGameObject()->Name()] = popup->textmesh->text;
    EXPECT_EQ(shown, (std::map<std::string, std::string>{
                         {"_ExpPopup", "24"}, {"_HealPopup", "6"}, {"_ManaRecoverPopup", "7"}}));

    // The others see the numbers, the heal and the gold.
    Frame();
    std::vector<std::string> seen;
    // Animation and direction calls depend on movement and would make the list unsteady, so they
    // are left out. The last parameter is kept as a short mark: for PopupMaker it is the kind of
    // number (2 experience, 3 heal, 5 mana), for heal the amount.
    for (const rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>())
        if (e.object == p->pv->ViewID() && e.method != "RPCSetAni" && e.method != "RPCSetDir")
            seen.push_back(e.params.empty() ? e.method
                                            : e.method + " " + e.params.back().ToString());
    // The heal runs on the owner at once: its number and the health redraw come with it.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"RPCSetAnimAttack", "RPCSetAnimAttack", "PopupMaker 2",
                                        "heal 6", "PopupMaker 3", "SyncronizeMe", "PopupMaker 5"}));
    bool gold = false;
    // Draining one type of event leaves the others queued, so the gold is still found after the
    // calls have been read.
    for (const rooms::Instantiated& i : peer.Drain<rooms::Instantiated>())
        gold = gold || i.resource == "Gold";
    EXPECT_TRUE(gold);

    // The dead monster takes no more hits and pays nothing more.
    p->target = monster->SelfRef();
    EXPECT_FALSE(p->AttackWithDamege(5, "Melee", false));
    EXPECT_EQ(p->PlayerCurrentMana, 47);
    Frame();
    EXPECT_TRUE(CallsOf(peer, "heal").empty());
}

TEST_F(PlayerCombatTest, AMeleePlayerWalksUpToAMonsterAndHitsItUntilItDies) {
    Enter();
    PlayerController* p = Own();
    p->BaseLevel = p->MeleeLevel = 1;
    p->Zeus_damageBuff = 1;
    Equip(p, "Melee", "Attack Power", 10);  // 4 or 5 a hit
    GameObject* monster = roomClient->InstantiateRoomObject("Kubby", {16, 7, 0});
    ASSERT_TRUE(monster);
    Frame();
    auto* mob = monster->GetComponent<world::MobController>();
    mob->Armor = 0;
    mob->CurrentHealth = 20;
    mob->KillExp = 10;
    p->target = monster->SelfRef();
    const int64_t exp = p->BaseLevelExp;
    // At 4 or 5 a hit, 20 health take four or five hits, after the walk from x = 12 towards 16.
    // The 80 frames of a quarter second allow 20 seconds for it.
    ASSERT_TRUE(FramesUntil([&] { return mob->isDead; }, 80));
    EXPECT_FALSE(p->target);
    EXPECT_EQ(p->BaseLevelExp, exp + 12) << "the kill's experience, a VIP's fifth more";
    EXPECT_GT(p->MeleeExp, 5) << "the hits trained melee";
    // No target, no more attacks.
    const float timer = p->AutoAttackTimer;
    Frames(8);
    // Eight frames take 2 seconds off the timer; 1.9 leaves room for float error. An attack would
    // have set the timer back up, so the steady fall proves that none happened.
    EXPECT_LT(p->AutoAttackTimer, timer - 1.9f);
}

// Runs the attack through the frame update instead of calling it directly. With level 1 and power
// 10 the roll is 4 or 5; with power 1 there is no roll, and the shot and its cost must still
// appear.
TEST_F(PlayerCombatTest, TheAutoAttackShootsHitsAndPaysItsMana) {
    Enter();
    PlayerController* p = Own();
    p->BaseLevel = 1;
    p->DistanceLevel = p->MagicLevel = 1;
    p->Zeus_damageBuff = 1;
    TestPeer peer;
    PlayerController* victim = PeerPlayer(peer);
    ASSERT_TRUE(victim);
    p->target = victim->GetGameObject()->SelfRef();

    struct Case {
        const char* what;
        const char* cls;
        int32_t attackPower;
        bool wall;
        const char* shot;  // a VIP's shots
        int64_t manaAfter;
        bool hits;
    } cases[] = {
        {"distance", "Distance", 10, false, "Dist_AutoAttack_4", 60, true},
        {"magic", "Magic", 10, false, "Mage_AutoAttack_2", 58, true},
        {"no roll: still a shot and the mana", "Magic", 1, false, "Mage_AutoAttack_2", 58, false},
        {"no roll at distance", "Distance", 1, false, "Dist_AutoAttack_4", 60, false},
        {"a wall gives the mana back", "Magic", 10, true, "Mage_AutoAttack_2", 60, false},
    };
    for (const Case& c : cases) {
        GameObject* wall = c.wall ? Wall({13, 7}) : nullptr;
        p->selectedClass = c.cls;
        Equip(p, c.cls, "Attack Power", c.attackPower);
        // Current and base mana are equal, so regeneration cannot hide the cost. A magic attack
        // then ends at 58, or back at 60 when the wall returns the 2 it paid.
        p->PlayerCurrentMana = 60;
        p->PlayerBaseMana = 60;  // the mana tick adds nothing
        p->AutoAttackTimer = 0;
        // Shots and calls of the row before are thrown away, since the checks below count exactly
        // one shot and at most one hit.
        peer.Drain<rooms::Instantiated>();
        CallsOf(peer, "");
        // The timer at 0 makes the attack due in this one frame. It is then set to 1 second, which
        // keeps a second shot from appearing while the row waits for the first to vanish.
        Frame();
        EXPECT_EQ(p->AutoAttackTimer, 1) << c.what;
        EXPECT_EQ(p->PlayerCurrentMana, c.manaAfter) << c.what;
        if (c.hits && c.manaAfter != 60) {
            EXPECT_EQ(p->ManaText->text, "58/60") << c.what;
        }
        const auto shots = peer.Drain<rooms::Instantiated>();
        ASSERT_EQ(shots.size(), 1u) << c.what;
        EXPECT_EQ(shots[0].resource, c.shot) << c.what;
        EXPECT_EQ(shots[0].position.z, -1) << c.what;
        const auto hits = CallsOf(peer, "takeDamage");
        ASSERT_EQ(hits.size(), c.hits ? 1u : 0u) << c.what;
        if (c.hits) {
            const int32_t dealt = hits[0].params[0].As<int32_t>();
            EXPECT_TRUE(dealt == 4 || dealt == 5) << c.what << " " << dealt;
        }
        // The shot reaches its goal two units away within a frame and is removed.
        ASSERT_TRUE(FramesUntil([&] { return Shots().empty(); }, 4)) << c.what;
        // The frame after it lets the removal take effect, so a later row would find the line free
        // again.
        if (wall) GameObject::Destroy(wall);
        Frame();
    }
    EXPECT_TRUE(Rig4D::On(p->GetGameObject())->Facing() == RigFacing::Right);
}

TEST_F(PlayerCombatTest, AShotFliesToItsGoalAtASteadySpeedAndGoesAfterThreeSeconds) {
    Enter();
    TestPeer peer;
    ASSERT_TRUE(JoinPeer(peer));
    struct Case {
        Vector3 goal;
        float rotation;
        int framesToGo;  // arrival, or the three seconds
    } cases[] = {
        {{12, 18, 0}, 90, 2},   // 11 units up: 5.5 a frame, then within 0.5
        {{-10, 7, 0}, 180, 4},  // 22 units left
        {{112, 7, 0}, 0, 13},   // never arrives: removed 3 seconds after its first frame
    };
    for (const Case& c : cases) {
        GameObject* shot = roomClient->Instantiate("Mage_Skill_1", {12, 7, -1});
        ASSERT_TRUE(shot);
        auto* flight = shot->GetComponent<AutoAttackSpriteController>();
        flight->target = c.goal;
        // All goals are at least 11 units away and one frame covers 5.5, so the shot surely still
        // exists for the checks after this frame.
        Frame();
        EXPECT_NEAR(shot->GetTransform()->Rotation(), c.rotation, 1e-3f);
        const Vector3 first = shot->GetTransform()->Position();
        // The distance is measured in the plane, and the depth of -1 has to stay as it was
        // although the goals have depth 0.
        EXPECT_NEAR(Vector2::Distance(first, Vector2{12, 7}),
                    std::min(5.5f, Vector2::Distance(c.goal, Vector2{12, 7})), 1e-3f);
        EXPECT_EQ(first.z, -1);
        int frames = 1;
        // The limit of 20 ends the loop if a shot never goes; the count then differs from the
        // expected one. The far goal is 100 units away, and 13 frames cover at most 71.5, so only
        // the time limit can remove that shot: its first frame plus twelve of a quarter second.
        while (!Shots().empty() && frames < 20) {
            Frame();
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToGo) << c.goal.x << "," << c.goal.y;
        // The removal must reach the other client too, or the shot would stay in its scene.
        EXPECT_FALSE(CallsOf(peer, "RPCDestroy").empty());
    }
}

TEST_F(PlayerCombatTest, FloatingNumbersShowPositiveAmountsRiseAndGrowThenFallAndShrink) {
    Enter();
    PlayerController* p = Own();
    // Zero and negative amounts create no object at all, whatever the kind.
    p->PopupMaker({1, 2, 0}, 0, 1);
    p->PopupMaker({1, 2, 0}, -4, 2);
    EXPECT_TRUE(Popups().empty());

    struct Kind {
        int32_t obj;
        // A pointer to a member lets the table name each template before a player is at hand; it
        // is resolved against p in the loop. Kind 7 falls back to the damage template, so six
        // kinds give five colours.
        GameObject* PlayerController::*templ;
    } kinds[] = {
        {1, &PlayerController::_DamagePopup},      {2, &PlayerController::_ExpPopup},
        {3, &PlayerController::_HealPopup},        {4, &PlayerController::_ManaShieldDamagePopup},
        {5, &PlayerController::_ManaRecoverPopup}, {7, &PlayerController::_DamagePopup}};
    std::set<std::string> colours;
    for (const Kind& k : kinds) {
        p->PopupMaker({1, 2, 0}, 37, k.obj);
        const auto shown = Popups();
        ASSERT_EQ(shown.size(), 1u) << k.obj;
        DamagePopUp* popup = shown[0];
        EXPECT_EQ(popup->GetGameObject()->Name(), (p->*k.templ)->Name());
        EXPECT_EQ(popup->textmesh->text, "37");
        EXPECT_EQ(popup->PointAmountt, 37);
        const Color c = popup->textmesh->color;
        colours.insert(std::to_string(c.r) + std::to_string(c.g) + std::to_string(c.b));
        // Removed at once, with a frame to finish it, because the next round expects to find
        // exactly one popup.
        GameObject::Destroy(popup->GetGameObject());
        Frame();
    }
    EXPECT_EQ(colours.size(), 5u) << "each kind has its colour";

    // 0.25 s frames: two rising and growing, two falling and shrinking, then gone.
    p->PopupMaker({1, 2, 0}, 12, 3);
    DamagePopUp* popup = Popups()[0];
    Transform* t = popup->GetGameObject()->GetTransform();
    struct Step {
        float y, scale;
    } steps[] = {{2.65f, 1.75f}, {3.3f, 2.5f}, {2.65f, 2.125f}, {2, 1.75f}};
    for (const Step& s : steps) {
        Frame();
        EXPECT_NEAR(t->Position().y, s.y, 1e-4f);
        EXPECT_NEAR(t->LocalScale().x, s.scale, 1e-4f);
        EXPECT_NEAR(t->LocalScale().y, s.scale, 1e-4f);
    }
    EXPECT_EQ(popup->moveYSpeedY, 1.3f);
    EXPECT_LE(std::abs(popup->moveYSpeedX), 0.5f);
    // The sideways speed differs from popup to popup within half a unit either way, so the
    // expected place is worked out from the value the popup holds instead of a fixed number.
    EXPECT_NEAR(t->Position().x, 1 + popup->moveYSpeedX * 3, 1e-4f);
    Frame();
    EXPECT_TRUE(Popups().empty());
}

}  // namespace
}  // namespace spire
