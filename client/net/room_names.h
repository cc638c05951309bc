#pragma once
// Room names of the world and what the client reads from them. A room name is the region ("S1" to
// "S5") followed directly by the field: "Town", "Tower_Floor_<n>", or
// "Dungeon_<creator>_<level>_<type>_<randomizer>". User names never hold an underscore, so the
// parts of a name split at "_" are fixed: part 2 is a tower's floor or a dungeon's level, part 3
// a dungeon's type.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spire::net {

inline constexpr const char* kTownField = "Town";
inline constexpr const char* kTowerFieldPrefix = "Tower_Floor_";
inline constexpr const char* kDungeonFieldPrefix = "Dungeon_";

// The room a field is joined as: a room name with no "_" that is not exactly "Town" joins the
// town (the field "Server1" of a fresh run, a private room name without an underscore).
// Returns the field to keep: `field` itself, or "Town".
std::string FieldToJoin(std::string_view region, std::string_view field);

std::string RoomName(std::string_view region, std::string_view field);

// The room name cut at every "_".
std::vector<std::string> RoomNameParts(std::string_view roomName);

// The level scene of a room: "TowerFloor_<band>" for a tower floor (floors below 5 share
// "TowerFloor_1"), "Dungeon_<type>" for a dungeon, "Arena" for the town and everything else.
// A tower or dungeon name whose number part is not a whole number throws ParseError.
std::string LevelSceneOfRoom(std::string_view roomName);

// The floor band scene for floor `floor`: the largest threshold not above it.
std::string TowerFloorScene(int floor);

std::string TowerField(int floor);
std::string DungeonField(std::string_view creator, int level, int type, int randomizer);

bool IsDungeonRoom(std::string_view roomName);  // contains "Dungeon_"

}  // namespace spire::net
