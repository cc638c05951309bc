#pragma once
// Gold lying on the ground: the networked object "Gold", owned by the monster's killer. Every
// client shows its amount and counts its lifetime down; the local player walking over it takes
// the gold through the drop's own trigger. Main thread only.
#include <cstdint>
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "rooms/value.h"

namespace spire {
class GameObject;
namespace ui {
class Text;
}
}  // namespace spire

namespace spire::world {

inline constexpr const char* kGoldDropResource = "Gold";

class GoldDrop : public Component {
  public:
    SPIRE_COMPONENT(GoldDrop)

    rooms::PropertyTable ViewData;  // the published amount ("GoldAmount")
    ui::Text* textmesh = nullptr;   // "Canvas/Amount"
    float lifetime = 15;

    // Networked creation of `objectName` at `position`, then Setup on the new object.
    static GameObject* Create(Vector3 position, int32_t PointsAmount, std::string objectName);
    // On the creating client only.
    void Setup(int32_t PointAmount);
    // Remote call.
    void RPCDestroy();

    void Start() override;
    void Update() override;
};

}  // namespace spire::world
