#pragma once
// The player's pickup trigger: a child object of the player object with a trigger collider. On
// the local player's copy it takes the item drops it touches into the inventory: new items only
// after the ownership window, into stacks of up to stackCount, within BaseInventorySlot; every
// pickup is first granted by the room service, so one drop goes to one player. The same trigger
// meets dungeon doors, whose entry belongs to navigation. Main thread only.
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "model/item_records.h"

namespace spire {

class Collider2D;
class PlayerController;

inline constexpr const char* kDropCollisionDetectorName = "DropCollisionDetector";

// The service operation a pickup of a new item starts.
struct PickupRequest {
    enum class Operation { PlayerCollectItem, PlayerDropNewItemFromMob };
    Operation operation = Operation::PlayerCollectItem;
    int32_t ItemCode = 0;  // PlayerCollectItem: the stack's code; 0 for a new stack
    int32_t ItemTemplateCode = 0;
    // PlayerCollectItem: the stack's new size; PlayerDropNewItemFromMob: the item's level.
    int32_t amount = 0;
    bool operator==(const PickupRequest&) const = default;
};

// A new item lying on the ground, as the pickup reads it.
struct DroppedItem {
    int32_t ItemTemplateCode = 0;
    int32_t count = 1;  // the drop's count label
    int32_t ItemLevel = 0;
};

// Takes a new item into `myInventory` as the local list keeps it until the next fetch: grows
// the first stack of its template below PlayerStatics::stackCount by one, or makes a new stack
// or a new item while the list holds fewer than `BaseInventorySlot` entries (a placeholder
// entry keeps the count of entries right). Returns the service operation to start, or nothing
// when the item stays on the ground (full, or a template GameData does not know) and the list
// is unchanged.
std::optional<PickupRequest> PickUpNewItem(std::vector<InventoryModel>& myInventory,
                                           int64_t BaseInventorySlot, const DroppedItem& item);

class PlayerDropCollisionDetector : public Component {
  public:
    SPIRE_COMPONENT(PlayerDropCollisionDetector)

    Collider2D* col = nullptr;  // the dungeon door last touched

    // New items of another player's drop wait until the drop's lifetime falls below this.
    static constexpr float kOwnershipWindowLifetime = 20;

    void OnTriggerEnter2D(Collider2D* other) override;
};

}  // namespace spire
