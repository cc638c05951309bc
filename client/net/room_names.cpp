/*
 * Builds the names that rooms are joined by and reads the level scene back out of them. TowerField
 * and DungeonField make the field, RoomName puts the region straight in front, and
 * LevelSceneOfRoom splits the result to find one number. Builders and reader agree only through
 * the order of the parts between underscores, so a change on one side needs the same change on the
 * other.
 */
#include "net/room_names.h"

#include "engine/core/numbers.h"

namespace spire::net {
namespace {

// Kept in ascending order, since TowerFloorScene takes the last threshold the floor reaches.
constexpr int kFloorBands[] = {1, 5, 10, 25, 40, 65, 75, 100, 140};

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Part `index` of the room name, parsed as a whole number.
int NumberPart(std::string_view roomName, size_t index) {
    const std::vector<std::string> parts = RoomNameParts(roomName);
    if (index >= parts.size())
        throw ParseError("room name has no part " + std::to_string(index), roomName);
    return ParseInt(parts[index]);
}

}  // namespace

std::string FieldToJoin(std::string_view region, std::string_view field) {
    const std::string room = RoomName(region, field);
    if (!Contains(room, "_") && room != kTownField) return kTownField;
    return std::string(field);
}

std::string RoomName(std::string_view region, std::string_view field) {
    return std::string(region) + std::string(field);
}

std::vector<std::string> RoomNameParts(std::string_view roomName) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t cut = roomName.find('_', start);
        parts.emplace_back(roomName.substr(
            start, cut == std::string_view::npos ? std::string_view::npos : cut - start));
        // The last part is added before this test, so an empty name still gives one empty part.
        if (cut == std::string_view::npos) return parts;
        start = cut + 1;
    }
}

std::string TowerFloorScene(int floor) {
    int band = kFloorBands[0];
    // Floor 30 reaches 25 but not 40 and gives "TowerFloor_25"; a floor below 1 keeps band 1.
    for (int threshold : kFloorBands)
        if (floor >= threshold) band = threshold;
    return "TowerFloor_" + std::to_string(band);
}

std::string LevelSceneOfRoom(std::string_view roomName) {
    // "S1Tower_Floor_12" splits into "S1Tower", "Floor" and "12", so the floor is part 2.
    if (Contains(roomName, "Tower_Floor")) return TowerFloorScene(NumberPart(roomName, 2));
    if (Contains(roomName, "Dungeon")) return "Dungeon_" + std::to_string(NumberPart(roomName, 3));
    return "Arena";
}

std::string TowerField(int floor) {
    return kTowerFieldPrefix + std::to_string(floor);
}

std::string DungeonField(std::string_view creator, int level, int type, int randomizer) {
    return kDungeonFieldPrefix + std::string(creator) + "_" + std::to_string(level) + "_" +
           std::to_string(type) + "_" + std::to_string(randomizer);
}

bool IsDungeonRoom(std::string_view roomName) {
    return Contains(roomName, kDungeonFieldPrefix);
}

}  // namespace spire::net
