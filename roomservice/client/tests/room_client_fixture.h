/*
 * Runs a room client in an engine against a loopback service and steps it until a condition holds.
 * The constructor prepares the settings, sign-in values, prefab factory and two scenes; a test
 * then enters the room and usually the Arena level. Time advances only through the frame helpers,
 * which tick the engine and, where peers are passed, pump them too. Outcomes are read from the
 * call log on each test component, the ordered callback events or the engine's log lines.
 */
#pragma once
// The room client inside a running engine, against a real room service on loopback, with
// protocol-level peers as the other players: the fixture of the room client's tests.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "rooms/client/network_transform.h"
#include "rooms/client/room_client.h"
#include "test_server.h"

namespace spire::rooms::client_tests {

using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;

// Gives each actor its own block of numbers: actor 1, n 2 is kObjectsPerActor + 2. An n of
// kObjectsPerActor or more would land in the next actor's block.
inline int32_t ObjectOf(int32_t actor, int32_t n) {
    return actor * kObjectsPerActor + n;
}

// A component of the test prefabs: handles a few calls and records them.
class Receiver : public Component {
  public:
    const char* TypeName() const override { return "Receiver"; }
    std::vector<std::string> log;
    // The identity is used without a null check, so a NetworkIdentity must be on the object before
    // this component wakes. The prefab factory and the Arena scene both add it first.
    void Awake() override {
        auto* identity = GetComponent<NetworkIdentity>();
        identity->RegisterRpc("takeDamage", this, &Receiver::takeDamage);
        identity->RegisterRpc("Setup", this, &Receiver::Setup);
        identity->RegisterRpc("RPCSetDir", this, &Receiver::RPCSetDir);
        // Logs before destroying, so a test that still reaches the component in a claim's callback
        // finds the entry.
        identity->RegisterRpc<>("RPCDestroy", this, [this] {
            log.push_back("RPCDestroy");
            GameObject::Destroy(GetGameObject());
        });
        // Captured here rather than read later, so a test can tell whether the id and position
        // were already set at Awake. An `awakeViewId` of -1 means Awake never ran.
        awakeViewId = identity->ViewID();
        createdAt = GetTransform()->Position();
    }
    void takeDamage(int damageAmount, int id) {
        log.push_back("takeDamage " + std::to_string(damageAmount) + " " + std::to_string(id));
    }
    void Setup(const std::string& creator, int level, Vector3 position, float life) {
        // Floats print with six decimals and only x of the position is kept: creator "a", level 3,
        // x 1, life 2 gives "Setup a 3 1.000000 2.000000".
        log.push_back("Setup " + creator + " " + std::to_string(level) + " " +
                      std::to_string(position.x) + " " + std::to_string(life));
    }
    void RPCSetDir(Vector2 dir) { log.push_back("RPCSetDir " + std::to_string(dir.x)); }
    int32_t awakeViewId = -1;
    Vector3 createdAt;
};

// Flattens the callbacks into one list of strings, so a test can compare the whole order of events
// at once.
struct Watcher : RoomCallbacks {
    std::vector<std::string> events;
    DisconnectCause cause = DisconnectCause::None;
    void OnConnectedToMaster() override { events.push_back("connected"); }
    void OnJoinedLobby() override { events.push_back("lobby"); }
    void OnLeftLobby() override { events.push_back("left lobby"); }
    void OnJoinedRoom() override { events.push_back("room"); }
    void OnLeftRoom() override { events.push_back("left room"); }
    void OnDisconnected(DisconnectCause c) override {
        cause = c;
        events.push_back("disconnected");
    }
    void OnJoinRoomFailed(int32_t code, const std::string& message) override {
        events.push_back("join failed " + std::to_string(code) + ": " + message);
    }
    void OnMasterClientSwitched(const Player& p) override {
        events.push_back("master " + std::to_string(p.actorNumber));
    }
    void OnPlayerPropertiesUpdate(const Player& p, const PropertyTable& changed) override {
        // Records how many properties changed, not which: three changes on actor 2 give
        // "properties 2 3".
        events.push_back("properties " + std::to_string(p.actorNumber) + " " +
                         std::to_string(changed.size()));
    }
    void OnPlayerLeftRoom(const Player& p) override {
        events.push_back("player left " + p.nickName);
    }
    // Matches a whole event string, not a part of one, and says nothing about its position or how
    // often it occurred.
    bool Saw(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
};

class RoomClientTest : public ::testing::Test {
  protected:
    TestServer server;
    Engine engine;
    // Not owned: the engine takes the unique_ptr in InstallSystem, so this is valid only while
    // `engine` lives.
    RoomClient* client = nullptr;
    Watcher watcher;
    GameObject* door = nullptr;
    // Initialized after the server and engine but before the constructor body, so lines logged
    // while the client is set up count for LogContains.
    const uint64_t firstLogLine = Debug::LineCount();

    // `tune` changes the client's settings before it is made.
    explicit RoomClientTest(ServerConfig config = testing::TestConfig(),
                            const std::function<void(NetworkSettings&)>& tune = {})
        : server(std::move(config)) {
        NetworkSettings settings;
        if (tune) tune(settings);
        // Set after `tune`, so a test cannot redirect the client away from this fixture's server.
        settings.roomsAddress = "127.0.0.1:" + std::to_string(server.RoomAddress().port);
        client = engine.InstallSystem(std::make_unique<RoomClient>(settings));
        client->SetAuthValues("deniz", TestTicket("deniz"));
        client->SetPrefabFactory(
            [](const std::string& resource, Vector3 position, float) -> GameObject* {
                // Any other resource name yields null, which lets a test exercise an unknown
                // prefab.
                if (resource != "Player4D" && resource != "Gold" && resource != "Kubby")
                    return nullptr;
                GameObject* object = GameObject::Create(resource);
                // Positioned before the components are added, so Receiver can record the position
                // in `createdAt`.
                object->GetTransform()->SetPosition(position);
                object->AddComponent<NetworkIdentity>();
                object->AddComponent<Receiver>();
                object->AddComponent<NetworkTransform>();
                return object;
            });
        client->AddCallbackTarget(&watcher);
        SceneManager::Register("Lobby", [](Scene&) { GameObject::Create("LobbyCanvas"); });
        // Captures the fixture, so Arena may be loaded only while this test is alive. `door` stays
        // null until then.
        SceneManager::Register("Arena", [this](Scene&) {
            door = GameObject::Create("DungeonDoor");
            door->AddComponent<NetworkIdentity>()->SetSceneObjectNumber(7);
            door->AddComponent<Receiver>();
        });
        engine.StartWithScene("Lobby");
    }
    // `watcher` is declared after `engine` and so is destroyed first; without this the client
    // would keep a pointer to a dead target.
    ~RoomClientTest() override { client->RemoveCallbackTarget(&watcher); }

    // Runs frames until `done` holds (a watchdog, not a timing check).
    bool FramesUntil(const std::function<bool()>& done, std::vector<TestPeer*> peers = {}) {
        // Each round ticks, pumps the listed peers and only then checks, so `done` sees that
        // round's effects. Peers not listed are not pumped.
        for (int i = 0; i < 5000; ++i) {  // watchdog
            engine.Tick(0.02f);
            for (TestPeer* p : peers) p->Pump(0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    // Runs a fixed number of frames with no condition, for checking that something does not
    // happen.
    void Frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.Tick(0.02f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Each request waits for the state the next one needs. The results of the lobby and room calls
    // are dropped, so a refusal there shows only as the watchdog running out.
    bool EnterRoom(const std::string& room = "S1Town") {
        if (!client->ConnectUsingSettings()) return false;
        if (!FramesUntil([&] { return client->State() == ClientState::ConnectedToMaster; }))
            return false;
        client->JoinLobby("Server");
        if (!FramesUntil([&] { return client->InLobby(); })) return false;
        client->JoinOrCreateRoom(room, RoomOptions{true, 0}, "Server");
        return FramesUntil([&] { return client->InRoom(); });
    }
    bool EnterLevel() {
        client->LoadLevel("Arena");
        return FramesUntil([&] { return !client->IsLevelLoading(); });
    }
    // Called before EnterRoom, the peer is the room's first player, actor 1, as the claim tests
    // rely on.
    std::unique_ptr<TestPeer> Peer(const std::string& user, const std::string& room = "S1Town") {
        auto p = std::make_unique<TestPeer>();
        EXPECT_TRUE(p->SignIn(server.RoomAddress(), user));
        EXPECT_TRUE(p->Join(room));
        return p;
    }
    // Whether a line logged since this test began contains `text`.
    bool LogContains(const std::string& text) const {
        for (const auto& line : Debug::LinesSince(firstLogLine))
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace spire::rooms::client_tests
