// Travel between fields and regions from the town, against a room service and a game-service
// stand-in on loopback: what each move stores, the record refresh, the region's recorded field,
// the channelled return to the safe point, teleporter contacts, and the dungeon doors' claims.
#include <gtest/gtest.h>

#include <cctype>

#include "engine/ui/ui.h"
#include "net/room_names.h"
#include "player/item_window.h"
#include "player/popup_controller.h"
#include "player_fixture.h"
#include "world/dungeon_door.h"
#include "world/scene_object.h"
#include "world/teleporter.h"

namespace spire {
namespace {

using rooms::testing::TestPeer;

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

// Claims that reach the doors' owner (this client, the master) in the same frame, from two
// players who both saw door 1 free. The room service serves two connections in no fixed order,
// so each order is forced in turn: the second claimant asks only once the service has relayed
// the first one's claim. However they arrive, every claimant gets exactly one answer, a door has
// one owner, and with one free door the later claim is refused.
TEST_F(PlayerNavigationTest, RacingClaimsEndWithOneOwnerPerDoorAndARefusalWhenNoneIsLeft) {
    struct Case {
        int freeDoors;
        bool ayseFirst;
    } cases[] = {{1, true}, {1, false}, {2, true}, {2, false}};
    Enter();
    TestPeer ayse, mert;
    ASSERT_TRUE(ayse.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(mert.SignIn(roomServer->RoomAddress(), "mert"));
    ASSERT_TRUE(ayse.Join("S1Town"));
    ASSERT_TRUE(mert.Join("S1Town"));
    const std::vector<world::DungeonDoor*> doors = testing::PlaceDoors(2);
    Frame();
    ASSERT_TRUE(roomClient->IsMasterClient());
    int32_t randomizer = 100;
    for (const Case& c : cases) {
        const std::string order = c.ayseFirst ? "ayse first" : "mert first";
        SCOPED_TRACE(std::to_string(c.freeDoors) + " free, " + order);
        for (world::DungeonDoor* door : doors) door->RPCDestroy();
        if (c.freeDoors == 1) {  // door 1 is claimed first, then freed: door 2 stays taken
            ASSERT_TRUE(world::DungeonDoor::Create({30, 30, 0}, "deniz", 3, 1, ++randomizer));
            ASSERT_TRUE(world::DungeonDoor::Create({31, 30, 0}, "deniz", 3, 1, ++randomizer));
            doors[0]->RPCDestroy();
        }
        Frame();
        ayse.Drain<rooms::RpcEvent>();
        mert.Drain<rooms::RpcEvent>();

        TestPeer* first = c.ayseFirst ? &ayse : &mert;
        TestPeer* second = c.ayseFirst ? &mert : &ayse;
        const std::string firstName = c.ayseFirst ? "ayse" : "mert";
        const std::string secondName = c.ayseFirst ? "mert" : "ayse";
        auto claim = [&](TestPeer& peer, const std::string& user, float x) {
            peer.Send(
                rooms::Rpc{1,
                           "ClaimDoor",
                           {rooms::Value(user), rooms::Value(int32_t{9}), rooms::Value(int32_t{2}),
                            rooms::Value(++randomizer), rooms::Value(rooms::Vec3{x, 20, 0})},
                           false});
        };
        claim(*first, firstName, 10);
        first->Send(rooms::RoomListRequest{"Server", ""});  // answered once the claim is relayed
        ASSERT_TRUE(first->WaitFor<rooms::RoomList>());
        claim(*second, secondName, 14);
        second->Send(rooms::RoomListRequest{"Server", ""});
        ASSERT_TRUE(second->WaitFor<rooms::RoomList>());
        Frame();  // both claims reach the owner now, in that order

        // What the owner decided, as every player sees it: two answers, and nothing after them.
        auto answers = [&](TestPeer& peer) {
            std::vector<rooms::RpcEvent> got;
            auto take = [&](int passes) {
                for (rooms::RpcEvent& e : peer.Drain<rooms::RpcEvent>(passes))
                    if ((e.method == "Setup" || e.method == "ClaimRefused") &&
                        e.params.at(0).As<std::string>() != "deniz")
                        got.push_back(std::move(e));
            };
            for (int pass = 0; pass < 500 && got.size() < 2; ++pass) take(1);
            take(10);
            return got;
        };
        for (TestPeer* peer : {&ayse, &mert}) {
            std::map<std::string, int32_t> setUp;  // claimant -> door
            std::vector<std::string> refused;
            for (const rooms::RpcEvent& e : answers(*peer)) {
                if (e.method == "Setup") {
                    const std::string who = e.params.at(0).As<std::string>();
                    EXPECT_FALSE(setUp.contains(who)) << who << " set up twice";
                    setUp[who] = e.object;
                } else if (e.method == "ClaimRefused") {
                    refused.push_back(e.params.at(0).As<std::string>());
                }
            }
            EXPECT_EQ(setUp.size(), static_cast<size_t>(c.freeDoors));
            EXPECT_EQ(setUp.count(firstName), 1u) << "the first claim takes the free door";
            if (c.freeDoors == 1) {
                EXPECT_EQ(setUp[firstName], 1);
                EXPECT_EQ(refused, std::vector<std::string>{secondName});
            } else {
                EXPECT_TRUE(refused.empty());
                EXPECT_EQ(setUp[secondName], 2) << "the second claim takes the other door";
            }
        }
        EXPECT_EQ(doors[0]->Creator, firstName);
        EXPECT_EQ(Flat(doors[0]->GetGameObject()->GetTransform()->Position()), (Vector2{10, 20}));
        EXPECT_EQ(doors[1]->Creator, c.freeDoors == 2 ? secondName : "deniz");
    }
}

// This client claims through the item window while another player is the doors' owner: the key
// is destroyed only when the owner sets a door up for the claim. A refusal keeps it (and the
// key can be tried again); an owner that leaves before answering hands the claim to the next
// owner, here this client, which places it.
enum class OwnerAnswer { Refuse, SetUp, Leave };
struct KeyClaimCase {
    const char* name;
    OwnerAnswer answer;
    bool spent;
};

class KeyClaimTest : public PlayerNavigationTest,
                     public ::testing::WithParamInterface<KeyClaimCase> {};

TEST_P(KeyClaimTest, AKeyIsSpentOnlyWhenTheDoorsOwnerPlacesItsClaim) {
    const KeyClaimCase& c = GetParam();
    TestPeer owner;
    ASSERT_TRUE(owner.SignIn(roomServer->RoomAddress(), "ayse"));
    ASSERT_TRUE(owner.Join("S1Town"));  // first in: the master, owner of the doors
    Enter();
    const std::vector<world::DungeonDoor*> doors = testing::PlaceDoors(1);
    Frame();
    ASSERT_FALSE(roomClient->IsMasterClient());
    PlayerController* p = Own();
    auto* window = p->ItemWindow->GetComponent<ItemWindow>();
    window->ItemCode = 90;
    window->ItemLevel = 12;
    window->equip->text = "Create Dungeon";
    window->GetGameObject()->SetActive(true);

    testing::PressBound("ItemWindow.Equip");
    testing::PressBound("ItemWindow.Equip");  // a second press while the claim waits
    std::vector<rooms::RpcEvent> claims;
    for (int pass = 0; pass < 200 && claims.empty(); ++pass) {
        Frame();
        for (rooms::RpcEvent& e : owner.Drain<rooms::RpcEvent>(1))
            if (e.method == "ClaimDoor") claims.push_back(std::move(e));
    }
    for (rooms::RpcEvent& e : owner.Drain<rooms::RpcEvent>())
        if (e.method == "ClaimDoor") claims.push_back(std::move(e));
    ASSERT_EQ(claims.size(), 1u) << "one claim per key";
    const rooms::RpcEvent& claim = claims[0];
    EXPECT_EQ(claim.params.at(0).As<std::string>(), "deniz");
    EXPECT_EQ(RequestsOf("sp_DestroyItem"), 0u) << "nothing is spent while it waits";

    if (c.answer == OwnerAnswer::Refuse) {
        owner.Send(rooms::Rpc{1, "ClaimRefused", {claim.params[0], claim.params[3]}, false});
    } else if (c.answer == OwnerAnswer::SetUp) {
        std::vector<rooms::Value> setup = claim.params;
        setup.push_back(rooms::Value(60.0f));
        owner.Send(rooms::Rpc{1, "Setup", setup, true});
    } else {
        owner.Send(rooms::LeaveRoom{});
    }
    if (c.spent) {
        ASSERT_TRUE(FramesUntil([&] { return RequestsOf("sp_DestroyItem") > 0; }));
        EXPECT_TRUE(Asked("sp_DestroyItem", "'90'"));
        EXPECT_EQ(doors[0]->Creator, "deniz");
        EXPECT_EQ(doors[0]->Level, 12);
        EXPECT_FALSE(window->GetGameObject()->ActiveSelf());
    } else {
        ASSERT_TRUE(
            FramesUntil([&] { return p->WarningMessage && !p->WarningMessage->text.empty(); }));
        EXPECT_EQ(p->WarningMessage->text,
                  "Maximum available dungeon limit is reached. Please wait few seconds and try "
                  "again.");
        EXPECT_TRUE(doors[0]->Creator.empty());
        EXPECT_TRUE(window->GetGameObject()->ActiveSelf());
        EXPECT_EQ(window->claimingKey, 0) << "the key can be tried again";
    }
    Frames(4);
    EXPECT_EQ(RequestsOf("sp_DestroyItem"), c.spent ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Answers, KeyClaimTest,
                         ::testing::Values(KeyClaimCase{"refused", OwnerAnswer::Refuse, false},
                                           KeyClaimCase{"set_up", OwnerAnswer::SetUp, true},
                                           KeyClaimCase{"owner_left", OwnerAnswer::Leave, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace spire
