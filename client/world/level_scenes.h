#pragma once
// The level scenes of the world: the town ("Arena"), the nine tower floor bands
// ("TowerFloor_1" … "TowerFloor_140") and the five dungeon types ("Dungeon_1" … "Dungeon_5").
// Each is built from content/maps/<name>.tmj (see level_builder.h). Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace spire::world {

inline constexpr const char* kTownLevel = "Arena";

// The fifteen level scene names, the town first.
const std::vector<std::string>& LevelSceneNames();
// content/maps/<name>.tmj under ContentDir().
std::string LevelMapPath(std::string_view levelName);
// Where a player returns to safety: (61, 35) in the town, the origin elsewhere.
Vector2 SafePoint(std::string_view levelName);

// Registers a builder for every level scene name with the SceneManager. A map that cannot be
// read leaves the scene empty apart from the stand-in camera, with the reason in the log.
void RegisterLevelScenes();

// Builds the named level into the active scene at once (what the registered builders do).
void BuildLevelScene(std::string_view levelName);

}  // namespace spire::world
