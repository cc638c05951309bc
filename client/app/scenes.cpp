#include "app/scenes.h"

#include "app/connecting_scene.h"
#include "app/gate_scenes.h"
#include "app/joining_game.h"
#include "app/lobby_scene.h"
#include "app/login_scene.h"
#include "app/sample_scene.h"
#include "app/signup_scene.h"
#include "chat/chat_gui.h"
#include "engine/assets/resources.h"
#include "engine/core/scene.h"
#include "level_art/item_icons.h"
#include "player/mana_shield.h"
#include "player/player_prefab.h"
#include "world/drop_prefabs.h"
#include "world/level_scenes.h"
#include "world/mob_templates.h"

namespace spire::app {

void RegisterScenes() {
    SceneManager::Register(kSampleSceneName, BuildSampleScene);
    SceneManager::Register(kLoginSceneName, BuildLoginScene);
    SceneManager::Register(kSignUpSceneName, BuildSignUpScene);
    SceneManager::Register(kMaintenanceSceneName, BuildMaintenanceScene);
    SceneManager::Register(kUpdateSceneName, BuildUpdateScene);
    SceneManager::Register(kLobbySceneName, BuildLobbyScene);
    SceneManager::Register(kConnectingSceneName, BuildConnectingScene);
    // Every level starts the local player's object.
    for (const std::string& level : world::LevelSceneNames())
        SceneManager::Register(level,
                               WithJoiningGame([level](Scene&) { world::BuildLevelScene(level); }));
    RegisterPlayerPrefab();
    // The game's player object carries the global chat of the local player.
    Resources::RegisterPrefab(kPlayerPrefabName, [] {
        GameObject* player = BuildPlayer4D();
        AttachChat(player);
        return player;
    });
    RegisterManaShieldPrefab();
    world::RegisterMobPrefabs();
    world::RegisterDropPrefabs();
    // The item sprite table the slots, the item window and the drops show.
    world::RegisterItemSprites();
}

}  // namespace spire::app
