/*
 * Builds the connecting screen and drives the passage from the room service's connection through
 * its lobby into a room and that room's level. The callbacks carry the normal path: connected
 * leads to the lobby join, the lobby to the room join, the room to loading the level. Two timed
 * routines run beside them for when a step does not come: one reloads this scene with a higher
 * Attempt, the other falls back to the lobby scene. The client is fetched anew in each step and
 * may be null.
 */
#include "app/connecting_scene.h"

#include <cmath>

#include "app/lobby_scene.h"
#include "app/startup_gate.h"
#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "net/field_move.h"
#include "net/room_names.h"
#include "net/room_session.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with

namespace {

constexpr double kConnectCheckSeconds = 3;
// Each step waits one second, so this is also roughly the wait in seconds.
constexpr int kLobbyWaitSteps = 15;

// Dots that run along under the progress line while the scene waits.
class ProgressDots : public Component {
  public:
    SPIRE_COMPONENT(ProgressDots)
    std::vector<ui::Image*> dots;
    // The phase advances 4 radians a second and each dot trails the one before by 0.7, so the
    // bright spot moves on a dot about every 0.175 seconds. The sine is mapped to 0..1 and then to
    // an alpha of 0.25 to 1, so no dot vanishes entirely.
    void Update() override {
        const double t = Time::TimeSinceStart();
        for (size_t i = 0; i < dots.size(); ++i) {
            const double phase = t * 4 - static_cast<double>(i) * 0.7;
            const float glow = static_cast<float>(0.5 + 0.5 * std::sin(phase));
            dots[i]->color = {palette::kAccent.r, palette::kAccent.g, palette::kAccent.b,
                              0.25f + 0.75f * glow};
        }
    }
};

}  // namespace

void BuildConnectingScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x0b1220), Color::FromRgb(0x1d2b40));
    GameObject* canvas = MakeCanvas("Canvas");
    MakeLogo(canvas, {{0.5f, 0.5f}, {0, 330}, {1400, 240}}, 200);
    GameObject* panel =
        MakePanel(canvas, "ConnectingPanel", {{0.5f, 0.5f}, {0, -120}, {1700, 420}});
    auto* connecting = panel->AddComponent<LoadSceneConnecting>();
    MakeLabel(panel, "Caption", "Entering the world", {{0.5f, 1}, {0, -40}, {1500, 80}}, 52,
              TextAnchor::MiddleCenter, palette::kTextDim);
    // Start and the later steps write to this label without a null check, so it must be set before
    // the component starts.
    connecting->ConnectingText = MakeLabel(panel, "ConnectingText", "Connecting...",
                                           {{0.5f, 0.5f}, {0, -10}, {1600, 110}}, 72);
    connecting->ConnectingText->bold = true;
    auto* dots = panel->AddComponent<ProgressDots>();
    // Offsets run from -210 to 210 in steps of 70, which centres the seven dots.
    for (int i = 0; i < 7; ++i) {
        GameObject* dot =
            MakePanel(panel, "Dot" + std::to_string(i), {{0.5f, 0}, {(i - 3) * 70.f, 60}, {36, 36}},
                      palette::kAccent, palette::kAccent, 0);
        dot->FindChild("Face")->SetActive(false);
        dots->dots.push_back(dot->GetComponent<ui::Image>());
    }
    // Connection tools, out of the way in a corner.
    struct Tool {
        const char* operation;
        const char* caption;
        void (LoadSceneConnecting::*op)();
    };
    const Tool tools[] = {
        {"BaglantiyiKes", "Disconnect", &LoadSceneConnecting::BaglantiyiKes},
        {"YenidenBaglan", "Reconnect", &LoadSceneConnecting::YenidenBaglan},
        {"istatistikAl", "Stats on", &LoadSceneConnecting::istatistikAl},
        {"istatistikSifirla", "Reset stats", &LoadSceneConnecting::istatistikSifirla}};
    // Places the row so that its last button ends up at -40: four tools give -1000, -680, -360 and
    // -40. A step of 320 leaves 20 between buttons 300 wide.
    float x = -40 - 320 * static_cast<float>(std::size(tools) - 1);
    for (const Tool& tool : tools) {
        ui::Button* button = MakeButton(canvas, tool.operation, tool.caption,
                                        {{1, 0}, {x, 30}, {300, 80}}, 34, ButtonStyle::Quiet);
        // The member pointer is copied into the listener because the tools array is gone once this
        // function returns.
        button->onClick.AddListener([connecting, op = tool.op] { (connecting->*op)(); });
        Bind(std::string("LoadSceneConnecting.") + tool.operation, button);
        x += 320;
    }
    MakeLabel(canvas, "Hint", "Hold on, your room is being prepared.",
              {{0.5f, 0}, {0, 120}, {1600, 70}}, 44, TextAnchor::MiddleCenter, palette::kTextDim);
}

std::string LoadSceneConnecting::AttemptLine(int32_t attempt) {
    return "Connecting to Server (" + std::to_string(attempt) + ")...";
}

// The double modulo keeps the index within 0..3 for negative steps too: step 5 gives one dot, step
// -1 gives three.
std::string LoadSceneConnecting::LobbyWaitLine(int step) {
    static const char* const kDots[] = {"", ".", "..", "..."};
    return std::string("Connected to Master") + kDots[((step % 4) + 4) % 4];
}

// A gate that is not open ends the method before any callback or timer is set up, so nothing
// further happens from here.
void LoadSceneConnecting::Start() {
    Bind("LoadSceneConnecting.ConnectingText", ConnectingText);
    // 1. The gate, without the version line.
    if (RunStartupGate(nullptr) != GateOutcome::Open) return;
    // 2. From the second attempt on, the attempt shows.
    if (Attempt > 1) ConnectingText->text = AttemptLine(Attempt);
    // Without a client the connection steps are skipped, but the timed check still starts and
    // counts this as a failed attempt.
    rooms::RoomClient* client = net::Rooms();
    // 3.
    Debug::Log(std::string("Current State:") +
               (client && client->IsConnectedAndReady() ? "True" : "False"));
    // 4.
    if (client) {
        // Registered before connecting or joining, so that the answers to those calls reach this
        // component. Leaving is tested ahead of IsConnected, as the lobby join has to wait until
        // the old room is left.
        client->AddCallbackTarget(this);
        if (client->State() == rooms::ClientState::Leaving)
            StartRoutine(JoinLobbyAfterLeave());
        else if (client->IsConnected())
            JoinLobby();
        else
            client->ConnectUsingSettings();
    }
    // 5.
    StartRoutine(ReconnectAtempt());
}

// Runs on every start, even when the callbacks are already making progress. JoinLobby copes with
// that: if the lobby has been reached by then, it asks for the room instead.
Routine LoadSceneConnecting::ReconnectAtempt() {
    co_await WaitSeconds(kConnectCheckSeconds);
    rooms::RoomClient* client = net::Rooms();
    if (client && client->IsConnected()) {
        ConnectingText->text = "Connected to Master...";
        JoinLobby();
        StartRoutine(ConnectingToLobby());
    } else {
        // Raised before the reload so the next Start shows it: after a first failure the text
        // reads "Connecting to Server (2)...".
        ++Attempt;
        SceneManager::LoadScene(kConnectingSceneName);
    }
}

// Steps 0 to 14 each wait a second and then update the text. Reaching the lobby does not end the
// loop early; it only adds a frame's wait to that step.
Routine LoadSceneConnecting::ConnectingToLobby() {
    int s = 0;
    do {
        co_await WaitSeconds(1);
        ConnectingText->text = LobbyWaitLine(s);
        rooms::RoomClient* client = net::Rooms();
        if (client && client->InLobby()) co_await WaitNextFrame();
        Debug::Log("Lobiye deneme" + std::to_string(s));
        ++s;
    } while (s < kLobbyWaitSteps);
    Debug::Log("Lobiye deneme bitti");
    // Fetched again because the client may have changed while the routine was suspended.
    rooms::RoomClient* client = net::Rooms();
    if (!client || !client->InLobby()) {
        (void)net::TakeFieldChangeSeconds();  // the move ends in the lobby, not in a field
        SceneManager::LoadScene(kLobbySceneName);
    }
}

// Asks for the lobby and leaves the rest to OnJoinedLobby. When already in the lobby there is no
// join to wait for, so it goes straight on to the room.
void LoadSceneConnecting::JoinLobby() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    if (client->InLobby())
        JoinRoom();
    else if (!client->JoinLobby(net::kRoomLobbyName) &&
             client->State() == rooms::ClientState::Leaving)
        // Nothing would happen until the 3-second check: the join must wait for the leave.
        Debug::LogWarning("the lobby was asked for while the room was still being left");
}

Routine LoadSceneConnecting::JoinLobbyAfterLeave() {
    // A vanished client also ends the wait, since its state could never change; the check below
    // then does nothing.
    co_await WaitUntil([] {
        const rooms::RoomClient* client = rooms::RoomClient::Current();
        return !client || client->State() != rooms::ClientState::Leaving;
    });
    // A leave that never completes ends in a lost connection; the 3-second check counts it.
    rooms::RoomClient* client = net::Rooms();
    if (client && client->IsConnected()) JoinLobby();
}

void LoadSceneConnecting::JoinRoom() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    ConnectingText->text = "Connecting to Game Server...";
    net::JoinRoomOfCurrentField(*client);
}

// A connection that came up ends the series of failures, so a later one counts from 1 again.
void LoadSceneConnecting::OnConnectedToMaster() {
    Attempt = 1;
    JoinLobby();
}

void LoadSceneConnecting::OnJoinedLobby() {
    JoinRoom();
}

// The last step: falls back to the selected server's name when the client has no current room, and
// picks the level from that name.
void LoadSceneConnecting::OnJoinedRoom() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    ConnectingText->text = "Game Objects Initializing...";
    const std::string room =
        client->CurrentRoom() ? client->CurrentRoom()->name : LobbySceneController::ServerName();
    Debug::Log(room);
    // Field changes are reported for rooms without the dungeon prefix only, and the prefix counts
    // anywhere in the name. The level load below is requested without waiting for the routine to
    // finish.
    if (!Contains(room, net::kDungeonFieldPrefix))
        StartRoutine(ServiceWorker::ChangeField(ServiceWorker::getPrefString(pref_keys::Username),
                                                LobbySceneController::Server));
    client->LoadLevel(net::LevelSceneOfRoom(room));
}

// If the client is no longer connected when the three-second check runs, that check reloads the
// scene as after any failed attempt.
void LoadSceneConnecting::BaglantiyiKes() {
    net::DisconnectRooms();
}

void LoadSceneConnecting::YenidenBaglan() {
    net::ReconnectRooms();
}

void LoadSceneConnecting::istatistikAl() {
    net::EnableRoomTrafficStats();
}

void LoadSceneConnecting::istatistikSifirla() {
    net::ResetRoomTrafficStats();
}

}  // namespace spire::app
