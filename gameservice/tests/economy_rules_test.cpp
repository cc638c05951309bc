/*
 * Checks the built-in economy rules, the attribute rolls made from them and the errors for a
 * damaged rules text. The first two tests take their rules from DefaultRules; the last edits the
 * built-in text one place at a time and parses the result. Rolls are random, so they are repeated
 * many times and held to bounds rather than to exact values.
 */
#include "gameservice/economy_rules.h"

#include <gtest/gtest.h>

#include <set>

#include "gameservice/rules.h"
#include "item_rolls.h"

namespace spire::gameservice {
namespace {

// These numbers are spelled out again on purpose: changing one in the rules has to be matched
// here.
TEST(EconomyRulesTest, BuiltInRulesHoldTheDocumentedNumbers) {
    const EconomyRules rules = DefaultRules().economy;
    EXPECT_EQ(rules.vipSeconds, 7 * 24 * 3600);
    EXPECT_EQ(rules.blessingSeconds, 3600);
    EXPECT_EQ(rules.rerollGoldPerLineLevel, 15);
    EXPECT_EQ(rules.baseLevelsPerInventorySlot, 20);
    ASSERT_EQ(rules.classes.size(), 3u);
    // Families follow the merchant window's preview table (which shows no line for 72, a melee
    // token all the same); potions, bags and keys roll nothing.
    struct Case {
        int templateCode;
        const char* primary;  // nullptr: no family
    } cases[] = {
        {6, "Attack Power"}, {3, "Attack Power"}, {45, "Attack Power"}, {108, "Attack Power"},
        {9, "Armor"},        {95, "Armor"},       {54, "Max HP"},       {55, "Max MP"},
        {64, "Speed"},       {69, "Exp On Kill"}, {70, "Melee"},        {75, "Melee"},
        {72, "Melee"},       {80, "Distance"},    {81, "Magic"},        {90, "Defense"},
        {101, "Damage"},     {1, nullptr},        {49, nullptr},        {109, nullptr},
        {112, nullptr},      {113, nullptr},
    };
    for (const Case& c : cases) {
        const ItemFamily* family = rules.FamilyOf(c.templateCode);
        // A template without a family must give a null pointer, and there is no primary line to
        // look at.
        if (!c.primary) {
            EXPECT_EQ(family, nullptr) << c.templateCode;
            continue;
        }
        // Has to be an ASSERT, because the next line reads through the pointer.
        ASSERT_NE(family, nullptr) << c.templateCode;
        EXPECT_EQ(family->primary.at(0).name, c.primary) << c.templateCode;
    }
}

TEST(EconomyRulesTest, RollsStayWithinTheirScaledRangeAndNeverRepeatANameOnAnItem) {
    const EconomyRules rules = DefaultRules().economy;
    const AttributeRoll roll{"Armor", "Add", 2, 5, 10};
    // With 10 percent added per level, the range 2 to 5 stays as it is at level 0, becomes 4 to 10
    // at level 10 and 202 to 505 at level 1000.
    for (const int level : {0, 10, 1000}) {
        std::set<int64_t> seen;
        for (int i = 0; i < 400; ++i) {
            const int64_t v = RollValue(roll, level);
            EXPECT_GE(v, 2 * (100 + level * 10) / 100);
            EXPECT_LE(v, 5 * (100 + level * 10) / 100);
            seen.insert(v);
        }
        // Without this, a roll that returned the same value each time would pass the bounds above.
        EXPECT_GT(seen.size(), 1u) << "values vary";
    }
    // Scaling multiplies this value about a million times over, far past 32 bits, so the result
    // has to be cut back to the largest 32-bit number.
    EXPECT_EQ(RollValue({"x", "Add", 2147483647, 2147483647, 1000}, 100000), 2147483647)
        << "held within 32 bits";
    for (int i = 0; i < 50; ++i) {
        // The primary line comes first and the secondary ones follow, which the checks by index
        // below depend on.
        const auto lines = RollAttributes(rules, 34, 20);
        ASSERT_GE(lines.size(), 2u);  // the weapon family: one primary, one to three secondary
        ASSERT_LE(lines.size(), 4u);
        EXPECT_TRUE(lines[0].primary);
        // Holds secondary names only; the clash with the primary is tested separately against
        // lines[0].
        std::set<std::string> names;
        for (size_t k = 1; k < lines.size(); ++k) {
            EXPECT_FALSE(lines[k].primary);
            EXPECT_NE(lines[k].name, lines[0].name) << "a secondary line never repeats the primary";
            EXPECT_TRUE(names.insert(lines[k].name).second);
        }
    }
    // A template that rolls nothing gives an empty list, not an error.
    EXPECT_TRUE(RollAttributes(rules, 46, 20).empty());
}

TEST(EconomyRulesTest, ABrokenSectionNamesTheKey) {
    const std::string text(BuiltInRulesText());
    struct Case {
        // Each case swaps the text "from" for "to" and expects "key" somewhere in the error
        // message, which may be the whole message or just the part naming the place.
        std::string from, to, key;
    } cases[] = {
        {"vip_seconds = 604800", "vip_seconds = 0",
         "rules.toml: [economy] vip_seconds: must be between 1 and 315360000"},
        {"max_balance = 1000000000000000", "max_balance = -1", "[economy] max_balance"},
        {"reroll_gold_per_line_level = 15", "reroll_gold_per_line_level = \"15\"",
         "[items] reroll_gold_per_line_level"},
        {"templates = [[6, 8]]", "templates = [[8, 6]]",
         "rules.toml: [items.families[0]] templates[0]: must be [first, last]"},
        {"secondary_lines = [0, 0]", "secondary_lines = [0, 99]",
         "[items.families[0]] secondary_lines"},
        {"secondary_lines = [0, 0]", "secondary_lines = [0, 0]\nsecondary_line = 1",
         "rules.toml: [items.families[0]] secondary_line: unknown key"},
        {"name = \"Melee\"\nmin = 1", "name = \"Melee\"\nmn = 1\nmin = 1",
         "rules.toml: [items.secondary[11]] mn: unknown key"},
        {"name = \"Damage\"\nmin", "name = \"Damage\"\nvalue_type = \"Percent\"\nmin",
         "two value types"},
        {"Melee = [2,", "Melee = [\"x\",", "[items.classes] Melee[0]: must be a whole number"},
    };
    for (const Case& c : cases) {
        std::string broken = text;
        // Only the first match is replaced, which is why the secondary_lines cases expect
        // families[0].
        const size_t at = broken.find(c.from);
        // Fails with the searched text when the built-in rules have been reworded, so a case can't
        // pass without having broken anything.
        ASSERT_NE(at, std::string::npos) << c.from;
        broken.replace(at, c.from.size(), c.to);
        try {
            // The second argument is the name that opens the messages, as in "rules.toml:
            // [economy] vip_seconds".
            ParseRules(broken, "rules.toml");
            // Reached only when the parser let the broken text through.
            ADD_FAILURE() << "accepted " << c.to;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
        }
    }
}

}  // namespace
}  // namespace spire::gameservice
