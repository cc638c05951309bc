#pragma once
// The game's numbers decided by the service: starting figures of a new character, experience
// caps of every track, level-up gains and the heartbeat window. Loaded from a TOML rules file
// (gameservice/rules/rules.toml is built in as the default). Immutable once loaded; safe to
// share between threads.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "gameservice/economy_rules.h"

namespace spire::gameservice {

struct TrackRules {
    int64_t firstCap = 100;
    int64_t growthPercent = 10;
    int64_t maxLevel = 100;

    // Experience that completes `level` (level 1 and below give firstCap).
    int64_t Cap(int64_t level) const;
};

enum class Track { Base, Melee, Distance, Magic, Defense };

struct StartFigures {
    std::string field = "Town";
    std::array<int64_t, 3> position{};
    int64_t lastClass = 1;
    int64_t totalPower = 0;
    int64_t walkSpeed = 0;
    std::array<int64_t, 4> skills{};
    int64_t gold = 0;
    int64_t soul = 0;
    int64_t ruby = 0;
    int64_t health = 0;
    int64_t mana = 0;
    int64_t inventorySlots = 0;
    int64_t shopSlots = 0;
    // Item templates of the starter weapons of melee, distance and magic; 0 gives none.
    std::array<int64_t, 3> weapons{};
    int64_t weaponLevel = 1;
};

struct GameRules {
    int64_t heartbeatSeconds = 12;
    StartFigures start;
    int64_t healthPerBaseLevel = 0;
    int64_t manaPerBaseLevel = 0;
    std::array<TrackRules, 5> tracks;
    EconomyRules economy;  // the [economy] and [items] sections (economy_rules.h)

    const TrackRules& Of(Track track) const { return tracks[static_cast<size_t>(track)]; }
};

// Parses a rules file, every key required; throws std::runtime_error naming the file and the
// key that is missing, wrong or unknown.
GameRules ParseRules(std::string_view tomlText, const std::string& sourceName);
// The built-in rules file.
GameRules DefaultRules();
std::string_view BuiltInRulesText();

}  // namespace spire::gameservice
