/*
 * Turns a room's level and a monster's name into its combat figures and drop table, and later
 * turns random rolls into drops. LevelOfRoom gives the level and MultipliersFor the factors;
 * FiguresForLevel combines them and fills in DungeonDropTable. For a drop, DropWeightSum sets the
 * range of the roll, PickDrop maps the roll to a template, and DropLevel gives the item its level.
 * Nothing is kept between calls.
 */
#include "world/mob_figures.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/numbers.h"
#include "engine/core/random.h"

namespace spire::world {

MobMultipliers MultipliersFor(std::string_view objectName, bool is4DPlayer) {
    if (!is4DPlayer) return {};
    struct Row {
        std::string_view keyword;
        MobMultipliers m;
    };
    // Columns follow MobMultipliers: health, experience, gold, damage, armour. Row order matters:
    // a name holding both "Knight" and "Mage" takes the Knight row.
    static constexpr Row rows[] = {
        {"Miner", {1, 1.2f, 5, 1, 0.9f}},
        {"Knight", {1.5f, 3, 1.2f, 1, 1.15f}},
        {"Warrior", {1.3f, 1.5f, 1.2f, 0.8f, 1.1f}},
        {"Archer", {0.85f, 1.3f, 1.2f, 1.25f, 0.85f}},
        {"Mage", {0.75f, 1.2f, 1, 1.1f, 0.8f}},
    };
    for (const Row& row : rows)
        if (Contains(objectName, row.keyword)) return row.m;
    return {};
}

// With all multipliers 1, level 10 gives drop cap 55, health 6 * 10 + 100 = 160, experience 17,
// gold 21, damage 61 and armour 38.
LevelFigures FiguresForLevel(int32_t L, const MobMultipliers& m, bool isFloorMob) {
    const float l = static_cast<float>(L);
    LevelFigures f;
    f.level = L;
    f.dropCap = static_cast<int32_t>(IntDiv(L, 2)) + 50;
    // The lower bound of 1 matters at level 1 only among positive levels: 0.6 would be raised to
    // 1, giving 101 health.
    f.maxHealth = m.health * (std::max(0.6f * l, 1.0f) * l + 100);
    f.killExp = RoundHalfEvenF(m.experience * 1.5f * l) + 2;
    f.goldDropCount = static_cast<int32_t>(RoundHalfEvenF(m.gold * 1.8f * l) + 3);
    f.nadDamage = static_cast<int32_t>(
        RoundHalfEven(static_cast<double>(L) * 5.3 * static_cast<double>(m.damage)) + 8);
    f.armor = static_cast<int32_t>(RoundHalfEvenF(m.armour * 3.8f * l));
    f.dropables = DungeonDropTable(L, isFloorMob);
    return f;
}

// Weights are relative shares, not percentages. At level 1 without rare entries they sum to 52730;
// the eleven rare ones of weight 5 add just 55.
std::vector<std::string> DungeonDropTable(int32_t L, bool isFloorMob) {
    std::vector<std::string> out;
    const auto add = [&out](int32_t weight, std::initializer_list<int32_t> templates) {
        for (int32_t t : templates) out.push_back(std::to_string(weight) + "," + std::to_string(t));
    };
    const bool rare = !isFloorMob;
    const int32_t W4 = 5000 + 30 * L;
    add(7500, {112});
    if (L < 100) {
        const int32_t W1 = 8000 + 100 * L;
        add(W1, {1});
        add(W1, {2});
        add(3000, {3, 4, 5, 9, 10, 11, 12, 13});
        if (rare) add(5, {50, 55, 60, 65, 70, 76, 81, 86, 91, 96, 101});
    } else if (L < 200) {
        const int32_t W2 = 9000 + 100 * L;
        add(W2, {46});
        add(W2, {47});
        add(500, {34, 35, 36});
        add(2500, {3, 4, 5, 9, 10, 11, 12, 13});
        add(500, {14, 15, 16, 17, 18});
        if (rare) add(4, {50, 55, 60, 65, 70, 76, 81, 86, 91, 96, 101});
        if (rare) add(1, {51, 56, 61, 66, 71, 77, 82, 87, 92, 97, 102});
    } else {
        const int32_t W3 = 10000 + 100 * L;
        add(W3, {48});
        add(W3, {49});
        add(500, {37, 38, 39});
        add(2500, {34, 35, 36});
        add(2500, {14, 15, 16, 17, 18});
        add(500, {19, 20, 21, 22, 23});
        if (rare) add(1, {52, 57, 62, 67, 72, 78, 83, 88, 93, 98, 103});
        if (rare) add(4, {51, 56, 61, 66, 71, 77, 82, 87, 92, 97, 102});
    }
    add(W4, {109});
    return out;
}

int32_t LevelOfRoom(std::string_view roomName) {
    const std::vector<std::string> parts = Split(roomName, '_');
    if (parts.size() < 3)
        throw std::out_of_range("room name \"" + std::string(roomName) + "\" has no level part");
    return ParseInt(parts[2]);
}

int32_t DropLevel(int32_t itemTemplate, int32_t lvl, int32_t keyRoll) {
    if (itemTemplate == kDungeonKeyTemplate) return lvl + 10 + keyRoll;
    // Levels below 4 are caught here because lvl / 4 would give 0; level 9 gives 2.
    if (itemTemplate == kSoulBagTemplate) return lvl >= 4 ? lvl / 4 : 1;
    return lvl;
}

int32_t AttackRoll(int32_t nadDamage, RandomSource& random) {
    // Widened to 64 bits so that the product with 120 cannot overflow. Damage 50 gives the bound
    // 60, so rolls run from 50 to 59.
    const int32_t upper = static_cast<int32_t>(IntDiv(static_cast<int64_t>(nadDamage) * 120, 100));
    return random.Range(nadDamage, upper);  // nadDamage itself when upper is not above it
}

DropEntry ParseDropEntry(std::string_view entry) {
    const size_t comma = entry.find(',');
    if (comma == std::string_view::npos) throw ParseError("not a drop entry", entry);
    return {ParseInt(entry.substr(0, comma)), ParseInt(entry.substr(comma + 1))};
}

int32_t DropWeightSum(const std::vector<std::string>& table) {
    int64_t sum = 0;
    for (const std::string& entry : table) sum += ParseDropEntry(entry).weight;
    // Summed in 64 bits and capped, since the sum serves as the 32-bit upper bound of the roll.
    return static_cast<int32_t>(std::clamp<int64_t>(sum, 0, INT32_MAX));
}

std::optional<int32_t> PickDrop(const std::vector<std::string>& table, int32_t r) {
    int64_t running = 0;
    for (const std::string& entry : table) {
        const DropEntry e = ParseDropEntry(entry);
        running += e.weight;
        // With weights 10 and 30, rolls 0 to 9 take the first entry and 10 to 39 the second. An
        // entry of weight 0 is never taken by a roll of 0 or more.
        if (running > r) return e.itemTemplate;
    }
    return std::nullopt;
}

}  // namespace spire::world
