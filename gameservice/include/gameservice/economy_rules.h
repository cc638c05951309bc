#pragma once
// The economy's and the items' numbers that the service decides: limits on amounts, the VIP and
// blessing durations, the blacksmith's reroll cost, inventory capacity growth, which equipped
// item types count for which combat class, and the attribute rolls of each template family.
// Read from the [economy] and [items] sections of the rules file. Immutable once loaded.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace spire::gameservice {

// One attribute line to roll: a whole number in [min, max], then scaled by
// (100 + item level x growthPercent) / 100, rounded down.
struct AttributeRoll {
    std::string name;
    std::string valueType = "Add";  // "Add" (flat) or "Percent"
    int64_t min = 0;
    int64_t max = 0;
    int64_t growthPercent = 0;
};

// The templates that roll alike: their primary lines (all of them, in order) and how many
// secondary lines they draw from the secondary pool.
struct ItemFamily {
    std::string name;
    std::vector<std::array<int64_t, 2>> templates;  // inclusive ranges of template codes
    std::vector<AttributeRoll> primary;
    int64_t secondaryMin = 0;
    int64_t secondaryMax = 0;

    bool Holds(int64_t templateCode) const;
};

// The combat classes the attribute totals are keyed by, with the equipped item types that
// count for each.
struct ClassTypes {
    std::string className;  // "Melee", "Distance", "Magic"
    std::vector<int64_t> itemTypes;
};

struct EconomyRules {
    // Money.
    int64_t maxGoldPickup = 1'000'000;           // largest single gold pickup
    int64_t maxBalance = 1'000'000'000'000'000;  // no currency grows beyond this
    int64_t vipSeconds = 7 * 24 * 3600;
    int64_t blessingSeconds = 3600;
    int64_t maxInventorySlots = 400;  // bought slots stop here
    int64_t maxShopSlots = 100;
    // Ruby prices of the premium services, taken by the purchase itself.
    int64_t vipPrice = 3490;
    int64_t inventorySlotPrice = 980;
    int64_t shopSlotPrice = 1480;
    int64_t concealPowerPrice = 50000;
    std::array<int64_t, 3> blessingPrices{100, 100, 200};  // blessing types 1, 2, 3
    // A new blessing only this long after the last one ran out.
    int64_t blessingWaitSeconds = 4 * 3600;

    // Items.
    int64_t baseLevelsPerInventorySlot = 20;  // one more slot every this many base levels
    int64_t rerollGoldPerLineLevel = 15;      // cost: secondary lines x item level x this
    int64_t maxItemLevel = 1000;
    int64_t maxUnitsPerPurchase = 1500;  // stackable units in one purchase
    std::vector<ClassTypes> classes;
    std::vector<ItemFamily> families;
    std::vector<AttributeRoll> secondaryPool;

    // The family of a template, or nullptr (potions, bags, keys, plain items roll nothing).
    const ItemFamily* FamilyOf(int64_t templateCode) const;
};

}  // namespace spire::gameservice
