/*
 * Brings the local player into a level: a bootstrap component, added after the level's own
 * objects, asks the room client for the networked player object when it starts. It also logs how
 * long a field change took, if one was being timed. Without a room client nothing is created.
 */
#include "app/joining_game.h"

#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "net/field_move.h"
#include "net/room_session.h"
#include "rooms/client/room_client.h"

namespace spire::app {

void JoiningGame::Start() {
    // A move's figure: from leaving the old field's room to this level, loaded and starting.
    if (const std::optional<net::FieldChangeTimes> took = net::TakeFieldChangeSeconds())
        Debug::Log("field change took " + std::to_string(std::lround(took->sinceLeave * 1000)) +
                   " ms (" + std::to_string(std::lround(took->sinceRefresh * 1000)) +
                   " ms with the record refresh)");
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    if (!client->Instantiate("Player4D", {0, 0, 0}, 0))
        Debug::LogWarning("the player object could not be created");
}

void AddJoiningGame() {
    GameObject::Create("JoiningGame")->AddComponent<JoiningGame>();
}

SceneManager::Builder WithJoiningGame(SceneManager::Builder level) {
    return [level = std::move(level)](Scene& scene) {
        // An empty builder is accepted; the scene then holds only the bootstrap.
        if (level) level(scene);
        AddJoiningGame();
    };
}

}  // namespace spire::app
