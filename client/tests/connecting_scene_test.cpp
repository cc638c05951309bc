// The connecting scene: attempts while the room service is away, the progress lines, and the way
// through lobby and room to the level of the new field.
#include "app/connecting_scene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "flow_fixture.h"
#include "service/pref_keys.h"

namespace spire::app {
namespace {

using testing::FlowTest;
using testing::GameDefaults;

TEST(ConnectingLines, AttemptAndLobbyWaitLines) {
    EXPECT_EQ(LoadSceneConnecting::AttemptLine(3), "Connecting to Server (3)...");
    const char* dots[] = {"Connected to Master",    "Connected to Master.", "Connected to Master..",
                          "Connected to Master...", "Connected to Master",  "Connected to Master."};
    for (int s = 0; s < 6; ++s) EXPECT_EQ(LoadSceneConnecting::LobbyWaitLine(s), dots[s]) << s;
}

class ConnectingSceneTest : public FlowTest {
  protected:
    static constexpr int kFramesPerCheck = 12;  // the 3-second connection check at 0.25 s a frame

    ConnectingSceneTest() {
        ServiceWorker::setPrefString(pref_keys::Username, "deniz");
        Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    }
    // A room client whose service is not there.
    void RoomsAway() {
        rooms::NetworkSettings nowhere;
        nowhere.roomsAddress = "127.0.0.1:1";
        nowhere.connectTimeoutMs = 200;
        InstallRoomClient(nowhere);
    }
    bool Reached(const std::string& scene) {
        return FramesUntil([&] { return ActiveScene() == scene; });
    }
};

TEST_F(ConnectingSceneTest, CountsAttemptsWhileTheRoomServiceIsAway) {
    RoomsAway();
    Start(kConnectingSceneName);
    EXPECT_TRUE(Logged("Current State:False"));
    EXPECT_EQ(TextOf("LoadSceneConnecting.ConnectingText"), "Connecting...")
        << "the first attempt shows no number";
    Frames(kFramesPerCheck - 1);
    EXPECT_EQ(LoadSceneConnecting::Attempt, 1) << "the check comes 3 seconds in";
    Frames(2);
    EXPECT_EQ(LoadSceneConnecting::Attempt, 2);
    Frame();  // the reloaded scene has started
    EXPECT_EQ(ActiveScene(), kConnectingSceneName);
    EXPECT_EQ(TextOf("LoadSceneConnecting.ConnectingText"), "Connecting to Server (2)...");
    Frames(kFramesPerCheck + 1);
    EXPECT_EQ(LoadSceneConnecting::Attempt, 3);
    EXPECT_EQ(TextOf("LoadSceneConnecting.ConnectingText"), "Connecting to Server (3)...");
}

TEST_F(ConnectingSceneTest, ConnectionResetsTheCountAndTheRoomLoadsItsLevel) {
    StartRooms();
    LoadSceneConnecting::Attempt = 4;
    LobbySceneController::Server = "Tower_Floor_25";
    Start(kConnectingSceneName);
    EXPECT_EQ(TextOf("LoadSceneConnecting.ConnectingText"), "Connecting to Server (4)...");
    ASSERT_TRUE(Reached("TowerFloor_25"));
    EXPECT_EQ(LoadSceneConnecting::Attempt, 1);
    EXPECT_EQ(roomClient->CurrentRoom()->name, "S1Tower_Floor_25");
    EXPECT_EQ(RequestsOf("sp_PlayerChangeField"), 1u);
    EXPECT_EQ(LastTarget(), Target("sp_PlayerChangeField", "'deniz','Tower_Floor_25'"));
    EXPECT_TRUE(Logged("S1Tower_Floor_25"));
}

TEST_F(ConnectingSceneTest, AlreadyInALobbyGoesStraightToTheRoomJoin) {
    StartRooms();
    ASSERT_TRUE(roomClient->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return roomClient->IsConnectedAndReady(); }));
    ASSERT_TRUE(roomClient->JoinLobby("Server"));
    ASSERT_TRUE(FramesUntil([&] { return roomClient->InLobby(); }));

    LobbySceneController::Server = "Dungeon_deniz_7_3_48213";
    Start(kConnectingSceneName);
    EXPECT_TRUE(Logged("Current State:True"));
    // The join went out in the start frame, not after the 3-second check; a quick server may
    // already have answered it.
    const rooms::ClientState state = roomClient->State();
    EXPECT_TRUE(state == rooms::ClientState::Joining || state == rooms::ClientState::Joined)
        << static_cast<int>(state);
    ASSERT_TRUE(Reached("Dungeon_3"));
    EXPECT_EQ(RequestsOf("sp_PlayerChangeField"), 0u) << "dungeon fields are never recorded";
}

// A move loads the scene while its room's leave is still on the way. The lobby is asked for in
// the frame after the leave is through, not at the 3-second check.
TEST_F(ConnectingSceneTest, ALeaveOnTheWayIsFollowedByTheLobbyJoinAsSoonAsItIsThrough) {
    StartRooms();
    ASSERT_TRUE(roomClient->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return roomClient->IsConnectedAndReady(); }));
    ASSERT_TRUE(roomClient->JoinOrCreateRoom("S1Town", {}, "Server"));
    ASSERT_TRUE(FramesUntil([&] { return roomClient->InRoom(); }));

    // The service is held between two passes until the scene has started, so the leave is
    // still unanswered then.
    std::atomic<bool> held = false, release = false;
    std::thread holder([&] {
        roomServer->Inspect([&](rooms::ServerLoop&) {
            held = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
    });
    while (!held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(roomClient->LeaveRoom());
    LobbySceneController::Server = "Tower_Floor_25";
    Start(kConnectingSceneName);
    const rooms::ClientState during = roomClient->State();
    release = true;
    holder.join();
    ASSERT_EQ(during, rooms::ClientState::Leaving);

    ASSERT_TRUE(FramesUntil([&] { return roomClient->State() != rooms::ClientState::Leaving; }));
    ASSERT_EQ(roomClient->State(), rooms::ClientState::ConnectedToMaster);
    Frame();
    EXPECT_NE(roomClient->State(), rooms::ClientState::ConnectedToMaster)
        << "the lobby waits for the 3-second check";
    ASSERT_TRUE(Reached("TowerFloor_25"));
    EXPECT_EQ(roomClient->CurrentRoom()->name, "S1Tower_Floor_25");
}

TEST_F(ConnectingSceneTest, FieldWithoutAnUnderscoreIsJoinedAsTheTown) {
    StartRooms();
    LobbySceneController::Region = "S5";
    LobbySceneController::Server = "myprivateroom";
    Start(kConnectingSceneName);
    ASSERT_TRUE(Reached("Arena"));
    EXPECT_EQ(roomClient->CurrentRoom()->name, "S5Town");
    EXPECT_EQ(LobbySceneController::Server, "Town");
}

TEST_F(ConnectingSceneTest, TheGateRunsFirst) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults("closed", "1.0")}});
    RoomsAway();
    Start(kConnectingSceneName);
    EXPECT_EQ(ActiveScene(), "Maintenance");
    EXPECT_FALSE(Logged("Current State:False")) << "nothing after the gate ran";
}

}  // namespace
}  // namespace spire::app
