/*
 * Signs a test in to the room service with a ticket made from the stack's own secret, then pumps
 * the connection and looks up actors and objects in what arrives.
 */
#include "room_peer.h"

#include <chrono>
#include <ctime>

#include "ticket/ticket.h"

namespace spire::e2e {

std::unique_ptr<TestPeer> RoomPeer(const LocalStack& stack, const std::string& user, bool admin) {
    const auto secret = ticket::ParseSecret(stack.TicketSecret());
    const auto address = rooms::ParseHostPort(stack.RoomsAddress());
    if (!secret || !address) return nullptr;
    // The ticket carries a time 3600 seconds ahead of now.
    const std::string signedTicket =
        ticket::Sign({user, admin, static_cast<int64_t>(std::time(nullptr)) + 3600}, *secret);
    auto peer = std::make_unique<TestPeer>();
    if (!peer->SignInWith(*address, user, signedTicket)) return nullptr;
    return peer;
}

bool PumpUntil(TestPeer& peer, const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the connection, so a message already received counts even if
    // the peer has closed since.
    while (!done()) {
        if (peer.Closed() || std::chrono::steady_clock::now() > end) return false;
        peer.Pump(10);
    }
    return true;
}

int32_t ActorOf(const rooms::JoinedRoom& room, const std::string& user) {
    for (const rooms::PlayerInfo& p : room.players)
        if (p.user == user) return p.actor;
    return 0;
}

int32_t PlayerObjectOf(const std::vector<rooms::Message>& inbox, int32_t actor) {
    // The first match in inbox order wins; both the resource and the owner must fit, which skips
    // the actor's other objects.
    for (const rooms::Message& m : inbox)
        if (const auto* made = std::get_if<rooms::Instantiated>(&m);
            made && made->resource == "Player4D" && made->owner == actor)
            return made->object;
    return 0;
}

}  // namespace spire::e2e
