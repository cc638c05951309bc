// Travel between fields and regions from the town, against a room service and a game-service
// stand-in on loopback: what each move stores, the record refresh, the region's recorded field,
// the channelled return to the safe point, teleporter contacts, and the dungeon doors' claims.
#include <gtest/gtest.h>

#include <cctype>

#include "engine/ui/ui.h"
#include "net/room_names.h"
#include "player/popup_controller.h"
#include "player_fixture.h"
#include "world/dungeon_door.h"
#include "world/scene_object.h"
#include "world/teleporter.h"

namespace spire {
namespace {

Vector2 Flat(Vector3 v) {
    return {v.x, v.y};
}

class PlayerNavigationTest : public testing::PlayerRoomTest {
  protected:
    // The stand-in signs the character in with `lastField` recorded, or with no record at all.
    void ServeLogin(std::optional<std::string> lastField) {
        server.SetHandler([lastField](const std::string& target) {
            testing::CannedReply reply;
            if (target.find("&name=sp_PlayerLogin&") != std::string::npos && lastField) {
                // The record, with the fresh room ticket the sign-in hands out.
                reply.body = testing::LoginReply("0", *lastField);
                const size_t end = reply.body.find("</Table>");
                reply.body.insert(end, "<RoomTicket>fresh-ticket</RoomTicket>");
            } else if (target.find("&name=sp_PlayerGetGameDefault&") != std::string::npos)
                reply.body = testing::GameDefaults();
            return reply;
        });
    }
    bool Stored(const std::string& field, const std::string& position) const {
        // SyncronizeStats: user, field, the full health (200 with the tank blessing's 1.2) and
        // mana, the four experiences, the position.
        for (const std::string& t : server.Targets())
            if (t.find("&name=sp_PlayerSyncronizeWithField&") != std::string::npos &&
                t.find(ServiceWorker::URLFixer("'deniz','" + field + "','240','80',")) !=
                    std::string::npos &&
                t.find(ServiceWorker::URLFixer(position)) != std::string::npos)
                return true;
        return false;
    }
};

struct MoveCase {
    const char* name;
    std::function<void(PlayerController*)> move;
    std::string server, region, stored;  // stored: the saved position, "" when nothing is stored
    bool teleporting;
};

class PlayerMoveTest : public PlayerNavigationTest,
                       public ::testing::WithParamInterface<MoveCase> {};

TEST_P(PlayerMoveTest, StoresWhatItStoresAndLeavesThroughTheConnectingScene) {
    const MoveCase& c = GetParam();
    Enter();
    ServeLogin("Tower_Floor_3");
    PlayerController* p = Own();
    c.move(p);
    Frame();  // the scene changes at the end of the frame
    EXPECT_EQ(LobbySceneStatics::Server, c.server);
    EXPECT_EQ(LobbySceneStatics::Region, c.region);
    EXPECT_EQ(ActiveScene(), "ConnectingScene");
    EXPECT_EQ(p->isTeleporting, c.teleporting);
    if (!c.stored.empty()) {
        EXPECT_TRUE(Stored(c.server, c.stored));
    }
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField") > 0, !c.stored.empty());
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 1u) << "the record is signed in again";
    EXPECT_EQ(roomClient->AuthTicket(), "fresh-ticket") << "with the sign-in's fresh room ticket";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, PlayerMoveTest,
    ::testing::Values(MoveCase{"town", [](PlayerController* p) { p->Town(); }, "Town", "S1",
                               "'61','35','0'", true},
                      MoveCase{"tower", [](PlayerController* p) { p->GoTower(7); }, "Tower_Floor_7",
                               "S1", "'0','0','0'", true},
                      MoveCase{"floor",
                               [](PlayerController* p) { p->ChangeFloor("Tower_Floor_9"); },
                               "Tower_Floor_9", "S1", "'0','0','0'", false},
                      MoveCase{"region: the recorded field",
                               [](PlayerController* p) { p->ServerGo(4); }, "Tower_Floor_3", "S4",
                               "", false},
                      MoveCase{"dungeon exit", [](PlayerController* p) { p->Server1(); },
                               "Tower_Floor_3", "S1", "", false},
                      // The same moves from the buttons of the tower keeper's menu and of the
                      // servers page, as the driver presses them.
                      MoveCase{"tower menu floor 25",
                               [](PlayerController* p) {
                                   p->TowerMenu->SetActive(true);
                                   testing::PressBound("PlayerController.GoTower25");
                               },
                               "Tower_Floor_25", "S1", "'0','0','0'", true},
                      MoveCase{"servers page S3",
                               [](PlayerController* p) {
                                   p->MenuToggle();
                                   p->OpenServersMenu();
                                   testing::PressBound("PlayerController.ServerGo3");
                               },
                               "Tower_Floor_3", "S3", "", false}),
    [](const ::testing::TestParamInfo<MoveCase>& info) {
        std::string name;
        for (char ch : std::string(info.param.name))
            if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
        return name;
    });

TEST_F(PlayerNavigationTest, AMoveWithoutARecordEndsOnTheLogin) {
    Enter();
    ServeLogin(std::nullopt);
    Own()->Town();
    Frame();
    EXPECT_EQ(ActiveScene(), "LoginScene");
}

TEST_F(PlayerNavigationTest, TheChannelJumpsToTheSafePointOnlyIfThePlayerStoodStill) {
    Enter();  // the town of S1, standing at (12, 7)
    PlayerController* p = Own();
    p->TeleportToSafe();
    EXPECT_EQ(p->WarningMessage->text, "You started to channeling for 5 seconds...");
    p->TeleportToSafe();
    EXPECT_EQ(p->WarningMessage->text, "You're already channeling on to something else!");
    Frames(21);  // 5 s and a frame
    EXPECT_EQ(Flat(p->GetGameObject()->GetTransform()->Position()), (Vector2{61, 35}));

    p->TeleportToSafe();
    Frames(4);
    p->GetGameObject()->GetTransform()->SetPosition({20, 20, 0});  // walked away
    Frames(18);
    EXPECT_EQ(Flat(p->GetGameObject()->GetTransform()->Position()), (Vector2{20, 20}));
    EXPECT_FALSE(p->focusing) << "a new channel can start";
}

TEST_F(PlayerNavigationTest, TeleportersMoveTheLocalPlayerByTheirKind) {
    Enter();
    ServeLogin("Town");
    PlayerController* p = Own();
    GameObject* object = GameObject::Create("Teleporter");
    auto* teleporter = object->AddComponent<world::Teleporter>();
    GameObject* destination = GameObject::Create("DestinationPosition", object->GetTransform());
    destination->GetTransform()->SetPosition({30, 4, 0});

    teleporter->TeleportPrice = 5;
    teleporter->Travel(*p, "S2Tower_Floor_7");
    EXPECT_EQ(Flat(p->GetGameObject()->GetTransform()->Position()), (Vector2{12, 7}))
        << "a priced teleporter does nothing";
    teleporter->TeleportPrice = 0;
    p->moving = true;
    teleporter->Travel(*p, "S2Tower_Floor_7");
    EXPECT_EQ(Flat(p->GetGameObject()->GetTransform()->Position()), (Vector2{30, 4}));
    EXPECT_FALSE(p->moving);

    teleporter->FloorTeleporter = teleporter->Upstairs = true;
    teleporter->Travel(*p, "S2Town");  // no floor number: nowhere to go up to
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 0u);
    LobbySceneStatics::Region = "S2";
    teleporter->Travel(*p, "S2Tower_Floor_7");
    Frame();
    EXPECT_EQ(LobbySceneStatics::Server, "Tower_Floor_8");
    EXPECT_EQ(LobbySceneStatics::Region, "S2");
    EXPECT_EQ(ActiveScene(), "ConnectingScene");
}

TEST_F(PlayerNavigationTest, DoorsAreClaimedOneByOneAndFreedWhenTheirTimeRunsOut) {
    Enter();
    const std::vector<world::DungeonDoor*> doors = testing::PlaceDoors(2);
    Frame();
    ASSERT_TRUE(roomClient->IsMasterClient());
    EXPECT_TRUE(world::DungeonDoor::Create({5, 5, 0}, "deniz", 12, 3, 77));
    EXPECT_TRUE(world::DungeonDoor::Create({8, 5, 0}, "ayse", 20, 1, 5));
    EXPECT_FALSE(world::DungeonDoor::Create({9, 5, 0}, "mert", 4, 2, 9)) << "every door is taken";
    EXPECT_EQ(doors[0]->DungeonField(), "Dungeon_deniz_12_3_77");
    EXPECT_EQ(Flat(doors[1]->GetGameObject()->GetTransform()->Position()), (Vector2{8, 5}));
    EXPECT_FLOAT_EQ(doors[0]->lifetime, 60);

    Frames(241);  // 60 s and a frame: the owner frees both
    for (world::DungeonDoor* door : doors) {
        EXPECT_EQ(door->Creator, "");
        EXPECT_EQ(Flat(door->GetGameObject()->GetTransform()->Position()), (Vector2{0, 0}));
    }
    EXPECT_TRUE(world::DungeonDoor::Create({9, 5, 0}, "mert", 4, 2, 9));
}

// The feet of the local player meet a claimed door: the prompt names the dungeon's owner and
// level; no keeps the player in the town, yes takes it to the dungeon behind the door.
TEST_F(PlayerNavigationTest, TouchingAClaimedDoorAsksAndYesEntersItsDungeon) {
    Enter();  // standing at (12, 7)
    const std::vector<world::DungeonDoor*> doors = testing::PlaceDoors(1);
    Frame();
    ServeLogin("Town");
    const std::string town = ActiveScene();
    PopUpController* popup = PopUpController::current;
    ASSERT_TRUE(popup);
    auto asked = [&] { return popup->GetGameObject()->ActiveSelf(); };
    const std::string question =
        "Dungeon Owner :ayse\nDungeon Level :12\nWould you like to enter this Dungeon?";

    // A door that says it is opened still asks while the room service can be asked for the
    // dungeon's room.
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened door" : "door");
        doors[0]->isOpened = opened;
        ASSERT_TRUE(world::DungeonDoor::Create({12, 7, 0}, "ayse", 12, 3, 4567));
        ASSERT_TRUE(FramesUntil(asked));
        EXPECT_EQ(popup->descriptionText->text, question);
        testing::PressBound("PopUpController.noButton");
        Frame();
        EXPECT_FALSE(asked());
        EXPECT_EQ(ActiveScene(), town) << "no stays in the town";
        EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 0u);
        doors[0]->RPCDestroy();  // free again at (0, 0), away from the player
        Frame();
    }

    ASSERT_TRUE(world::DungeonDoor::Create({12, 7, 0}, "ayse", 12, 3, 4567));
    ASSERT_TRUE(FramesUntil(asked));
    testing::PressBound("PopUpController.yesButton");
    Frame();
    EXPECT_EQ(ActiveScene(), "ConnectingScene");
    EXPECT_EQ(LobbySceneStatics::Server, "Dungeon_ayse_12_3_4567");
    EXPECT_EQ(LobbySceneStatics::Region, "S1");
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 1u) << "the record is signed in again";
    EXPECT_EQ(RequestsOf("sp_PlayerSyncronizeWithField"), 0u) << "a dungeon entry stores nothing";
}

}  // namespace
}  // namespace spire
