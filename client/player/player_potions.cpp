// Potions, healing and regeneration. The two quick buttons drink the chosen health and mana
// potions from the inventory list; one cooldown serves both. Health comes back through `heal`
// (potions, kill rewards) and `regeneration` (the one-second tick), both applied by the owner
// alone and published to the other copies. Mana potions act locally.
#include <algorithm>
#include <random>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "net/player_properties.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/game_sounds.h"

namespace spire {
namespace {

namespace keys = net::player_keys;

// The chosen potion's icon on a quick button.
void ShowPotion(ui::Image* button, int32_t itemTemplateCode) {
    if (!button) return;
    // A missing sprite leaves the button's earlier picture in place.
    if (SpritePtr sprite = Resources::LoadSprite("ItemSprites/" + std::to_string(itemTemplateCode)))
        button->sprite = sprite;
}

// A whole number from 80 to 99, from a new random source each time.
int32_t PotionStrength() {
    std::mt19937 source{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(80, 99)(source);
}

}  // namespace

// Gives the kind (true for health), the nominal amount and the cooldown in seconds. The amount is
// 1, 2 or 4 percent of the full pool plus 200, 400 or 800. With a full health of 5000, code 1
// gives 50 + 200 = 250, code 46 gives 100 + 400 = 500 and code 48 gives 200 + 800 = 1000.
PlayerController::PotionEffect PlayerController::PotionOf(int32_t itemTemplateCode) const {
    const int64_t health = PlayerBaseHealth();
    switch (itemTemplateCode) {
        case 1:
            return {true, IntDiv(health, 100) + 200, 1.5f};
        case 46:
            return {true, IntDiv(health * 2, 100) + 400, 2};
        case 48:
            return {true, IntDiv(health * 4, 100) + 800, 2.5f};
        case 2:
            return {false, IntDiv(PlayerBaseMana, 100) + 200, 1.5f};
        case 47:
            return {false, IntDiv(PlayerBaseMana * 2, 100) + 400, 2};
        case 49:
            return {false, IntDiv(PlayerBaseMana * 4, 100) + 800, 2.5f};
        default:
            // Callers recognise a code that is no potion by its nominal amount of 0, so a real
            // potion must have a nonzero one.
            return {};
    }
}

// `strength` is a percentage. A nominal 500 gives 400 at strength 80 and 495 at 99, so a potion
// stays below its nominal amount.
int64_t PlayerController::PotionAmount(int64_t nominal, int32_t strength) {
    return RoundHalfEvenF(static_cast<float>(nominal) * static_cast<float>(strength) / 100.f);
}

void PlayerController::SelectPotion(int32_t ItemTemplateCode) {
    const PotionEffect effect = PotionOf(ItemTemplateCode);
    // A code that is no potion leaves the earlier choice, its icon and the stored preference
    // untouched.
    if (effect.nominal == 0) return;
    if (effect.health) {
        SelectedHPPotion = ItemTemplateCode;
        ShowPotion(_HPPotion, ItemTemplateCode);
        ServiceWorker::setPrefInt(pref_keys::SelectedHPPotion, ItemTemplateCode);
    } else {
        SelectedMPPotion = ItemTemplateCode;
        ShowPotion(_MPPotion, ItemTemplateCode);
        ServiceWorker::setPrefInt(pref_keys::SelectedMPPotion, ItemTemplateCode);
    }
}

// Takes one potion of the selected kind and returns the amount it restores, or nothing when
// refused. Applying the amount is left to UseHP and UseMP. The checks run before anything is
// consumed, so a refusal costs no potion and starts no cooldown.
std::optional<int64_t> PlayerController::DrinkPotion(int32_t selected) {
    if (UsePotionCooldown > 0) {
        StartRoutine(Warning("This potion is in cooldown!"));
        return std::nullopt;
    }
    if (!Owned()) return std::nullopt;
    auto entry = std::find_if(myInventory.begin(), myInventory.end(), [&](const InventoryModel& i) {
        return i.ItemTemplateCode == selected && i.Stack >= 1;
    });
    if (entry == myInventory.end()) {
        StartRoutine(Warning("Out of potions!"));
        return std::nullopt;
    }
    // ItemCode names this very stack, while the search went by the template code of the kind. It
    // must be read before the next line, which may erase the entry and invalidate the iterator.
    ServiceWorker::ConsumeItem(entry->ItemCode);
    if (--entry->Stack == 0) myInventory.erase(entry);
    kit::PlayGameSound(kit::GameSound::Potion);

    const PotionEffect effect = PotionOf(selected);
    // The cap is replaced only for a known potion; otherwise the previous cap is used again. Both
    // quick buttons test the one UsePotionCooldown, so a health potion also blocks mana for that
    // time.
    if (effect.nominal != 0) UsePotionCooldownCap = effect.cooldown;
    UsePotionCooldown = UsePotionCooldownCap;
    return PotionAmount(effect.nominal, PotionStrength());
}

void PlayerController::UseHP() {
    // Drinking re-applies the fixed armour look of the potion pose.
    if (Rig4D* rig = Rig4D::On(GetGameObject()))
        rig->Equip(RigSlot::Armour, "ArcherTunic [ShowEars]");
    const std::optional<int64_t> amount = DrinkPotion(SelectedHPPotion);
    if (!amount) return;
    // The call goes to all copies, but heal returns at once on those that do not own the player.
    pv->RPC("heal", rooms::RpcTarget::AllBuffered, static_cast<int32_t>(*amount));
}

void PlayerController::UseMP() {
    const std::optional<int64_t> amount = DrinkPotion(SelectedMPPotion);
    if (!amount) return;
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    pv->RPC("PopupMaker", rooms::RpcTarget::All, Vector3{at.x, at.y + 1, 0},
            static_cast<int32_t>(*amount), int32_t{5});
    // Capped at the full pool: with 4900 of 5000 mana, a potion of 400 ends at 5000. The popup
    // above carries the drawn amount of 400.
    PlayerCurrentMana = std::min(PlayerCurrentMana + *amount, PlayerBaseMana);
    RefreshMana();
}

void PlayerController::heal(int32_t damageAmount) {
    if (!Owned()) return;
    const int32_t missing =
        static_cast<int32_t>(PlayerBaseHealth()) - static_cast<int32_t>(PlayerCurrentHealth);
    // Despite its name, `damageAmount` is the healing offered. It is cut to what is missing: at
    // 4900 of 5000 health, an offer of 400 gives 100, and the popup shows 100.
    const int32_t b = std::min(damageAmount, missing);
    // Stops at full health and for amounts of zero or less, so no popup or update goes out when
    // nothing is healed.
    if (b < 1) return;
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    pv->RPC("PopupMaker", rooms::RpcTarget::All, Vector3{at.x, at.y + 1, 0}, b, int32_t{3});
    PlayerCurrentHealth = std::min<int64_t>(PlayerCurrentHealth + b, PlayerBaseHealth());
    RefreshHealthUI();
    // Must follow the change of PlayerCurrentHealth, since PublishHealth sends the field's present
    // value.
    PublishHealth();
    pv->RPC("SyncronizeMe", rooms::RpcTarget::All);
}

// Unlike heal, it shows no popup and does not stop at full health, so the figures are published on
// each call by the owner.
void PlayerController::regeneration(int32_t damageAmount) {
    if (!Owned()) return;
    PlayerCurrentHealth = std::min<int64_t>(PlayerCurrentHealth + damageAmount, PlayerBaseHealth());
    RefreshHealthUI();
    PublishHealth();
    pv->RPC("SyncronizeMe", rooms::RpcTarget::AllBuffered);
}

void PlayerController::PublishHealth() {
    rooms::PropertyTable changes;
    changes[keys::CurrentHealth] = PlayerCurrentHealth;
    changes[keys::MaxHealth] = PlayerBaseHealth();
    // The local copy of the properties is updated first, and this happens even when there is no
    // room client to send them to.
    for (const auto& [key, value] : changes) playerData[key] = value;
    if (rooms::RoomClient* client = rooms::RoomClient::Current())
        client->SetLocalPlayerProperties(changes);
}

}  // namespace spire
