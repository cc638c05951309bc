#pragma once
// The connecting scene ("ConnectingScene"), the passage between two rooms: the start-up gate
// again, the connection to the room service (reloading itself and counting attempts while it does
// not come up), the lobby "Server", the room of the new field, and its level.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "model/cross_scene.h"
#include "rooms/client/room_client.h"

namespace spire::ui {
class Text;
}

namespace spire::app {

inline constexpr const char* kConnectingSceneName = "ConnectingScene";

void BuildConnectingScene(Scene& scene);

class LoadSceneConnecting : public Component,
                            public rooms::RoomCallbacks,
                            public ConnectingSceneStatics {
  public:
    SPIRE_COMPONENT(LoadSceneConnecting)

    // Attempt, the number of the current connection attempt, comes from ConnectingSceneStatics.

    ui::Text* ConnectingText = nullptr;

    // Gate, connect, ReconnectAtempt.
    void Start() override;
    // After 3 seconds: connected, go on to the lobby; otherwise one more attempt.
    Routine ReconnectAtempt();
    // Watches the lobby join for 15 seconds; without a lobby then, back to "Lobby".
    Routine ConnectingToLobby();

    void JoinLobby();
    // A move leaves its room just before this scene starts, and the lobby can be asked for only
    // once the leave is through: the scene goes on then, not at the 3-second check.
    Routine JoinLobbyAfterLeave();
    void JoinRoom();
    void Logkaydiyaz(const std::string& /*text*/) {}

    // Debug buttons, as in the lobby.
    void BaglantiyiKes();
    void YenidenBaglan();
    void istatistikAl();
    void istatistikSifirla();

    // Room-service callbacks.
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnJoinedRoom() override;

    // "Connecting to Server (3)..." and the dotted "Connected to Master" lines.
    static std::string AttemptLine(int32_t attempt);
    static std::string LobbyWaitLine(int step);
};

}  // namespace spire::app
