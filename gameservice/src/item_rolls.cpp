/*
 * Rolls the attribute lines of an item from the economy rules and the item's level. RollAttributes
 * looks up the template's family, rolls each primary line, draws how many secondary lines to add
 * and leaves their choice to RollSecondaries. Both get their values from RollValue, and every
 * random draw goes through Uniform, which makes sure libsodium is initialised first. Nothing is
 * kept between calls.
 */
#include "item_rolls.h"

#include <algorithm>
#include <limits>

#include "sodium_init.h"

namespace spire::gameservice {

namespace {

// Uniform in [low, high].
int64_t Uniform(int64_t low, int64_t high) {
    EnsureSodium();
    if (high <= low) return low;
    const auto span = static_cast<uint64_t>(high - low) + 1;
    if (span > std::numeric_limits<uint32_t>::max()) {
        uint64_t r = 0;
        randombytes_buf(&r, sizeof r);
        return low + static_cast<int64_t>(r % span);
    }
    return low + static_cast<int64_t>(randombytes_uniform(static_cast<uint32_t>(span)));
}

}  // namespace

int64_t RollValue(const AttributeRoll& roll, int64_t level) {
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    // Growth is a percentage per level, applied in whole numbers. With a base of 50, level 10 and
    // growth 20 the result is 50 * (100 + 200) / 100 = 150.
    const int64_t base = Uniform(roll.min, roll.max);
    // The rules bound base (32 bits), level (100000) and growth (1000): the product fits 64 bits.
    const int64_t scaled = base * (100 + std::max<int64_t>(0, level) * roll.growthPercent) / 100;
    return std::min(scaled, kMax);
}

std::vector<AttributeLine> RollSecondaries(const EconomyRules& rules, const ItemFamily* family,
                                           int64_t level, size_t count) {
    // The pool without the family's primary names, then a partial shuffle of it picks distinct
    // names.
    std::vector<size_t> order;
    for (size_t i = 0; i < rules.secondaryPool.size(); ++i) {
        bool primary = false;
        if (family) {
            for (const AttributeRoll& p : family->primary)
                primary = primary || p.name == rules.secondaryPool[i].name;
        }
        if (!primary) order.push_back(i);
    }
    // Capping the count keeps i below the pool size, so the draw below always has at least one
    // candidate.
    count = std::min(count, order.size());
    std::vector<AttributeLine> lines;
    for (size_t i = 0; i < count; ++i) {
        const auto j = static_cast<size_t>(
            Uniform(static_cast<int64_t>(i), static_cast<int64_t>(order.size()) - 1));
        // Positions up to i are now settled, and later draws start after them, so no pool entry is
        // picked twice.
        std::swap(order[i], order[j]);
        const AttributeRoll& roll = rules.secondaryPool[order[i]];
        lines.push_back({roll.name, roll.valueType, RollValue(roll, level), false});
    }
    return lines;
}

std::vector<AttributeLine> RollAttributes(const EconomyRules& rules, int64_t templateCode,
                                          int64_t level) {
    const ItemFamily* family = rules.FamilyOf(templateCode);
    if (!family) return {};
    std::vector<AttributeLine> lines;
    for (const AttributeRoll& roll : family->primary) {
        lines.push_back({roll.name, roll.valueType, RollValue(roll, level), true});
    }
    const auto count = static_cast<size_t>(Uniform(family->secondaryMin, family->secondaryMax));
    for (AttributeLine& line : RollSecondaries(rules, family, level, count))
        lines.push_back(std::move(line));
    return lines;
}

}  // namespace spire::gameservice
