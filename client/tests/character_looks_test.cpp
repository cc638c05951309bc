// The looks the game hands to every character rig: the outfit a character starts in, and the
// entries the game equips by name.
#include "rig/character_looks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/rig/drawn_rig.h"

namespace spire {
namespace {

TEST(CharacterLooks, ARigStartsInThiefClothesWithTheRustedSwordInHand) {
    DrawnRig rig(CharacterLooks());
    EXPECT_EQ(rig.Equipped(RigSlot::Armour), "ThiefClothes");
    EXPECT_EQ(rig.Equipped(RigSlot::MeleeWeapon), "RustedSword");
    EXPECT_EQ(rig.Equipped(RigSlot::Bow), "");
    EXPECT_EQ(rig.HandSlot(), RigSlot::MeleeWeapon);
}

TEST(CharacterLooks, TheNamesTheGameEquipsAreInTheirSlots) {
    // The starting make-up, the class weapons, the potion's armour and the level characters'.
    struct Case {
        RigSlot slot;
        const char* name;
    } cases[] = {
        {RigSlot::Armour, "ThiefClothes"},     {RigSlot::Armour, "ArcherTunic [ShowEars]"},
        {RigSlot::MeleeWeapon, "RustedSword"}, {RigSlot::MeleeWeapon, "HermitWand"},
        {RigSlot::Bow, "FathersBow"},
    };
    for (const Case& c : cases) {
        DrawnRig rig(CharacterLooks());
        EXPECT_TRUE(rig.Equip(c.slot, c.name)) << RigSlotName(c.slot) << " " << c.name;
    }
}

TEST(CharacterLooks, EveryEntryIsReachableAndDrawnAsItsSlotAsks) {
    const RigCatalogue& looks = *CharacterLooks();
    // Equip takes the first entry of a name, so a repeated name would hide the later entry.
    auto unique = [](const auto& entries) {
        std::set<std::string> names;
        for (const auto& e : entries) names.insert(e.name);
        return names.size() == entries.size();
    };
    EXPECT_TRUE(unique(looks.armours));
    EXPECT_TRUE(unique(looks.meleeWeapons));
    EXPECT_TRUE(unique(looks.bows));
    for (const ArmourStyle& armour : looks.armours)
        EXPECT_EQ(armour.showEars, armour.name.find("[ShowEars]") != std::string::npos)
            << armour.name;
    for (const WeaponStyle& weapon : looks.meleeWeapons)
        EXPECT_NE(weapon.kind, WeaponKind::Bow) << weapon.name;
    for (const WeaponStyle& bow : looks.bows) EXPECT_EQ(bow.kind, WeaponKind::Bow) << bow.name;
}

}  // namespace
}  // namespace spire
