// Fights on a tower floor end to end: a headless client against a real game service and room
// service. The client on the floor is the master and runs the monsters' brains; the driver finds
// a monster under the binding Mob.<kind> (the lowest-numbered of its kind).
#include <gtest/gtest.h>

#include <chrono>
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

// New characters on the landing of `field` (the origin), ready to sign in: a field change counts
// as a heartbeat, so this waits until each reads as offline again.
void CreateOn(const LocalStack& stack, const std::string& field,
              const std::vector<std::pair<std::string, std::string>>& users) {
    for (const auto& [user, password] : users) {
        ASSERT_NE(SpireCall(stack, {"CreateAccount", user + "@example.org", user, password})
                      .output.find("Successfully created!"),
                  std::string::npos)
            << user;
        // Standing on the landing: a floor places a player where its record says.
        const auto hp = RecordNumber(stack, user, password, "PlayerCurrentHealth");
        const auto mp = RecordNumber(stack, user, password, "PlayerCurrentMana");
        ASSERT_TRUE(hp && mp) << user;
        ASSERT_EQ(SpireCall(stack, {"SyncronizeStats_SetPos", user, std::to_string(*hp),
                                    std::to_string(*mp), "0", "0", "0", "0", "0", "0", "0"})
                      .exitCode,
                  0)
            << user;
        ASSERT_EQ(SpireCall(stack, {"ChangeField", user, field}).exitCode, 0) << user;
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (const auto& [user, password] : users) {
        while (IsOnline(stack, user, password)) {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << user << " stays online";
            std::this_thread::sleep_for(std::chrono::milliseconds(250));  // between two polls
        }
    }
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

// A player who picks a fight far above its level dies to the monster and pays twice its level in
// souls, here and at the game service.
TEST(Fight, APlayerKilledByAMonsterPaysSoulsAtTheService) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string floor = "TowerFloor_140";
    CreateOn(stack, "Tower_Floor_140", {{"rash", "brave44"}});
    if (HasFatalFailure()) return;
    ASSERT_EQ(SpireCall(stack, {"GainMoney", "rash", "0", "5", "0"}).exitCode, 0);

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

}  // namespace
}  // namespace spire::e2e
