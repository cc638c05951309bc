#pragma once
// An item lying on the ground: the networked object "ItemDrop", owned by the client that made it
// (a monster's killer, a player dying to another player, a player throwing an item away). Every
// client shows it and counts its own copy's lifetime down; whoever removes it sends RPCDestroy.
// The player's pickup trigger takes it. Tag "DroppedItem". Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace spire {
class Collider2D;
class GameObject;
class SpriteRenderer;
namespace ui {
class Text;
}
namespace rooms {
class NetworkIdentity;
}
}  // namespace spire

namespace spire::world {

inline constexpr const char* kItemDropResource = "ItemDrop";

class ItemDrop : public Component {
  public:
    SPIRE_COMPONENT(ItemDrop)

    int32_t ItemLevel = 0;  // level of a new item; souls of a soul bag, level of a dungeon key
    int32_t ItemCode = 0;   // the service's code of a thrown-away item
    bool isExisting = false;
    int32_t ItemTemplateCode = 0;
    float lifetime = 60;

    // A new item: networked creation of `objectName`, then Setup to all clients buffered.
    static GameObject* Create(Vector3 position, int32_t ItemTemplateCodee, std::string objectName,
                              int32_t count, int32_t MobLevel);
    // A thrown-away item: networked creation of "ItemDrop", then SetupExisting, buffered.
    static GameObject* Create(Vector3 position, int32_t ItemCode, int32_t ItemTemplateCodee);

    // Remote calls.
    void Setup(int32_t ItemTemplateCodee, int32_t count, int32_t MobLevel);
    void SetupExisting(int32_t itemCodee, int32_t ItemTemplateCodee);
    void RPCDestroy();

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDisable() override;
    // A touch before the setup call named the item is told again once it has: the pickup
    // trigger of a player standing where the drop appeared still meets the item.
    void OnTriggerEnter2D(Collider2D* other) override;

    // Found when the object is made.
    rooms::NetworkIdentity* pv = nullptr;
    ui::Text* amountText = nullptr;    // "Canvas/Amount": the count
    SpriteRenderer* square = nullptr;  // "Square": the template's picture

    // The number in the count label. Throws when the label is missing or holds no number.
    int32_t Count() const;
    // The display scale of a template; none for templates that keep the template object's own.
    static std::optional<Vector3> DisplayScale(int32_t itemTemplateCode);

  private:
    void ApplyTemplate(int32_t itemTemplateCode);
    void ShowTemplateSprite();
    void TouchAgain();
    Vector3 m_templateScale{1, 1, 1};
    std::vector<Ref<Collider2D>> m_touchedBeforeSetup;
};

}  // namespace spire::world
