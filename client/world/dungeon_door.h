#pragma once
// A door of the town's pool through which players enter a dungeon: a networked scene object
// tagged "DungeonDoor", owned by the room (the master client runs its clock). A free door waits at
// (0, 0); a dungeon key claims one for 60 seconds, placing it with the dungeon's creator, level,
// type and randomizer, and the owner frees it when the time is up. Every client mirrors the claim
// and the release; a client that joins late asks the owner for the door's state. Main thread only.
//
// Claims go through the owner: a client asks with `ClaimDoor`, and the owner, which sees every
// claim one after the other, places the claim on a door that is free in its own view (`Setup`)
// or refuses it (`ClaimRefused`). Two clients that pick the same free door at the same moment
// therefore end with two doors, or with one owner and one refusal, never with one door set up
// twice; the claimant spends its dungeon key only once the owner's answer is in.
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/ui/ui.h"
#include "rooms/client/room_client.h"

namespace spire::world {

class DungeonDoor : public Component, public rooms::RoomCallbacks {
  public:
    SPIRE_COMPONENT(DungeonDoor)

    std::string Creator;  // "" for a free door
    int32_t Level = 1;
    int32_t Type = 1;
    int32_t Randomizer = 1;
    bool isOpened = false;
    float lifetime = 300;
    // Over the door: whose dungeon it leads to and its level; empty while the door is free.
    // Owned by the child object; with the label's shadow beside it, when the level has one.
    ui::Text* caption = nullptr;

    static constexpr float kClaimSeconds = 60;

    // Claims a door for the dungeon, placed at `position`: false when every door this client
    // sees is taken. Otherwise the claim goes to the doors' owner and `answered` runs with its
    // outcome: won once the owner has set a door up for it, lost when the owner found every door
    // taken. On the owner itself the answer comes inside the call. A claim still unanswered when
    // the town is left is forgotten (`answered` never runs); one the owner could not answer
    // because it left goes again to the next owner.
    static bool Create(Vector3 position, std::string _Creator, int32_t _Level, int32_t _Type,
                       int32_t _Randomizer, std::function<void(bool won)> answered = {});

    // "<creator>'s Dungeon Lv.<level>" for a claimed door, "" for a free one.
    std::string Caption() const;

    // The field of the dungeon behind the door: "Dungeon_<creator>_<level>_<type>_<randomizer>".
    std::string DungeonField() const;

    // Remote calls (all clients buffered).
    void Setup(std::string _Creator, int32_t _Level, int32_t _Type, int32_t _Randomizer,
               Vector3 position, float life);
    void onStart();
    void RPCDestroy();
    // A claim for the owner to place (all clients, not buffered; only the owner acts on it), and
    // the owner's refusal of one when every door is taken (all clients, not buffered).
    void ClaimDoor(std::string _Creator, int32_t _Level, int32_t _Type, int32_t _Randomizer,
                   Vector3 position);
    void ClaimRefused(std::string _Creator, int32_t _Randomizer);
    // Marks the door opened; no caller in the game.
    void Opened() { isOpened = true; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnMasterClientSwitched(const rooms::Player& newMaster) override;
};

}  // namespace spire::world
