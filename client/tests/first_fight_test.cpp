// A new character's first fight, with the figures the game service gives it: its starter weapon
// against a first-floor monster, in a room of a room service on loopback with the frame loop
// running both sides, and the weapons the merchant sells against the starter.
#include <gtest/gtest.h>

#include "model/equipped_attributes.h"
#include "player_fixture.h"
#include "tomlconfig/reader.h"
#include "world/mob_controller.h"
#include "world/mob_figures.h"

namespace spire {
namespace {

// What the game service's rules file (the one built into it) says of a new character and of the
// weapons' "Attack Power", read as data: the service's code is no part of the client.
struct ServiceRules {
    int64_t health = 0, mana = 0, weaponLevel = 0;
    std::array<int64_t, 3> weapons{};  // melee, distance, magic
    struct Family {
        std::vector<std::array<int64_t, 2>> templates;
        std::vector<std::array<int64_t, 3>> attackPower;  // min, max, growth percent
    };
    std::vector<Family> families;

    static ServiceRules Load() {
        const tomlconfig::File file = tomlconfig::File::Load(SPIRE_GAMESERVICE_RULES);
        ServiceRules rules;
        const tomlconfig::Table start = file.Section("start");
        start.Whole("health", rules.health, 1, INT32_MAX);
        start.Whole("mana", rules.mana, 0, INT32_MAX);
        start.Whole("weapon_level", rules.weaponLevel, 0, INT32_MAX);
        start.Wholes("weapons", rules.weapons, 0, INT32_MAX);
        for (const tomlconfig::Table& table : file.Section("items").List("families")) {
            Family family;
            table.Ranges("templates", family.templates, 0, INT32_MAX);
            for (const tomlconfig::Table& line : table.List("primary")) {
                std::string name;
                line.Text("name", name);
                if (name != "Attack Power") continue;
                std::array<int64_t, 3> roll{};
                line.Whole("min", roll[0], 0, INT32_MAX);
                line.Whole("max", roll[1], 0, INT32_MAX);
                line.Whole("growth_percent", roll[2], 0, 1000);
                family.attackPower.push_back(roll);
            }
            rules.families.push_back(std::move(family));
        }
        return rules;
    }

    // The "Attack Power" a new item of `templateCode` made at `level` carries at least and at
    // most: its family's primary lines of that name, each rolled in its range, then grown by
    // (100 + level x growth) / 100 and rounded down.
    std::pair<int64_t, int64_t> AttackPowerOf(int64_t templateCode, int64_t level) const {
        for (const Family& family : families) {
            bool holds = false;
            for (const auto& [first, last] : family.templates)
                holds = holds || (templateCode >= first && templateCode <= last);
            if (!holds) continue;
            std::pair<int64_t, int64_t> power{0, 0};
            for (const auto& [min, max, growth] : family.attackPower) {
                power.first += min * (100 + level * growth) / 100;
                power.second += max * (100 + level * growth) / 100;
            }
            return power;
        }
        ADD_FAILURE() << "template " << templateCode << " is in no family";
        return {0, 0};
    }
};

class FirstFightTest : public testing::PlayerRoomTest {
  protected:
    FirstFightTest() {
        SceneManager::Register("TowerFloor_1", app::WithJoiningGame([](spire::Scene&) {}));
    }
    // A new character's record in the preference store, so it spawns as one.
    static void StoreNewCharacter(const ServiceRules& rules, size_t classIndex) {
        namespace k = pref_keys;
        const std::pair<std::string_view, int64_t> figures[] = {
            {k::LastClass, static_cast<int64_t>(classIndex) + 1},
            {k::BaseLevel, 1},
            {k::BaseLevelExp, 0},
            {k::MeleeLevel, 1},
            {k::DistanceLevel, 1},
            {k::MagicLevel, 1},
            {k::DefenseLevel, 1},
            {k::PlayerBaseHealth, rules.health},
            {k::PlayerCurrentHealth, rules.health},
            {k::PlayerBaseMana, rules.mana},
            {k::PlayerCurrentMana, rules.mana},
            {k::ZeusBuffTimer, 0},
        };
        for (const auto& [key, value] : figures) ServiceWorker::setPrefInt(key, value);
    }
    // Our player as the service makes a new character, holding its starter weapon of the class
    // numbered `classIndex` from 0.
    PlayerController* NewCharacter(const ServiceRules& rules, size_t classIndex) {
        static constexpr const char* kClasses[] = {"Melee", "Distance", "Magic"};
        PlayerController* p = Own();
        p->BaseLevel = p->MeleeLevel = p->DistanceLevel = p->MagicLevel = p->DefenseLevel = 1;
        p->SetPlayerBaseHealth(rules.health);
        p->PlayerCurrentHealth = rules.health;
        p->PlayerCurrentMana = rules.mana;
        p->Zeus_BuffTimer = 0;
        p->Zeus_damageBuff = p->Zeus_tankBuff = 1;
        p->EquippedItemsAttributes.clear();
        const auto [power, most] =
            rules.AttackPowerOf(rules.weapons.at(classIndex), rules.weaponLevel);
        EXPECT_EQ(power, most) << "a starter weapon rolls one figure";
        p->EquippedItemsAttributes[EquippedAttributeKey(kClasses[classIndex], "Attack Power")] =
            static_cast<int32_t>(power);
        p->selectedClass = kClasses[classIndex];
        return p;
    }
};

// Each class in turn: 0 melee, 1 distance, 2 magic.
class FirstFightOfAClass : public FirstFightTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(FirstFightOfAClass, ANewCharacterKillsAFirstFloorMonsterBeforeItFalls) {
    const ServiceRules rules = ServiceRules::Load();
    const size_t classIndex = GetParam();
    StoreNewCharacter(rules, classIndex);
    Enter("Tower_Floor_1");
    PlayerController* me = NewCharacter(rules, classIndex);
    me->GetGameObject()->GetTransform()->SetPosition({0, 0, 0});
    // Within every class's reach: a melee character walks up to it, the others shoot from here.
    GameObject* object = roomClient->InstantiateRoomObject("Slime", {4, 0, 0});
    ASSERT_TRUE(object);
    Frame();
    auto* slime = object->GetComponent<world::MobController>();
    // The figures of level 1 (101 health, armour 4) and this client as the room's master.
    ASSERT_EQ(slime->Lvl, 1);
    const float health = slime->MaxHealth;
    // A bystander that nobody hits stays out of the fight.
    GameObject* rabbit = roomClient->InstantiateRoomObject("Rabbit", {-1.5f, 2, 0});
    ASSERT_TRUE(rabbit);

    // Every hit lands through the armour, and hits come as long as it lives.
    me->target = object->SelfRef();
    int hits = 0;
    float before = slime->CurrentHealth;
    bool photographed = false;
    const bool over = FramesUntil(
        [&] {
            if (slime->CurrentHealth < before) ++hits;
            before = slime->CurrentHealth;
            // The archer's fight as the monster comes on, its numbers over it and its bar down.
            const Vector3 a = slime->GetTransform()->Position(), b = me->GetTransform()->Position();
            const float apart = Vector2::Distance({a.x, a.y}, {b.x, b.y});
            if (classIndex == 1 && !photographed && hits >= 2 && apart < 3) {
                photographed = true;
                PhotographIfAsked("Fight.png");
            }
            return slime->isDead || me->isDead;
        },
        400);
    ASSERT_TRUE(over) << "after " << hits << " hits the monster has " << slime->CurrentHealth
                      << " of " << health;
    EXPECT_TRUE(slime->isDead);
    EXPECT_FALSE(me->isDead);
    EXPECT_GT(me->PlayerCurrentHealth, 0);
    // The figures' promise, whatever the rolls: at most 7 hits, so at most 8 strikes back.
    EXPECT_LE(hits, 7);
    EXPECT_FALSE(rabbit->GetComponent<world::MobController>()->targetPlayer);
}

INSTANTIATE_TEST_SUITE_P(EveryClass, FirstFightOfAClass, ::testing::Values(0, 1, 2));

TEST(FirstFight, EveryStarterWeaponHitsThroughTheArmourAndTheMerchantsWeaponsHitHarder) {
    const ServiceRules rules = ServiceRules::Load();
    const world::LevelFigures floor1 =
        world::FiguresForLevel(1, world::MultipliersFor("Slime", false), true);
    const int64_t level = 1;  // every track of a new character
    for (size_t c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        const int64_t starter = rules.AttackPowerOf(rules.weapons.at(c), rules.weaponLevel).first;
        const auto starterHit = PlayerController::DamageFormula(level, level, starter, 0);
        // The lowest roll through the armour, and the hits the monster's health needs at it.
        const int64_t worst = starterHit.lo - floor1.armor;
        ASSERT_GT(worst, 0) << "a starter hit of " << starterHit.lo << " against armour "
                            << floor1.armor;
        const int64_t hitsToKill = (static_cast<int64_t>(floor1.maxHealth) + worst - 1) / worst;
        // The monster's strongest strike through a new character's defence (levels 1, no armour).
        const int64_t defence = 2;  // 1 × 0.5 + 1 × 1.5
        const int64_t strike = floor1.nadDamage * 120 / 100 - 1 - defence;
        EXPECT_LT(hitsToKill * strike, rules.health)
            << hitsToKill << " hits to kill, each answered by up to " << strike;

        // The weapons sold from level 1: sword, bow, wand.
        const int64_t sold[] = {3, 4, 5};
        const int64_t weakest = rules.AttackPowerOf(sold[c], 1).first;
        const auto soldHit = PlayerController::DamageFormula(level, level, weakest, 0);
        EXPECT_GT(soldHit.lo, starterHit.hi - 1) << "its worst roll beats the starter's best";
    }
}

}  // namespace
}  // namespace spire
