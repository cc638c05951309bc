#pragma once
// The monsters' figures as rules: the name multipliers, the figures a dungeon or tower-floor
// monster takes from the room's level, its drop table, the level of a dropped item, the attack
// roll and the weighted pick of a drop. Pure functions; random draws go through the caller's
// generator so tests can fix them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spire {
class RandomSource;
}

namespace spire::world {

struct MobMultipliers {
    float health = 1, experience = 1, gold = 1, damage = 1, armour = 1;
    bool operator==(const MobMultipliers&) const = default;
};

// All 1 unless `is4DPlayer`; then the first of "Miner", "Knight", "Warrior", "Archer", "Mage"
// that `objectName` contains (case-sensitive) decides.
MobMultipliers MultipliersFor(std::string_view objectName, bool is4DPlayer);

// The figures read from level L of the room.
struct LevelFigures {
    int32_t level = 1;  // DungeonLevel and Lvl
    int32_t dropCap = 50;
    float maxHealth = 0;
    int64_t killExp = 0;
    int32_t goldDropCount = 0;
    int32_t nadDamage = 0;
    int32_t armor = 0;
    std::vector<std::string> dropables;
};
LevelFigures FiguresForLevel(int32_t L, const MobMultipliers& m, bool isFloorMob);

// The drop table of a dungeon monster at level L, in order; the rare entries only when
// `isFloorMob` is false. Each entry is "weight,template".
std::vector<std::string> DungeonDropTable(int32_t L, bool isFloorMob);

// L of a room name: the third part when split at "_". Throws ParseError when that part is not a
// whole number, and std::out_of_range when there is no third part.
int32_t LevelOfRoom(std::string_view roomName);

inline constexpr int32_t kDungeonKeyTemplate = 112;
inline constexpr int32_t kSoulBagTemplate = 109;
// The level of a dropped item of `itemTemplate` from a monster of level `lvl`; `keyRoll` is the
// dungeon key's extra, a whole number from 0 to 9.
int32_t DropLevel(int32_t itemTemplate, int32_t lvl, int32_t keyRoll);

// The damage of one attack: a whole number from nadDamage up to nadDamage * 120 / 100
// (excluded); exactly nadDamage when that bound is not above it.
int32_t AttackRoll(int32_t nadDamage, RandomSource& random);

// One entry of a drop table parsed; ParseError on anything but "weight,template" with two whole
// numbers.
struct DropEntry {
    int32_t weight = 0, itemTemplate = 0;
};
DropEntry ParseDropEntry(std::string_view entry);
// The template chosen by `r` (0 up to the sum of the weights, excluded): the first entry whose
// running total exceeds r. Nothing for an empty table or an r outside the sum.
std::optional<int32_t> PickDrop(const std::vector<std::string>& table, int32_t r);
int32_t DropWeightSum(const std::vector<std::string>& table);

}  // namespace spire::world
