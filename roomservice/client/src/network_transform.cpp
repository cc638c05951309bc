/*
 * Carries an object's position and rotation between clients. The client that controls the object
 * sends its transform at a limited rate through RoomClient::SendPosition. On the others, the room
 * client passes received positions to AddSnapshot, and LateUpdate shows the object
 * interpolationDelay seconds in the past, between two snapshots.
 */
#include "rooms/client/network_transform.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"

namespace spire::rooms {

void NetworkTransform::AddSnapshot(double time, Vector3 position, float rotation) {
    if (!m_snapshots.empty() &&
        Vector3::Distance(m_snapshots.back().position, position) > teleportDistance)
        m_snapshots.clear();  // a jump: no crossing
    m_snapshots.push_back({time, position, rotation});
    while (m_snapshots.size() > 32) m_snapshots.pop_front();
}

void NetworkTransform::LateUpdate() {
    NetworkIdentity* identity = GetComponent<NetworkIdentity>();
    RoomClient* client = RoomClient::Current();
    if (!identity || !client) return;
    Transform* transform = GetTransform();
    const double now = Time::TimeSinceStart();
    if (identity->IsMine()) {
        // Received points are dropped while this client controls the object, so a later loss of
        // control does not start from old ones.
        m_snapshots.clear();
        if (!client->InRoom() || now < m_nextSend) return;
        m_nextSend = now + 1.0 / std::max(1.f, client->Settings().sendRate);
        const Vector3 position = transform->Position();
        const float rotation = transform->Rotation();
        // Unchanged objects still send once a second, so a lost update is made good.
        const bool moved = !(position == m_lastSentPosition) || rotation != m_lastSentRotation;
        if (!moved && now - m_lastSentAt < 1.0) return;
        client->SendPosition(identity->ViewID(), position, rotation);
        m_lastSentPosition = position;
        m_lastSentRotation = rotation;
        m_lastSentAt = now;
        return;
    }
    if (m_snapshots.empty()) return;
    const double renderTime = now - interpolationDelay;
    while (m_snapshots.size() >= 2 && m_snapshots[1].time <= renderTime) m_snapshots.pop_front();
    const Snapshot& a = m_snapshots.front();
    if (m_snapshots.size() == 1) {
        // Nothing to cross towards: stand at the newest point (no guessing ahead).
        transform->SetPosition(a.position);
        transform->SetRotation(a.rotation);
        return;
    }
    // The oldest point is still ahead of renderTime, as when a second one comes soon after a jump:
    // the object waits where it is.
    if (renderTime <= a.time) return;
    const Snapshot& b = m_snapshots[1];
    // The loop above left b later than renderTime. With a at 10.0, b at 10.2 and renderTime 10.05,
    // t is 0.25, a quarter of the way.
    const double span = b.time - a.time;
    const float t =
        span > 0 ? static_cast<float>(std::min(1.0, (renderTime - a.time) / span)) : 1.f;
    transform->SetPosition(a.position + (b.position - a.position) * t);
    transform->SetRotation(a.rotation + (b.rotation - a.rotation) * t);
}

}  // namespace spire::rooms
