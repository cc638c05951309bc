#pragma once
// A door of the town's pool through which players enter a dungeon: a networked scene object
// tagged "DungeonDoor", owned by the room (the master client runs its clock). A free door waits at
// (0, 0); a dungeon key claims one for 60 seconds, placing it with the dungeon's creator, level,
// type and randomizer, and the owner frees it when the time is up. Every client mirrors the claim
// and the release; a client that joins late asks the owner for the door's state. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire::world {

class DungeonDoor : public Component {
  public:
    SPIRE_COMPONENT(DungeonDoor)

    std::string Creator;  // "" for a free door
    int32_t Level = 1;
    int32_t Type = 1;
    int32_t Randomizer = 1;
    bool isOpened = false;
    float lifetime = 300;

    static constexpr float kClaimSeconds = 60;

    // Claims the first free door this client sees for the dungeon and places it at `position`;
    // false when every door is taken.
    static bool Create(Vector3 position, std::string _Creator, int32_t _Level, int32_t _Type,
                       int32_t _Randomizer);

    // The field of the dungeon behind the door: "Dungeon_<creator>_<level>_<type>_<randomizer>".
    std::string DungeonField() const;

    // Remote calls (all clients buffered).
    void Setup(std::string _Creator, int32_t _Level, int32_t _Type, int32_t _Randomizer,
               Vector3 position, float life);
    void onStart();
    void RPCDestroy();
    // Marks the door opened; no caller in the game.
    void Opened() { isOpened = true; }

    void Awake() override;
    void Start() override;
    void Update() override;
};

}  // namespace spire::world
