#include "player/player_controller.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "model/item_codes.h"

namespace spire {
namespace {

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

TEST(PlayerController, TheLocalPlayerStaticNeverOutlivesItsObject) {
    Engine engine;
    GameObject* object = GameObject::Create("Player4D");
    PlayerController::staticMe = object->AddComponent<PlayerController>();
    GameObject::Destroy(object);
    engine.Tick(0.1f);
    EXPECT_EQ(PlayerController::staticMe, nullptr);
    EXPECT_EQ(PlayerController::stackCount, 150);
}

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
    for (int32_t code : {0, 3, 45, 50, 109, 112})
        EXPECT_FALSE(item_codes::IsBoughtInQuantity(code));
}

}  // namespace
}  // namespace spire
