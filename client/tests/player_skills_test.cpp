// Skills on the local player in the town, against a room service and a game-service stand-in on
// loopback: the checks in their order, the costs and cooldowns, the switched effects, and
// changing a slot in the skills menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/render/render_pass.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/ui.h"
#include "model/equipped_attributes.h"
#include "platform/frontend.h"
#include "player/mana_shield.h"
#include "player/ok_popup_controller.h"
#include "player/popup_controller.h"
#include "player/skill_blizzard.h"
#include "player_fixture.h"
#include "world/mob_controller.h"

namespace spire {
namespace {

class PlayerSkillsTest : public testing::PlayerRoomTest {
  protected:
    PlayerController* Ready(const std::string& cls, int64_t mana, int64_t maxMana = 1000) {
        PlayerController* p = Own();
        p->selectedClass = cls;
        p->PlayerCurrentMana = mana;
        p->PlayerBaseMana = maxMana;
        return p;
    }
    GameObject* TargetAt(PlayerController* p, Vector3 at) {
        GameObject* o = GameObject::Create("Target");
        o->GetTransform()->SetPosition(at);
        p->target = o->SelfRef();
        return o;
    }
    static std::string Warning(PlayerController* p) { return p->WarningMessage->text; }
    // A monster of the room at `at` with `health`, no armour.
    world::MobController* Monster(Vector3 at, float health) {
        GameObject* o = roomClient->InstantiateRoomObject("Kubby", at);
        if (!o) return nullptr;
        Frame();
        auto* mob = o->GetComponent<world::MobController>();
        mob->Armor = 0;
        mob->MaxHealth = mob->CurrentHealth = health;
        return mob;
    }
    // A weapon whose every roll is 4 or 5 at level 1 (Attack Power 10).
    static void Armed(PlayerController* p, const std::string& cls) {
        p->BaseLevel = 1;
        p->MeleeLevel = p->DistanceLevel = p->MagicLevel = 1;
        p->EquippedItemsAttributes[EquippedAttributeKey(cls, "Attack Power")] = 10;
    }
};

TEST_F(PlayerSkillsTest, TheChecksRunInTheirOrderAndEachFailureSpendsNothing) {
    Enter();  // the player stands at (12, 7)
    struct Case {
        const char* name;
        std::string cls;
        int32_t skill;
        bool target;
        float cooldown;
        int64_t mana;
        std::string warning;
    } cases[] = {
        {"no target: silent", "Magic", 1, false, 0, 500, ""},
        {"wrong class", "Magic", 1, true, 0, 500, "This skill is for Melee!"},
        {"wrong class before the cooldown", "Melee", 9, true, 3, 500, "This skill is for Magic!"},
        {"cooldown", "Distance", 7, false, 1, 500, "Skill is in cooldown!"},
        {"cooldown before the mana", "Melee", 3, false, 1, 0, "Skill is in cooldown!"},
        {"too far for rapid fire", "Distance", 4, true, 0, 500, "Too far!"},
        {"mana", "Melee", 3, false, 0, 99, "Not enough mana!"},
        {"any class, short of mana", "Magic", 6, false, 0, 249, "Not enough mana!"},
        {"shield opening needs 100 + max / 20", "Magic", 11, false, 0, 149, "Not enough mana!"},
    };
    for (const Case& c : cases) {
        PlayerController* p = Ready(c.cls, c.mana);
        p->WarningMessage->text.clear();
        p->target = nullptr;
        if (c.target) TargetAt(p, {12 + 6, 7, 0});
        *p->SkillCooldown(c.skill) = c.cooldown;
        p->SelectedSkillFor2 = c.skill;
        p->SkillSlot2();
        EXPECT_EQ(Warning(p), c.warning) << c.name;
        EXPECT_EQ(p->PlayerCurrentMana, c.mana) << c.name << ": nothing spent";
        EXPECT_FLOAT_EQ(*p->SkillCooldown(c.skill), c.cooldown) << c.name;
        *p->SkillCooldown(c.skill) = 0;
    }
    PlayerController* p = Ready("Melee", 500);
    for (int32_t id : {0, 12, -1}) {
        p->SelectedSkillFor1 = id;
        p->SkillSlot1();  // an empty or unknown slot does nothing
    }
    EXPECT_EQ(p->PlayerCurrentMana, 500);
}

TEST_F(PlayerSkillsTest, ADashOutOfReachSpendsTheManaWithoutACooldown) {
    Enter();
    PlayerController* p = Ready("Melee", 500);
    TargetAt(p, {12 + 6, 7, 0});
    p->MeleeSkill_1();
    EXPECT_EQ(p->PlayerCurrentMana, 440);
    EXPECT_FLOAT_EQ(p->MeleeSkill1Cooldown, 0);
    p->MeleeSkill_1();
    EXPECT_EQ(p->PlayerCurrentMana, 380) << "pressed again at once, it costs again";
    p->DistSkill_3();  // kite is for distance
    EXPECT_EQ(Warning(p), "This skill is for Distance!");
    p->selectedClass = "Magic";
    TargetAt(p, {12 + 8, 7, 0});
    p->MageSkill_1();
    EXPECT_EQ(p->PlayerCurrentMana, 320) << "a meteor reaches below 8 only";
    EXPECT_FLOAT_EQ(p->MageSkill1Cooldown, 0);
}

TEST_F(PlayerSkillsTest, TheBuffSkillsSetTheirBuffsAndCooldowns) {
    Enter();
    PlayerController* p = Ready("Distance", 600);
    p->AllSkill_1();
    EXPECT_FLOAT_EQ(p->damageBuff, 1.1f);
    EXPECT_FLOAT_EQ(p->damageBuffTimer, 10);
    EXPECT_FLOAT_EQ(p->AllSkill1Cooldown, 30);
    p->AllSkill_2();
    EXPECT_FLOAT_EQ(p->attackSpeedBuff, 0.8f);
    EXPECT_FLOAT_EQ(p->movementSpeedBuff, 20);
    EXPECT_FLOAT_EQ(p->movementSpeedBuffPercentage, 1.1f);
    EXPECT_FLOAT_EQ(p->movementSpeedBuffPercentageTimer, 20);
    EXPECT_EQ(p->PlayerCurrentMana, 600 - 200 - 250);
    // Level 7, nothing equipped: (3.5 + 200 + 20 flat) x 1.1.
    EXPECT_NEAR(p->ComputeWalkSpeed(), 245.85f, 0.01f);
}

TEST_F(PlayerSkillsTest, TheBlizzardPulsesWhileTheManaLastsThenClosesItself) {
    Enter();
    PlayerController* p = Ready("Magic", 100);
    p->MageSkill_2();
    ASSERT_TRUE(p->MageSkill2_GO);
    EXPECT_EQ(p->PlayerCurrentMana, 100) << "opening takes nothing";
    EXPECT_FLOAT_EQ(p->MageSkill2Cooldown, 0.5f);
    Blizzard* blizzard = p->MageSkill2_GO->GetComponent<Blizzard>();
    ASSERT_TRUE(blizzard);
    Frame();  // the first pulse comes in the first frame
    EXPECT_EQ(p->PlayerCurrentMana, 30);
    ASSERT_TRUE(FramesUntil([&] { return !p->MageSkill2_GO; }));
    EXPECT_TRUE(Logged("Froze 1"));
    EXPECT_EQ(p->PlayerCurrentMana, 30 + 1) << "closed a second later with the mana tick's point";
}

TEST_F(PlayerSkillsTest, ChangingASlotAsksThenStoresTheSkillsAtTheService) {
    Enter();
    PlayerController* p = Own();
    p->skillChangeMode(3);
    EXPECT_EQ(p->skillChanger_index, 3);
    p->skillChangeMode(3);
    EXPECT_EQ(p->skillChanger_index, 0) << "the chosen slot again leaves change mode";

    p->newSkillSelected(9);  // outside change mode: the description, as information
    ASSERT_TRUE(OKPopupController::current);
    EXPECT_EQ(OKPopupController::current->descriptionText->text, p->skillDescs[9]);

    p->skillChangeMode(2);
    p->newSkillSelected(9);
    ASSERT_TRUE(PopUpController::current);
    EXPECT_EQ(PopUpController::current->descriptionText->text,
              "Are you sure to change your skill?");
    Press("PopUpController.yesButton");
    EXPECT_EQ(p->SelectedSkillFor2, 9);
    EXPECT_EQ(p->skillChanger_index, 0);
    EXPECT_TRUE(Asked("sp_PlayerChangeSkills", "'deniz','4','9','6','7'"));
}

TEST_F(PlayerSkillsTest, ASkillInTwoSlotsCoolsDownOnceAFrame) {
    Enter();
    PlayerController* p = Own();
    p->SelectedSkillFor1 = p->SelectedSkillFor3 = 5;
    p->AllSkill1Cooldown = 10;
    p->MeleeSkill2Cooldown = 1;  // out of every slot: it keeps its time
    Frames(4);                   // one second
    EXPECT_FLOAT_EQ(p->AllSkill1Cooldown, 9);
    EXPECT_FLOAT_EQ(p->MeleeSkill2Cooldown, 1);
}

}  // namespace
}  // namespace spire

namespace spire {
namespace {

TEST_F(PlayerSkillsTest, ASwordDashThatKillsGivesItsManaBackAndStartsNoCooldown) {
    Enter();  // at (12, 7)
    PlayerController* p = Ready("Melee", 500, 500);
    Armed(p, "Melee");
    world::MobController* mob = Monster({14, 7, 0}, 3);
    ASSERT_TRUE(mob);
    p->target = mob->GetGameObject()->SelfRef();
    p->MeleeSkill_1();
    EXPECT_TRUE(mob->isDead);
    EXPECT_EQ(p->PlayerCurrentMana, 500) << "60 spent, 60 given back, capped at the maximum";
    EXPECT_FLOAT_EQ(p->MeleeSkill1Cooldown, 0) << "usable again at once";

    world::MobController* tough = Monster({14, 8, 0}, 1000);
    p->target = tough->GetGameObject()->SelfRef();
    const int64_t mana = p->PlayerCurrentMana;
    p->MeleeSkill_1();
    EXPECT_EQ(p->PlayerCurrentMana, mana - 60);
    EXPECT_FLOAT_EQ(p->MeleeSkill1Cooldown, 5);
    EXPECT_LT(tough->CurrentHealth, 1000) << "one hit at 100 %";
}

TEST_F(PlayerSkillsTest, AimGodShootsTheNearestLivingMonstersInReachADeadOneUsesNoShot) {
    Enter();  // at (12, 7); the distance reach is 5, aim god's 6
    PlayerController* p = Ready("Distance", 500);
    Armed(p, "Distance");
    world::MobController* dead = Monster({13, 7, 0}, 100);
    dead->isDead = true;
    world::MobController* near = Monster({14, 7, 0}, 100);
    world::MobController* far = Monster({16, 7, 0}, 100);
    world::MobController* beyond = Monster({19, 7, 0}, 100);  // 7 away
    const int64_t mana = p->PlayerCurrentMana;
    p->DistSkill_2();
    EXPECT_EQ(p->PlayerCurrentMana, mana - 60);
    Frame();
    EXPECT_LT(near->CurrentHealth, 100);
    EXPECT_LT(far->CurrentHealth, 100);
    EXPECT_FLOAT_EQ(beyond->CurrentHealth, 100) << "out of reach";
    EXPECT_FLOAT_EQ(dead->CurrentHealth, 100);
}

// The switched effects follow their caster and the blizzard's pulse hits the monsters inside it
// with floating numbers; a picture goes to SPIRE_SCREENSHOT_DIR when that is set.
TEST_F(PlayerSkillsTest, TheMagesEffectsFollowTheCasterAndThePulseHitsWhatIsInside) {
    Enter();  // at (12, 7)
    PlayerController* p = Ready("Magic", 900);
    Armed(p, "Magic");
    world::MobController* inside = Monster({13.5f, 7.5f, 0}, 500);
    world::MobController* outside = Monster({18, 7, 0}, 500);
    p->MageSkill_2();
    Frame();  // the shield's cooldown of 0.5 s from the blizzard's is not shared
    p->MageSkill_3();
    ASSERT_TRUE(p->MageSkill2_GO);
    ASSERT_TRUE(p->MageSkill3_GO);
    for (GameObject* effect : {p->MageSkill2_GO.Get(), p->MageSkill3_GO.Get()})
        EXPECT_EQ(effect->GetTransform()->Parent(), p->GetGameObject()->GetTransform());
    ASSERT_TRUE(FramesUntil([&] { return inside->CurrentHealth < 500; }));
    EXPECT_FLOAT_EQ(outside->CurrentHealth, 500);
    Frame();

    PhotographIfAsked("Skills.png");
}

}  // namespace
}  // namespace spire

namespace spire {
namespace {

// The objects named `name` that are shown now.
std::vector<GameObject*> Shown(const std::string& name) {
    std::vector<GameObject*> out;
    for (GameObject* o : Engine::Current().AllObjects())
        if (o->Name() == name && o->ActiveInHierarchy()) out.push_back(o);
    return out;
}

// What each skill shows, in the town with monsters about: the spinner's and the shout's blades
// turning on the caster, the rapid fire's arrow and aim god's three arrows leaving the caster for
// their monsters, the meteor on its way to the target. A picture of each goes to
// SPIRE_SCREENSHOT_DIR when that is set.
TEST_F(PlayerSkillsTest, EachSkillsEffectLeavesTheCasterOrTurnsOnIt) {
    Enter();  // at (12, 7)
    PlayerController* p = Own();
    Armed(p, "Melee");
    Armed(p, "Distance");
    Armed(p, "Magic");
    // Monsters tough enough to outlast every case, near and a few steps away.
    std::vector<world::MobController*> mobs;
    for (Vector3 at : {Vector3{13.5f, 7.4f, 0}, Vector3{10.6f, 6.3f, 0}, Vector3{15.5f, 8.5f, 0},
                       Vector3{16.5f, 6, 0}, Vector3{8.5f, 8, 0}}) {
        mobs.push_back(Monster(at, 100000));
        ASSERT_TRUE(mobs.back());
        // They hold their places, hit or not, so each case sees the same scene.
        mobs.back()->WalkAroundRange = 0;
        mobs.back()->NADTraceDistance = 100;
        mobs.back()->target = mobs.back()->bornPosition = at;
        mobs.back()->GetTransform()->SetPosition(at);
    }
    struct Case {
        const char* shot;
        std::string cls;
        int32_t skill;
        std::string effect;  // the effect object's name
        size_t count;        // how many show at the picture
        int frames;          // 60ths of a second from the press to the picture
        bool attached;       // turns on the caster rather than flying off
    } cases[] = {
        {"SkillSpinner.png", "Melee", 2, "Skill_2", 1, 5, true},
        {"SkillShout.png", "Melee", 3, "Skill_3", 1, 5, true},
        {"SkillRapidFire.png", "Distance", 4, "Dist_AutoAttack_4", 1, 21, false},
        {"SkillAimGod.png", "Distance", 7, "Dist_AutoAttack_4", 3, 2, false},
        {"SkillMeteor.png", "Magic", 9, "Mage_Skill_1", 1, 6, false},
    };
    const Vector3 caster = p->GetGameObject()->GetTransform()->Position();
    for (const Case& c : cases) {
        if (c.cls == "Melee") p->switchToMelee_Local();
        if (c.cls == "Distance") p->switchToDistance_Local();
        if (c.cls == "Magic") p->switchToMagic_Local();
        p->PlayerCurrentMana = p->PlayerBaseMana = 5000;
        p->GetGameObject()->GetTransform()->SetPosition(caster);
        // A melee target would draw the player away; the spins need none.
        p->target = nullptr;
        if (c.cls != "Melee") p->target = mobs[2]->GetGameObject()->SelfRef();  // 3.8 away
        p->AutoAttackTimer = 100;  // only the skill shoots
        *p->SkillCooldown(c.skill) = 0;
        p->SelectedSkillFor1 = c.skill;
        p->SkillSlot1();
        EXPECT_FLOAT_EQ(*p->SkillCooldown(c.skill), *p->SkillCooldownCap(c.skill)) << c.shot;
        for (int i = 0; i < c.frames; ++i) engine.Tick(1.f / 60);
        const std::vector<GameObject*> effects = Shown(c.effect);
        ASSERT_EQ(effects.size(), c.count) << c.shot;
        for (GameObject* effect : effects) {
            const Vector3 at = effect->GetTransform()->Position();
            if (c.attached) {
                EXPECT_EQ(effect->GetTransform()->Parent(), p->GetGameObject()->GetTransform())
                    << c.shot;
                EXPECT_NE(effect->FindChild("GO")->GetTransform()->LocalRotation(), 0)
                    << c.shot << ": turning";
            } else {
                EXPECT_GT((at - caster).Magnitude(), 0.3f) << c.shot << ": on its way";
            }
        }
        PhotographIfAsked(c.shot);
        // Until the effects and their floating numbers are gone, so the next case starts clear.
        ASSERT_TRUE(FramesUntil([&] { return Shown(c.effect).empty(); })) << c.shot;
        Frames(12);
    }
}

}  // namespace
}  // namespace spire
