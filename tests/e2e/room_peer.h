#pragma once
// A protocol-level peer of the stack's room service for end-to-end tests: it sees what the room
// sends a player (a late joiner's replay) and sends what no screen of the client sends yet (an
// administrator's remote call).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "stack.h"
#include "test_server.h"

namespace spire::e2e {

using rooms::testing::TestPeer;

// Signed in as `user` with a ticket signed the way the game service signs them; null when the
// sign-in failed.
std::unique_ptr<TestPeer> RoomPeer(const LocalStack& stack, const std::string& user, bool admin);

// Services `peer` until `done` holds for what it has received; false when the connection closed
// or the watchdog ran out first.
bool PumpUntil(TestPeer& peer, const std::function<bool()>& done, double seconds);

// The actor of `user` in a join reply; 0 when it is not there.
int32_t ActorOf(const rooms::JoinedRoom& room, const std::string& user);

// The player object of `actor` among the creations received so far; 0 when none is.
int32_t PlayerObjectOf(const std::vector<rooms::Message>& inbox, int32_t actor);

}  // namespace spire::e2e
