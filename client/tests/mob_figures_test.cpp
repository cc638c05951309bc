// The monsters' rules as tables: the name multipliers, the figures from a room's level, the drop
// table, drop levels, the attack roll and the weighted pick; the template table the game loads
// and its refusals, checked against the monsters the level maps spawn.
#include "world/mob_figures.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/assets/tiled_map.h"
#include "engine/core/numbers.h"
#include "engine/core/random.h"
#include "world/level_scenes.h"
#include "world/mob_controller.h"
#include "world/mob_templates.h"

namespace spire::world {
namespace {

// Checks the rules that give a monster its strength, drops, label and colour, and then the
// template table that describes the monsters. A name gives multipliers, and these with the level
// from the room name give the figures. Drop tables are lists of "weight,item" texts: a roll walks
// their running total to pick an item, and DropLevel then sets that item's level. Header and Row
// build a usable table text for the parser tests to spoil. The last test compares the table the
// game loads with the monsters placed in the level maps.
TEST(MobFigures, LevelFiguresFollowTheNameAndTheRoomLevel) {
    // Health before the name's multiplier is max(1, 0.6 × L) × L + 100. At level 3 that is 1.8 × 3
    // + 100 = 105.4, and at level 10 it is 160, which the Knight's 1.5 raises to 240.
    struct Case {
        const char* name;
        bool rig;
        int32_t L;
        float health;
        int64_t exp;
        int32_t gold, damage, armour, dropCap;
    } cases[] = {
        // 1.5 × (6 × 10 + 100); 3 × 15 + 2; 1.2 × 18 = 21.6 → 22, + 3; 53 + 8; 43.7 → 44.
        {"DungeonKnight", true, 10, 240, 47, 25, 61, 44, 55},
        // The factor 0.6 × L is raised to 1: 1 × 1 + 100.
        {"Slime", false, 1, 101, 4, 5, 13, 4, 50},
        // Without the rig the name does not count.
        {"Knight", false, 10, 160, 17, 21, 61, 38, 55},
        // "Miner" comes before "Knight" in the keyword order.
        {"MinerKnight", true, 10, 160, 20, 93, 61, 34, 55},
        // Archer at 25: 0.85 × 475 = 403.75; 1.3 × 37.5 = 48.75 → 49; 1.2 × 45 = 54; 25 × 5.3 ×
        // 1.25 = 165.625 → 166; 0.85 × 95 = 80.75 → 81.
        {"VoidArcher", true, 25, 403.75f, 51, 57, 174, 81, 62},
        // Mage at 5: 0.75 × 115; 5 × 5.3 × 1.1 = 29.15 → 29, + 8.
        {"FrostMage", true, 5, 86.25f, 11, 12, 37, 15, 52},
        // Halves go to even: 1.5 × 3 = 4.5 → 4.
        {"Rabbit", false, 3, 105.4f, 6, 8, 24, 11, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LevelFigures f = FiguresForLevel(c.L, MultipliersFor(c.name, c.rig), false);
        EXPECT_EQ(f.level, c.L);
        // Health keeps its fraction, so it is compared as a float; the other figures are whole
        // numbers and must match exactly.
        EXPECT_FLOAT_EQ(f.maxHealth, c.health);
        EXPECT_EQ(f.killExp, c.exp);
        EXPECT_EQ(f.goldDropCount, c.gold);
        EXPECT_EQ(f.nadDamage, c.damage);
        EXPECT_EQ(f.armor, c.armour);
        // The cap is 50 plus half the level with the remainder dropped: level 25 gives 62 and
        // level 3 gives 51.
        EXPECT_EQ(f.dropCap, c.dropCap);
    }
}

TEST(MobFigures, TheLevelIsTheThirdPartOfTheRoomName) {
    // The parts are split at the underscores: S1Dungeon, deniz, 10. The region prefix stays in the
    // first part and does not shift the count.
    EXPECT_EQ(LevelOfRoom("S1Dungeon_deniz_10_3_77"), 10);
    EXPECT_EQ(LevelOfRoom("S2Tower_Floor_25"), 25);
    // A missing third part and one that is not a number fail with different exceptions, so callers
    // can tell a room without a level from a malformed one.
    EXPECT_THROW(LevelOfRoom("S1Town"), std::out_of_range);
    EXPECT_THROW(LevelOfRoom("S1Tower_Floor_x"), ParseError);
}

TEST(MobFigures, DungeonDropTableByLevelBand) {
    // Size and weight sum per band, with and without the rare entries.
    struct Case {
        // A floor table is the same list without the rare entries: at level 10 it has 12 entries
        // instead of 23, as the eleven of weight 5 are left out.
        int32_t L;
        bool floor;
        size_t entries;
        // The weight of the second and third entries grows by 100 a level and steps up at each
        // band: 8000 + 1000 = 9000 at level 10, 9000 + 10000 = 19000 at 100, and 10000 + 20000 =
        // 30000 at 200.
        int32_t sum;
        const char* first2;
    } cases[] = {
        {10, false, 1 + 2 + 8 + 11 + 1, 7500 + 2 * 9000 + 8 * 3000 + 11 * 5 + 5300, "9000,1"},
        {10, true, 1 + 2 + 8 + 1, 7500 + 2 * 9000 + 8 * 3000 + 5300, "9000,1"},
        {99, true, 12, 7500 + 2 * 17900 + 24000 + 7970, "17900,1"},
        {100, false, 1 + 2 + 3 + 8 + 5 + 11 + 11 + 1,
         7500 + 2 * 19000 + 1500 + 20000 + 2500 + 44 + 11 + 8000, "19000,46"},
        {150, true, 20, 7500 + 2 * 24000 + 1500 + 20000 + 2500 + 9500, "24000,46"},
        {200, false, 1 + 2 + 3 + 3 + 5 + 5 + 11 + 11 + 1,
         7500 + 2 * 30000 + 1500 + 7500 + 12500 + 2500 + 11 + 44 + 11000, "30000,48"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.L);
        const auto table = DungeonDropTable(c.L, c.floor);
        EXPECT_EQ(table.size(), c.entries);
        // A wrong weight would pass the size check but not this one.
        EXPECT_EQ(DropWeightSum(table), c.sum);
        EXPECT_EQ(table.front(), "7500,112");
        EXPECT_EQ(table[1], c.first2);
        EXPECT_EQ(table.back(), std::to_string(5000 + 30 * c.L) + ",109");
    }
    // The order of the 200 band: the rare 1s come before the rare 4s.
    const auto high = DungeonDropTable(200, false);
    // 1 + 2 + 3 + 3 + 5 + 5 = 19 entries come first, so index 19 is the first of the eleven 1s and
    // index 30 the first of the eleven 4s.
    EXPECT_EQ(high[19], "1,52");
    EXPECT_EQ(high[30], "4,51");
}

TEST(MobFigures, WeightedPickWalksTheRunningTotal) {
    const std::vector<std::string> table = {"3,7", "0,8", "2,9"};
    EXPECT_EQ(DropWeightSum(table), 5);
    // Weight 3 covers the rolls 0 to 2 and weight 2 covers 3 and 4. Item 8 has weight 0 and is
    // never picked, and a roll equal to the sum is past the end and gives nothing.
    const std::pair<int32_t, std::optional<int32_t>> picks[] = {
        {0, 7}, {2, 7}, {3, 9}, {4, 9}, {5, std::nullopt}};
    for (const auto& [r, expected] : picks) EXPECT_EQ(PickDrop(table, r), expected) << r;
    EXPECT_EQ(PickDrop({}, 0), std::nullopt);
    EXPECT_EQ(DropWeightSum({}), 0);
    // An entry needs both its parts, and the weight must be a number.
    EXPECT_THROW(ParseDropEntry("12"), ParseError);
    EXPECT_THROW(ParseDropEntry("a,3"), ParseError);
}

TEST(MobFigures, DropLevelsAndAttackRolls) {
    // Item 109 gets a quarter of the level, rounded down but at least 1: 7 gives 1 and 20 gives 5.
    // Item 112 gets the level plus 10 plus the key roll, so 10 with a roll of 9 gives 29. Item 46
    // keeps the level and ignores the roll.
    struct Level {
        int32_t itemTemplate, lvl, keyRoll, expected;
    } levels[] = {
        {109, 3, 0, 1},   {109, 20, 0, 5},  {109, 4, 0, 1},    {109, 7, 0, 1},
        {112, 10, 0, 20}, {112, 10, 9, 29}, {46, 150, 5, 150},
    };
    for (const Level& l : levels)
        EXPECT_EQ(DropLevel(l.itemTemplate, l.lvl, l.keyRoll), l.expected)
            << l.itemTemplate << " at " << l.lvl;

    // The fixed seed makes every run draw the same rolls. The sets keep each distinct result once,
    // so their ends and size show the range.
    RandomSource random(7);
    std::set<int32_t> fives, fifties;
    for (int i = 0; i < 2000; ++i) {
        fives.insert(AttackRoll(5, random));
        fifties.insert(AttackRoll(50, random));
    }
    EXPECT_EQ(fives, std::set<int32_t>{5});  // 5 × 120 / 100 = 6, excluded
    // The upper bound is 50 × 120 / 100 = 60 and is excluded, which leaves the ten values 50 to
    // 59.
    EXPECT_EQ(*fifties.begin(), 50);
    EXPECT_EQ(*fifties.rbegin(), 59);
    EXPECT_EQ(fifties.size(), 10u);
    // With no damage both bounds are 0; the roll must still return 0 rather than fail on an empty
    // range.
    EXPECT_EQ(AttackRoll(0, random), 0);
}

TEST(MobFigures, LabelAndHealthColour) {
    // Each "i" of the name is written as a dotless "ı"; the level is appended unchanged.
    EXPECT_EQ(MobController::LabelText("Goblin Miner", 3), "Goblın Mıner Lv.3");
    EXPECT_EQ(MobController::LabelText("Slime", 120), "Slıme Lv.120");
    // The pairs sit on either side of the two limits: the first colour still holds at 0.66, the
    // second from 0.65 down to 0.33, and the third from 0.32 to 0.
    struct Shade {
        float h;
        uint32_t rgb;
    } shades[] = {{1, 0x08d900},     {0.66f, 0x08d900}, {0.65f, 0xfb8e23},
                  {0.33f, 0xfb8e23}, {0.32f, 0xf8240d}, {0, 0xf8240d}};
    for (const Shade& s : shades) {
        const Color c = MobController::HealthColor(s.h);
        EXPECT_EQ(c, Color::FromRgb(s.rgb)) << s.h;
    }
}

// ---- the template table ---------------------------------------------------------------------

std::string Header() {
    std::string line;
    // The line is empty only before the first column, so tabs go between the names and not in
    // front of them.
    for (std::string_view column : kMobColumns)
        line += (line.empty() ? "" : "\t") + std::string(column);
    return line + "\n";
}

// A row with every column at a usable value and `changes` (column, value) applied.
std::string Row(std::vector<std::pair<std::string, std::string>> changes) {
    std::string line;
    for (std::string_view column : kMobColumns) {
        // "1" is usable in every numeric column; the columns that need text, a colour, a flag or a
        // drop list replace it below.
        std::string value = "1";
        if (column == "Name") value = "Bat";
        if (column == "MobName") value = "Bat";
        if (column == "Body") value = "winged";
        if (column == "Armour" || column == "Weapon") value = "-";
        if (column == "Colour" || column == "Accent") value = "#102030";
        if (column == "Is4DPlayer" || column == "isDungeonMob" || column == "isFloorMob")
            value = "false";
        if (column == "dropables") value = "10,1; 5,2";
        // Applied last, so a change wins over the defaults. A column name that is not in
        // kMobColumns is ignored without notice, so a misspelt change leaves the row as it was.
        for (const auto& [c, v] : changes)
            if (c == column) value = v;
        line += (line.empty() ? "" : "\t") + value;
    }
    return line + "\n";
}

TEST(MobTemplates, ParsesRowsAndRefusesWhatItCannotUse) {
    // The comment and the blank line in front of the header must be skipped, or the header would
    // not be found.
    const auto parsed = ParseMobTable("# a comment\n\n" + Header() + Row({{"MaxHealth", "75"}}));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].name, "Bat");
    EXPECT_EQ(parsed[0].body, MobBody::Winged);
    EXPECT_FLOAT_EQ(parsed[0].MaxHealth, 75);
    EXPECT_EQ(parsed[0].colour, 0x102030u);
    EXPECT_EQ(parsed[0].dropables, (std::vector<std::string>{"10,1", "5,2"}));

    struct Refusal {
        std::string text, message;
    } refusals[] = {
        {"", "no header row"},
        {"Name\tMobName\n", "line 1: no column \"Accent\""},
        {Header() + "Bat\n", "line 2: 1 cells for"},
        {"Name\tColour2\n", "line 1: unknown column \"Colour2\""},
        {Header() + Row({{"MaxHealth", "0"}}),
         "line 2, column \"MaxHealth\": health must be above 0"},
        {Header() + Row({{"NADDamage", "5.5"}}),
         "line 2, column \"NADDamage\": not a whole number"},
        {Header() + Row({{"Body", "dragon"}}), "line 2, column \"Body\": not a body"},
        {Header() + Row({{"Colour", "red"}}), "line 2, column \"Colour\": not a colour"},
        {Header() + Row({{"dropables", "10;2"}}), "line 2, column \"dropables\": not a drop entry"},
        {Header() + Row({{"GiveUpRange", "-1"}}), "column \"GiveUpRange\": must not be negative"},
        {Header() + Row({}) + Row({}), "line 3: \"Bat\" is listed twice"},
    };
    for (const Refusal& r : refusals) {
        // The failure is added only if the parser returns. Another type of exception is not caught
        // here and fails the test as well.
        try {
            ParseMobTable(r.text);
            ADD_FAILURE() << "accepted: " << r.message;
        } catch (const MobTableError& e) {
            EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << e.what();
        }
    }
}

TEST(MobTemplates, EveryMonsterTheMapsSpawnHasATemplate) {
    const std::vector<MobTemplate> templates = LoadMobTable(MobTablePath());
    std::set<std::string> names;
    for (const MobTemplate& t : templates) names.insert(t.name);
    std::set<std::string> spawned;
    for (const std::string& level : LevelSceneNames()) {
        const tiled::Map map = tiled::LoadMapFile(LevelMapPath(level));
        for (const tiled::ObjectLayer& layer : map.objectLayers)
            for (const tiled::Object& object : layer.objects)
                if (object.type == "MobSpawner") {
                    const std::string mob = object.properties.GetString("MobName");
                    spawned.insert(mob);
                    // This check does not stop the test, so one run names every monster without a
                    // template.
                    EXPECT_TRUE(names.contains(mob)) << level << " spawns " << mob;
                }
    }
    // Without a lower bound the test would also pass if no spawner were found in the maps.
    EXPECT_GE(spawned.size(), 30u);
    for (const char* family : {"Miner", "Knight", "Warrior", "Archer", "Mage", "Kubby"})
        EXPECT_TRUE(names.contains(family)) << family;

    for (const MobTemplate& t : templates) {
        SCOPED_TRACE(t.name);
        // Tower and dungeon monsters take their figures from the room; every other one needs
        // its own drop table or drops gold only.
        if (spawned.contains(t.name)) {
            EXPECT_TRUE(t.isDungeonMob);
        }
        // Both columns say whether the monster uses the rig, so they must agree in each row.
        EXPECT_EQ(t.Is4DPlayer, t.body == MobBody::Rig);
        if (t.body == MobBody::Rig) {
            EXPECT_FALSE(t.armour.empty());
        }
        // A monster walks up to its trace distance and attacks within its range. With the trace
        // distance the larger one, it would stop too far away to hit.
        EXPECT_LE(t.NADTraceDistance, t.NADRange) << "it must stand within reach";
    }
}

}  // namespace
}  // namespace spire::world
