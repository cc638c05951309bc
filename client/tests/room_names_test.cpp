/*
 * Pins the text rules for room names: which level scene a name leads to, which field is joined,
 * and how built names come apart again. A room name is a region such as "S3" followed directly by
 * a field, and underscores separate the parts that carry floor and dungeon numbers. The functions
 * are called on plain strings, so the cases need no setup and no order.
 */
#include "net/room_names.h"

#include <gtest/gtest.h>

#include "engine/core/numbers.h"

namespace spire::net {
namespace {

// A tower floor takes the highest scene step that it reaches: 24 gives 10, 25 gives 25, and 139
// still gives 100. Floors below 5, zero and negatives included, fall to 1. A dungeon uses its
// fourth part, so "S3Dungeon_deniz_7_3_48213" gives 3, not 7.
TEST(RoomNames, LevelSceneOfEveryKindOfRoom) {
    const struct {
        const char* room;
        const char* scene;
    } cases[] = {
        {"S1Tower_Floor_1", "TowerFloor_1"},
        {"S1Tower_Floor_4", "TowerFloor_1"},
        {"S1Tower_Floor_0", "TowerFloor_1"},
        {"S1Tower_Floor_-3", "TowerFloor_1"},
        {"S1Tower_Floor_5", "TowerFloor_5"},
        {"S2Tower_Floor_24", "TowerFloor_10"},
        {"S2Tower_Floor_25", "TowerFloor_25"},
        {"S2Tower_Floor_64", "TowerFloor_40"},
        {"S2Tower_Floor_65", "TowerFloor_65"},
        {"S2Tower_Floor_99", "TowerFloor_75"},
        {"S2Tower_Floor_139", "TowerFloor_100"},
        {"S5Tower_Floor_140", "TowerFloor_140"},
        {"S5Tower_Floor_9000", "TowerFloor_140"},
        {"S3Dungeon_deniz_7_3_48213", "Dungeon_3"},
        {"S1Dungeon_ada_1_5_10000", "Dungeon_5"},
        {"S1Town", "Arena"},
        {"S4Server1", "Arena"},
        {"S1Hideout", "Arena"},
    };
    for (const auto& c : cases) EXPECT_EQ(LevelSceneOfRoom(c.room), c.scene) << c.room;
}

// A part that is absent fails the same way as one that is not a number.
TEST(RoomNames, MalformedNumberPartsAreParseErrors) {
    EXPECT_THROW(LevelSceneOfRoom("S1Tower_Floor_x"), ParseError);
    EXPECT_THROW(LevelSceneOfRoom("S1Tower_Floor"), ParseError);
    EXPECT_THROW(LevelSceneOfRoom("S1Dungeon_deniz_7"), ParseError);
}

TEST(RoomNames, FieldsWithoutAnUnderscoreJoinTheTown) {
    EXPECT_EQ(FieldToJoin("S1", "Server1"), "Town");
    EXPECT_EQ(FieldToJoin("S3", "MyPrivateRoom"), "Town");
    EXPECT_EQ(FieldToJoin("S1", "Town"), "Town");
    EXPECT_EQ(FieldToJoin("S2", "Tower_Floor_12"), "Tower_Floor_12");
    EXPECT_EQ(FieldToJoin("S1", "my_room"), "my_room");
    // The whole room name decides: an empty region with the field "Town" is the town itself.
    EXPECT_EQ(FieldToJoin("", "Town"), "Town");
}

TEST(RoomNames, BuiltNamesSplitIntoTheirParts) {
    const std::string room = RoomName("S3", DungeonField("deniz", 7, 2, 48213));
    EXPECT_EQ(room, "S3Dungeon_deniz_7_2_48213");
    EXPECT_TRUE(IsDungeonRoom(room));
    EXPECT_FALSE(IsDungeonRoom(RoomName("S3", TowerField(12))));
    const std::vector<std::string> parts = RoomNameParts(room);
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(parts.size(), 5u);
    EXPECT_EQ(parts[2], "7");
    EXPECT_EQ(parts[3], "2");
    EXPECT_EQ(RoomNameParts("S2Tower_Floor_12")[2], "12");
    EXPECT_EQ(RoomNameParts("S1Town"), std::vector<std::string>{"S1Town"});
}

}  // namespace
}  // namespace spire::net
