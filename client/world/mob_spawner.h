#pragma once
// Keeps a field populated with monsters of one kind. For now it records the settings the level
// map gives it; the spawning itself arrives with the monsters. Main thread only.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire::world {

class MobSpawner : public Component {
  public:
    SPIRE_COMPONENT(MobSpawner)

    std::string MobName;      // resource name of the monster template, and the tag counted
    float spawnRange = 5;     // half-width of the square around the spawner where monsters appear
    float spawnCount = 1;     // monsters of that tag to keep in the scene
    float checkTimer = 1;     // seconds left before the next check
    float checkTimerCap = 1;  // seconds between checks
    Vector3 spawnPoint;       // the spawner's position, taken when it starts
};

}  // namespace spire::world
