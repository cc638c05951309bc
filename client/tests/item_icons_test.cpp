// The item icons: every template the game service knows has a picture of its own family, and the
// sprite table resolves them by code.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/assets/resources.h"
#include "level_art/item_icons.h"

namespace spire::world {
namespace {

// Code 0 serves as the reference picture for unknown templates. Known codes run from 1 to
// kLastItemTemplate without gaps, and the first code past the end must fall back to that same
// picture.
TEST(ItemIcons, EveryKnownTemplateHasAFamilyAndAPictureOfItsOwn) {
    const PixelCanvas unknown = PaintItemIcon(0);
    std::set<std::vector<uint8_t>> pictures;
    for (int32_t code = 1; code <= kLastItemTemplate; ++code) {
        EXPECT_NE(ItemFamilyOf(code), ItemFamily::Unknown) << code;
        const PixelCanvas icon = PaintItemIcon(code);
        ASSERT_EQ(icon.Width(), kItemIconPixels);
        ASSERT_EQ(icon.Height(), kItemIconPixels);
        EXPECT_NE(icon.Pixels(), unknown.Pixels()) << code;
        // The set drops equal pixel buffers, so its final size equals the number of codes just
        // when all the pictures differ.
        pictures.insert(icon.Pixels());
    }
    // Templates differ by material or grade, so no two share a picture.
    EXPECT_EQ(pictures.size(), static_cast<size_t>(kLastItemTemplate));
    EXPECT_EQ(ItemFamilyOf(kLastItemTemplate + 1), ItemFamily::Unknown);
    EXPECT_EQ(PaintItemIcon(kLastItemTemplate + 1).Pixels(), unknown.Pixels());
}

TEST(ItemIcons, FamiliesOfTheTemplatesWithAMeaning) {
    // Codes of one family need not be neighbours: health potions are 1, 46 and 48, while 2, 47 and
    // 49 are mana potions.
    const std::pair<int32_t, ItemFamily> cases[] = {
        {1, ItemFamily::HealthPotion},  {46, ItemFamily::HealthPotion},
        {48, ItemFamily::HealthPotion}, {2, ItemFamily::ManaPotion},
        {47, ItemFamily::ManaPotion},   {49, ItemFamily::ManaPotion},
        {109, ItemFamily::SoulBag},     {110, ItemFamily::GoldBag},
        {111, ItemFamily::RubyBag},     {112, ItemFamily::DungeonKey},
        {3, ItemFamily::Sword},         {4, ItemFamily::Bow},
        {5, ItemFamily::Wand},          {9, ItemFamily::Chestplate},
        {33, ItemFamily::Hat},          {60, ItemFamily::Boots},
        {91, ItemFamily::Shield},       {72, ItemFamily::BrokenToken},
    };
    for (const auto& [code, family] : cases) EXPECT_EQ(ItemFamilyOf(code), family) << code;
}

TEST(ItemIcons, TheSpriteTableResolvesWholeNumberCodes) {
    // The resource table is shared state, so it is emptied before the sprites are registered and
    // again at the end.
    Resources::Clear();
    RegisterItemSprites();
    SpritePtr sword = Resources::LoadSprite("ItemSprites/3");
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->srcW, kItemIconPixels);
    // As many pixels per unit as the icon is wide makes it one unit wide.
    EXPECT_EQ(sword->pixelsPerUnit, kItemIconPixels);
    EXPECT_TRUE(Resources::LoadSprite("ItemSprites/500")) << "an unknown code shows the crate";
    // The whole rest of the path must be a number: trailing letters or an empty code give no
    // sprite, unlike a well-formed unknown number.
    EXPECT_FALSE(Resources::LoadSprite("ItemSprites/3x"));
    EXPECT_FALSE(Resources::LoadSprite("ItemSprites/"));
    Resources::Clear();
}

}  // namespace
}  // namespace spire::world
