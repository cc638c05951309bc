// The room client's hold while a player waits in the lobby, end to end with its bounds from the
// client's configuration: a busy room's events past the bound make the client join the room again
// for a fresh copy of its state, and past it again after the spacing, join once more.
#include <gtest/gtest.h>

#include <chrono>

#include "room_peer.h"
#include "stack.h"

namespace spire::e2e {
namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(LobbyHold, TheConfiguredBoundsDecideWhenAWaitingPlayerJoinsTheRoomAgain) {
    // A peer fast enough to outrun a small bound, and a client whose bounds are far below the
    // defaults (100000 events, 60 s between two rejoins).
    MoreSettings more;
    more.roomsLimits = "messages_per_second = 100000\nmessage_burst = 100000\n";
    more.clientRooms = "max_held_events = 1000\nheld_rejoin_spacing_seconds = 1\n";
    LocalStack stack({}, more);
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    auto waiting = StartClient(stack, "patient",
                               SignUpAndEnterLobby("patient", "calm1234") +
                                   "shot patient-in-lobby\n"
                                   "wait 600\n");
    ASSERT_FALSE(waiting->WaitForLog("screenshot .*patient-in-lobby", kClientSeconds).empty())
        << ReadFile(waiting->LogPath());

    auto busy = RoomPeer(stack, "busy", false);
    ASSERT_TRUE(busy);
    const auto joined = busy->Join("S1Town");
    ASSERT_TRUE(joined);
    ASSERT_NE(ActorOf(*joined, "patient"), 0) << "the lobby has joined the town's room";
    const int32_t object = joined->actor * rooms::kObjectsPerActor + 1;
    busy->Send(rooms::Instantiate{object, "Player4D", {60, 35, 0}, 0, false});

    const std::string rejoin = "; joining room \"S1Town\" again for a fresh copy of its state";
    const auto rejoins = [&] { return Occurrences(ReadFile(waiting->LogPath()), rejoin); };
    const auto joinsOfPatient = [&] {
        size_t count = 0;
        for (const rooms::Message& m : busy->Inbox())
            if (const auto* j = std::get_if<rooms::PlayerJoined>(&m);
                j && j->player.user == "patient")
                ++count;
        return count;
    };
    // More calls than the bound, each held in order; unbuffered, so the room's fresh copy after a
    // rejoin holds none of them.
    const auto burst = [&] {
        for (int i = 0; i < 1100; ++i)
            busy->Send(rooms::Rpc{object, "RPCSetAnimAttack", {}, false});
    };

    burst();
    ASSERT_TRUE(PumpUntil(
        *busy, [&] { return rejoins() == 1 && joinsOfPatient() == 1; }, 60))
        << ReadFile(waiting->LogPath());
    EXPECT_NE(ReadFile(waiting->LogPath()).find("at the limit of 1000 events"), std::string::npos)
        << ReadFile(waiting->LogPath());

    // Past the configured spacing a second overflow is joined again too, not left.
    const auto spaced = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    ASSERT_TRUE(PumpUntil(
        *busy, [&] { return std::chrono::steady_clock::now() > spaced; }, 10));
    burst();
    ASSERT_TRUE(PumpUntil(
        *busy, [&] { return rejoins() == 2 && joinsOfPatient() == 2; }, 60))
        << ReadFile(waiting->LogPath());
    EXPECT_EQ(ReadFile(waiting->LogPath()).find("; leaving room"), std::string::npos)
        << ReadFile(waiting->LogPath());
    EXPECT_EQ(waiting->Stop(), 0) << ReadFile(waiting->LogPath());
}

}  // namespace
}  // namespace spire::e2e
