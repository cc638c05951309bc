// Travel end to end: headless clients against a real game service and room service. A player
// opens a dungeon in the town with a key and enters it with a friend, leaves by the exit, returns
// to safety, climbs the tower floor by floor, switches region and comes back; two players claim
// doors at the same moment and the doors free themselves after their minute. Every field change
// is timed by the client (from leaving the old room to the new level loaded).
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

std::optional<long long> RecordNumber(const LocalStack& stack, const std::string& user,
                                      const std::string& password, const std::string& column) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    std::smatch m;
    if (!std::regex_search(login.output, m, std::regex(column + "\\s+(-?[0-9]+)\\s"))) return {};
    return std::stoll(m[1]);
}

bool IsOnline(const LocalStack& stack, const std::string& user, const std::string& password) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    return !std::regex_search(login.output, std::regex("OnlineStatu\\s+Offline\\s"));
}

// New characters standing at (x, y) of the town with a dungeon key of level 12 each when
// `withKey`, ready to sign in: a field change counts as a heartbeat, so this waits until each
// reads as offline again.
void CreateInTown(const LocalStack& stack,
                  const std::vector<std::pair<std::string, std::string>>& users, int x, int y,
                  bool withKey) {
    for (const auto& [user, password] : users) {
        ASSERT_NE(SpireCall(stack, {"CreateAccount", user + "@example.org", user, password})
                      .output.find("Successfully created!"),
                  std::string::npos)
            << user;
        const auto hp = RecordNumber(stack, user, password, "PlayerCurrentHealth");
        const auto mp = RecordNumber(stack, user, password, "PlayerCurrentMana");
        ASSERT_TRUE(hp && mp) << user;
        ASSERT_EQ(
            SpireCall(stack,
                      {"SyncronizeStats_SetPos", user, std::to_string(*hp), std::to_string(*mp),
                       "0", "0", "0", "0", std::to_string(x), std::to_string(y), "0"},
                      {user, password})
                .exitCode,
            0)
            << user;
        ASSERT_EQ(SpireCall(stack, {"ChangeField", user, "Town"}, {user, password}).exitCode, 0)
            << user;
        if (withKey) {
            ASSERT_EQ(SpireCall(stack, {"PlayerCreateNewItem", user, "12", "112"}, {user, password})
                          .exitCode,
                      0)
                << user;
        }
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const auto& [user, password] : users) {
        while (IsOnline(stack, user, password)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << user << " stays online";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
        }
    }
}

// The dungeon keys (template 112) in the character's inventory at the service: rows of the
// table spire-call prints, whose second column is the template code.
size_t KeysOf(const LocalStack& stack, const std::string& user, const std::string& password) {
    std::istringstream rows(
        SpireCall(stack, {"GetPlayerInventory", user}, {user, password}).output);
    size_t keys = 0;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream columns(row);
        std::string code, templateCode;
        if (columns >> code >> templateCode && templateCode == "112") ++keys;
    }
    return keys;
}

// Every field change the client timed, in milliseconds, in the order made.
std::vector<long long> FieldChanges(const std::string& log) {
    std::vector<long long> out;
    const std::regex line("field change took ([0-9]+) ms");
    for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator();
         ++it)
        out.push_back(std::stoll((*it)[1]));
    return out;
}

// Every field change joined as soon as the leave completed: none asked for the lobby while still
// leaving, which left the move waiting for the connecting scene's 3-second check. The times are
// printed; their goal is measured by bench/travel, not held here (a loaded machine is slow).
void ExpectQuickFieldChanges(const std::string& who, const std::string& log, size_t atLeast) {
    const std::vector<long long> took = FieldChanges(log);
    EXPECT_GE(took.size(), atLeast) << who;
    EXPECT_EQ(log.find("the lobby was asked for while the room was still being left"),
              std::string::npos)
        << who;
    std::cout << who << " field changes (ms):";
    for (long long ms : took) std::cout << ' ' << ms;
    std::cout << '\n';
}

std::string EnterTheTown(const std::string& user) {
    return "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "expect-field PlayerController.Username " +
           user + " 30\n";
}

// The local player has arrived in `room` ("S1Tower_Floor_3"): its level is loaded and its
// player object made there.
std::string ArriveIn(const std::string& room) {
    return "expect-field PlayerController.RoomName " + room + " 60\n";
}

// Another player's copy has come into the room this client is in now.
std::string SeePlayer(const std::string& user) {
    return "expect-field Player4D." + user + ".Username " + user + " 120\n";
}

// Opens the key's item window from the bag: a new character's bow and wand come first.
const char* const kOpenTheKey =
    "click PlayerController.InvToggle\n"
    "click PlayerController.Inventory.2\n"
    "expect-text ItemWindow.Equip \"Create Dungeon\" 30\n";

// Through the claimed door of `creator`: a tap does not walk onto a door, so the player walks
// across it, from (67, 35) past the door a key placed there at (66, 37); the feet meet it, the
// prompt names its owner, yes.
std::string ThroughTheDoorOf(const std::string& creator) {
    return "expect-field DungeonDoor." + creator + ".Creator " + creator +
           " 60\n"
           "expect-field DungeonDoor." +
           creator +
           ".PositionX 66\n"
           "tap-world 64.5 40\n"
           "expect-text PopUpController.descriptionText \"Dungeon Owner :" +
           creator +
           "\\nDungeon Level :12\\nWould you like to enter this Dungeon?\" 60\n"
           "click PopUpController.yesButton\n"
           "expect-log \"^S1Dungeon_" +
           creator + "_12_[1-5]_[0-9]+$\" 60\n";
}

// Walks to (x, y) of the field and waits there.
std::string WalkTo(int x, int y) {
    const std::string at = std::to_string(x) + " " + std::to_string(y);
    return "tap-world " + at + "\nexpect-field PlayerController.PositionX " + std::to_string(x) +
           " 60\nexpect-field PlayerController.PositionY " + std::to_string(y) +
           " 60\nexpect-field PlayerController.moving false 30\n";
}

// Up the tower from floor 1 to 5 through the up teleporters, one floor a move. On the first
// band's map the way from the landing to the up teleporter turns at (16, 4).
std::string ClimbToFloor5() {
    std::string script;
    for (int floor = 2; floor <= 5; ++floor)
        script += WalkTo(16, 4) + "tap-object Teleporter.Up\n" +
                  ArriveIn("S1Tower_Floor_" + std::to_string(floor));
    return script;
}

// The walker goes through every kind of field and back: the town, a dungeon it opens with its
// key (its friend, the town's master, confirms the claim and follows it in), the town again by
// the dungeon's exit, the safe point, the tower floor by floor across a band, another region
// (which returns it to the floor last recorded), the town of that region by the down
// teleporter, and the first region's recorded field. Only the walker's key is spent.
TEST(Travel, APlayerGoesThroughEveryKindOfFieldAndBack) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // Both stand a step from the tower keeper.
    CreateInTown(stack, {{"walker", "stride55"}, {"friend", "tagalong5"}}, 67, 35, false);
    if (HasFatalFailure()) return;
    ASSERT_EQ(
        SpireCall(stack, {"PlayerCreateNewItem", "walker", "12", "112"}, {"walker", "stride55"})
            .exitCode,
        0);
    ASSERT_EQ(KeysOf(stack, "walker", "stride55"), 1u);

    // The friend comes first: it is the town's master and owns its doors.
    auto friendClient =
        StartClient(stack, "friend",
                    SignInAndEnterLobby("friend", "tagalong5") + EnterTheTown("friend") +
                        SeePlayer("walker") + ThroughTheDoorOf("walker") +
                        "expect-field PlayerController.Username friend 60\n" + SeePlayer("walker") +
                        "shot friend-in-dungeon\n"
                        "tap-object Teleporter.Exit\n" +
                        ArriveIn("S1Town") + "quit 0\n");
    ASSERT_FALSE(friendClient->WaitForLog("\nS1Town\n", kClientSeconds).empty())
        << ReadFile(friendClient->LogPath());

    auto walker = StartClient(
        stack, "walker",
        SignInAndEnterLobby("walker", "stride55") + EnterTheTown("walker") + SeePlayer("friend") +
            kOpenTheKey +
            "click ItemWindow.Equip\n"
            "expect-field PlayerController.menuactive false 30\n" +
            ThroughTheDoorOf("walker") + "expect-field PlayerController.Username walker 60\n" +
            SeePlayer("friend") +
            "shot walker-in-dungeon\n"
            // The exit leads to the field recorded for the character in S1: the town.
            "tap-object Teleporter.Exit\n" +
            ArriveIn("S1Town") +
            "click PlayerController.TeleportToSafe\n"
            "expect-field PlayerController.PositionX 61 30\n"
            "expect-field PlayerController.PositionY 35 30\n" +
            WalkTo(67, 35) +
            "tap-object Objects/TowerManager\n"
            "click PlayerController.GoTower1\n" +
            ArriveIn("S1Tower_Floor_1") + "expect-scene TowerFloor_1\n" + ClimbToFloor5() +
            "expect-scene TowerFloor_5\n"
            "shot walker-on-floor-5\n"
            // Another region: back to the floor the service recorded last.
            "click PlayerController.MenuToggle\n"
            "click PlayerController.OpenServersMenu\n"
            "click PlayerController.ServerGo2\n" +
            ArriveIn("S2Tower_Floor_5") +
            // A step towards the down teleporter first: from the landing it stands under the
            // status bar on the screen, which takes the press.
            WalkTo(-3, 2) + "tap-object Teleporter.Town\n" + ArriveIn("S2Town") +
            "click PlayerController.MenuToggle\n"
            "click PlayerController.OpenServersMenu\n"
            "click PlayerController.ServerGo1\n" +
            ArriveIn("S1Town") + "quit 0\n");
    EXPECT_EQ(walker->Wait(kClientSeconds), 0) << ReadFile(walker->LogPath());
    EXPECT_EQ(friendClient->Wait(kClientSeconds), 0) << ReadFile(friendClient->LogPath());

    EXPECT_EQ(KeysOf(stack, "walker", "stride55"), 0u) << "the key opened the dungeon";
    const ProcessResult record = SpireCall(stack, {"LoginToGame", "walker", "stride55"});
    EXPECT_TRUE(std::regex_search(record.output, std::regex("LastField\\s+Town\\s")))
        << record.output;
    // Dungeon, town, floors 1 to 5, S2's floor 5, S2's town, S1's town.
    ExpectQuickFieldChanges("walker", ReadFile(walker->LogPath()), 10);
    ExpectQuickFieldChanges("friend", ReadFile(friendClient->LogPath()), 2);
}

// Two players press "Create Dungeon" in the same frame, on a cue from a third player coming
// into the town. The town's master decides both claims: two doors, one each, both keys spent.
// Both clients see both doors; a minute later the master frees them and every client sees them
// back at (0, 0).
TEST(Travel, RacingDoorClaimsTakeOneDoorEachAndTheDoorsFreeThemselvesAfterAMinute) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    CreateInTown(stack, {{"alice", "quick111"}, {"bob", "quick222"}}, 61, 35, true);
    if (HasFatalFailure()) return;

    auto claimant = [&](const std::string& user, const std::string& password,
                        const std::string& other) {
        return StartClient(stack, user,
                           SignInAndEnterLobby(user, password) + EnterTheTown(user) +
                               SeePlayer(other) + kOpenTheKey + "shot " + user +
                               "-ready\n"
                               "expect-log \"player signal is here\" 180\n"
                               "click ItemWindow.Equip\n"
                               "expect-field DungeonDoor." +
                               user + ".Creator " + user +
                               " 60\n"
                               "expect-field DungeonDoor." +
                               other + ".Creator " + other +
                               " 60\n"
                               "shot " +
                               user +
                               "-doors\n"
                               "expect-field DungeonDoor." +
                               user +
                               ".PositionX 0 180\n"
                               "expect-field DungeonDoor." +
                               user +
                               ".PositionY 0 30\n"
                               "expect-field DungeonDoor." +
                               other +
                               ".PositionX 0 180\n"
                               "expect-field DungeonDoor." +
                               user +
                               ".Creator \"\" 30\n"
                               "quit 0\n");
    };
    auto alice = claimant("alice", "quick111", "bob");
    ASSERT_FALSE(alice->WaitForLog("\nS1Town\n", kClientSeconds).empty())
        << ReadFile(alice->LogPath());  // in first: the master
    auto bob = claimant("bob", "quick222", "alice");
    for (ChildProcess* client : {alice.get(), bob.get()})
        ASSERT_FALSE(client->WaitForLog("screenshot .*-ready", kClientSeconds).empty())
            << ReadFile(client->LogPath());

    // The cue, and the late joiner that watches the doors.
    auto signal = RoomPeer(stack, "signal", false);
    ASSERT_TRUE(signal);
    const auto joined = signal->Join("S1Town");
    ASSERT_TRUE(joined);
    signal->Send(rooms::SetProperties{{{"Username", "signal"},
                                       {"BaseLevel", int64_t{1}},
                                       {"MaxHealth", int64_t{100}},
                                       {"CurrentHealth", int64_t{100}}}});
    signal->Send(rooms::Instantiate{
        joined->actor * rooms::kObjectsPerActor + 1, "Player4D", {40, 30, 0}, 0, false});

    // Setups by claimant, and the doors freed, as the watcher sees them.
    std::map<std::string, std::set<int32_t>> setUp;
    std::set<int32_t> freed;
    auto lastPing = std::chrono::steady_clock::now();
    const bool done = PumpUntil(
        *signal,
        [&] {
            // The minute is longer than the room service waits for a silent connection.
            if (std::chrono::steady_clock::now() - lastPing > std::chrono::seconds(2)) {
                signal->Send(rooms::Ping{0});
                lastPing = std::chrono::steady_clock::now();
            }
            for (rooms::Message& m : signal->Inbox()) {
                const auto* e = std::get_if<rooms::RpcEvent>(&m);
                if (!e) continue;
                if (e->method == "Setup" && !e->params.empty()) {
                    const std::string who = e->params[0].As<std::string>();
                    if (!who.empty()) setUp[who].insert(e->object);
                } else if (e->method == "RPCDestroy") {
                    freed.insert(e->object);
                }
            }
            signal->Inbox().clear();
            return freed.size() >= 2;
        },
        kClientSeconds);
    EXPECT_TRUE(done) << ReadFile(alice->LogPath());
    EXPECT_EQ(alice->Wait(kClientSeconds), 0) << ReadFile(alice->LogPath());
    EXPECT_EQ(bob->Wait(kClientSeconds), 0) << ReadFile(bob->LogPath());

    ASSERT_EQ(setUp["alice"].size(), 1u);
    ASSERT_EQ(setUp["bob"].size(), 1u);
    EXPECT_NE(*setUp["alice"].begin(), *setUp["bob"].begin()) << "one door each";
    EXPECT_EQ(freed, (std::set<int32_t>{*setUp["alice"].begin(), *setUp["bob"].begin()}));
    EXPECT_EQ(KeysOf(stack, "alice", "quick111"), 0u);
    EXPECT_EQ(KeysOf(stack, "bob", "quick222"), 0u);
}

}  // namespace
}  // namespace spire::e2e
