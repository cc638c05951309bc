#pragma once
// Position sync of a networked object: the controlling client sends the object's position and
// rotation several times a second (NetworkSettings::sendRate) when they change; the other
// clients move their copy smoothly between the received points, a little behind them.
// Add it next to a NetworkIdentity. Main thread only.
#include <deque>
#include <memory>

#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire::rooms {

class NetworkTransform : public Component {
  public:
    const char* TypeName() const override { return "NetworkTransform"; }
    // A copy keeps the settings, not the received points.
    std::shared_ptr<Component> Clone() const override {
        auto copy = std::make_shared<NetworkTransform>();
        copy->interpolationDelay = interpolationDelay;
        copy->teleportDistance = teleportDistance;
        return copy;
    }

    // How far behind the newest point a copy shows its object, in seconds.
    float interpolationDelay = 0.1f;
    // A jump longer than this is taken at once instead of being crossed smoothly.
    float teleportDistance = 5.f;

    void LateUpdate() override;
    // A received point, at `time` (game seconds).
    void AddSnapshot(double time, Vector3 position, float rotation);
    size_t SnapshotCount() const { return m_snapshots.size(); }

  private:
    struct Snapshot {
        double time;
        Vector3 position;
        float rotation;
    };
    std::deque<Snapshot> m_snapshots;
    double m_nextSend = 0;
    double m_lastSentAt = -1e9;
    Vector3 m_lastSentPosition{1e30f, 1e30f, 1e30f};
    float m_lastSentRotation = 0;
};

}  // namespace spire::rooms
