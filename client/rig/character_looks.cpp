/*
 * Builds the catalogue of armours, melee weapons and bows as literal rows, then derives the ears
 * flag from the armour names and sets the starting outfit. CharacterLooks builds it once and hands
 * out the same shared, constant catalogue from then on.
 */
#include "rig/character_looks.h"

#include <string>
#include <string_view>

namespace spire {
namespace {

// Armours whose names carry this mark show the character's pointed ears.
constexpr std::string_view kShowEarsMark = "[ShowEars]";

// The rows are positional, so their values must stay in the order of the column comments. An
// armour without a scarf has 0 as its scarf colour.
RigCatalogue Build() {
    RigCatalogue c;
    // name, main, trim, belt, pants, long sleeves, skirt, robe, pads, scarf, scarf colour
    c.armours = {
        {"ThiefClothes", 0x4b4a5e, 0x2f2e3d, 0x7a5230, 0x3a3846, true, false, false, false, true,
         0xa8323a},
        {"ArcherTunic [ShowEars]", 0x4f8a3c, 0xb89a52, 0x6b4226, 0x6b5a3a, false, true, false,
         false, false, 0},
        {"LeatherArmour", 0x8a5a34, 0x5e3b20, 0x3b2a1e, 0x4a3b30, false, false, false, true, false,
         0},
        {"IronArmour", 0x9aa3ad, 0x5d6670, 0x4a3a2a, 0x4b4f58, true, true, false, true, false, 0},
        {"MageRobe", 0x3d4fa3, 0xe0c05a, 0x6a3d8a, 0x2e3566, true, false, true, false, false, 0},
        {"RoyalGuard", 0xa33b3b, 0xe0c05a, 0x3b2a1e, 0x3b3346, true, true, false, true, false, 0},
        {"ElvenCloak [ShowEars]", 0x2f6b5e, 0xd8e0a0, 0x5a4030, 0x3f4a3a, true, false, false, false,
         true, 0x8fd0a0},
    };
    // Runs after the rows are filled, since the flag comes from the name: "ArcherTunic [ShowEars]"
    // and "ElvenCloak [ShowEars]" get true, the others false. The mark stays part of the name.
    for (ArmourStyle& armour : c.armours)
        armour.showEars = armour.name.find(kShowEarsMark) != std::string::npos;
    // name, kind, primary (blade, wood), secondary (edge, band, string), grip, accent
    c.meleeWeapons = {
        {"RustedSword", WeaponKind::Sword, 0x9c8a7c, 0xc2b2a0, 0x5a3a24, 0x6b4a2e},
        {"IronSword", WeaponKind::Sword, 0xb8c2cc, 0xeef3f7, 0x4a3226, 0x8a8f99},
        {"KnightSword", WeaponKind::Sword, 0xd0d8e0, 0xffffff, 0x3b2a5e, 0xe0c05a},
        {"HermitWand", WeaponKind::Wand, 0x7a5230, 0xc9a86a, 0x4a3020, 0x6fe08a},
        {"CrystalWand", WeaponKind::Wand, 0xd8d0e8, 0xe0c05a, 0x4a3a6a, 0x7ad0ff},
    };
    c.bows = {
        {"FathersBow", WeaponKind::Bow, 0x8a5a34, 0xe8e0d0, 0x3b2a1e, 0x5e3b20},
        {"HuntersBow", WeaponKind::Bow, 0x5e3b20, 0xe8e0d0, 0x8a2a2a, 0xc9a86a},
        {"ElvenBow", WeaponKind::Bow, 0xd8e0a0, 0xffffff, 0x2f6b5e, 0x8fd0a0},
    };
    // Both starting pieces are given by name and must match a row above letter for letter.
    c.startArmour = "ThiefClothes";
    c.startMeleeWeapon = "RustedSword";
    return c;
}

}  // namespace

const std::shared_ptr<const RigCatalogue>& CharacterLooks() {
    static const std::shared_ptr<const RigCatalogue> looks =
        std::make_shared<const RigCatalogue>(Build());
    // A reference to the static pointer; a caller that copies it shares ownership of the one
    // catalogue.
    return looks;
}

}  // namespace spire
