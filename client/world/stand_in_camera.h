#pragma once
// A camera for a level that has no player camera yet. The player object will bring its own
// camera tagged "MainCamera"; as soon as another active object with that tag exists, the
// stand-in removes itself. When every level has a player camera from its first frame, delete
// this file and the AddStandInCamera call in level_scenes.cpp. Main thread only.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire::world {

class StandInCamera : public Component {
  public:
    SPIRE_COMPONENT(StandInCamera)
    void LateUpdate() override;
};

// Adds a camera object tagged "MainCamera" looking at `at`, unless an active one exists already.
void AddStandInCamera(Vector2 at, Color background);

}  // namespace spire::world
