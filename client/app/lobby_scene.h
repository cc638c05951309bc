#pragma once
// The lobby scene ("Lobby"): connects to the room service, joins the lobby "Server" and the room
// of the current field in the current region, reports the player online every 5 seconds, lets the
// player switch regions and enters the world.
#include <string>

#include "engine/core/component.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"
#include "model/cross_scene.h"
#include "rooms/client/room_client.h"

namespace spire::ui {
class Text;
class Button;
}  // namespace spire::ui

namespace spire::app {

inline constexpr const char* kLobbySceneName = "Lobby";

void BuildLobbyScene(Scene& scene);

class LobbySceneController : public Component,
                             public rooms::RoomCallbacks,
                             public LobbySceneStatics {
  public:
    SPIRE_COMPONENT(LobbySceneController)

    // Server and Region, the current field and region, come from LobbySceneStatics.
    // The room name, Region followed by Server; writing it sets Server.
    static std::string ServerName() { return Region + Server; }
    static void SetServerName(const std::string& value) { Server = value; }
    static std::string RegionName() { return Region; }
    static void SetRegionName(const std::string& value) { Region = value; }

    ui::Text* name = nullptr;
    ui::Text* level = nullptr;
    ui::Text* lastField = nullptr;
    ui::Text* connectionState = nullptr;
    ui::Button* btnEnterWorld = nullptr;
    ui::Button* btnSv1 = nullptr;
    ui::Button* btnSv2 = nullptr;
    ui::Button* btnSv3 = nullptr;
    ui::Button* btnSv4 = nullptr;
    ui::Button* btnSv5 = nullptr;
    float OnlineCounter = 1;       // seconds to the next online report
    ui::Text* roomName = nullptr;  // the room joined or being joined, for the player to see

    // Fills the labels from the preference store, then JoinMaster().
    void Start() override;
    // Online report, state label, region buttons, enter button.
    void Update() override;

    void JoinMaster();
    void JoinLobby();
    void JoinRoom();
    void EnterWorld();
    // Forgets the password, leaves room and lobby, disconnects and loads "LoginScene".
    void ExitToLogin();
    // Region "S" + sv (1 to 5), then ChangeSVIE.
    void ChangeSv(int sv);
    // Leaves the room, waits 1 second, JoinMaster().
    Routine ChangeSVIE();
    // "Logkaydiyaz : " + text to the debug log.
    void Logkaydiyaz(const std::string& text);

    // Debug buttons.
    void BaglantiyiKes();
    void YenidenBaglan();
    void istatistikAl();
    void istatistikSifirla();
    void PingGetir();

    // Room-service callbacks.
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnJoinedRoom() override {}
    void OnDisconnected(rooms::DisconnectCause cause) override;
    void OnLeftLobby() override;
    void OnLeftRoom() override;
    void OnJoinRoomFailed(int32_t code, const std::string& message) override;
    void OnJoinRandomFailed(int32_t code, const std::string& message) override;
    void OnCreateRoomFailed(int32_t code, const std::string& message) override;

    // The region buttons btnSv1 … btnSv5 in order.
    ui::Button* RegionButton(int sv) const;

  private:
    // Waits out a leave or a disconnect in progress, then JoinMaster().
    Routine JoinMasterWhenSettled();
    RoutineHandle m_settling;
};

}  // namespace spire::app
