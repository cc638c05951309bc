#include "gameservice/economy_rules.h"

#include <toml++/toml.h>

#include <limits>
#include <stdexcept>

namespace spire::gameservice {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

[[noreturn]] void Fail(const std::string& source, std::string_view path, const char* what) {
    throw std::runtime_error(source + ": " + std::string(path) + " " + what);
}

int64_t Whole(const toml::node_view<const toml::node> node, std::string_view path,
              const std::string& source, int64_t min, int64_t max) {
    const auto value = node.value<int64_t>();
    if (!node.is_integer() || !value) Fail(source, path, "must be a whole number");
    if (*value < min || *value > max) Fail(source, path, "is out of range");
    return *value;
}

std::string Text(const toml::node_view<const toml::node> node, std::string_view path,
                 const std::string& source) {
    const auto value = node.value<std::string>();
    if (!node.is_string() || !value || value->empty()) Fail(source, path, "must be a text");
    return *value;
}

AttributeRoll ParseRoll(const toml::node_view<const toml::node> node, const std::string& path,
                        const std::string& source) {
    if (!node.is_table()) Fail(source, path, "must be a table");
    AttributeRoll roll;
    roll.name = Text(node["name"], path + ".name", source);
    if (node["value_type"]) roll.valueType = Text(node["value_type"], path + ".value_type", source);
    if (roll.valueType != "Add" && roll.valueType != "Percent")
        Fail(source, path + ".value_type", "must be \"Add\" or \"Percent\"");
    roll.min = Whole(node["min"], path + ".min", source, 0, kInt32Max);
    roll.max = Whole(node["max"], path + ".max", source, roll.min, kInt32Max);
    roll.growthPercent = Whole(node["growth_percent"], path + ".growth_percent", source, 0, 1000);
    return roll;
}

std::vector<AttributeRoll> ParseRolls(const toml::node_view<const toml::node> node,
                                      const std::string& path, const std::string& source) {
    const toml::array* array = node.as_array();
    if (!array) Fail(source, path, "must be a list of attribute tables");
    std::vector<AttributeRoll> rolls;
    for (size_t i = 0; i < array->size(); ++i) {
        rolls.push_back(ParseRoll(toml::node_view<const toml::node>((*array)[i]),
                                  path + "[" + std::to_string(i) + "]", source));
    }
    return rolls;
}

std::vector<int64_t> Wholes(const toml::node_view<const toml::node> node, const std::string& path,
                            const std::string& source, int64_t min, int64_t max) {
    const toml::array* array = node.as_array();
    if (!array) Fail(source, path, "must be a list of whole numbers");
    std::vector<int64_t> out;
    for (size_t i = 0; i < array->size(); ++i) {
        out.push_back(Whole(toml::node_view<const toml::node>((*array)[i]),
                            path + "[" + std::to_string(i) + "]", source, min, max));
    }
    return out;
}

}  // namespace

bool ItemFamily::Holds(int64_t templateCode) const {
    for (const auto& [first, last] : templates) {
        if (templateCode >= first && templateCode <= last) return true;
    }
    return false;
}

const ItemFamily* EconomyRules::FamilyOf(int64_t templateCode) const {
    for (const ItemFamily& family : families) {
        if (family.Holds(templateCode)) return &family;
    }
    return nullptr;
}

EconomyRules ParseEconomyRules(std::string_view tomlText, const std::string& source) {
    toml::table parsed;
    try {
        parsed = toml::parse(tomlText, source);
    } catch (const toml::parse_error& error) {
        throw std::runtime_error(source + ": " + std::string(error.description()));
    }
    const toml::node_view<const toml::node> table(static_cast<const toml::node&>(parsed));
    constexpr int64_t kBig = 1'000'000'000'000'000'000LL;

    EconomyRules rules;
    const auto economy = table["economy"];
    rules.maxGoldPickup =
        Whole(economy["max_gold_pickup"], "economy.max_gold_pickup", source, 0, kInt32Max);
    rules.maxBalance = Whole(economy["max_balance"], "economy.max_balance", source, 0, kBig);
    rules.vipSeconds =
        Whole(economy["vip_seconds"], "economy.vip_seconds", source, 1, 10LL * 365 * 86400);
    rules.blessingSeconds =
        Whole(economy["blessing_seconds"], "economy.blessing_seconds", source, 1, 365LL * 86400);
    rules.maxInventorySlots =
        Whole(economy["max_inventory_slots"], "economy.max_inventory_slots", source, 0, 10000);
    rules.maxShopSlots =
        Whole(economy["max_shop_slots"], "economy.max_shop_slots", source, 0, 10000);

    const auto items = table["items"];
    rules.baseLevelsPerInventorySlot =
        Whole(items["base_levels_per_inventory_slot"], "items.base_levels_per_inventory_slot",
              source, 1, 1'000'000);
    rules.rerollGoldPerLineLevel = Whole(items["reroll_gold_per_line_level"],
                                         "items.reroll_gold_per_line_level", source, 0, 1'000'000);
    rules.maxItemLevel = Whole(items["max_item_level"], "items.max_item_level", source, 0, 100000);
    rules.maxUnitsPerPurchase = Whole(items["max_units_per_purchase"],
                                      "items.max_units_per_purchase", source, 1, 1'000'000);

    const toml::table* classes = items["classes"].as_table();
    if (!classes || classes->empty()) Fail(source, "items.classes", "must name the classes");
    for (const auto& [name, types] : *classes) {
        const std::string path = "items.classes." + std::string(name.str());
        rules.classes.push_back(
            {std::string(name.str()),
             Wholes(toml::node_view<const toml::node>(types), path, source, 0, kInt32Max)});
    }

    rules.secondaryPool = ParseRolls(items["secondary"], "items.secondary", source);
    const toml::array* families = items["families"].as_array();
    if (!families) Fail(source, "items.families", "must be a list of family tables");
    for (size_t i = 0; i < families->size(); ++i) {
        const std::string path = "items.families[" + std::to_string(i) + "]";
        const toml::node_view<const toml::node> node((*families)[i]);
        ItemFamily family;
        family.name = Text(node["name"], path + ".name", source);
        const toml::array* ranges = node["templates"].as_array();
        if (!ranges || ranges->empty()) Fail(source, path + ".templates", "must list ranges");
        for (size_t r = 0; r < ranges->size(); ++r) {
            const std::string rangePath = path + ".templates[" + std::to_string(r) + "]";
            const std::vector<int64_t> range = Wholes(
                toml::node_view<const toml::node>((*ranges)[r]), rangePath, source, 1, kInt32Max);
            if (range.size() != 2 || range[0] > range[1])
                Fail(source, rangePath, "must be [first, last]");
            family.templates.push_back({range[0], range[1]});
        }
        family.primary = ParseRolls(node["primary"], path + ".primary", source);
        const std::vector<int64_t> lines =
            Wholes(node["secondary_lines"], path + ".secondary_lines", source, 0, 10);
        if (lines.size() != 2 || lines[0] > lines[1])
            Fail(source, path + ".secondary_lines", "must be [fewest, most]");
        if (lines[1] > static_cast<int64_t>(rules.secondaryPool.size()))
            Fail(source, path + ".secondary_lines", "asks for more lines than items.secondary has");
        family.secondaryMin = lines[0];
        family.secondaryMax = lines[1];
        rules.families.push_back(std::move(family));
    }

    // One name, one kind: the totals add the lines of a name, which only makes sense when they
    // are all flat or all percentages.
    std::vector<const AttributeRoll*> all;
    for (const AttributeRoll& roll : rules.secondaryPool) all.push_back(&roll);
    for (const ItemFamily& family : rules.families) {
        for (const AttributeRoll& roll : family.primary) all.push_back(&roll);
    }
    for (const AttributeRoll* a : all) {
        for (const AttributeRoll* b : all) {
            if (a->name == b->name && a->valueType != b->valueType)
                Fail(source, "items", ("gives \"" + a->name + "\" two value types").c_str());
        }
    }
    return rules;
}

}  // namespace spire::gameservice
