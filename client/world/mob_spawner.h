#pragma once
// Keeps a field populated with monsters of one kind: once per check period it counts the objects
// tagged with its MobName in the scene (dead monsters included: they wait away and come back)
// and, while there are fewer than spawnCount, creates one more as an object of the room near
// itself. Creation for the room succeeds on the master client only, so only the master
// populates the field; after a change of master the new one goes on from the same count.
// Spawners of the same MobName share one count. Main thread only.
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

    void Start() override;
    void Update() override;

    // The monsters of `tag` in the loaded scenes, dead ones included.
    static size_t CountOf(const std::string& tag);
};

}  // namespace spire::world
