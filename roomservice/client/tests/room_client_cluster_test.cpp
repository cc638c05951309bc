// The room client against a room service of several real spire-rooms processes sharing one
// room directory in a real redis-server: a join the first process sends on to the hosting one,
// two clients that start on two processes meeting in one room, and the players of a process
// that is killed landing in a room on a live one after reconnecting.
#include <gtest/gtest.h>

#include <memory>
#include <regex>

#include "engine/core/scene.h"
#include "redis_server.h"
#include "room_client_fixture.h"
#include "rooms/client/room_client.h"
#include "test_server.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::rooms::client_tests {
namespace {

using testing::RedisServer;

// One spire-rooms process of the cluster.
struct RoomProcess {
    std::unique_ptr<spire::testing::ChildProcess> process;
    uint16_t port = 0;
    std::string Address() const { return "127.0.0.1:" + std::to_string(port); }
};

class RoomClusterTest : public ::testing::Test {
  protected:
    spire::testing::TempDir dir{"spire-cluster"};
    RedisServer redis;
    std::vector<RoomProcess> processes;
    Engine engine;

    RoomClusterTest() {
        SceneManager::Register("Lobby", [](Scene&) { GameObject::Create("LobbyCanvas"); });
        engine.StartWithScene("Lobby");
    }

    // Starts `count` processes and waits until each sees all the others in the directory.
    void StartProcesses(int count) {
        const std::string config =
            std::string("[server]\nlisten = \"127.0.0.1:0\"\n") +
            "[chat]\nlisten = \"127.0.0.1:0\"\n" + "[tickets]\nsecret = \"" +
            testing::kTestSecretBase64 +
            "\"\n[cluster]\nredis = \"127.0.0.1:" + std::to_string(redis.Address().port) +
            "\"\nheartbeat_seconds = 0.5\ndirectory_expiry_seconds = 5\n";
        const std::string path = dir.Write("rooms.toml", config);
        for (int i = 0; i < count; ++i) {
            RoomProcess p;
            spire::testing::ProcessOptions options;
            options.dieWithTest = true;
            p.process = std::make_unique<spire::testing::ChildProcess>(
                std::vector<std::string>{SPIRE_ROOMS_PATH, "--config", path},
                dir.File("rooms-" + std::to_string(processes.size()) + ".log"), options);
            const std::string port = p.process->WaitForLog("rooms on 127\\.0\\.0\\.1:(\\d+)", 60);
            ASSERT_FALSE(port.empty()) << p.process->Log();
            p.port = static_cast<uint16_t>(std::stoi(port));
            processes.push_back(std::move(p));
        }
        if (count == 1) return;
        const std::string seen = "room directory: " + std::to_string(count - 1) + " other process";
        for (RoomProcess& p : processes)
            ASSERT_FALSE(p.process->WaitForLog(seen, 60).empty()) << p.process->Log();
    }

    RoomClient* Client(const std::string& user, const std::string& addresses) {
        NetworkSettings settings;
        settings.roomsAddress = addresses;
        settings.connectTimeoutMs = 1000;  // a killed process is noticed within a second or two
        RoomClient* client = engine.InstallSystem(std::make_unique<RoomClient>(settings));
        client->SetAuthValues(user, TestTicket(user));
        return client;
    }

    bool FramesUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 20000; ++i) {  // watchdog
            engine.Tick(0.02f);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // What the game's connecting scene does, each frame: connect when disconnected, join the
    // lobby once connected, the room once in the lobby.
    static void Attempt(RoomClient& client, const std::string& room) {
        switch (client.State()) {
            case ClientState::Disconnected:
                client.ConnectUsingSettings();
                break;
            case ClientState::ConnectedToMaster:
                client.JoinLobby("Server");
                break;
            case ClientState::JoinedLobby:
                client.JoinOrCreateRoom(room, RoomOptions{true, 0}, "Server");
                break;
            default:
                break;
        }
    }
    bool EnterRoom(const std::vector<RoomClient*>& clients, const std::string& room) {
        return FramesUntil([&] {
            bool all = true;
            for (RoomClient* c : clients) {
                Attempt(*c, room);
                all = all && c->InRoom();
            }
            return all;
        });
    }

    std::string Owner(const std::string& room) { return redis.Get("spire:rooms:room:" + room); }
};

TEST_F(RoomClusterTest, TheClientFollowsARedirectWithinTheJoin) {
    StartProcesses(2);
    // The room lives on the second process.
    TestPeer host;
    ASSERT_TRUE(host.SignIn(*ParseHostPort(processes[1].Address()), "ayse"));
    host.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0, true});
    ASSERT_TRUE(host.WaitFor<JoinedRoom>());
    ASSERT_EQ(Owner("S1Town"), processes[1].Address());

    RoomClient* client = Client("deniz", processes[0].Address());
    Watcher watcher;
    client->AddCallbackTarget(&watcher);
    client->SetLocalPlayerProperties({{"BaseLevel", Value(int32_t{7})}});
    ASSERT_TRUE(EnterRoom({client}, "S1Town"));
    // The game saw one connection and one join; the redirect stayed inside the join.
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"connected", "lobby", "room"}));
    EXPECT_EQ(client->PlayerList().size(), 2u);
    EXPECT_EQ(client->CurrentRoom()->lobby, "Server");
    auto joined = host.WaitFor<PlayerJoined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->player.user, "deniz");
    EXPECT_EQ(joined->player.properties.at("BaseLevel"), Value(int32_t{7}));

    // Leaving and coming back happen on the process it is connected to now.
    ASSERT_TRUE(client->LeaveRoom());
    ASSERT_TRUE(FramesUntil([&] { return client->State() == ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(EnterRoom({client}, "S1Town"));
    EXPECT_FALSE(watcher.Saw("disconnected"));
    client->RemoveCallbackTarget(&watcher);
}

TEST_F(RoomClusterTest, ARedirectThatCannotBeFollowedFailsTheJoinAndKeepsTheConnection) {
    StartProcesses(1);
    // The directory names for the room a live process whose address is no address.
    ASSERT_TRUE(redis.Set("spire:rooms:process:nowhere", "1:1,1:0,1:0,", 60000));
    ASSERT_TRUE(redis.Set("spire:rooms:room:Broken", "nowhere", 60000));
    RoomClient* client = Client("deniz", processes[0].Address());
    Watcher watcher;
    client->AddCallbackTarget(&watcher);
    ASSERT_TRUE(client->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return client->State() == ClientState::ConnectedToMaster; }));
    ASSERT_TRUE(client->JoinLobby("Server"));
    ASSERT_TRUE(FramesUntil([&] { return client->InLobby(); }));
    ASSERT_TRUE(client->JoinOrCreateRoom("Broken", RoomOptions{true, 0}, "Server"));
    ASSERT_TRUE(FramesUntil([&] { return client->State() != ClientState::Joining; }));
    EXPECT_TRUE(watcher.Saw("join failed 1: room \"Broken\": a redirect to a bad address"))
        << ::testing::PrintToString(watcher.events);
    EXPECT_TRUE(client->InLobby());
    // Still connected where it was: another room joins there.
    ASSERT_TRUE(EnterRoom({client}, "S1Town"));
    EXPECT_FALSE(watcher.Saw("disconnected"));
    client->RemoveCallbackTarget(&watcher);
}

TEST_F(RoomClusterTest, TwoClientsStartingOnTwoProcessesMeetInOneRoom) {
    StartProcesses(2);
    RoomClient* first = Client("ayse", processes[0].Address());
    RoomClient* second = Client("deniz", processes[1].Address());
    ASSERT_TRUE(EnterRoom({first, second}, "Field"));
    // Both joins end in one room: one actor each, each seeing the other.
    ASSERT_TRUE(FramesUntil(
        [&] { return first->PlayerList().size() == 2 && second->PlayerList().size() == 2; }));
    EXPECT_NE(first->LocalActor(), second->LocalActor());
    const std::string owner = Owner("Field");
    EXPECT_TRUE(owner == processes[0].Address() || owner == processes[1].Address()) << owner;
}

TEST_F(RoomClusterTest, PlayersOfAKilledProcessLandInARoomOnALiveProcess) {
    StartProcesses(3);
    // Both players start on the second process, which hosts their room; the other processes
    // are the next addresses they try.
    const std::string order =
        processes[1].Address() + "," + processes[0].Address() + "," + processes[2].Address();
    RoomClient* first = Client("ayse", order);
    RoomClient* second = Client("deniz", processes[1].Address() + "," + processes[2].Address());
    Watcher watcher, secondWatcher;
    first->AddCallbackTarget(&watcher);
    second->AddCallbackTarget(&secondWatcher);
    // Made there by a third player, whatever the loads are.
    TestPeer host;
    ASSERT_TRUE(host.SignIn(*ParseHostPort(processes[1].Address()), "ece"));
    host.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0, true});
    ASSERT_TRUE(host.WaitFor<JoinedRoom>());
    ASSERT_EQ(Owner("S1Town"), processes[1].Address());
    ASSERT_TRUE(EnterRoom({first, second}, "S1Town"));
    ASSERT_TRUE(FramesUntil([&] { return first->PlayerList().size() == 3; }));

    processes[1].process->Kill();
    // The connection is lost; reconnecting as the connecting scene does lands both on a live
    // process, in one new room of the same name (what the old room held is gone with it).
    ASSERT_TRUE(FramesUntil(
        [&] { return watcher.Saw("disconnected") && secondWatcher.Saw("disconnected"); }));
    EXPECT_EQ(watcher.cause, DisconnectCause::ClientTimeout);
    ASSERT_TRUE(EnterRoom({first, second}, "S1Town"));
    ASSERT_TRUE(FramesUntil(
        [&] { return first->PlayerList().size() == 2 && second->PlayerList().size() == 2; }));
    const std::string owner = Owner("S1Town");
    EXPECT_TRUE(owner == processes[0].Address() || owner == processes[2].Address()) << owner;
    first->RemoveCallbackTarget(&watcher);
    second->RemoveCallbackTarget(&secondWatcher);
}

}  // namespace
}  // namespace spire::rooms::client_tests
