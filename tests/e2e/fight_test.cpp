// Fights on tower floors end to end: headless clients against a real game service and room
// service. The first client on a floor is its master and runs the monsters' brains; the driver
// finds a monster under the binding Mob.<kind> (the lowest-numbered of its kind) and another
// player under Player4D.<name>. A peer of the test's own places monsters and watches the calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

// A whole-number column of the character record as the game service holds it now.
std::optional<long long> RecordNumber(const LocalStack& stack, const std::string& user,
                                      const std::string& password, const std::string& column) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    std::smatch m;
    if (!std::regex_search(login.output, m, std::regex(column + "\\s+(-?[0-9]+)\\s"))) return {};
    return std::stoll(m[1]);
}

// Polls the record until `column` reads `expected`; the value last read.
std::optional<long long> WaitForRecord(const LocalStack& stack, const std::string& user,
                                       const std::string& password, const std::string& column,
                                       long long expected, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    std::optional<long long> value;
    while (std::chrono::steady_clock::now() < end) {
        value = RecordNumber(stack, user, password, column);
        if (value == expected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
    }
    return value;
}

bool IsOnline(const LocalStack& stack, const std::string& user, const std::string& password) {
    const ProcessResult login = SpireCall(stack, {"LoginToGame", user, password});
    return !std::regex_search(login.output, std::regex("OnlineStatu\\s+Offline\\s"));
}

// Characters moved to the landing of `field` (the origin), ready to sign in: a field change
// counts as a heartbeat, so this waits until each reads as offline again.
void PlaceOn(const LocalStack& stack, const std::string& field,
             const std::vector<std::pair<std::string, std::string>>& users) {
    for (const auto& [user, password] : users) {
        // Standing on the landing: a floor places a player where its record says.
        const auto hp = RecordNumber(stack, user, password, "PlayerCurrentHealth");
        const auto mp = RecordNumber(stack, user, password, "PlayerCurrentMana");
        ASSERT_TRUE(hp && mp) << user;
        ASSERT_EQ(SpireCall(stack,
                            {"SyncronizeStats_SetPos", user, std::to_string(*hp),
                             std::to_string(*mp), "0", "0", "0", "0", "0", "0", "0"},
                            {user, password})
                      .exitCode,
                  0)
            << user;
        ASSERT_EQ(SpireCall(stack, {"ChangeField", user, field}, {user, password}).exitCode, 0)
            << user;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const auto& [user, password] : users) {
        while (IsOnline(stack, user, password)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << user << " stays online";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
        }
    }
}

// New characters on the landing of `field`, ready to sign in.
void CreateOn(const LocalStack& stack, const std::string& field,
              const std::vector<std::pair<std::string, std::string>>& users) {
    for (const auto& [user, password] : users) {
        ASSERT_NE(SpireCall(stack, {"CreateAccount", user + "@example.org", user, password})
                      .output.find("Successfully created!"),
                  std::string::npos)
            << user;
    }
    PlaceOn(stack, field, users);
}

std::string EnterTheFloor(const std::string& scene, const std::string& user) {
    return "click LobbySceneController.btnEnterWorld\n"
           "expect-scene " +
           scene +
           " 30\n"
           "expect-field PlayerController.Username " +
           user + " 30\n";
}

// The floor's first monster, placed on the landing where nothing stands in a player's way (the
// spawners place theirs at random near the floor's corners, among water, walls and props). A
// peer of the test's own joins `room` first, so it is the master and places it as an object of
// the room; it leaves once `user` is in with its player object, so that client becomes the
// master and runs the monster's brain from then on. Being the lowest-numbered of its kind, the
// monster is Mob.<resource> on every client.
bool PlaceMonsterFor(const LocalStack& stack, const std::string& room, const std::string& resource,
                     const std::string& user, ChildProcess& client) {
    auto placer = RoomPeer(stack, "placer", false);
    if (!placer || !placer->Join(room)) return false;
    placer->Send(rooms::Instantiate{1000, resource, {3.5f, 2.5f, 0}, 0, true});
    const bool in = PumpUntil(
        *placer,
        [&] {
            for (const rooms::Message& m : placer->Inbox())
                if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                    j && j->player.user == user &&
                    PlayerObjectOf(placer->Inbox(), j->player.actor) != 0)
                    return true;
            return false;
        },
        kClientSeconds);
    EXPECT_TRUE(in) << ReadFile(client.LogPath());
    return in;
}

// Waits, serving `peer`, until `user` is in `peer`'s room with its player object; false when it
// did not come (the client's log tells why).
bool InWithItsPlayer(TestPeer& peer, const std::string& user, const ChildProcess& client) {
    const bool in = PumpUntil(
        peer,
        [&] {
            for (const rooms::Message& m : peer.Inbox())
                if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                    j && j->player.user == user &&
                    PlayerObjectOf(peer.Inbox(), j->player.actor) != 0)
                    return true;
            return false;
        },
        kClientSeconds);
    EXPECT_TRUE(in) << user << " did not come in:\n" << ReadFile(client.LogPath());
    return in;
}

// PumpUntil for a peer that only listens: a ping every few seconds keeps the room service from
// closing it as idle.
bool Watch(TestPeer& peer, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        peer.Send(rooms::Ping{});
        const double left =
            std::chrono::duration<double>(end - std::chrono::steady_clock::now()).count();
        if (PumpUntil(peer, done, std::clamp(left, 0.0, 5.0))) return true;
        if (peer.Closed() || left <= 0) return false;
    }
}

// The remote calls named `method` on `object` that `peer` has received so far.
std::vector<rooms::RpcEvent> CallsOn(TestPeer& peer, int32_t object, const std::string& method) {
    std::vector<rooms::RpcEvent> out;
    for (const rooms::Message& m : peer.Inbox())
        if (const auto* e = std::get_if<rooms::RpcEvent>(&m);
            e && e->object == object && e->method == method)
            out.push_back(*e);
    return out;
}

// A player who picks a fight far above its level dies to the monster and pays twice its level in
// souls, here and at the game service.
TEST(Fight, APlayerKilledByAMonsterPaysSoulsAtTheService) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string floor = "TowerFloor_140";
    CreateOn(stack, "Tower_Floor_140", {{"rash", "brave44"}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "rash", "0", "5", "0"}, {"rash", "brave44"}).exitCode,
              0);

    auto rash = StartClient(stack, "rash",
                            SignInAndEnterLobby("rash", "brave44") + EnterTheFloor(floor, "rash") +
                                "expect-field PlayerController.PlayerSoul 5\n"
                                "expect-field Mob.Seraph.isDead false 60\n"
                                "expect-log \"mob StormGiant [0-9]+ is here\" 60\n"
                                "tap-object Mob.Seraph\n"
                                "expect-field Mob.Seraph.chasing true 60\n"
                                "expect-field PlayerController.isDead true 60\n"
                                "expect-field PlayerController.PlayerSoul 3\n"
                                "shot dead\n"
                                "quit 0\n");
    ASSERT_TRUE(PlaceMonsterFor(stack, "S1Tower_Floor_140", "Seraph", "rash", *rash));
    ASSERT_EQ(rash->Wait(kClientSeconds), 0) << ReadFile(rash->LogPath());
    EXPECT_EQ(WaitForRecord(stack, "rash", "brave44", "PlayerSoul", 3, 30), 3);
}

// Three players on the first floor, the first one in the master. One hits the monster: it chases
// that player and strikes within reach (from the master), dies on all three clients, and its
// killer has the kill's experience here and at the game service; it comes back after its time.
// Then the master leaves with another player, and the monster goes on under the next master: the
// player coming back hits it, it chases and strikes from the new master, and dies again.
TEST(Fight, AMonsterFightsDiesAndComesBackOnEveryClientAndGoesOnUnderTheNextMaster) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string floor = "TowerFloor_1", room = "S1Tower_Floor_1";
    CreateOn(stack, "Tower_Floor_1", {{"ada", "first11"}, {"bea", "second22"}, {"cem", "third33"}});
    if (HasFatalFailure()) return;
    constexpr int32_t kSlime = 1000;
    // A Slime's kill: 1.5 rounded to even, + 2.
    const std::string killExp = "4";

    // The placer is the master until the three are in; it leaves with no brain ever run.
    auto placer = RoomPeer(stack, "placer", false);
    ASSERT_TRUE(placer && placer->Join(room));
    placer->Send(rooms::Instantiate{kSlime, "Slime", {3.5f, 2.5f, 0}, 0, true});

    // The master: watches the fight, the death and the return, then leaves.
    auto ada = StartClient(stack, "ada",
                           SignInAndEnterLobby("ada", "first11") + EnterTheFloor(floor, "ada") +
                               "expect-field Mob.Slime.isDead false 60\n"
                               "expect-field Mob.Slime.chasing true 240\n"
                               "expect-field Mob.Slime.isDead true 240\n"
                               "expect-field Mob.Slime.isDead false 240\n"
                               "quit 0\n");
    ASSERT_TRUE(InWithItsPlayer(*placer, "ada", *ada));
    // The fighter: hits the monster once the master's spawners show that the master is a client,
    // kills it, stays for the second fight and sees it die again.
    auto bea = StartClient(stack, "bea",
                           SignInAndEnterLobby("bea", "second22") + EnterTheFloor(floor, "bea") +
                               "expect-field Mob.Slime.isDead false 60\n"
                               "expect-log \"mob Rabbit [0-9]+ is here\" 120\n"
                               "tap-object Mob.Slime\n"
                               "expect-field Mob.Slime.chasing true 60\n"
                               "expect-field Mob.Slime.isDead true 240\n"
                               "expect-field PlayerController.BaseLevelExp " +
                               killExp +
                               " 60\n"
                               "expect-field PlayerController.isDead false\n"
                               "expect-field Mob.Slime.isDead false 240\n"
                               "expect-field Mob.Slime.isDead true 900\n"
                               "quit 0\n");
    ASSERT_TRUE(InWithItsPlayer(*placer, "bea", *bea));
    // The third: sees the fight and the return, then leaves with the master.
    auto cem = StartClient(stack, "cem",
                           SignInAndEnterLobby("cem", "third33") + EnterTheFloor(floor, "cem") +
                               "expect-field Mob.Slime.isDead false 60\n"
                               "expect-field Mob.Slime.chasing true 240\n"
                               "expect-field Mob.Slime.isDead true 240\n"
                               "expect-field PlayerController.BaseLevelExp 0\n"
                               "expect-field Mob.Slime.isDead false 240\n"
                               "quit 0\n");
    ASSERT_TRUE(InWithItsPlayer(*placer, "cem", *cem));

    // A peer of the test's own sees the calls; joining last, it never becomes the master.
    auto watcher = RoomPeer(stack, "watcher", false);
    ASSERT_TRUE(watcher);
    const auto joined = watcher->Join(room);
    ASSERT_TRUE(joined);
    const int32_t adaActor = ActorOf(*joined, "ada"), beaActor = ActorOf(*joined, "bea");
    ASSERT_TRUE(adaActor != 0 && beaActor != 0);
    ASSERT_LT(adaActor, beaActor);
    const int32_t beaObject = PlayerObjectOf(watcher->Inbox(), beaActor);
    ASSERT_NE(beaObject, 0);
    placer.reset();
    ASSERT_TRUE(Watch(
        *watcher,
        [&] {
            for (const rooms::Message& m : watcher->Inbox())
                if (const auto* left = std::get_if<rooms::PlayerLeft>(&m))
                    return left->master == adaActor;
            return false;
        },
        30))
        << "the first client in is the master once the placer has gone";

    // The first fight, to its end: the master's strikes on the fighter, and the kill credited to
    // the fighter's hit.
    const auto killCredited = [&](int32_t killer) {
        for (const rooms::RpcEvent& e : CallsOn(*watcher, kSlime, "killCredit"))
            if (e.params.at(0) == rooms::Value(killer)) return true;
        return false;
    };
    ASSERT_TRUE(Watch(
        *watcher, [&] { return killCredited(beaObject); }, kClientSeconds))
        << ReadFile(bea->LogPath());
    const auto strikes = CallsOn(*watcher, beaObject, "takeNPCDamage");
    ASSERT_FALSE(strikes.empty()) << "the monster struck within reach";
    for (const rooms::RpcEvent& strike : strikes) {
        EXPECT_EQ(strike.sender, adaActor) << "from the master";
        EXPECT_EQ(strike.params.at(1), rooms::Value(kSlime));
    }

    // The monster comes back, and the master leaves with the third player.
    ASSERT_TRUE(Watch(
        *watcher, [&] { return !ada->Running() && !cem->Running(); }, 2 * kClientSeconds));
    EXPECT_EQ(ada->Wait(1), 0) << ReadFile(ada->LogPath());
    EXPECT_EQ(cem->Wait(1), 0) << ReadFile(cem->LogPath());
    ASSERT_TRUE(Watch(
        *watcher,
        [&] {
            for (const rooms::Message& m : watcher->Inbox())
                if (const auto* left = std::get_if<rooms::PlayerLeft>(&m);
                    left && left->actor == adaActor)
                    return true;
            return false;
        },
        30));
    for (const rooms::Message& m : watcher->Inbox()) {
        if (const auto* left = std::get_if<rooms::PlayerLeft>(&m);
            left && left->actor == adaActor) {
            EXPECT_EQ(left->master, beaActor) << "the fighter, first in of those left";
        }
    }

    // The third player comes back: the monster it hits chases it and strikes from the new master.
    auto again = StartClient(stack, "cem-again",
                             SignInAndEnterLobby("cem", "third33") + EnterTheFloor(floor, "cem") +
                                 "expect-field Mob.Slime.isDead false 60\n"
                                 "# where everything stands, for a failure's log\n"
                                 "dump\n"
                                 "tap-object Mob.Slime\n"
                                 "expect-field Mob.Slime.chasing true 60\n"
                                 "expect-field Mob.Slime.isDead true 240\n"
                                 "expect-field PlayerController.BaseLevelExp " +
                                 killExp +
                                 " 60\n"
                                 "quit 0\n");
    int32_t cemActor = 0, cemObject = 0;
    ASSERT_TRUE(Watch(
        *watcher,
        [&] {
            for (const rooms::Message& m : watcher->Inbox())
                if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                    j && j->player.user == "cem") {
                    cemActor = j->player.actor;
                    cemObject = PlayerObjectOf(watcher->Inbox(), cemActor);
                }
            return cemObject != 0 && killCredited(cemObject);
        },
        2 * kClientSeconds))
        << (watcher->Closed() ? "the watcher was closed\n" : "") << ReadFile(again->LogPath())
        << ReadFile(bea->LogPath()) << ReadFile(stack.RoomsLogPath());
    const auto later = CallsOn(*watcher, cemObject, "takeNPCDamage");
    ASSERT_FALSE(later.empty()) << "the monster struck within reach";
    for (const rooms::RpcEvent& strike : later) EXPECT_EQ(strike.sender, beaActor);

    ASSERT_TRUE(Watch(
        *watcher, [&] { return !again->Running() && !bea->Running(); }, 2 * kClientSeconds));
    EXPECT_EQ(again->Wait(1), 0) << ReadFile(again->LogPath());
    EXPECT_EQ(bea->Wait(1), 0) << ReadFile(bea->LogPath());
    // Each kill dropped one pile of gold, from its killer's client.
    const auto goldFrom = [&](int32_t actor) {
        int piles = 0;
        for (const rooms::Message& m : watcher->Inbox())
            if (const auto* made = std::get_if<rooms::Instantiated>(&m);
                made && made->resource == "Gold" && made->sender == actor)
                ++piles;
        return piles;
    };
    EXPECT_EQ(goldFrom(beaActor), 1);
    EXPECT_EQ(goldFrom(cemActor), 1);
    // Each killer's experience at the game service.
    EXPECT_EQ(WaitForRecord(stack, "bea", "second22", "BaseLevelExp", std::stoll(killExp), 60),
              std::stoll(killExp));
    EXPECT_EQ(WaitForRecord(stack, "cem", "third33", "BaseLevelExp", std::stoll(killExp), 60),
              std::stoll(killExp));
}

// Player killing. On a safe floor (the first) the switch stays off, and a tap on another
// player opens its shop rather than taking it as a target. On an unsafe floor (the second) the
// switch turns on, the tapped player becomes the target, and the hits land on its own client until
// it dies; the killer pays its level in souls.
TEST(Fight, PlayerKillingIsRefusedOnASafeFloorAndWorksElsewhere) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::vector<std::pair<std::string, std::string>> users = {{"kai", "hunter55"},
                                                                    {"lia", "quiet66"}};
    CreateOn(stack, "Tower_Floor_1", users);
    if (HasFatalFailure()) return;
    // Enough souls to take a player of level 1 as a target.
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "kai", "0", "5", "0"}, {"kai", "hunter55"}).exitCode,
              0);

    // The safe floor: another player, put by a peer of the test's own at (2, 0).
    auto lia = RoomPeer(stack, "lia", false);
    ASSERT_TRUE(lia);
    const auto joined = lia->Join("S1Tower_Floor_1");
    ASSERT_TRUE(joined);
    lia->Send(rooms::SetProperties{{{"Username", "lia"}, {"LastClass", int64_t{1}}}});
    lia->Send(rooms::Instantiate{
        joined->actor * rooms::kObjectsPerActor + 1, "Player4D", {2, 0, 0}, 0, false});
    auto safe =
        StartClient(stack, "kai-safe",
                    SignInAndEnterLobby("kai", "hunter55") + EnterTheFloor("TowerFloor_1", "kai") +
                        "expect-field PlayerController.isInSafe true\n"
                        "expect-field PlayerController.PlayerSoul 5 30\n"
                        "expect-field Player4D.lia.PositionX 2 60\n"
                        "click PlayerController.PvPToggle\n"
                        "expect-field PlayerController.isPkMode false\n"
                        "tap-object Player4D.lia.Hitbox\n"
                        "expect-log \"Pk off\" 30\n"
                        "quit 0\n");
    ASSERT_TRUE(Watch(
        *lia, [&] { return !safe->Running(); }, kClientSeconds));
    ASSERT_EQ(safe->Wait(1), 0) << ReadFile(safe->LogPath());
    for (const rooms::Message& m : lia->Inbox()) {
        if (const auto* e = std::get_if<rooms::RpcEvent>(&m)) {
            EXPECT_NE(e->method, "takeDamage") << "no hit on a safe floor";
        }
    }
    lia.reset();

    // The second floor is not safe: the victim is a client of its own now, and steps to (2, 0).
    PlaceOn(stack, "Tower_Floor_2", users);
    if (HasFatalFailure()) return;
    auto victim =
        StartClient(stack, "lia",
                    SignInAndEnterLobby("lia", "quiet66") + EnterTheFloor("TowerFloor_1", "lia") +
                        "expect-field PlayerController.isInSafe false\n"
                        "tap-world 2 0\n"
                        "expect-field PlayerController.PositionX 2 60\n"
                        "expect-field PlayerController.isDead true 240\n"
                        "quit 0\n");
    auto killer =
        StartClient(stack, "kai",
                    SignInAndEnterLobby("kai", "hunter55") + EnterTheFloor("TowerFloor_1", "kai") +
                        "expect-field PlayerController.isInSafe false\n"
                        "expect-field Player4D.lia.PositionX 2 120\n"
                        "click PlayerController.PvPToggle\n"
                        "expect-field PlayerController.isPkMode true\n"
                        "tap-object Player4D.lia.Hitbox\n"
                        "expect-field PlayerController.PlayerSoul 4 240\n"
                        "quit 0\n");
    EXPECT_EQ(victim->Wait(kClientSeconds), 0) << ReadFile(victim->LogPath());
    EXPECT_EQ(killer->Wait(kClientSeconds), 0) << ReadFile(killer->LogPath());
    EXPECT_EQ(WaitForRecord(stack, "kai", "hunter55", "PlayerSoul", 4, 30), 4);
}

}  // namespace
}  // namespace spire::e2e
