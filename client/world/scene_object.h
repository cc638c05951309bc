#pragma once
// A networked object placed in a level scene (the town's dungeon doors) rather than created at
// run time: the room service addresses it by the fixed number the level map gives it, the same
// on every client. Main thread only.
#include "engine/core/component.h"

namespace spire::world {

class SceneObject : public Component {
  public:
    SPIRE_COMPONENT(SceneObject)

    explicit SceneObject(int number = 0) : objectNumber(number) {}

    int objectNumber = 0;  // 1 or more, unique within the level
};

}  // namespace spire::world
