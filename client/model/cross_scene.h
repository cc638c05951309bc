#pragma once
// The values that outlive a scene, in one place. The game reads each through the class it names
// it by (LobbySceneController::Server, LoadSceneConnecting::Attempt, PlayerController::staticMe,
// GameData::ItemsList), which takes it from one of the bases below; code of a lower layer (the
// room session) uses the base. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "model/item_records.h"

namespace spire {

class PlayerController;

// The current field and region: the two parts of the room name. Changed by the login (field),
// the region buttons and the travel between fields.
struct LobbySceneStatics {
    static std::string Server;  // "Server1" until the login sets the character's last field
    static std::string Region;  // "S1" … "S5"
};

struct ConnectingSceneStatics {
    // Number of the current connection attempt; survives the connecting scene's reloads.
    static int32_t Attempt;
};

struct PlayerStatics {
    // The local player object; set when the owned instance starts, cleared when it goes. Not
    // owned.
    static PlayerController* staticMe;
    // Most units one stack of a stackable item may hold.
    static int32_t stackCount;
};

struct GameDataStatics {
    // Every item template, in the order the service sent them; shared by every scene.
    static std::vector<ItemsList_Model> ItemsList;
};

// Puts every value above back to what a fresh run starts with; tests call it between cases.
void ResetCrossSceneStatics();

}  // namespace spire
