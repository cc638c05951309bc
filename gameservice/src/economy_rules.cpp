#include "gameservice/economy_rules.h"

#include <limits>

#include "rules_reader.h"

namespace spire::gameservice {

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

AttributeRoll ReadRoll(const tomlconfig::Table& table) {
    AttributeRoll roll;
    table.Text("name", roll.name);
    if (roll.name.empty()) table.Fail("name", "must not be empty");
    table.With(tomlconfig::Presence::Optional).Text("value_type", roll.valueType);
    if (roll.valueType != "Add" && roll.valueType != "Percent")
        table.Fail("value_type", "must be \"Add\" or \"Percent\"");
    table.Whole("min", roll.min, 0, kInt32Max);
    table.Whole("max", roll.max, roll.min, kInt32Max);
    table.Whole("growth_percent", roll.growthPercent, 0, 1000);
    return roll;
}

std::vector<AttributeRoll> ReadRolls(const tomlconfig::Table& table, const char* key) {
    std::vector<AttributeRoll> rolls;
    for (const tomlconfig::Table& roll : table.List(key)) rolls.push_back(ReadRoll(roll));
    return rolls;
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

EconomyRules ReadEconomyRules(const tomlconfig::File& file) {
    constexpr int64_t kBig = 1'000'000'000'000'000'000LL;
    EconomyRules rules;

    const tomlconfig::Table economy = file.Section("economy");
    economy.Whole("max_gold_pickup", rules.maxGoldPickup, 0, kInt32Max);
    economy.Whole("max_balance", rules.maxBalance, 0, kBig);
    economy.Whole("vip_seconds", rules.vipSeconds, 1, 10LL * 365 * 86400);
    economy.Whole("blessing_seconds", rules.blessingSeconds, 1, 365LL * 86400);
    economy.Whole("max_inventory_slots", rules.maxInventorySlots, 0, 10000);
    economy.Whole("max_shop_slots", rules.maxShopSlots, 0, 10000);
    economy.Whole("vip_price", rules.vipPrice, 0, kInt32Max);
    economy.Whole("inventory_slot_price", rules.inventorySlotPrice, 0, kInt32Max);
    economy.Whole("shop_slot_price", rules.shopSlotPrice, 0, kInt32Max);
    economy.Whole("conceal_power_price", rules.concealPowerPrice, 0, kInt32Max);
    economy.Wholes("blessing_prices", rules.blessingPrices, 0, kInt32Max);
    economy.Whole("blessing_wait_seconds", rules.blessingWaitSeconds, 0, 365LL * 86400);

    const tomlconfig::Table items = file.Section("items");
    items.Whole("base_levels_per_inventory_slot", rules.baseLevelsPerInventorySlot, 1, 1'000'000);
    items.Whole("reroll_gold_per_line_level", rules.rerollGoldPerLineLevel, 0, 1'000'000);
    items.Whole("max_item_level", rules.maxItemLevel, 0, 100000);
    items.Whole("max_units_per_purchase", rules.maxUnitsPerPurchase, 1, 1'000'000);

    // The class names are data: every key of the table is one.
    const tomlconfig::Table classes = items.Sub("classes");
    if (classes.Keys().empty()) classes.FailTable("must name the classes");
    for (const std::string& name : classes.Keys()) {
        ClassTypes entry{name, {}};
        classes.Wholes(name, entry.itemTypes, 0, kInt32Max);
        rules.classes.push_back(std::move(entry));
    }

    rules.secondaryPool = ReadRolls(items, "secondary");
    const std::vector<tomlconfig::Table> families = items.List("families");
    if (families.empty()) items.Fail("families", "must be a list of family tables");
    for (const tomlconfig::Table& table : families) {
        ItemFamily family;
        table.Text("name", family.name);
        if (family.name.empty()) table.Fail("name", "must not be empty");
        table.Ranges("templates", family.templates, 1, kInt32Max);
        family.primary = ReadRolls(table, "primary");
        std::array<int64_t, 2> lines{};
        table.Wholes("secondary_lines", lines, 0, 10);
        if (lines[0] > lines[1]) table.Fail("secondary_lines", "must be [fewest, most]");
        if (lines[1] > static_cast<int64_t>(rules.secondaryPool.size()))
            table.Fail("secondary_lines", "asks for more lines than [items] secondary has");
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
                items.FailTable("gives \"" + a->name + "\" two value types");
        }
    }
    return rules;
}

}  // namespace spire::gameservice
