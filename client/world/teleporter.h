#pragma once
// A teleporter of a field: a scene object with a solid collider and a child "DestinationPosition"
// that marks where a teleporter inside the field puts the player. Tower teleporters lead one
// floor up (`Upstairs`) or to the town; a dungeon teleporter is the dungeon's exit. The moves
// themselves belong to the player's navigation; this component holds the settings and shows
// the caption. Main thread only.
#include <string>

#include "engine/core/component.h"
#include "engine/ui/ui.h"

namespace spire::world {

class Teleporter : public Component {
  public:
    SPIRE_COMPONENT(Teleporter)

    int TeleportPrice = 0;           // a teleporter inside a field works only while this is 0
    bool FloorTeleporter = false;    // a tower teleporter
    bool DungeonTeleporter = false;  // the exit of a dungeon
    bool Upstairs = false;           // a tower teleporter leading one floor up (else to the town)
    ui::Text* teext = nullptr;       // caption over the teleporter; owned by the child object

    // "Upper Floor", "Town" or "Dungeon Exit" (the exit wins when both flags are set); empty for
    // a teleporter inside a field.
    std::string Caption() const;

    void Start() override;
};

}  // namespace spire::world
