// The player character end to end: headless clients in the town and a dungeon against a real game
// service and room service, and a room peer of the test's own (room_peer.h).
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <thread>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

bool HasField(const std::string& record, const std::string& column, const std::string& value) {
    return std::regex_search(record, std::regex(column + "\\s+" + value + "\\s"));
}

// The character record as the game service holds it now.
std::string Record(const LocalStack& stack, const std::string& user, const std::string& password) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    EXPECT_EQ(login.exitCode, 0) << login.output;
    EXPECT_NE(login.output.find("OnlineStatu"), std::string::npos) << login.output;
    return login.output;
}

// Waits until the game service reads `user` as offline again (a heartbeat marks it online for
// the service's heartbeat window); false when the watchdog runs out first.
bool WaitUntilOffline(const LocalStack& stack, const std::string& user, const std::string& password,
                      double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (HasField(SpireCall(stack, {"LoginToGame", user, password}).output, "OnlineStatu",
                     "Offline"))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
    }
    return false;
}

size_t CountMatches(const std::string& text, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<size_t>(
        std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
}

// Periodic persistence as the game service logs it, one line per request.
size_t SyncRequests(const LocalStack& stack) {
    return CountMatches(ReadFile(stack.ServiceLogPath()), "sp_PlayerSyncronizeWithField\\b");
}

GameSettings WithGameMaster(const std::string& user) {
    GameSettings game;
    game.admins = {user};
    return game;
}

std::string EnterTheTownAs(const std::string& user) {
    return "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "expect-field PlayerController.Username " +
           user + " 30\n";
}

// The movement calls of `object` in the order they arrived, as "RPCSetAni(2)", "RPCSetDir(1,0)".
std::vector<std::string> MovementCalls(const std::vector<rooms::Message>& inbox, int32_t object) {
    static const std::set<std::string> kMovement = {"RPCSetDir", "RPCSetAni", "RPCSetAnimTrigger",
                                                    "RPCSetAnimAttack"};
    std::vector<std::string> out;
    for (const rooms::Message& m : inbox) {
        const auto* call = std::get_if<rooms::RpcEvent>(&m);
        if (!call || call->object != object || !kMovement.contains(call->method)) continue;
        std::string text = call->method + "(";
        for (size_t i = 0; i < call->params.size(); ++i) {
            const rooms::Value& v = call->params[i];
            if (i) text += ";";
            if (const auto* n = v.TryAs<int32_t>()) text += std::to_string(*n);
            if (const auto* d = v.TryAs<rooms::Vec2>())
                text += std::to_string(static_cast<int>(d->x)) + "," +
                        std::to_string(static_cast<int>(d->y));
        }
        out.push_back(text + ")");
    }
    return out;
}

// A walk is seen by a player in the room as it happens: the walking state, the facing, and the
// standing state at the goal, each sent once. A player who comes into the town afterwards learns
// the walker's figures from its player properties and gets no replay of those calls: the owner's
// frame cleans them out of the room's buffer.
TEST(Player, AWalkIsSeenLiveAndALateJoinerGetsTheFiguresWithoutItsMovementCalls) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // A watcher of our own stands in the town as a player with its properties and its object;
    // the walker sets off once it sees it, to the right, so its last facing is not the one a new
    // copy starts with.
    auto watcher = RoomPeer(stack, "watcher", false);
    ASSERT_TRUE(watcher);
    const auto watched = watcher->Join("S1Town");
    ASSERT_TRUE(watched);
    watcher->Send(rooms::SetProperties{{{"Username", "watcher"},
                                        {"BaseLevel", int64_t{1}},
                                        {"MaxHealth", int64_t{100}},
                                        {"CurrentHealth", int64_t{100}}}});
    watcher->Send(rooms::Instantiate{
        watched->actor * rooms::kObjectsPerActor + 1, "Player4D", {58, 35, 0}, 0, false});
    auto early = StartClient(stack, "early",
                             SignUpAndEnterLobby("early", "first11") + EnterTheTownAs("early") +
                                 "expect-log \"player watcher is here\" 60\n"
                                 "tap-world 65.7 37.3\n"
                                 "expect-field PlayerController.PositionX 66 30\n"
                                 "expect-field PlayerController.PositionY 37 30\n"
                                 "expect-field PlayerController.moving false 30\n"
                                 "shot early-arrived\n"
                                 "wait 600\n");
    ASSERT_TRUE(PumpUntil(
        *watcher,
        [&] { return ReadFile(early->LogPath()).find("early-arrived") != std::string::npos; },
        kClientSeconds))
        << ReadFile(early->LogPath());
    int32_t earlyActor = 0;
    for (const rooms::Message& m : watcher->Inbox())
        if (const auto* j = std::get_if<rooms::PlayerJoined>(&m); j && j->player.user == "early")
            earlyActor = j->player.actor;
    ASSERT_NE(earlyActor, 0);
    const int32_t earlyObject = PlayerObjectOf(watcher->Inbox(), earlyActor);
    ASSERT_NE(earlyObject, 0);
    // The arrival's call left before the screenshot; the watcher may still be reading it.
    const std::vector<std::string> walk = {"RPCSetAni(2)", "RPCSetDir(1,0)", "RPCSetAni(1)"};
    EXPECT_TRUE(PumpUntil(
        *watcher, [&] { return MovementCalls(watcher->Inbox(), earlyObject).size() >= 3; }, 30));
    EXPECT_EQ(MovementCalls(watcher->Inbox(), earlyObject), walk);

    // A late joiner of our own sees exactly what the room keeps for it.
    auto peer = RoomPeer(stack, "witness", false);
    ASSERT_TRUE(peer);
    const auto joined = peer->Join("S1Town");
    ASSERT_TRUE(joined);
    ASSERT_EQ(ActorOf(*joined, "early"), earlyActor);
    ASSERT_TRUE(PumpUntil(
        *peer, [&] { return PlayerObjectOf(peer->Inbox(), earlyActor) == earlyObject; }, 30))
        << "the early player's object comes with the join";
    // Its figures are in its player properties, which every joiner gets with the join.
    const rooms::PlayerInfo* owner = nullptr;
    for (const rooms::PlayerInfo& p : joined->players)
        if (p.actor == earlyActor) owner = &p;
    ASSERT_TRUE(owner);
    for (const char* key : {"Username", "BaseLevel", "MaxHealth", "CurrentHealth"})
        EXPECT_TRUE(owner->properties.contains(key)) << key;

    // The second client comes in; everything the room kept reached the peer before its creation.
    auto late = StartClient(stack, "late",
                            SignUpAndEnterLobby("late", "second2") + EnterTheTownAs("late") +
                                "expect-log \"player early is here\" 60\n"
                                "expect-text Player4D.early.NameText early\n"
                                "expect-text Player4D.early.LevelText Lv.1\n"
                                "expect-field Player4D.early.BaseLevel 1\n"
                                "expect-field Player4D.early.PlayerBaseHealth 100\n"
                                "expect-field Player4D.early.PlayerCurrentHealth 100\n"
                                "expect-field Player4D.early.PositionX 66 30\n"
                                "expect-field Player4D.early.PositionY 37 30\n"
                                "quit 0\n");
    const auto lateIsIn = [&](TestPeer& p) {
        for (const rooms::Message& m : p.Inbox())
            if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                j && j->player.user == "late" && PlayerObjectOf(p.Inbox(), j->player.actor) != 0)
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(
        *peer, [&] { return lateIsIn(*peer); }, kClientSeconds))
        << ReadFile(late->LogPath());
    EXPECT_EQ(MovementCalls(peer->Inbox(), earlyObject), std::vector<std::string>{})
        << "replayed to a late joiner";

    EXPECT_EQ(late->Wait(kClientSeconds), 0) << ReadFile(late->LogPath());
    early->Stop();
}

// Every 5 seconds the game service stores health, mana, experience and the position rounded to
// whole units; inside a dungeon it keeps the position from before.
TEST(Player, PersistenceStoresTheRoundedPositionInTheTownAndKeepsItInADungeon) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string data = stack.Dir().Path() + "/keeper";
    // The first period ends 5 s after the player starts: the walk takes under 2 s, and 11 s
    // after it (13 s in all) two periods have passed, not three.
    const ProcessResult town =
        Play(stack, data, "town",
             SignUpAndEnterLobby("keeper", "vault99") + EnterTheTownAs("keeper") +
                 "tap-world 63.7 33.3\n"
                 "expect-field PlayerController.PositionX 64 30\n"
                 "expect-field PlayerController.PositionY 33 30\n"
                 "expect-field PlayerController.moving false 30\n"
                 "wait 11\n"
                 "quit 0\n");
    ASSERT_EQ(town.exitCode, 0) << town.output;
    EXPECT_EQ(SyncRequests(stack), 2u) << ReadFile(stack.ServiceLogPath());
    const std::string stored = Record(stack, "keeper", "vault99");
    EXPECT_TRUE(HasField(stored, "LastPosX", "64")) << stored;
    EXPECT_TRUE(HasField(stored, "LastPosY", "33")) << stored;
    EXPECT_TRUE(HasField(stored, "LastField", "Town")) << stored;
    EXPECT_TRUE(HasField(stored, "PlayerCurrentHealth", "100")) << stored;

    // Into a dungeon: the player starts at the origin there, and the stored position stays.
    ASSERT_FALSE(stack.WaitForRoomsLog("\"keeper\" left", 30).empty())
        << ReadFile(stack.RoomsLogPath());
    const std::string dungeon = "Dungeon_keeper_1_1_7";
    ASSERT_EQ(SpireCall(stack, {"ChangeField", "keeper", dungeon}, {"keeper", "vault99"}).exitCode,
              0);
    // The field change counts as a heartbeat: the remembered sign-in waits until it has aged.
    ASSERT_TRUE(WaitUntilOffline(stack, "keeper", "vault99", 60));
    const ProcessResult inside =
        Play(stack, data, "dungeon",
             "expect-scene Lobby 30\n"
             "expect-text LobbySceneController.connectionState \": Joined\" 30\n"
             "expect-text LobbySceneController.lastField \": " +
                 dungeon +
                 "\" 10\n"
                 "click LobbySceneController.btnEnterWorld\n"
                 "expect-scene Dungeon_1 30\n"
                 "expect-field PlayerController.Username keeper 30\n"
                 "expect-field PlayerController.PositionX 0\n"
                 "expect-field PlayerController.PositionY 0\n"
                 "wait 12\n"
                 "quit 0\n");
    ASSERT_EQ(inside.exitCode, 0) << inside.output;
    EXPECT_EQ(SyncRequests(stack), 4u) << "two more periods inside";
    const std::string after = Record(stack, "keeper", "vault99");
    EXPECT_TRUE(HasField(after, "LastPosX", "64")) << after;
    EXPECT_TRUE(HasField(after, "LastPosY", "33")) << after;
    EXPECT_TRUE(HasField(after, "LastField", dungeon)) << after;
}

// A VIP's name and a game master's "[GM] " name as the other player sees them; the statuses come
// from the game service's record (a VIP purchase, the service's administrators).
TEST(Player, VipAndGameMasterLooksAreSeenByTheOtherPlayer) {
    LocalStack stack(WithGameMaster("warden"));
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    ASSERT_NE(SpireCall(stack, {"CreateAccount", "vipper@example.org", "vipper", "purple7"})
                  .output.find("Successfully created!"),
              std::string::npos);
    const SignIn vipper{"vipper", "purple7"};
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "vipper", "0", "0", "3490"}, vipper).exitCode, 0);
    ASSERT_EQ(SpireCall(stack, {"PlayerBuyVIP", "vipper"}, vipper).exitCode, 0);

    // Every dotted "i" of a name shows dotless; the stored name keeps it. The VIP steps aside so
    // the screenshots show both names apart; each client stays until both have seen the other.
    auto master = StartClient(stack, "warden",
                              SignUpAndEnterLobby("warden", "orange5") + EnterTheTownAs("warden") +
                                  "expect-field PlayerController.IsAdmin True\n"
                                  "expect-text PlayerController.NameText \"[GM] warden\"\n"
                                  "expect-log \"player vipper is here\" 90\n"
                                  "expect-text Player4D.vipper.NameText \"vıpper\"\n"
                                  "expect-field Player4D.vipper.IsVIP True\n"
                                  "expect-field Player4D.vipper.IsAdmin False\n"
                                  "expect-field Player4D.vipper.PositionX 64 60\n"
                                  "expect-field Player4D.vipper.PositionY 33 30\n"
                                  "shot warden-saw-vipper\n"
                                  "wait 600\n");
    auto vip = StartClient(stack, "vipper",
                           SignInAndEnterLobby("vipper", "purple7") + EnterTheTownAs("vipper") +
                               "expect-field PlayerController.IsVIP True\n"
                               "expect-text PlayerController.NameText \"vıpper\"\n"
                               "expect-log \"player warden is here\" 90\n"
                               "expect-text Player4D.warden.NameText \"[GM] warden\"\n"
                               "expect-field Player4D.warden.IsAdmin True\n"
                               "expect-text Player4D.warden.LevelText Lv.1\n"
                               "tap-world 64 33\n"
                               "expect-field PlayerController.moving false 30\n"
                               "shot vipper-saw-warden\n"
                               "wait 600\n");
    EXPECT_FALSE(vip->WaitForLog("screenshot .*vipper-saw-warden", kClientSeconds).empty())
        << ReadFile(vip->LogPath());
    EXPECT_FALSE(master->WaitForLog("screenshot .*warden-saw-vipper", kClientSeconds).empty())
        << ReadFile(master->LogPath());
    EXPECT_EQ(vip->Stop(), 0);
    EXPECT_EQ(master->Stop(), 0);
}

// An administrator's forceToDC reaches a player with the menu open on its stats page: the player
// lands on the login scene with the name remembered and the password forgotten, so it is not
// signed in again by itself.
TEST(Player, AForcedDisconnectFromAnOpenMenuLandsOnTheLoginWithThePasswordForgotten) {
    LocalStack stack(WithGameMaster("warden"));
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    ASSERT_NE(SpireCall(stack, {"CreateAccount", "rover@example.org", "rover", "wander3"})
                  .output.find("Successfully created!"),
              std::string::npos);
    ASSERT_EQ(
        SpireCall(stack, {"GainMoney", "rover", "250", "3", "7"}, {"rover", "wander3"}).exitCode,
        0);

    // The stats page shows the service's figures of a new character with that money.
    auto rover = StartClient(stack, "rover",
                             SignInAndEnterLobby("rover", "wander3") + EnterTheTownAs("rover") +
                                 "click PlayerController.MenuToggle\n"
                                 "expect-field PlayerController.menuactive true\n"
                                 "click PlayerController.OpenStatsMenu\n"
                                 "expect-text PlayerController.StatsMenu_BaseLevel \"Level 1\"\n"
                                 "expect-text PlayerController.StatsMenu_BasePerc 0%\n"
                                 "expect-text PlayerController.StatsMenu_CurrExp 0\n"
                                 "expect-text PlayerController.StatsMenu_NextExp 100\n"
                                 "expect-text PlayerController.StatsMenu_Speed 200.5\n"
                                 "expect-text PlayerController.StatsMenu_Gold 250\n"
                                 "expect-text PlayerController.StatsMenu_Soul 3\n"
                                 "expect-text PlayerController.StatsMenu_Ruby 7\n"
                                 "shot rover-menu-open\n"
                                 "expect-scene LoginScene 120\n"
                                 "expect-text LoginController.Username rover 10\n"
                                 "expect-text LoginController.Password \"\" 10\n"
                                 "wait 2\n"
                                 "expect-scene LoginScene 1\n"
                                 "quit 0\n");
    ASSERT_FALSE(rover->WaitForLog("screenshot .*rover-menu-open", kClientSeconds).empty())
        << ReadFile(rover->LogPath());

    // The game master's room peer, with the administrator's ticket the service's login gives it.
    auto master = RoomPeer(stack, "warden", true);
    ASSERT_TRUE(master);
    const auto joined = master->Join("S1Town");
    ASSERT_TRUE(joined);
    const int32_t roverActor = ActorOf(*joined, "rover");
    ASSERT_NE(roverActor, 0);
    ASSERT_TRUE(PumpUntil(
        *master, [&] { return PlayerObjectOf(master->Inbox(), roverActor) != 0; }, 30));
    master->Send(rooms::Rpc{PlayerObjectOf(master->Inbox(), roverActor),
                            "forceToDC",
                            {rooms::Value(std::string())},
                            false});
    // The player leaves the room at once.
    EXPECT_TRUE(PumpUntil(
        *master,
        [&] {
            for (const rooms::Message& m : master->Inbox())
                if (const auto* left = std::get_if<rooms::PlayerLeft>(&m);
                    left && left->actor == roverActor)
                    return true;
            return false;
        },
        60));
    EXPECT_EQ(rover->Wait(kClientSeconds), 0) << ReadFile(rover->LogPath());
}

}  // namespace
}  // namespace spire::e2e
