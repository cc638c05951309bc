// The lobby: its frame step (online report, region buttons, enter button), the way back to the
// login, and the room joins against a real room service on loopback.
#include "app/lobby_scene.h"

#include <gtest/gtest.h>

#include <regex>

#include "flow_fixture.h"
#include "service/pref_keys.h"

namespace spire::app {
namespace {

using testing::FlowTest;

// Runs the lobby scene frame by frame and checks its labels, buttons, log lines, service requests
// and the scene that is active afterwards. The constructor stores a signed-in player in the
// preferences, so they are there before Start loads the scene. Tests that need a room call
// StartRooms before Start and then wait with JoinedRoom; the others stay disconnected. Region and
// Server are static members of the controller that outlive a scene: tests set them before Start,
// and together they form the room name, as "S1" and "Town" give "S1Town".
class LobbySceneTest : public FlowTest {
  protected:
    LobbySceneTest() {
        ServiceWorker::setPrefString(pref_keys::Username, "deniz");
        ServiceWorker::setPrefString(pref_keys::Password, "secret1");
        ServiceWorker::setPrefInt(pref_keys::BaseLevel, 12);
        ServiceWorker::setPrefString(pref_keys::LastField, "Tower_Floor_3");
    }
    // Looks the button up again on each call, so no pointer is kept across a scene change.
    static bool Interactable(const std::string& button) {
        return Bound<ui::Button>(button)->interactable;
    }
    // InRoom is tested first because CurrentRoom is dereferenced right after it. The result is
    // that of FramesUntil, so callers assert on it before they touch the room.
    bool JoinedRoom(const std::string& room) {
        return FramesUntil(
            [&] { return roomClient->InRoom() && roomClient->CurrentRoom()->name == room; });
    }
};

TEST_F(LobbySceneTest, LabelsComeFromThePreferenceStore) {
    Start(kLobbySceneName);
    EXPECT_EQ(TextOf("LobbySceneController.name"), ": deniz");
    EXPECT_EQ(TextOf("LobbySceneController.level"), ": 12");
    EXPECT_EQ(TextOf("LobbySceneController.lastField"), ": Tower_Floor_3");
    EXPECT_EQ(TextOf("LobbySceneController.connectionState"), ": Disconnected");
    // No room service runs in this test, so there is no room to enter and the button stays off.
    EXPECT_FALSE(Interactable("LobbySceneController.btnEnterWorld"));
}

TEST_F(LobbySceneTest, OnlineReportOneSecondInThenEveryFiveSeconds) {
    Start(kLobbySceneName);  // one frame of 0.25 s
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 0u);
    // Three frames of 0.25 s make 0.75 s, still short of the first report.
    Frames(2);
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 0u);
    Frame();  // 1 s
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 1u);
    EXPECT_EQ(LastTarget(), Target("sp_PlayerSetLastOnlineByName", "'deniz'"));
    EXPECT_TRUE(Logged("Online"));
    // 19 × 0.25 = 4.75 s more brings the clock to 5.75 s, one frame before the second report is
    // due.
    Frames(19);
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 1u);
    Frame();  // 6 s
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 2u);
    // Twenty frames are exactly 5 s, so the clock reaches 11 s and the third report.
    Frames(20);
    EXPECT_EQ(RequestsOf("sp_PlayerSetLastOnlineByName"), 3u);
}

TEST_F(LobbySceneTest, CurrentRegionButtonIsOffAndAnUnknownRegionLeavesThemAlone) {
    // Set before Start, because Start already runs one frame and that frame switches the buttons.
    LobbySceneController::Region = "S3";
    Start(kLobbySceneName);
    for (int sv = 1; sv <= 5; ++sv)
        EXPECT_EQ(Interactable("LobbySceneController.btnSv" + std::to_string(sv)), sv != 3) << sv;

    // A region outside S1 … S5 changes none of them.
    LobbySceneController::Region = "S7";
    // The controller is reached through the parents of one of its bound buttons.
    auto* lobby = Bound<ui::Button>("LobbySceneController.btnSv1")
                      ->GetGameObject()
                      ->GetComponentInParent<LobbySceneController>();
    ASSERT_TRUE(lobby);
    // Both buttons are set to the opposite of what region S3 left them at. A frame step that
    // touched them for S7 would turn at least one back.
    lobby->btnSv1->interactable = false;
    lobby->btnSv3->interactable = true;
    Frame();
    EXPECT_FALSE(Interactable("LobbySceneController.btnSv1"));
    EXPECT_TRUE(Interactable("LobbySceneController.btnSv3"));
}

TEST_F(LobbySceneTest, ExitToLoginForgetsThePasswordAndKeepsTheName) {
    Start(kLobbySceneName);
    Press("LobbySceneController.ExitToLogin");
    Frame();
    EXPECT_EQ(ActiveScene(), "LoginScene");
    // The password has to go: with both name and password stored, the login scene signs in at once
    // and would lead straight back here. The name alone only fills its field.
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "deniz");
}

TEST_F(LobbySceneTest, JoinsTheTownOfTheRegionAndEntersTheWorld) {
    StartRooms();
    Start(kLobbySceneName);
    ASSERT_TRUE(JoinedRoom("S1Town")) << "the first field \"Server1\" is joined as the town";
    EXPECT_EQ(LobbySceneController::Server, "Town");
    EXPECT_EQ(roomClient->NickName(), "deniz");
    EXPECT_TRUE(roomClient->CurrentRoom()->cleanupCacheOnLeave);
    EXPECT_TRUE(Logged("Logkaydiyaz : Lobiye bağlanıldı."));
    // The join completes inside a frame, so one more frame is run for the label and the button to
    // follow.
    Frame();
    EXPECT_EQ(TextOf("LobbySceneController.connectionState"), ": Joined");
    EXPECT_TRUE(Interactable("LobbySceneController.btnEnterWorld"));

    Press("LobbySceneController.EnterWorld");
    // The field change is requested during the press itself; the scene changes only with the frame
    // after it.
    EXPECT_EQ(LastTarget(), Target("sp_PlayerChangeField", "'deniz','Town'"));
    EXPECT_TRUE(Logged("Logkaydiyaz : Odaya Girildi."));
    EXPECT_TRUE(Logged("S1Town"));
    Frame();
    EXPECT_EQ(ActiveScene(), "Arena");
}

TEST_F(LobbySceneTest, RegionSwitchLeavesAndRejoinsUnderTheNewRegion) {
    StartRooms();
    LobbySceneController::Server = "Tower_Floor_25";
    Start(kLobbySceneName);
    ASSERT_TRUE(JoinedRoom("S1Tower_Floor_25"));
    Press("LobbySceneController.btnSv2");
    EXPECT_EQ(LobbySceneController::Region, "S2");
    Frame();
    // The old room is left and the new one is not joined yet, so entering is blocked in between.
    EXPECT_FALSE(Interactable("LobbySceneController.btnEnterWorld"));
    ASSERT_TRUE(JoinedRoom("S2Tower_Floor_25"));
    EXPECT_TRUE(Logged("Logkaydiyaz : Odadan Çıkıldı."));
    EXPECT_EQ(LobbySceneController::Server, "Tower_Floor_25") << "the field stays";
    Frame();
    EXPECT_FALSE(Interactable("LobbySceneController.btnSv2"));
    EXPECT_TRUE(Interactable("LobbySceneController.btnSv1"));

    Press("LobbySceneController.EnterWorld");
    Frame();
    // The floor number carries over into the scene name: field Tower_Floor_25 opens TowerFloor_25.
    EXPECT_EQ(ActiveScene(), "TowerFloor_25");
}

TEST_F(LobbySceneTest, FailedJoinIsLoggedAndAnotherRegionCanBeTried) {
    rooms::ServerConfig config = RoomsConfig();
    // With room for one player, the occupant alone fills S1Town and this client's join must fail.
    // The occupant joins before Start, so the place is taken in time.
    config.limits.playersPerRoom = 1;
    StartRooms("deniz", config);
    rooms::testing::TestPeer occupant;
    ASSERT_TRUE(occupant.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(occupant.Join("S1Town"));

    Start(kLobbySceneName);
    // Only the beginning of the line is compared, since the text in the brackets gives the details
    // of the failure.
    ASSERT_TRUE(FramesUntil([&] {
        for (const std::string& line : LogSinceStart())
            if (line.starts_with("Logkaydiyaz : Odaya katılma başarısız (")) return true;
        return false;
    }));
    Frame();
    EXPECT_FALSE(Interactable("LobbySceneController.btnEnterWorld"));
    EXPECT_EQ(ActiveScene(), kLobbySceneName);

    // S2Town is a different room with its own free place, so the same limit does not stop this
    // join.
    Press("LobbySceneController.btnSv2");
    ASSERT_TRUE(JoinedRoom("S2Town"));
    Frame();
    EXPECT_TRUE(Interactable("LobbySceneController.btnEnterWorld"));
}

TEST_F(LobbySceneTest, DungeonFieldIsNotRecordedAtTheService) {
    StartRooms();
    LobbySceneController::Server = "Dungeon_deniz_7_3_48213";
    Start(kLobbySceneName);
    ASSERT_TRUE(JoinedRoom("S1Dungeon_deniz_7_3_48213"));
    Frame();
    Press("LobbySceneController.EnterWorld");
    Frame();
    // The fourth part of the field picks the scene: Dungeon, deniz, 7, 3 gives Dungeon_3.
    EXPECT_EQ(ActiveScene(), "Dungeon_3");
    EXPECT_EQ(RequestsOf("sp_PlayerChangeField"), 0u);
}

TEST_F(LobbySceneTest, LostConnectionIsLoggedAndTheDebugButtonReconnects) {
    StartRooms();
    Start(kLobbySceneName);
    ASSERT_TRUE(JoinedRoom("S1Town"));
    Press("LobbySceneController.BaglantiyiKes");
    // The disconnect takes some frames to complete, so the state is awaited before the log and the
    // label are checked.
    ASSERT_TRUE(
        FramesUntil([&] { return roomClient->State() == rooms::ClientState::Disconnected; }));
    Frame();
    EXPECT_TRUE(Logged("Logkaydiyaz : Bağlantı koptu"));
    EXPECT_EQ(TextOf("LobbySceneController.connectionState"), ": Disconnected");
    Press("LobbySceneController.YenidenBaglan");
    EXPECT_TRUE(JoinedRoom("S1Town")) << "reconnecting goes through lobby and room again";

    Press("LobbySceneController.istatistikAl");
    EXPECT_TRUE(roomClient->TrafficStatsEnabled());
    Press("LobbySceneController.PingGetir");
    bool pingLogged = false;
    // The ping differs from run to run. The pattern must match the whole line, so only a line that
    // ends in a bare number counts.
    for (const std::string& line : LogSinceStart())
        pingLogged = pingLogged || std::regex_match(line, std::regex("Logkaydiyaz : [0-9]+"));
    EXPECT_TRUE(pingLogged);
}

}  // namespace
}  // namespace spire::app
