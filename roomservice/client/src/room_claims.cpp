// Claims of an object's removal: the room service grants each run-time object to its first
// claimant only, so two clients that reach for one object at once cannot both take it.
#include "engine/core/debug.h"
#include "rooms/client/room_client.h"

namespace spire::rooms {

void RoomClient::ClaimRemoval(NetworkIdentity* identity, std::function<void(bool won)> done) {
    if (!identity || !InRoom() || identity->ViewID() < kFirstRuntimeObject) {
        if (done) done(false);
        return;
    }
    const int32_t object = identity->ViewID();
    if (!Send(ClaimDestroy{object})) {
        if (done) done(false);
        return;
    }
    m_claims[object].push_back(std::move(done));
}

void RoomClient::On(ClaimResult& m) {
    auto it = m_claims.find(m.object);
    if (it == m_claims.end() || it->second.empty()) {
        Debug::LogWarning("room service: an answer to no claim of object " +
                          std::to_string(m.object));
        return;
    }
    std::function<void(bool)> done = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) m_claims.erase(it);
    // The winner removes its own copy as everyone else does on the relayed call.
    if (m.won) {
        if (NetworkIdentity* identity = Find(m.object)) identity->InvokeRpc(kRemovalMethod, {});
    }
    if (done) done(m.won);
}

}  // namespace spire::rooms
