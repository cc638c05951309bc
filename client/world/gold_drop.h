#pragma once
// Gold lying on the ground: the networked object "Gold", owned by the monster's killer. Every
// client shows its amount and counts its lifetime down; the local player walking over it takes
// the gold through the drop's own trigger. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "rooms/value.h"

namespace spire {
class Collider2D;
class GameObject;
namespace ui {
class Text;
}
namespace rooms {
class NetworkIdentity;
}
}  // namespace spire

namespace spire::world {

inline constexpr const char* kGoldDropResource = "Gold";

// What a gold drop asks of the body that walked over it. The player character implements it, so
// the world needs nothing of the player above it.
class GoldPicker {
  public:
    virtual ~GoldPicker() = default;
    // Adds `amount` to the purse, tells the game service and redraws the figures. Called once
    // per drop, after the room service granted this client the drop.
    virtual void TakePickedGold(int64_t amount) = 0;
};

class GoldDrop : public Component {
  public:
    SPIRE_COMPONENT(GoldDrop)

    rooms::PropertyTable ViewData;  // the published amount ("GoldAmount")
    ui::Text* textmesh = nullptr;   // "Canvas/Amount"
    float lifetime = 15;

    // Networked creation of `objectName` at `position`, then Setup on the new object.
    static GameObject* Create(Vector3 position, int32_t PointsAmount, std::string objectName);
    // On the creating client only: publishes "GoldAmount" and sends SetupAmount, buffered.
    void Setup(int32_t PointAmount);
    // Remote calls. SetupAmount carries the dropped amount to every copy, late joiners included.
    void SetupAmount(int32_t PointAmount);
    void RPCDestroy();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    // The local player's body (a collider on an object this client owns that carries a
    // GoldPicker) claims the drop; on a win it takes the number in the label. A touch before
    // the amount has arrived waits for SetupAmount.
    void OnTriggerEnter2D(Collider2D* other) override;

    rooms::NetworkIdentity* pv = nullptr;  // found when the object is made

  private:
    bool m_amountKnown = false;        // SetupAmount has run on this copy
    bool m_claimed = false;            // this client asked for the drop already
    Ref<Collider2D> m_waitingToucher;  // touched before the amount arrived
};

}  // namespace spire::world
