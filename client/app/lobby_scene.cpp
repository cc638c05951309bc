/*
 * Lays out the lobby and takes the player from there through the master server, the room lobby and
 * the current field's room into a level. JoinMaster takes whichever step the client's state
 * allows, and the callbacks carry on: OnConnectedToMaster calls JoinLobby, OnJoinedLobby calls
 * JoinRoom. A region change leaves the room, pauses and enters the same chain again. Update reads
 * the client's state each frame to set the labels and buttons, so the remaining callbacks only
 * log.
 */
#include "app/lobby_scene.h"

#include "app/login_scene.h"
#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "net/room_names.h"
#include "net/room_session.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with

namespace {

constexpr float kOnlineReportSeconds = 5;
constexpr double kRegionChangePause = 1;

using Op = void (LobbySceneController::*)();

// The operation's name serves both as the button's object name and, behind the class prefix, as
// its binding: "PingGetir" is bound as "LobbySceneController.PingGetir". The listener keeps a
// plain pointer to the controller, which sits on the root above these buttons.
ui::Button* ActionButton(GameObject* parent, LobbySceneController* lobby, const char* operation,
                         const std::string& caption, const Place& place, Op op, float fontSize = 48,
                         ButtonStyle style = ButtonStyle::Primary) {
    ui::Button* button = MakeButton(parent, operation, caption, place, fontSize, style);
    button->onClick.AddListener([lobby, op] { (lobby->*op)(); });
    Bind(std::string("LobbySceneController.") + operation, button);
    return button;
}

// Returns only the value label, empty until Start fills it; the caption never changes and needs no
// pointer.
ui::Text* InfoRow(GameObject* panel, const char* caption, float y) {
    MakeLabel(panel, std::string(caption) + "Caption", caption, {{0, 1}, {70, y}, {320, 80}}, 46,
              TextAnchor::MiddleLeft, palette::kTextDim);
    return MakeLabel(panel, std::string(caption) + "Value", "", {{0, 1}, {340, y}, {480, 80}}, 50,
                     TextAnchor::MiddleLeft);
}

}  // namespace

void BuildLobbyScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x0f1a2b), Color::FromRgb(0x243a4f));
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* root = GameObject::Create("LobbySceneController", canvas->GetTransform());
    ui::RectTransform::Of(root)->SetStretch();
    // Created before the widgets so that their listeners can capture it. Its pointers are filled
    // in as the widgets are made, and Start and Update count on finding them set.
    auto* lobby = root->AddComponent<LobbySceneController>();

    // Top bar: the game's name and the connection state.
    GameObject* bar = MakePanel(root, "TopBar", {{0.5f, 1}, {0, 0}, {2960, 170}},
                                Color::FromRgb(0x121b27), Color::FromRgb(0x0a1018), 4);
    MakeLogo(bar, {{0, 0.5f}, {80, 0}, {600, 150}}, 110);
    MakeLabel(bar, "Title", "Lobby", {{0.5f, 0.5f}, {0, 0}, {800, 120}}, 80,
              TextAnchor::MiddleCenter, palette::kText)
        ->bold = true;
    MakeLabel(bar, "StateCaption", "Connection", {{1, 0.5f}, {-700, 0}, {380, 90}}, 46,
              TextAnchor::MiddleRight, palette::kTextDim);
    lobby->connectionState =
        MakeLabel(bar, "State", ": Disconnected", {{1, 0.5f}, {-80, 0}, {600, 90}}, 50,
                  TextAnchor::MiddleLeft);

    // The character.
    GameObject* hero =
        MakeTitledPanel(root, "HeroPanel", "Your hero", {{0, 0.5f}, {100, -40}, {860, 760}});
    lobby->name = InfoRow(hero, "Name", -190);
    lobby->level = InfoRow(hero, "Level", -310);
    lobby->lastField = InfoRow(hero, "Last field", -430);
    MakeLabel(hero, "Hint", "The world opens once you are in your region's room.",
              {{0.5f, 0}, {0, 60}, {780, 130}}, 40, TextAnchor::MiddleCenter, palette::kTextDim);

    // Regions.
    GameObject* regions = MakeTitledPanel(root, "RegionPanel", "Choose a region",
                                          {{0.5f, 0.5f}, {0, -40}, {880, 1000}});
    // Addresses of the controller's fields, so the loop can assign them by number: sv = 3 fills
    // btnSv3 through buttons[2] and places the button at -170 - 2 * 160 = -490.
    ui::Button** buttons[] = {&lobby->btnSv1, &lobby->btnSv2, &lobby->btnSv3, &lobby->btnSv4,
                              &lobby->btnSv5};
    for (int sv = 1; sv <= 5; ++sv) {
        const std::string field = "btnSv" + std::to_string(sv);
        ui::Button* button = MakeButton(regions, field, "Server " + std::to_string(sv),
                                        {{0.5f, 1}, {0, -170.f - (sv - 1) * 160.f}, {720, 130}}, 54,
                                        ButtonStyle::Secondary);
        // `sv` is captured by value; each button has to keep its own number after the loop has
        // moved on.
        button->onClick.AddListener([lobby, sv] { lobby->ChangeSv(sv); });
        *buttons[sv - 1] = button;
    }

    // Entering and leaving.
    GameObject* world =
        MakeTitledPanel(root, "WorldPanel", "Adventure", {{1, 0.5f}, {-100, -40}, {860, 760}});
    lobby->btnEnterWorld =
        ActionButton(world, lobby, "EnterWorld", "Enter the world",
                     {{0.5f, 1}, {0, -200}, {720, 200}}, &LobbySceneController::EnterWorld, 68);
    MakeLabel(world, "RoomCaption", "Room", {{0.5f, 1}, {0, -425}, {720, 60}}, 42,
              TextAnchor::MiddleCenter, palette::kTextDim);
    lobby->roomName = MakeLabel(world, "RoomName", "", {{0.5f, 1}, {0, -480}, {720, 70}}, 54,
                                TextAnchor::MiddleCenter, palette::kAccent);
    ActionButton(world, lobby, "ExitToLogin", "Exit to login", {{0.5f, 0}, {0, 40}, {720, 120}},
                 &LobbySceneController::ExitToLogin, 50, ButtonStyle::Danger);

    // Connection tools.
    GameObject* tools = MakePanel(root, "Tools", {{0.5f, 0}, {0, 30}, {2740, 140}},
                                  Color::FromRgb(0x121b27), Color::FromRgb(0x0a1018), 4);
    MakeLabel(tools, "Caption", "Connection tools", {{0, 0.5f}, {40, 0}, {480, 80}}, 42,
              TextAnchor::MiddleLeft, palette::kTextDim);
    struct Tool {
        const char* operation;
        const char* caption;
        Op op;
    };
    const Tool toolList[] = {
        {"BaglantiyiKes", "Disconnect", &LobbySceneController::BaglantiyiKes},
        {"YenidenBaglan", "Reconnect", &LobbySceneController::YenidenBaglan},
        {"istatistikAl", "Traffic stats on", &LobbySceneController::istatistikAl},
        {"istatistikSifirla", "Reset stats", &LobbySceneController::istatistikSifirla},
        {"PingGetir", "Ping", &LobbySceneController::PingGetir}};
    float x = 560;
    for (const Tool& tool : toolList) {
        ActionButton(tools, lobby, tool.operation, tool.caption, {{0, 0.5f}, {x, 0}, {400, 100}},
                     tool.op, 40, ButtonStyle::Quiet);
        // Buttons 400 wide at steps of 430 leave gaps of 30: they stand at 560, 990, 1420, 1850
        // and 2280.
        x += 430;
    }
}

void LobbySceneController::Start() {
    Bind("LobbySceneController.name", name);
    Bind("LobbySceneController.level", level);
    Bind("LobbySceneController.lastField", lastField);
    Bind("LobbySceneController.connectionState", connectionState);
    Bind("LobbySceneController.btnEnterWorld", btnEnterWorld);
    for (int sv = 1; sv <= 5; ++sv)
        Bind("LobbySceneController.btnSv" + std::to_string(sv), RegionButton(sv));

    // These three values are read once, so a preference changed while the lobby is open does not
    // show. The colon belongs to the value because the captions have none.
    name->text = ": " + ServiceWorker::getPrefString(pref_keys::Username);
    level->text = ": " + ServiceWorker::getPrefString(pref_keys::BaseLevel);
    lastField->text = ": " + ServiceWorker::getPrefString(pref_keys::LastField);
    // Registered before JoinMaster, so that the callbacks its requests lead to find this
    // controller listening.
    if (rooms::RoomClient* client = net::Rooms()) client->AddCallbackTarget(this);
    JoinMaster();
}

void LobbySceneController::Update() {
    // 1. Online report.
    OnlineCounter -= Time::DeltaTime();
    if (OnlineCounter <= 0) {
        Debug::Log("Online");
        // Set back to the full interval and not increased by it, so a late frame pushes the next
        // report back and two reports are at least 5 s of game time apart.
        OnlineCounter = kOnlineReportSeconds;
        StartRoutine(
            ServiceWorker::SetLastOnlineByName(ServiceWorker::getPrefString(pref_keys::Username)));
    }
    // 2. State label.
    rooms::RoomClient* client = rooms::RoomClient::Current();
    // No client at all is shown as Disconnected.
    const std::string state =
        rooms::ClientStateName(client ? client->State() : rooms::ClientState::Disconnected);
    connectionState->text = ": " + state;
    // The colour and the enter button both go by the state's name, so a different text for Joined
    // in ClientStateName would keep the world closed.
    connectionState->color = state == "Joined" ? palette::kGood : palette::kText;
    // 3. Region buttons: the current region's is off, the others on.
    if (Region.size() == 2 && Region[0] == 'S' && Region[1] >= '1' && Region[1] <= '5') {
        // "S3" gives 3, which turns off button 3 and turns on the other four. With other text in
        // Region this block is skipped and the buttons stay as they were.
        const int current = Region[1] - '0';
        for (int sv = 1; sv <= 5; ++sv)
            if (ui::Button* button = RegionButton(sv)) button->interactable = sv != current;
    }
    // 4. Entering needs the room.
    btnEnterWorld->interactable = state == "Joined";
    // Until a room is joined the label shows the name from ServerName().
    if (roomName)
        roomName->text =
            client && client->CurrentRoom() ? client->CurrentRoom()->name : ServerName();
}

// Lets Start and Update go through the five fields by number; a number outside 1 to 5 gives null.
ui::Button* LobbySceneController::RegionButton(int sv) const {
    switch (sv) {
        case 1:
            return btnSv1;
        case 2:
            return btnSv2;
        case 3:
            return btnSv3;
        case 4:
            return btnSv4;
        case 5:
            return btnSv5;
        default:
            return nullptr;
    }
}

// Starts or resumes the way to the room, from Start, after a region change and after a wait. While
// the client is leaving or disconnecting, m_settling holds the one routine that waits; further
// calls in that time start no second one, which would send the join requests twice.
void LobbySceneController::JoinMaster() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    const rooms::ClientState state = client->State();
    if (state == rooms::ClientState::Leaving || state == rooms::ClientState::Disconnecting) {
        // A request sent now would be refused; go on once the room or connection is left.
        if (m_settling.Done()) m_settling = StartRoutine(JoinMasterWhenSettled());
        return;
    }
    // An existing connection goes straight on to the lobby; otherwise OnConnectedToMaster
    // continues once the connection stands.
    if (client->IsConnected())
        JoinLobby();
    else
        client->ConnectUsingSettings();
}

Routine LobbySceneController::JoinMasterWhenSettled() {
    // The client is looked up again at each check because it may go away during the wait; its
    // absence ends the wait too. JoinMaster then reads the state afresh.
    co_await WaitUntil([] {
        rooms::RoomClient* client = rooms::RoomClient::Current();
        return !client || (client->State() != rooms::ClientState::Leaving &&
                           client->State() != rooms::ClientState::Disconnecting);
    });
    JoinMaster();
}

void LobbySceneController::JoinLobby() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    // Already in the lobby, there is no join to wait for, so JoinRoom is called here and not
    // through OnJoinedLobby.
    if (client->InLobby())
        JoinRoom();
    else
        client->JoinLobby(net::kRoomLobbyName);
}

void LobbySceneController::JoinRoom() {
    rooms::RoomClient* client = net::Rooms();
    if (!client) return;
    Logkaydiyaz("Lobiye bağlanıldı.");
    net::JoinRoomOfCurrentField(*client);
}

void LobbySceneController::EnterWorld() {
    Logkaydiyaz("Odaya Girildi.");
    // Read once, so the dungeon test, the field change and the level all follow from the same room
    // name.
    const std::string room = ServerName();
    Debug::Log(room);
    // A room with the dungeon prefix anywhere in its name leaves the stored field alone. For
    // others the change is started but not awaited, so the level load does not depend on its
    // result.
    if (!Contains(room, net::kDungeonFieldPrefix))
        StartRoutine(
            ServiceWorker::ChangeField(ServiceWorker::getPrefString(pref_keys::Username), Server));
    const std::string level = net::LevelSceneOfRoom(room);
    if (rooms::RoomClient* client = net::Rooms()) client->LoadLevel(level);
}

// The user name stays stored; only the password is emptied. The client leaves from the inside out,
// room, lobby, then connection, and the login scene loads even when there is no client.
void LobbySceneController::ExitToLogin() {
    ServiceWorker::setPrefString(pref_keys::Password, "");
    if (rooms::RoomClient* client = net::Rooms()) {
        client->LeaveRoom();
        client->LeaveLobby();
        client->Disconnect();
    }
    SceneManager::LoadScene(kLoginSceneName);
}

void LobbySceneController::ChangeSv(int sv) {
    // Set before the routine starts, so the next Update already turns off the chosen button. `sv`
    // must be 1 to 5, as the builder passes it, since Update recognises only "S1" to "S5".
    Region = "S" + std::to_string(sv);
    StartRoutine(ChangeSVIE());
}

Routine LobbySceneController::ChangeSVIE() {
    if (rooms::RoomClient* client = net::Rooms()) client->LeaveRoom();
    // The pause alone does not ensure that the room is left: if the client is still leaving after
    // this second, JoinMaster goes on waiting through m_settling.
    co_await WaitSeconds(kRegionChangePause);
    JoinMaster();
}

void LobbySceneController::Logkaydiyaz(const std::string& text) {
    Debug::Log("Logkaydiyaz : " + text);
}

void LobbySceneController::BaglantiyiKes() {
    net::DisconnectRooms();
}

void LobbySceneController::YenidenBaglan() {
    net::ReconnectRooms();
}

void LobbySceneController::istatistikAl() {
    net::EnableRoomTrafficStats();
}

void LobbySceneController::istatistikSifirla() {
    net::ResetRoomTrafficStats();
}

void LobbySceneController::PingGetir() {
    // The figure goes to the log only; nothing on the screen shows it.
    if (rooms::RoomClient* client = net::Rooms()) Logkaydiyaz(std::to_string(client->GetPing()));
}

void LobbySceneController::OnConnectedToMaster() {
    JoinLobby();
}

void LobbySceneController::OnJoinedLobby() {
    JoinRoom();
}

// No new attempt starts from here; Update shows the lost connection, and the player can use the
// Reconnect button.
void LobbySceneController::OnDisconnected(rooms::DisconnectCause) {
    Logkaydiyaz("Bağlantı koptu");
}

void LobbySceneController::OnLeftLobby() {
    Logkaydiyaz("Lobiden Çıkıldı.");
}

// Does not join again, because ExitToLogin leaves the room too. After a region change the next
// join comes from ChangeSVIE.
void LobbySceneController::OnLeftRoom() {
    Logkaydiyaz("Odadan Çıkıldı.");
}

// This and the two failures below are logged without a retry; entering stays off until the
// client's state reads Joined.
void LobbySceneController::OnJoinRoomFailed(int32_t code, const std::string& message) {
    Logkaydiyaz("Odaya katılma başarısız (" + std::to_string(code) + ") : " + message);
}

void LobbySceneController::OnJoinRandomFailed(int32_t code, const std::string& message) {
    Logkaydiyaz("Rastgele odaya katılma başarısız (" + std::to_string(code) + ") : " + message);
}

void LobbySceneController::OnCreateRoomFailed(int32_t code, const std::string& message) {
    Logkaydiyaz("Oda oluşturma başarısız (" + std::to_string(code) + ") : " + message);
}

}  // namespace spire::app
