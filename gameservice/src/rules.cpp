/*
 * Reads the game's rules from TOML text into a GameRules value. ParseRules parses the text and
 * hands it to Read, which takes each section in turn with the bounds for its figures and leaves
 * the economy part to ReadEconomyRules. DefaultRules sends the built-in text down the same path,
 * so it meets the same bounds as any other source. TrackRules::Cap later derives the experience
 * cap of a level from the figures read here.
 */
#include "gameservice/rules.h"

#include <limits>

#include "rules_reader.h"

namespace spire::gameservice {

namespace {

// Caps beyond this are not interesting for a game and keep the arithmetic far from overflow.
constexpr int64_t kCapCeiling = 1'000'000'000'000'000LL;

GameRules Read(const tomlconfig::File& file) {
    constexpr int64_t kBig = 1'000'000'000'000LL;
    GameRules rules;
    file.Root().Whole("heartbeat_seconds", rules.heartbeatSeconds, 1, 86400);

    const tomlconfig::Table start = file.Section("start");
    StartFigures& s = rules.start;
    start.Text("field", s.field);
    if (s.field.empty()) start.Fail("field", "must not be empty");
    start.Wholes("position", s.position, std::numeric_limits<int64_t>::min(),
                 std::numeric_limits<int64_t>::max());
    start.Whole("class", s.lastClass, 1, 3);
    start.Whole("total_power", s.totalPower, 0, kBig);
    start.Whole("walk_speed", s.walkSpeed, 0, kBig);
    start.Wholes("skills", s.skills, std::numeric_limits<int64_t>::min(),
                 std::numeric_limits<int64_t>::max());
    start.Whole("gold", s.gold, 0, kBig);
    start.Whole("soul", s.soul, 0, kBig);
    start.Whole("ruby", s.ruby, 0, kBig);
    start.Whole("health", s.health, 1, kBig);
    start.Whole("mana", s.mana, 0, kBig);
    start.Whole("inventory_slots", s.inventorySlots, 0, 10000);
    start.Whole("shop_slots", s.shopSlots, 0, 10000);
    start.Wholes("weapons", s.weapons, 0, std::numeric_limits<int32_t>::max());
    start.Whole("weapon_level", s.weaponLevel, 0, 1000);

    const tomlconfig::Table baseLevel = file.Section("base_level");
    baseLevel.Whole("health_per_level", rules.healthPerBaseLevel, 0, kBig);
    baseLevel.Whole("mana_per_level", rules.manaPerBaseLevel, 0, kBig);

    const tomlconfig::Table tracks = file.Section("tracks");
    // Entry i names the section that fills rules.tracks[i], so this order must match the track
    // indexes used elsewhere, and a new track needs a name here.
    const char* names[] = {"base", "melee", "distance", "magic", "defense"};
    for (size_t i = 0; i < rules.tracks.size(); ++i) {
        const tomlconfig::Table table = tracks.Sub(names[i]);
        TrackRules& track = rules.tracks[i];
        table.Whole("first_cap", track.firstCap, 1, kBig);
        table.Whole("growth_percent", track.growthPercent, 0, 1000);
        table.Whole("max_level", track.maxLevel, 1, 100000);
    }
    rules.economy = ReadEconomyRules(file);
    // Comes last, once the economy sections have been read from the same file too.
    file.Finish();
    return rules;
}

}  // namespace

// Grows the first cap by growthPercent once per level above 1, dropping fractions at each step.
// With a first cap of 100 and 10 percent growth, levels 1 to 4 give 100, 110, 121 and 133. Levels
// below 1 give the first cap.
int64_t TrackRules::Cap(int64_t level) const {
    int64_t cap = firstCap;
    for (int64_t l = 1; l < level && cap < kCapCeiling; ++l) {
        // Stays within 64 bits: cap is below 10^15 here and the factor is at most 1100 for rules
        // read above, so the product is under 1.1 * 10^18.
        cap = cap * (100 + growthPercent) / 100;
    }
    return std::min(cap, kCapCeiling);
}

GameRules ParseRules(std::string_view tomlText, const std::string& sourceName) {
    return Read(tomlconfig::File::Parse(tomlText, sourceName, tomlconfig::Presence::Required));
}

GameRules DefaultRules() {
    return ParseRules(BuiltInRulesText(), "built-in rules");
}

}  // namespace spire::gameservice
