/*
 * Exercises PlayerController and the item code helpers without a room or a game service. Tests
 * that need objects make their own Engine first, put the component on a fresh object, write its
 * public fields directly and compare what the getters return or the refresh methods draw.
 * DrawnPlayer packs that set-up together with a helper for the labels and bars. Many checks run
 * over small tables, and values set for one row stay on the player for the next, so a row must
 * carry each input it depends on.
 */
#include "player/player_controller.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "model/item_codes.h"

namespace spire {
namespace {

// A total is looked up under the selected class, a dash and the attribute name: Speed with
// Distance selected reads Distance-Speed and gives 12. An absent key counts as 0, as Melee-Speed
// does here. The last case asks for Attack, which is merely the start of Attack Power, and so
// holds the lookup to whole names.
TEST(PlayerController, EquippedTotalsAreReadForTheSelectedClass) {
    Engine engine;
    auto* player = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    EXPECT_EQ(player->selectedClass, "Melee");
    EXPECT_EQ(player->getValueFromEquippedItemsAttributes("Speed"), 0);  // not fetched yet

    player->EquippedItemsAttributes = {
        {"Distance-Speed", 12}, {"Magic-Speed", 3}, {"Melee-Attack Power", 40}};
    struct Case {
        const char* selectedClass;
        const char* keyy;
        int32_t total;
    } cases[] = {
        {"Distance", "Speed", 12},     {"Magic", "Speed", 3},           {"Melee", "Speed", 0},
        {"Melee", "Attack Power", 40}, {"Distance", "Attack Power", 0}, {"Melee", "Attack", 0},
    };
    for (const Case& c : cases) {
        player->selectedClass = c.selectedClass;
        EXPECT_EQ(player->getValueFromEquippedItemsAttributes(c.keyy), c.total)
            << c.selectedClass << "-" << c.keyy;
    }
}

// The check comes one tick after the destroy request, which gives the engine a frame to carry it
// out. From then on staticMe equals nullptr, so a reader can tell a missing player from a live one
// by that comparison.
TEST(PlayerController, TheLocalPlayerStaticNeverOutlivesItsObject) {
    Engine engine;
    GameObject* object = GameObject::Create("Player4D");
    PlayerController::staticMe = object->AddComponent<PlayerController>();
    GameObject::Destroy(object);
    engine.Tick(0.1f);
    EXPECT_EQ(PlayerController::staticMe, nullptr);
    // Read through the class once the object is gone, so the value does not depend on a player
    // being present.
    EXPECT_EQ(PlayerController::stackCount, 150);
}

// The fields are read straight after AddComponent, before a frame has run or a record has been
// loaded, so the tables hold the starting values of the component itself. A changed default needs
// its row changed here too.
TEST(PlayerController, TheRecordStartsWithTheValuesOfANewCharacter) {
    Engine engine;
    auto* p = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    struct Flag {
        const char* name;
        bool value, expected;
    } flags[] = {
        {"isDead", p->isDead, false},
        {"isFirstInventoryReload", p->isFirstInventoryReload, true},
        {"isInSafe", p->isInSafe, true},
        {"isPkMode", p->isPkMode, false},
        {"menuactive", p->menuactive, false},
        {"chatactive", p->chatactive, false},
        {"focusing", p->focusing, false},
        {"isTeleporting", p->isTeleporting, false},
        {"moving", p->moving, false},
    };
    for (const Flag& f : flags) EXPECT_EQ(f.value, f.expected) << f.name;
    struct Number {
        const char* name;
        // One table serves integer and float fields by widening both to double. Integers need the
        // explicit cast because braces refuse that conversion as narrowing. The comparison is
        // exact, so a fraction such as 1.6f keeps its suffix: the double 1.6 differs from the
        // widened float and would fail.
        double value, expected;
    } numbers[] = {
        {"LastClass", double(p->LastClass), 1},
        {"TotalPower", double(p->TotalPower), 20},
        {"LastPosX", double(p->LastPosX), 0},
        {"PlayerBaseHealthX", double(p->PlayerBaseHealthX), 0},
        {"BaseLevelExpCap", double(p->BaseLevelExpCap), 0},
        {"MageAutoType", double(p->MageAutoType), 1},
        {"DistAutoType", double(p->DistAutoType), 1},
        {"WalkSpeed", p->WalkSpeed, 400},
        {"damageBuff", p->damageBuff, 1},
        {"attackSpeedBuff", p->attackSpeedBuff, 1},
        {"movementSpeedBuffPercentage", p->movementSpeedBuffPercentage, 1},
        {"movementSpeedBuff", p->movementSpeedBuff, 0},
        {"Zeus_damageBuff", p->Zeus_damageBuff, 1},
        {"Zeus_tankBuff", p->Zeus_tankBuff, 1},
        {"AutoAttackTimer", p->AutoAttackTimer, 2},
        {"MeleeRange", p->MeleeRange, 1.6f},
        {"DistanceRange", p->DistanceRange, 5},
        {"MagicRange", p->MagicRange, 5.5f},
        {"SelectedSkillFor1", double(p->SelectedSkillFor1), 2},
        {"SelectedSkillFor2", double(p->SelectedSkillFor2), 3},
        {"SelectedSkillFor3", double(p->SelectedSkillFor3), 1},
        {"SelectedSkillFor4", double(p->SelectedSkillFor4), 1},
        {"UsePotionCooldownCap", p->UsePotionCooldownCap, 1.5f},
        {"reviveTimerCap", p->reviveTimerCap, 20},
        {"syncTimer", p->syncTimer, 5},
        {"eachSeconds", p->eachSeconds, 1},
        {"Last_RPCSetAni", double(p->Last_RPCSetAni), 1},
        {"Last_RPCSetDir.y", p->Last_RPCSetDir.y, -1},
    };
    for (const Number& n : numbers) EXPECT_EQ(n.value, n.expected) << n.name;
    EXPECT_EQ(p->selectedClass, "Melee");
    EXPECT_EQ(p->IsVIP, "");
    EXPECT_EQ(p->lastShop, "");

    // Skill id -> cooldown cap; every cooldown starts at 0.
    const float caps[] = {5, 1, 10, 5, 30, 30, 2, 5, 5, 0.5f, 0.5f};
    // Skill ids count from 1 and the array from 0, so id 3 is compared with caps[2], which is 10.
    for (int32_t id = 1; id <= 11; ++id) {
        // Both lookups return a pointer to the figure, and an id without a skill gives null. The
        // assertion therefore has to come before the dereference on the next line.
        ASSERT_TRUE(p->SkillCooldownCap(id)) << id;
        EXPECT_EQ(*p->SkillCooldownCap(id), caps[id - 1]) << id;
        EXPECT_EQ(*p->SkillCooldown(id), 0) << id;
    }
    // The ids just outside 1 to 11 give null instead of a neighbouring skill's figure.
    EXPECT_FALSE(p->SkillCooldown(0));
    EXPECT_FALSE(p->SkillCooldown(12));
    // The pointer leads to the member itself and not to a copy, so a write through
    // SkillCooldownCap(10) changes MageSkill2CooldownCap.
    EXPECT_EQ(&p->MageSkill2CooldownCap, p->SkillCooldownCap(10));
}

// The texts are compared byte for byte, including their mixed dotted and dotless letters, so
// tidying the spelling in the controller breaks this test. The index is the skill id: entry 1
// quotes 5 seconds and entry 6 quotes 30, the same as the cooldown caps of ids 1 and 6.
TEST(PlayerController, SkillDescriptionsAreTheGameTexts) {
    Engine engine;
    auto* p = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    ASSERT_EQ(p->skillDescs.size(), 24u);
    // The list is longer than the set of skills. Entry 0 and the sampled entries above 11 are
    // empty strings, so indexing with them is valid and shows nothing.
    for (size_t i : {0u, 12u, 17u, 23u}) EXPECT_EQ(p->skillDescs[i], "") << i;
    EXPECT_EQ(p->skillDescs[1],
              "[Sword Dash]\nGıves damage and dash towards to selected enemy.\n\nDamage scaler : "
              "100%\nCost : 60 Mana | Cooldown : 5 Seconds");
    EXPECT_EQ(p->skillDescs[6],
              "[Can't Touch This]\nGives;\nAttack speed bonus by 20% for 10 seconds.\nMovement "
              "speed bonus by 10 + 10% for 20 seconds.\n\nCost : 250 Mana | Cooldown : 30 Seconds");
    EXPECT_EQ(p->skillDescs[10],
              "[BlızzarD]\nCasts a deadly blızzard arround yourself. Damages everythıng ıt hıt. "
              "Scales wıth Magıc Stat. On-Off type. Automatıcly closes when mana ıs out.\n\nDamage "
              "scaler: 90%\nCost : 70 Mana / Seconds");
    EXPECT_EQ(p->skillDescs[11],
              "[Mana Shield]\nDirects 40% of incoming damage to Mana.\n\nOpening Cost : 100 + 5% "
              "Mana\nCost : 1% Mana / Seconds");
    // Each of the eleven texts opens with a bracketed title and has a blank line before its
    // figures, which covers the entries not quoted in full above.
    for (size_t i = 1; i <= 11; ++i) {
        EXPECT_TRUE(p->skillDescs[i].starts_with("[")) << i;
        EXPECT_NE(p->skillDescs[i].find("\n\n"), std::string::npos) << i;
    }
}

// Matching a part of the name has a visible effect on tower floors: numbers that begin with 1 or 5
// count as safe, so 10, 19, 55 and 150 pass along with 1 and 5, while 2, 24 and 60 do not. The
// prefix before the matched part may vary, as S1 and S3 show, and an empty room name is not safe.
TEST(PlayerController, SafeZonesAreFoundByPartOfTheRoomName) {
    struct Case {
        const char* room;
        bool safe;
    } cases[] = {
        {"S1Town", true},
        {"S3Tower_Floor_1", true},
        {"S1Tower_Floor_5", true},
        {"S1Tower_Floor_10", true},
        {"S1Tower_Floor_19", true},
        {"S1Tower_Floor_55", true},
        {"S1Tower_Floor_150", true},
        {"S1Tower_Floor_2", false},
        {"S1Tower_Floor_24", false},
        {"S1Tower_Floor_60", false},
        {"S2Dungeon_deniz_3_1_7", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PlayerController::IsSafeRoom(c.room), c.safe) << c.room;
    // Lower-case dotted i becomes the dotless letter wherever it stands in the name. A name
    // without one comes back unchanged.
    EXPECT_EQ(PlayerController::ShownName("ilkin Bilgi"), "ılkın Bılgı");
    EXPECT_EQ(PlayerController::ShownName("AYSE"), "AYSE");
}

// A player with the labels and bars the displays draw on.
struct DrawnPlayer {
    // Members are initialised in the order they are declared, so the engine exists before the next
    // line creates the player object. Swapping the two would create the object without an engine.
    Engine engine;
    PlayerController* p = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    template <class T>
    T* Widget(const char* name) {
        // Each widget gets a game object of its own, named so that a failed check can report which
        // label was wrong.
        return GameObject::Create(name)->AddComponent<T>();
    }
    // The width is the horizontal scale of the bar, where 1 is a full bar; it is not a size in
    // pixels.
    static float Width(const ui::Image* bar) { return bar->GetTransform()->LocalScale().x; }
};

TEST(PlayerController, HealthAndManaBarsScaleCapAndColourByTheShareLeft) {
    DrawnPlayer d;
    PlayerController* p = d.p;
    p->HealthBar = d.Widget<ui::Image>("HealthBar");
    p->Main_HealthBar = d.Widget<ui::Image>("Main_HealthBar");
    p->Main_ManaBar = d.Widget<ui::Image>("Main_ManaBar");
    p->HealthText = d.Widget<ui::Text>("HealthText");
    p->ManaText = d.Widget<ui::Text>("ManaText");
    // The colours are compared with exact equality, so they are built by the same division by 255
    // instead of rounded decimals.
    const Color green{8 / 255.f, 217 / 255.f, 0, 1},
        orange{251 / 255.f, 142 / 255.f, 35 / 255.f, 1},
        red{248 / 255.f, 36 / 255.f, 13 / 255.f, 1};
    // The rows sit on the colour limits: 66 of 100 is still green, 33 is still orange and 32 is
    // red. The share is taken against the maximum after the tank factor, so 60 of 100 x 1.2 is
    // half a bar and orange.
    struct Case {
        int64_t current, maximum;
        float tank;
        float width;
        Color colour;
        const char* text;
    } cases[] = {
        {100, 100, 1, 1, green, "100/100"},
        {66, 100, 1, 0.66f, green, "66/100"},
        {50, 100, 1, 0.5f, orange, "50/100"},
        {33, 100, 1, 0.33f, orange, "33/100"},
        {32, 100, 1, 0.32f, red, "32/100"},
        {150, 100, 1, 1, green, "150/100"},       // above the maximum: the bar stops at full
        {60, 100, 1.2f, 0.5f, orange, "60/120"},  // the Zeus tank factor raises the maximum
        {10, 0, 1, 1, green, "10/0"},             // infinite: capped at full
        {0, 0, 1, 0, red, "0/0"},                 // undefined: empty
    };
    // Health above the maximum narrows nothing but the bar: the text still reads 150/100, because
    // the refresh leaves PlayerCurrentHealth as it is.
    for (const Case& c : cases) {
        p->PlayerCurrentHealth = c.current;
        p->PlayerBaseHealthX = c.maximum;
        p->Zeus_tankBuff = c.tank;
        p->RefreshHealthUI();
        EXPECT_FLOAT_EQ(DrawnPlayer::Width(p->HealthBar), c.width) << c.text;
        EXPECT_FLOAT_EQ(DrawnPlayer::Width(p->Main_HealthBar), c.width) << c.text;
        EXPECT_EQ(p->HealthBar->color, c.colour) << c.text;
        EXPECT_EQ(p->Main_HealthBar->color, c.colour) << c.text;
        EXPECT_EQ(p->HealthText->text, c.text);
    }

    // Mana above its maximum is cut back to it.
    struct ManaCase {
        // Unlike health, mana is written back: 200 of 120 leaves 120 in PlayerCurrentMana, and the
        // text shows the cut figure. With 0 of 0 the bar has to come out empty and not undefined.
        int64_t current, maximum, after;
        float width;
        const char* text;
    } mana[] = {{30, 120, 30, 0.25f, "30/120"}, {200, 120, 120, 1, "120/120"}, {0, 0, 0, 0, "0/0"}};
    for (const ManaCase& c : mana) {
        p->PlayerCurrentMana = c.current;
        p->PlayerBaseMana = c.maximum;
        p->RefreshMana();
        EXPECT_EQ(p->PlayerCurrentMana, c.after) << c.text;
        EXPECT_FLOAT_EQ(DrawnPlayer::Width(p->Main_ManaBar), c.width) << c.text;
        EXPECT_EQ(p->ManaText->text, c.text);
    }
}

TEST(PlayerController, MaximumHealthRoundsTheZeusFactorHalvesToEven) {
    Engine engine;
    auto* p = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    struct Case {
        int64_t base;
        float tank;
        int64_t maximum;
    } cases[] = {
        {100, 1, 100}, {100, 1.2f, 120}, {101, 1.15f, 116}, {10, 1.25f, 12}, {30, 1.15f, 34}};
    for (const Case& c : cases) {
        p->PlayerBaseHealthX = c.base;
        p->Zeus_tankBuff = c.tank;
        EXPECT_EQ(p->PlayerBaseHealth(), c.maximum) << c.base << " x " << c.tank;
    }
    // The setter stores the base without the factor. The tank factor is still 1.15 from the last
    // row, yet the field holds 77 exactly.
    p->SetPlayerBaseHealth(77);
    EXPECT_EQ(p->PlayerBaseHealthX, 77);
}

// Just part of the menu gets widgets here, so refreshStats has to run with the rest,
// StatsMenu_DefenseLevel for one, not supplied by the test. Percentages drop trailing zeros: 1234
// of 10000 prints 12.34%, and 5000 of 10000 prints 50%.
TEST(PlayerController, TheStatsMenuShowsLevelsPercentagesAndSpeed) {
    DrawnPlayer d;
    PlayerController* p = d.p;
    p->StatsMenu_BaseLevel = d.Widget<ui::Text>("BaseLevel");
    p->StatsMenu_BasePerc = d.Widget<ui::Text>("BasePerc");
    p->StatsMenu_BaseBar = d.Widget<ui::Image>("BaseBar");
    p->StatsMenu_MeleeLevel = d.Widget<ui::Text>("MeleeLevel");
    p->StatsMenu_MeleePerc = d.Widget<ui::Text>("MeleePerc");
    p->StatsMenu_DefensePerc = d.Widget<ui::Text>("DefensePerc");
    p->StatsMenu_DefenseBar = d.Widget<ui::Image>("DefenseBar");
    p->StatsMenu_CurrExp = d.Widget<ui::Text>("CurrExp");
    p->StatsMenu_NextExp = d.Widget<ui::Text>("NextExp");
    p->StatsMenu_Speed = d.Widget<ui::Text>("Speed");
    p->StatsMenu_Gold = d.Widget<ui::Text>("Gold");
    p->BaseLevel = 7;
    p->BaseLevelExp = 1234;
    p->BaseLevelExpCap = 10000;
    p->MeleeLevel = 3;
    p->MeleeExp = 5000;
    p->MeleeExpCap = 10000;
    p->DefenseExp = 15;  // above its cap: the bar is not clamped
    p->DefenseExpCap = 10;
    p->PlayerGold = 1500;
    p->refreshStats();
    struct Case {
        ui::Text* label;
        const char* text;
    } cases[] = {
        {p->StatsMenu_BaseLevel, "Level 7"},  {p->StatsMenu_BasePerc, "12.34%"},
        {p->StatsMenu_MeleeLevel, "Melee 3"}, {p->StatsMenu_MeleePerc, "50%"},
        {p->StatsMenu_DefensePerc, "150%"},   {p->StatsMenu_CurrExp, "1234"},
        {p->StatsMenu_NextExp, "10000"},      {p->StatsMenu_Speed, "203.5"},
        {p->StatsMenu_Gold, "1500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.label->text, c.text) << c.label->GetGameObject()->Name();
    EXPECT_FLOAT_EQ(DrawnPlayer::Width(p->StatsMenu_BaseBar), 0.1234f);
    EXPECT_EQ(p->StatsMenu_BaseBar->GetTransform()->LocalScale().z, 0);
    EXPECT_FLOAT_EQ(DrawnPlayer::Width(p->StatsMenu_DefenseBar), 1.5f);
    // One level adds half a point of shown speed, from 203.5 at level 7 to 204 at level 8, and a
    // whole figure is printed without a decimal part.
    p->BaseLevel = 8;
    p->refreshStats();
    EXPECT_EQ(p->StatsMenu_Speed->text, "204");
}

// Each label has a fixed attribute: index 0 shows Armor and index 14 shows Defense. The
// Magic-Armor entry of 99 is there to show up if the class prefix were ignored, and index 7, which
// has no entry, must read 0 and not stay blank.
TEST(PlayerController, TheDetailsMenuShowsTheEquippedTotalsOfTheClass) {
    DrawnPlayer d;
    PlayerController* p = d.p;
    for (size_t i = 0; i < p->DetailsMenuLabels.size(); ++i)
        p->DetailsMenuLabels[i] =
            d.Widget<ui::Text>(("DetailsMenu_" + std::to_string(i + 1)).c_str());
    p->EquippedItemsAttributes = {{"Melee-Armor", 12}, {"Melee-Defense", 4}, {"Magic-Armor", 99}};
    p->RefreshDetails();
    EXPECT_EQ(p->DetailsMenuLabels[0]->text, "12");
    EXPECT_EQ(p->DetailsMenuLabels[14]->text, "4");
    EXPECT_EQ(p->DetailsMenuLabels[7]->text, "0");
}

// The types around the mapped ones, 1, 5 and 14, give None, whose field name is the empty string.
// A caller can therefore ask for the name without testing the slot first.
TEST(ItemCodes, TypesMapToTheirEquipSlots) {
    using item_codes::EquipSlot;
    struct Case {
        int32_t type;
        EquipSlot slot;
        const char* field;
    } cases[] = {
        {2, EquipSlot::Sword, "EquipSlots_Sword"},
        {3, EquipSlot::Bow, "EquipSlots_Bow"},
        {4, EquipSlot::Wand, "EquipSlots_Wand"},
        {8, EquipSlot::Gloves, "EquipSlots_Gloves"},
        {9, EquipSlot::Hat, "EquipSlots_Hat"},
        {10, EquipSlot::Chestplate, "EquipSlots_Chestplate"},
        {11, EquipSlot::Panths, "EquipSlots_Panths"},
        {12, EquipSlot::Boots, "EquipSlots_Boots"},
        {13, EquipSlot::OffHand, "EquipSlots_OffHand"},
        {1, EquipSlot::None, ""},
        {5, EquipSlot::None, ""},
        {14, EquipSlot::None, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item_codes::EquipSlotOfType(c.type), c.slot) << c.type;
        EXPECT_EQ(item_codes::EquipSlotFieldName(c.slot), c.field) << c.type;
    }
    for (int32_t code : {1, 46, 48}) EXPECT_TRUE(item_codes::IsHealthPotion(code));
    for (int32_t code : {2, 47, 49}) EXPECT_TRUE(item_codes::IsManaPotion(code));
    // Codes 3, 45 and 50 lie directly beside the potion codes, so a range check that is one too
    // wide fails here.
    for (int32_t code : {0, 3, 45, 50, 109, 112})
        EXPECT_FALSE(item_codes::IsBoughtInQuantity(code));
}

}  // namespace
}  // namespace spire
