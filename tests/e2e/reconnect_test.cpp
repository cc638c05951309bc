// The connecting scene against a real room service that crashes under a client changing fields:
// the scene reloads itself and counts its attempts while the service is away, and once it is back
// on the same address the client joins the new field's room and loads its level.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

bool HasField(const std::string& record, const std::string& column, const std::string& value) {
    return std::regex_search(record, std::regex(column + "\\s+" + value + "\\s"));
}

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Waits until the program's log holds `part` `count` times; false when it ended or the watchdog
// ran out first.
bool WaitForOccurrences(const ChildProcess& program, const std::string& part, size_t count,
                        double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Occurrences(program.Log(), part) >= count) return true;
        if (!program.Running()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // between two reads
    }
    return false;
}

// One question to the room service and its answer: everything the service was sent before it
// has been handled, and what that sent to others has left the service.
bool RoundTrip(TestPeer& peer) {
    peer.Send(rooms::RoomListRequest{"Server", ""});
    return peer.WaitFor<rooms::RoomList>().has_value();
}

// The client is in the town when the room service crashes (no goodbye reaches it), and moves at
// once: the move's leave goes unanswered, the connection counts as lost
// after the configured second, and the connecting scene, which checks 3 s after each start,
// reloads itself with one more attempt each time. The service comes back on its address during
// the third attempt; the client ends in the floor it was going to, and the game service records
// the field.
TEST(Reconnect, TheConnectingSceneCountsAttemptsUntilTheRoomServiceIsBackAndEndsInTheNewField) {
    MoreSettings more;
    more.clientRooms = "connect_timeout_ms = 1000\n";
    LocalStack stack({}, more);
    ASSERT_TRUE(stack.Ok()) << stack.Error();

    // The move is a private room with a floor's name, sent from the chat: one click, so nothing
    // is left unanswered long enough before it to end the connection in the town.
    auto client = StartClient(
        stack, "mover",
        SignUpAndEnterLobby("mover", "travel4") +
            "click LobbySceneController.btnEnterWorld\n"
            "expect-scene Arena 30\n"
            "expect-field PlayerController.Username mover 30\n"
            "shot mover-in-town\n"
            "expect-log \"player signal is here\" 60\n"
            "click PlayerController.ChatToggle\n"
            "type ChatGui.MesajYazmaInputu \"/ogog Tower_Floor_3\"\n"
            "click ChatGui.OnClickSend\n"
            "expect-scene ConnectingScene 10\n"
            "expect-text LoadSceneConnecting.ConnectingText \"Connecting to Server (2)...\" 30\n"
            "expect-text LoadSceneConnecting.ConnectingText \"Connecting to Server (3)...\" 30\n"
            "expect-scene TowerFloor_1 60\n"
            "expect-field PlayerController.Username mover 30\n"
            "quit 0\n");
    ASSERT_FALSE(client->WaitForLog("screenshot .*mover-in-town", kClientSeconds).empty())
        << ReadFile(client->LogPath());

    // The client's cue is a player of our own coming into the town. The client is held still
    // meanwhile: two round trips after the creation, the service has sent it to the client, and
    // the crash comes before the client can read it, so it moves only once the service is gone.
    ASSERT_EQ(kill(client->Pid(), SIGSTOP), 0);
    struct Resume {
        int pid;
        ~Resume() { kill(pid, SIGCONT); }  // also when a step below fails
    } resume{client->Pid()};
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
    ASSERT_TRUE(RoundTrip(*signal));
    ASSERT_TRUE(RoundTrip(*signal));
    stack.KillRooms();
    ASSERT_EQ(kill(client->Pid(), SIGCONT), 0);

    // Each start of the scene writes whether the client is connected: three starts, three
    // attempts, all while the service is away.
    ASSERT_TRUE(WaitForOccurrences(*client, "Current State:False", 3, kClientSeconds))
        << ReadFile(client->LogPath());
    ASSERT_TRUE(stack.RestartRooms()) << stack.Error();

    EXPECT_EQ(client->Wait(kClientSeconds), 0) << ReadFile(client->LogPath());
    const std::string log = ReadFile(client->LogPath());
    EXPECT_EQ(log.find("Current State:True"), std::string::npos)
        << "no start of the scene found the client connected";
    EXPECT_NE(log.find("S1Tower_Floor_3"), std::string::npos) << "the joined room's line";
    const ProcessResult record = SpireCall(stack, {"LoginToGame", "mover", "travel4"});
    EXPECT_TRUE(HasField(record.output, "LastField", "Tower_Floor_3")) << record.output;
}

}  // namespace
}  // namespace spire::e2e
