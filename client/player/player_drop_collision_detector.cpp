#include "player/player_drop_collision_detector.h"

#include <stdexcept>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "model/game_data.h"
#include "model/item_codes.h"
#include "player/player_controller.h"
#include "player/popup_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/game_sounds.h"
#include "world/drop_prefabs.h"
#include "world/dungeon_door.h"
#include "world/item_drop.h"

namespace spire {

namespace {

std::string StoredUsername() {
    return ServiceWorker::getPrefString(pref_keys::Username);
}

void StartRequest(PlayerController& player, const PickupRequest& request) {
    using Op = PickupRequest::Operation;
    if (request.operation == Op::PlayerCollectItem)
        player.StartRoutine(ServiceWorker::PlayerCollectItem(
            StoredUsername(), request.ItemCode, request.ItemTemplateCode, request.amount));
    else
        player.StartRoutine(ServiceWorker::PlayerDropNewItemFromMob(
            StoredUsername(), request.amount, request.ItemTemplateCode));
}

// A drop as it was touched: what a granted pickup takes, even when the copy is gone by then.
struct TouchedDrop {
    Vector3 position;
    bool isExisting = false;
    int32_t ItemCode = 0;
    DroppedItem item;
};

// The pickup was granted, but the inventory filled meanwhile (another drop granted first): the
// item goes back on the ground as a drop of this client.
void DropAgain(const TouchedDrop& drop) {
    if (drop.isExisting)
        world::ItemDrop::Create(drop.position, drop.ItemCode, drop.item.ItemTemplateCode);
    else
        world::ItemDrop::Create(drop.position, drop.item.ItemTemplateCode, world::kItemDropResource,
                                drop.item.count, drop.item.ItemLevel);
}

void TakeGranted(PlayerController& player, const TouchedDrop& drop) {
    if (drop.isExisting) {
        if (static_cast<int64_t>(player.myInventory.size()) >= player.BaseInventorySlot)
            return DropAgain(drop);
        player.myInventory.emplace_back();
        player.StartRoutine(ServiceWorker::PlayerPickExistingItme(StoredUsername(), drop.ItemCode));
        kit::PlayGameSound(kit::GameSound::Item);
        return;
    }
    const std::optional<PickupRequest> request =
        PickUpNewItem(player.myInventory, player.BaseInventorySlot, drop.item);
    if (!request) return DropAgain(drop);
    StartRequest(player, *request);
    kit::PlayGameSound(kit::GameSound::Item);
}

// The room service lists the dungeons' rooms in this lobby.
constexpr const char* kDungeonLobby = "Server";

// The entry of a touched dungeon door: the owner and level of the dungeon behind it and a yes
// that takes the player there, or the word that it cannot be entered.
void AskToEnter(PlayerController& player, world::DungeonDoor* door) {
    PopUpController* popup = PopUpController::current;
    if (!door) throw std::runtime_error("the dungeon door carries no door");
    const std::string field = door->DungeonField();
    rooms::RoomClient* client = rooms::RoomClient::Current();
    const bool listed = client && client->GetCustomRoomList(kDungeonLobby, field);
    if (!popup) throw std::runtime_error("no popup to ask with");
    if (!door->isOpened || listed) {
        // The door may be freed or claimed again before the answer: the answer goes where the
        // door leads then.
        popup->Show(
            "Dungeon Owner :" + door->Creator + "\nDungeon Level :" + std::to_string(door->Level) +
                "\nWould you like to enter this Dungeon?",
            [playerRef = player.SelfRef<PlayerController>(),
             doorRef = door->SelfRef<world::DungeonDoor>(), field] {
                PlayerController* p = playerRef.Get();
                if (!p) return;
                const world::DungeonDoor* d = doorRef.Get();
                p->GoDungeon(d ? d->DungeonField() : field);
            },
            nullptr);
    } else {
        popup->Show("This dungeon is corrupted and can not be entered.", nullptr, nullptr);
    }
}

}  // namespace

std::optional<PickupRequest> PickUpNewItem(std::vector<InventoryModel>& myInventory,
                                           int64_t BaseInventorySlot, const DroppedItem& item) {
    using Op = PickupRequest::Operation;
    const auto hasRoom = [&] {
        return static_cast<int64_t>(myInventory.size()) < BaseInventorySlot;
    };
    const int32_t code = item.ItemTemplateCode;
    bool metFull = false;
    for (size_t i = 0; i < myInventory.size(); ++i) {
        InventoryModel& entry = myInventory[i];
        if (entry.ItemTemplateCode != code) continue;
        if (entry.Stackable && entry.Stack < PlayerStatics::stackCount) {
            entry.Stack += 1;  // a drop holds one unit
            return PickupRequest{Op::PlayerCollectItem, entry.ItemCode, code, entry.Stack};
        }
        if (!hasRoom()) {
            metFull = true;
            continue;
        }
        if (entry.Stackable) {
            // A full stack stays as it is; the item starts a stack of its own.
            InventoryModel stack = entry;
            stack.ItemCode = 0;
            stack.Stack = item.count;
            myInventory.push_back(std::move(stack));
            myInventory.emplace_back();
            return PickupRequest{Op::PlayerCollectItem, 0, code, item.count};
        }
        myInventory.emplace_back();
        return PickupRequest{Op::PlayerDropNewItemFromMob, 0, code, item.ItemLevel};
    }
    if (metFull) return std::nullopt;

    // A template the inventory does not hold yet.
    const ItemsList_Model* known = GameData::FindTemplate(code);
    if (!known || !hasRoom()) return std::nullopt;
    if (known->Stackable) {
        InventoryModel stack;
        stack.ItemTemplateCode = code;
        stack.ItemTemplateName = known->ItemTemplateName;
        stack.ItemTypeCode = known->ItemTypeCode;
        stack.Stackable = true;
        stack.Stack = item.count;
        myInventory.push_back(std::move(stack));
        myInventory.emplace_back();
        return PickupRequest{Op::PlayerCollectItem, 0, code, item.count};
    }
    myInventory.emplace_back();
    return PickupRequest{Op::PlayerDropNewItemFromMob, 0, code, item.ItemLevel};
}

void PlayerDropCollisionDetector::OnTriggerEnter2D(Collider2D* other) {
    auto* player = GetGameObject()->GetComponentInParent<PlayerController>();
    if (!player || !player->pv || !player->pv->IsMine() || !other) return;
    GameObject* touched = other->GetGameObject();
    Debug::Log("Collision:" + touched->Tag());
    try {
        if (touched->CompareTag("DungeonDoor")) {
            col = other;
            AskToEnter(*player, touched->GetComponent<world::DungeonDoor>());
            return;
        }

        auto* drop = touched->GetComponent<world::ItemDrop>();
        if (!drop) throw std::runtime_error("the collider carries no item drop");
        TouchedDrop taken{touched->GetTransform()->Position(),
                          drop->isExisting,
                          drop->ItemCode,
                          {drop->ItemTemplateCode, 1, drop->ItemLevel}};
        if (drop->isExisting) {
            // Thrown-away items are free for everyone at once; the room is the only limit.
            if (static_cast<int64_t>(player->myInventory.size()) >= player->BaseInventorySlot)
                return;
        } else {
            // The killer alone takes a monster's loot while the drop is young; soul bags are free.
            const bool ownDrop = drop->pv && drop->pv->IsMine();
            if (!ownDrop && drop->lifetime >= kOwnershipWindowLifetime &&
                drop->ItemTemplateCode != item_codes::kSoulBag)
                return;
            if (!touched->CompareTag(world::kDroppedItemTag)) return;
            taken.item.count = drop->Count();
            // Whether it would fit now, on a copy of the list: a drop that stays is not claimed.
            std::vector<InventoryModel> trial = player->myInventory;
            if (!PickUpNewItem(trial, player->BaseInventorySlot, taken.item)) return;
        }

        // Another player may touch the same drop before our removal reaches them: the room
        // service grants it to one of us; the winner's copy is removed with the grant.
        rooms::RoomClient* client = rooms::RoomClient::Current();
        if (!client || !drop->pv) throw std::runtime_error("no room to claim the drop from");
        drop->pv->RefreshRpcHandlerCache();
        client->ClaimRemoval(drop->pv,
                             [playerRef = player->SelfRef<PlayerController>(), taken](bool won) {
                                 if (PlayerController* p = playerRef.Get(); won && p)
                                     TakeGranted(*p, taken);
                             });
    } catch (const std::exception& e) {
        Debug::Log(std::string("Collision Err:") + e.what());
    }
}

// ---- PlayerController: drops and pickup -----------------------------------------------------

void PlayerController::TakePickedGold(int64_t amount) {
    PlayerGold += amount;
    StartRoutine(ServiceWorker::GainGold(StoredUsername(), static_cast<int32_t>(amount)));
    refreshStats();
    kit::PlayGameSound(kit::GameSound::Gold);
}

}  // namespace spire
