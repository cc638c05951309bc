#pragma once
// Internal: the attribute lines a new item gets, rolled by its template's family and its level
// (rules: economy_rules.h). Thread-safe: the random numbers come from libsodium.
#include <cstdint>
#include <string>
#include <vector>

#include "gameservice/economy_rules.h"

namespace spire::gameservice {

struct AttributeLine {
    std::string name;
    std::string valueType;  // "Add" or "Percent"
    int64_t value = 0;
    bool primary = false;
};

// The value of one roll at an item level: uniform in [min, max], scaled by the level's growth,
// at most the largest 32-bit number (the client reads values as 32-bit).
int64_t RollValue(const AttributeRoll& roll, int64_t level);

// Every primary line of the family, then its secondary lines; nothing for a template in no
// family.
std::vector<AttributeLine> RollAttributes(const EconomyRules& rules, int64_t templateCode,
                                          int64_t level);

// `count` distinct secondary lines from the pool, none named like a primary line of the family
// (which may be null); fewer when the pool is smaller.
std::vector<AttributeLine> RollSecondaries(const EconomyRules& rules, const ItemFamily* family,
                                           int64_t level, size_t count);

}  // namespace spire::gameservice
