#pragma once
// Internal: the part of the rules file economy_rules.cpp reads, from the file rules.cpp parsed.
#include "gameservice/economy_rules.h"
#include "tomlconfig/reader.h"

namespace spire::gameservice {

// Reads the [economy] and [items] sections; throws tomlconfig::Error naming the bad key.
EconomyRules ReadEconomyRules(const tomlconfig::File& file);

}  // namespace spire::gameservice
