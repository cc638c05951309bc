#include "world/level_scenes.h"

#include <optional>

#include "engine/assets/tiled_map.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"
#include "world/content_dir.h"
#include "world/field_music.h"
#include "world/level_builder.h"
#include "world/stand_in_camera.h"

namespace spire::world {

const std::vector<std::string>& LevelSceneNames() {
    static const std::vector<std::string> names = {
        kTownLevel,      "TowerFloor_1",  "TowerFloor_5",  "TowerFloor_10",  "TowerFloor_25",
        "TowerFloor_40", "TowerFloor_65", "TowerFloor_75", "TowerFloor_100", "TowerFloor_140",
        "Dungeon_1",     "Dungeon_2",     "Dungeon_3",     "Dungeon_4",      "Dungeon_5"};
    return names;
}

// Joins the name in unchecked, so it must match the map's file name exactly.
std::string LevelMapPath(std::string_view levelName) {
    return ContentDir() + "/maps/" + std::string(levelName) + ".tmj";
}

Vector2 SafePoint(std::string_view levelName) {
    return levelName == kTownLevel ? Vector2{61, 35} : Vector2{0, 0};
}

void BuildLevelScene(std::string_view levelName) {
    // Lives outside the try block so that the colour survives a map that loads but then fails in
    // BuildLevel. It stays empty when loading itself fails, and the camera then gets the fixed
    // dark colour.
    std::optional<uint32_t> background;
    try {
        const tiled::Map map = tiled::LoadMapFile(LevelMapPath(levelName));
        background = map.backgroundColor;
        BuildLevel(map, levelName);
    } catch (const tiled::TiledError& e) {
        Debug::LogError(std::string(levelName) + ": the level map cannot be used: " + e.what());
    }
    AddFieldMusic(levelName);
    // Until the local player brings its own camera, the level shows itself from the safe point.
    AddStandInCamera(SafePoint(levelName),
                     background ? Color::FromRgb(*background) : Color::FromRgb(0x101018));
}

void RegisterLevelScenes() {
    // The callback outlives this loop, so it captures its own copy of the name.
    for (const std::string& name : LevelSceneNames())
        SceneManager::Register(name, [name](Scene&) { BuildLevelScene(name); });
}

}  // namespace spire::world
