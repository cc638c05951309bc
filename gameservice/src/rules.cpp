#include "gameservice/rules.h"

#include <toml++/toml.h>
#include <stdexcept>

namespace spire::gameservice {

namespace {

// Caps beyond this are not interesting for a game and keep the arithmetic far from overflow.
constexpr int64_t kCapCeiling = 1'000'000'000'000'000LL;

int64_t Whole(const toml::table& table, std::string_view path, const std::string& source,
              int64_t min, int64_t max) {
    const auto node = table.at_path(path);
    const auto value = node.value<int64_t>();
    if (!node.is_integer() || !value) {
        throw std::runtime_error(source + ": " + std::string(path) + " must be a whole number");
    }
    if (*value < min || *value > max) {
        throw std::runtime_error(source + ": " + std::string(path) + " is out of range");
    }
    return *value;
}

template <size_t N>
std::array<int64_t, N> Wholes(const toml::table& table, std::string_view path,
                              const std::string& source) {
    const toml::array* array = table.at_path(path).as_array();
    if (!array || array->size() != N) {
        throw std::runtime_error(source + ": " + std::string(path) + " must be a list of " +
                                 std::to_string(N) + " whole numbers");
    }
    std::array<int64_t, N> out{};
    for (size_t i = 0; i < N; ++i) {
        const auto value = (*array)[i].value<int64_t>();
        if (!(*array)[i].is_integer() || !value) {
            throw std::runtime_error(source + ": " + std::string(path) + " holds a non-number");
        }
        out[i] = *value;
    }
    return out;
}

}  // namespace

int64_t TrackRules::Cap(int64_t level) const {
    int64_t cap = firstCap;
    for (int64_t l = 1; l < level && cap < kCapCeiling; ++l) {
        cap = cap * (100 + growthPercent) / 100;
    }
    return std::min(cap, kCapCeiling);
}

GameRules ParseRules(std::string_view tomlText, const std::string& sourceName) {
    toml::table table;
    try {
        table = toml::parse(tomlText, sourceName);
    } catch (const toml::parse_error& error) {
        throw std::runtime_error(sourceName + ": " + std::string(error.description()));
    }
    constexpr int64_t kBig = 1'000'000'000'000LL;
    GameRules rules;
    rules.heartbeatSeconds = Whole(table, "heartbeat_seconds", sourceName, 1, 86400);

    StartFigures& start = rules.start;
    const auto field = table.at_path("start.field").value<std::string>();
    if (!field || field->empty())
        throw std::runtime_error(sourceName + ": start.field must be a text");
    start.field = *field;
    start.position = Wholes<3>(table, "start.position", sourceName);
    start.lastClass = Whole(table, "start.class", sourceName, 1, 3);
    start.totalPower = Whole(table, "start.total_power", sourceName, 0, kBig);
    start.walkSpeed = Whole(table, "start.walk_speed", sourceName, 0, kBig);
    start.skills = Wholes<4>(table, "start.skills", sourceName);
    start.gold = Whole(table, "start.gold", sourceName, 0, kBig);
    start.soul = Whole(table, "start.soul", sourceName, 0, kBig);
    start.ruby = Whole(table, "start.ruby", sourceName, 0, kBig);
    start.health = Whole(table, "start.health", sourceName, 1, kBig);
    start.mana = Whole(table, "start.mana", sourceName, 0, kBig);
    start.inventorySlots = Whole(table, "start.inventory_slots", sourceName, 0, 10000);
    start.shopSlots = Whole(table, "start.shop_slots", sourceName, 0, 10000);

    rules.healthPerBaseLevel = Whole(table, "base_level.health_per_level", sourceName, 0, kBig);
    rules.manaPerBaseLevel = Whole(table, "base_level.mana_per_level", sourceName, 0, kBig);

    const char* names[] = {"base", "melee", "distance", "magic", "defense"};
    for (size_t i = 0; i < rules.tracks.size(); ++i) {
        const std::string prefix = std::string("tracks.") + names[i] + ".";
        TrackRules& track = rules.tracks[i];
        track.firstCap = Whole(table, prefix + "first_cap", sourceName, 1, kBig);
        track.growthPercent = Whole(table, prefix + "growth_percent", sourceName, 0, 1000);
        track.maxLevel = Whole(table, prefix + "max_level", sourceName, 1, 100000);
    }
    rules.economy = ParseEconomyRules(tomlText, sourceName);
    return rules;
}

GameRules DefaultRules() {
    return ParseRules(BuiltInRulesText(), "built-in rules");
}

}  // namespace spire::gameservice
