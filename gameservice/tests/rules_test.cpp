/*
 * Checks the game's built-in figures, the arithmetic of level caps and experience, and the errors
 * for a faulty rules text. The rules are parsed from a TOML text, and each track in them gives the
 * experience cap for a level, which ApplyExperience uses to turn experience into levels. The error
 * test damages the built-in text one fragment at a time, so its fragments have to match that text
 * exactly.
 */
#include "gameservice/rules.h"

#include <gtest/gtest.h>

#include <string>

#include "player_store.h"

namespace spire::gameservice {
namespace {

TEST(RulesTest, BuiltInRulesHoldTheStartingFiguresAndCaps) {
    const GameRules rules = DefaultRules();
    EXPECT_EQ(rules.heartbeatSeconds, 12);
    EXPECT_EQ(rules.start.field, "Town");
    EXPECT_EQ(rules.start.position, (std::array<int64_t, 3>{61, 35, 0}));
    EXPECT_EQ(rules.start.skills, (std::array<int64_t, 4>{2, 3, 1, 1}));
    EXPECT_EQ(rules.healthPerBaseLevel, 40);
    EXPECT_EQ(rules.manaPerBaseLevel, 50);
    const TrackRules& base = rules.Of(Track::Base);
    EXPECT_EQ(base.Cap(1), 100);
    EXPECT_EQ(base.Cap(2), 115);
    EXPECT_EQ(base.Cap(3), 132);  // 132.25 rounded down
    // A level below 1 gets the cap of level 1.
    EXPECT_EQ(base.Cap(0), 100);
    // Very high levels saturate instead of overflowing.
    TrackRules steep{1000, 1000, 100000};
    EXPECT_GT(steep.Cap(100000), 0);
}

// Each level's cap is subtracted as it is paid: 106 at level 1 leaves 56, then 56 - 55 leaves 1 at
// level 3, so two levels are gained. Negative experience becomes 0, and level 0 is raised to 1
// without counting as a gain.
TEST(RulesTest, ExperienceTakesEveryLevelItPaysFor) {
    const TrackRules track{50, 10, 4};  // caps 50, 55, 60, then the top level 4
    struct Case {
        long long level, exp;
        long long wantLevel, wantExp;
        int gained;
    } cases[] = {
        {1, 49, 1, 49, 0}, {1, 50, 2, 0, 1},    {1, 106, 3, 1, 2}, {1, -7, 1, 0, 0},
        {3, 60, 4, 0, 1},  {4, 1000, 4, 65, 0},  // top level: held just below the cap (66)
        {0, 10, 1, 10, 0},
    };
    for (const Case& c : cases) {
        // ApplyExperience changes both arguments in place, so it works on copies and the case
        // stays intact for the messages.
        long long level = c.level;
        long long exp = c.exp;
        EXPECT_EQ(ApplyExperience(track, level, exp), c.gained) << c.level << "/" << c.exp;
        EXPECT_EQ(level, c.wantLevel) << c.level << "/" << c.exp;
        EXPECT_EQ(exp, c.wantExp) << c.level << "/" << c.exp;
    }
}

// A misspelt section is reported through the keys missing from the right one, while an extra key
// is named itself.
TEST(RulesTest, ABrokenRulesFileNamesTheKey) {
    std::string text(BuiltInRulesText());
    struct Case {
        std::string from, to, key;
    } cases[] = {
        {"heartbeat_seconds = 12", "heartbeat_seconds = \"12\"",
         "rules.toml: heartbeat_seconds: must be a whole number"},
        {"heartbeat_seconds = 12", "heartbeat_seconds = 12\nheartbeat = 3",
         "rules.toml: heartbeat: unknown key"},
        {"class = 1 ", "class = 7 ", "rules.toml: [start] class: must be between 1 and 3"},
        {"skills = [2, 3, 1, 1]", "skills = [2, 3]", "[start] skills"},
        {"first_cap = 100", "first_cap = 0", "[tracks.base] first_cap"},
        {"[tracks.defense]", "[tracks.defence]", "[tracks.defense] first_cap: must be set"},
        {"[base_level]", "[base_levels]", "[base_level] health_per_level: must be set"},
        {"[tracks.defense]", "[tracks.defense]\nfirst_caps = 1",
         "[tracks.defense] first_caps: unknown key"},
    };
    for (const Case& c : cases) {
        std::string broken = text;
        const size_t at = broken.find(c.from);
        // Stops here when the built-in text no longer holds the fragment, since replacing at npos
        // would throw.
        ASSERT_NE(at, std::string::npos) << c.from;
        broken.replace(at, c.from.size(), c.to);
        try {
            ParseRules(broken, "rules.toml");
            ADD_FAILURE() << "accepted " << c.to;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
        }
    }
    EXPECT_THROW(ParseRules("not = [toml", "x.toml"), std::runtime_error);
}

}  // namespace
}  // namespace spire::gameservice
