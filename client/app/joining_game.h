#pragma once
// The bootstrap of every level scene: when the level starts, the local player's networked object
// "Player4D" is created at the origin; the player object places itself.
#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace spire::app {

class JoiningGame : public Component {
  public:
    SPIRE_COMPONENT(JoiningGame)

    // Networked creation of "Player4D" at (0, 0, 0), no rotation.
    void Start() override;
};

// Adds the bootstrap object "JoiningGame" to the scene being built. Level builders call it once.
void AddJoiningGame();
// `level` followed by AddJoiningGame(), for registering a level scene.
SceneManager::Builder WithJoiningGame(SceneManager::Builder level);

}  // namespace spire::app
