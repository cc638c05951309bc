// Inventory and equipment: the grid and the nine equip slots rebuilt from freshly fetched lists,
// the equipped-attribute totals with the maximum health and mana derived from them, and the rig
// dressed in what is worn.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/rig/drawn_rig.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "model/game_data.h"
#include "model/item_codes.h"
#include "net/player_properties.h"
#include "platform/http_client.h"
#include "player/inventory_slot_manager.h"
#include "player/player_controller.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

namespace keys = net::player_keys;
using item_codes::EquipSlot;

// The grid is 8.7 units wide; a row is 1.1 units high; at most 40 slots fit its resting height.
constexpr float kGridWidth = 8.7f;
constexpr float kRowHeight = 1.1f;
constexpr float kRestingHeight = 6.0f;
constexpr int64_t kSlotsAtRestingHeight = 40;
// The first refresh of a player object moves the grid this many units down.
constexpr float kFirstRefreshDrop = 9;
// Slots are this share of their cell, centred in it.
constexpr float kSlotShare = 0.92f;

// The rig looks of worn items: the chestplates of the five sets and the weapons by tier. Items
// missing here show their family's common look.
struct Look {
    int32_t templateCode;
    const char* name;
};
constexpr Look kLooks[] = {
    {9, "ArcherTunic [ShowEars]"},
    {14, "LeatherArmour"},
    {19, "IronArmour"},
    {24, "RoyalGuard"},
    {29, "ElvenCloak [ShowEars]"},
    {6, "RustedSword"},
    {106, "RustedSword"},
    {3, "IronSword"},
    {34, "IronSword"},
    {5, "HermitWand"},
    {8, "HermitWand"},
    {108, "HermitWand"},
    {7, "FathersBow"},
    {107, "FathersBow"},
    {4, "HuntersBow"},
    {35, "HuntersBow"},
};

std::string_view LookOf(const EquippedInventoryModel& item) {
    for (const Look& look : kLooks)
        if (look.templateCode == item.ItemTemplateCode) return look.name;
    switch (item_codes::EquipSlotOfType(item.ItemTypeCode)) {
        case EquipSlot::Chestplate:
            return "MageRobe";
        case EquipSlot::Sword:
            return "KnightSword";
        case EquipSlot::Wand:
            return "CrystalWand";
        case EquipSlot::Bow:
            return "ElvenBow";
        default:
            return {};
    }
}

ui::RectTransform* RectOf(GameObject* object) {
    return ui::RectTransform::Of(object);
}

}  // namespace

GameObject* PlayerController::EquipSlotOfType(int32_t itemTypeCode) const {
    switch (item_codes::EquipSlotOfType(itemTypeCode)) {
        case EquipSlot::Sword:
            return EquipSlots_Sword;
        case EquipSlot::Bow:
            return EquipSlots_Bow;
        case EquipSlot::Wand:
            return EquipSlots_Wand;
        case EquipSlot::Gloves:
            return EquipSlots_Gloves;
        case EquipSlot::Hat:
            return EquipSlots_Hat;
        case EquipSlot::Chestplate:
            return EquipSlots_Chestplate;
        case EquipSlot::Panths:
            return EquipSlots_Panths;
        case EquipSlot::Boots:
            return EquipSlots_Boots;
        case EquipSlot::OffHand:
            return EquipSlots_OffHand;
        case EquipSlot::None:
            break;
    }
    return nullptr;
}

GameObject* PlayerController::NewGridSlot(GameObject* grid, size_t index) const {
    const float cellWidth = kGridWidth / kInventoryColumns * kInventoryUnit;
    const float cellHeight = kRowHeight * kInventoryUnit;
    GameObject* slotObject = GameObject::Instantiate(*ItemSlot, {}, 0, grid->GetTransform());
    slotObject->SetName("ItemSlot");
    const auto column = static_cast<float>(index % kInventoryColumns);
    const auto row = static_cast<float>(index / kInventoryColumns);
    RectOf(slotObject)
        ->SetPoint({0, 1},
                   {column * cellWidth + cellWidth * (1 - kSlotShare) / 2, -row * cellHeight},
                   {cellWidth * kSlotShare, cellWidth * kSlotShare});
    slotObject->SetActive(true);
    auto* slot = slotObject->GetComponent<InventorySlotManager>();
    if (auto* button = slotObject->GetComponent<ui::Button>()) {
        button->onClick.RemoveAllListeners();
        if (slot) button->onClick.AddListener(slot, [slot] { slot->SlotClicked(); });
    }
    return slotObject;
}

void PlayerController::RefreshInventory() {
    // Empty the grid; the old slots go at the end of the frame and no longer count as its slots.
    if (Inventory) {
        const std::vector<Transform*> old = Inventory->GetTransform()->Children();
        for (Transform* child : old) GameObject::Destroy(child->GetGameObject());
    }

    // Fresh lists: each awaiting routine stores its list before it returns. What this client
    // told the service in the background before (an item thrown on the floor, a pickup) arrives
    // first, so the lists include it rather than the bag as it was.
    ServiceWorker::Http().WaitForPending();
    const std::string user = ServiceWorker::getPrefString(pref_keys::Username);
    StartRoutine(ServiceWorker::GetPlayerInventory(user, this));
    StartRoutine(ServiceWorker::GetPlayerEquips(user, this));

    // One slot per place of the capacity, in the service's order.
    const float unit = kInventoryUnit;
    const int64_t shown = std::min(BaseInventorySlot, maxInventorySlotsShown);
    if (Inventory && ItemSlot) {
        for (int64_t i = 0; i < shown; ++i) {
            GameObject* slotObject = NewGridSlot(Inventory, static_cast<size_t>(i));
            auto* slot = slotObject->GetComponent<InventorySlotManager>();
            if (IsOwnedHere()) Bind("PlayerController.Inventory." + std::to_string(i), slotObject);
            if (static_cast<size_t>(i) >= myInventory.size() || !slot) continue;

            const InventoryModel& entry = myInventory[static_cast<size_t>(i)];
            slot->ItemCode = entry.ItemCode;
            if (auto* icon = slotObject->FindChild<ui::Image>("ItemIcon")) {
                icon->sprite = GameData::ItemSprite(entry.ItemTemplateCode);
                icon->SetEnabled(true);
            }
            if (entry.Stackable) {
                if (auto* stack = slotObject->FindChild<ui::Text>("Stack")) {
                    stack->text = std::to_string(entry.Stack);
                    stack->GetGameObject()->SetActive(true);
                }
            }
        }
    }

    // The equip slots show what is worn; a later entry of the same type wins.
    for (const EquippedInventoryModel& entry : myEquips) {
        GameObject* equipSlot = EquipSlotOfType(entry.ItemTypeCode);
        if (!equipSlot) continue;
        if (GameObject* image = equipSlot->FindChild("Image")) {
            if (auto* icon = image->GetComponent<ui::Image>())
                icon->sprite = GameData::ItemSprite(entry.ItemTemplateCode);
            image->SetActive(true);
        }
        if (auto* slot = equipSlot->GetComponent<InventorySlotManager>())
            slot->ItemCode = entry.ItemCode;
    }

    StartRoutine(ServiceWorker::GetEquippedItemsAttributes(user, this));

    // The grid's content size, and its one move on the first refresh.
    if (Inventory) {
        ui::RectTransform* rect = RectOf(Inventory);
        const float height =
            BaseInventorySlot <= kSlotsAtRestingHeight
                ? kRestingHeight
                : static_cast<float>(BaseInventorySlot / kInventoryColumns + 1) * kRowHeight;
        rect->sizeDelta = {kGridWidth * unit, height * unit};
        if (isFirstInventoryReload) {
            isFirstInventoryReload = false;
            rect->anchoredPosition.y -= kFirstRefreshDrop * unit;
        }
    }
    DressRigFromEquips();
}

void PlayerController::ReloadEquipAttributes() {
    using W = ServiceWorker;
    StartRoutine(W::GetEquippedItemsAttributes(W::getPrefString(pref_keys::Username), this));
    PlayerBaseHealthX =
        W::getPrefInt(pref_keys::PlayerBaseHealth) + getValueFromEquippedItemsAttributes("Max HP");
    PlayerBaseMana =
        W::getPrefInt(pref_keys::PlayerBaseMana) + getValueFromEquippedItemsAttributes("Max MP");

    rooms::PropertyTable table;
    table[keys::Username] = W::getPrefString(pref_keys::Username);
    table[keys::BaseLevel] = BaseLevel;
    table[keys::MaxHealth] = PlayerBaseHealth();
    table[keys::CurrentHealth] = PlayerCurrentHealth;
    playerData = table;
    if (rooms::RoomClient* client = rooms::RoomClient::Current())
        client->SetLocalPlayerProperties(table);
    RefreshHealthUI();
}

void PlayerController::equipp() {
    Rig4D* rig = Rig4D::On(GetGameObject());
    if (!rig) return;
    for (const std::string& name : rig->EntryNames(RigSlot::Armour)) {
        if (name == "ArcherTunic [ShowEars]") {
            rig->Equip(RigSlot::Armour, name);
            return;
        }
    }
}

void PlayerController::DressRigFromEquips() {
    auto* rig = GetComponent<DrawnRig>();
    if (!rig) return;
    std::string_view armour, sword, wand, bow;
    for (const EquippedInventoryModel& entry : myEquips) {
        switch (item_codes::EquipSlotOfType(entry.ItemTypeCode)) {
            case EquipSlot::Chestplate:
                armour = LookOf(entry);
                break;
            case EquipSlot::Sword:
                sword = LookOf(entry);
                break;
            case EquipSlot::Wand:
                wand = LookOf(entry);
                break;
            case EquipSlot::Bow:
                bow = LookOf(entry);
                break;
            default:
                break;
        }
    }
    const RigCatalogue& looks = rig->Catalogue();
    if (armour.empty() || !rig->Equip(RigSlot::Armour, armour))
        rig->Equip(RigSlot::Armour, looks.startArmour);
    // One hand holds a sword or a wand: the magic class shows its wand first.
    std::string_view melee =
        selectedClass == "Magic" ? (wand.empty() ? sword : wand) : (sword.empty() ? wand : sword);
    // With nothing worn in a hand, the class's own weapon shows, as a class switch puts it.
    if (melee.empty() || !rig->Equip(RigSlot::MeleeWeapon, melee))
        if (selectedClass != "Magic" || !rig->Equip(RigSlot::MeleeWeapon, "HermitWand"))
            rig->Equip(RigSlot::MeleeWeapon, looks.startMeleeWeapon);
    if (bow.empty() || !rig->Equip(RigSlot::Bow, bow))
        if (selectedClass != "Distance" || !rig->Equip(RigSlot::Bow, "FathersBow"))
            rig->Unequip(RigSlot::Bow);
    // The hand shows the weapon equipped last: the bow for the distance class.
    if (selectedClass == "Distance" && !rig->Equipped(RigSlot::Bow).empty())
        rig->Equip(RigSlot::Bow, rig->Equipped(RigSlot::Bow));
    else
        rig->Equip(RigSlot::MeleeWeapon, rig->Equipped(RigSlot::MeleeWeapon));
}

}  // namespace spire
