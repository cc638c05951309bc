#pragma once
// A teleporter of a field: a scene object with a solid collider and a child "DestinationPosition"
// that marks where a teleporter inside the field puts the player. Tower teleporters lead one
// floor up (`Upstairs`) or to the town; a dungeon teleporter is the dungeon's exit. The moves
// themselves belong to the player's navigation, reached through `Traveller`. Main thread only.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"

namespace spire::world {

// What a teleporter asks of the player that touches it. The player character implements it, so
// the world needs nothing of the player above it.
class Traveller {
  public:
    virtual ~Traveller() = default;
    // Only the local player travels; copies of other players are never solid, but are refused
    // here too.
    virtual bool IsLocalTraveller() const = 0;
    virtual void Town() = 0;
    virtual void ChangeFloor(std::string newFloor) = 0;
    virtual void Server1() = 0;
    // Puts the player at `x`, `y` (depth kept), ends its walk and plays the teleport.
    virtual void PlaceInField(float x, float y) = 0;
};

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
    // The move of a local player that walks into the teleporter.
    void OnCollisionEnter2D(const Collision2D& collision) override;
    // A field change without storing the figures first; no caller in the game.
    void ChangeFloor(std::string newFloor);
    // The move for `traveller` standing in room `roomName`.
    void Travel(Traveller& traveller, const std::string& roomName);
};

}  // namespace spire::world
