#pragma once
// The looks a DrawnRig can wear: its armour, one-handed melee weapon and bow collections, each
// entry a named style the rig paints in generated pixel art, and the outfit a new rig starts in.
// The game hands its catalogue to every rig it makes; the engine ships no looks of its own.
// A plain value: build it once and share it as `std::shared_ptr<const RigCatalogue>`.
#include <compare>
#include <cstdint>
#include <string>
#include <vector>

namespace spire {

enum class WeaponKind { Sword, Wand, Bow };

// Colours are 0xRRGGBB.
struct ArmourStyle {
    std::string name;
    uint32_t main = 0, trim = 0, belt = 0, pants = 0;
    bool longSleeves = false, skirt = false, robe = false, pads = false, scarf = false;
    uint32_t scarfColor = 0;
    bool showEars = false;  // pointed ears over the hair

    auto operator<=>(const ArmourStyle&) const = default;
};

struct WeaponStyle {
    std::string name;
    WeaponKind kind = WeaponKind::Sword;
    uint32_t primary = 0, secondary = 0, grip = 0, accent = 0;

    auto operator<=>(const WeaponStyle&) const = default;
};

struct RigCatalogue {
    // Entries in collection order; a rig equips by exact name, the first match winning.
    std::vector<ArmourStyle> armours;
    std::vector<WeaponStyle> meleeWeapons;
    std::vector<WeaponStyle> bows;
    // Equipped when a rig is made; "" leaves the slot empty. With both weapons named the melee
    // weapon is in hand.
    std::string startArmour, startMeleeWeapon, startBow;
};

}  // namespace spire
