// Moves of existing items: equip, unequip, consume, destroy, reroll, offer in the own shop, and
// taking an item over (from a shop, paying its prices to the seller; from the floor; or onto the
// floor). Each is one write transaction; every move is conditional on where the item is at that
// moment.
#include "authorization.h"
#include "economy_procedures.h"

namespace spire::gameservice {

using namespace economy;

namespace {

// The equip slot of an item type: the client's nine slot types; 0 for types that are not worn.
long long EquipSlotOf(long long typeCode) {
    switch (typeCode) {
        case 2:
        case 3:
        case 4:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
            return typeCode;
        default:
            return 0;
    }
}

// Whether destroying an item of this template is a sale to the merchant: not the currency bags
// (109 to 111) nor the dungeon key (112).
bool SaleHasPrice(long long templateCode) {
    return templateCode < 109 || templateCode > 112;
}

ProcedureResult Moved() {
    return Refused("item_moved", "the item is no longer where the request expects it");
}
ProcedureResult NotInInventory() {
    return Refused("not_in_inventory", "the item is not in an inventory");
}
ProcedureResult InventoryFull() {
    return Refused("inventory_full", "the inventory is full");
}

// Runs body on the item, its owner locked, in one write transaction, when the request's player
// holds it (inventory, equipment or own shop) at that moment; anyone else's item, or one on the
// floor, is refused with 403 and left as it is.
template <typename Body>
ProcedureResult WithHeldItem(ProcedureCall& call, long long code, Body&& body) {
    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        std::optional<ItemRow> item = LoadItemLockingOwner(call.db, code);
        if (!item) return NoItem();
        if (!HoldsItem(call.player, item->ownerName))
            return ProcedureResult::Error(403, "not_holder",
                                          "the item is not held by the ticket's player");
        return body(*item);
    });
}

}  // namespace

namespace economy {

std::optional<ItemRow> LoadItemLockingOwner(DbSession& db, long long code) {
    std::optional<ItemRow> item = LoadItem(db, code, false);
    // The owner can change between the read and the lock; then lock the new one. Each round
    // follows a committed move, so a few rounds settle it.
    for (int round = 0; item && round < 8; ++round) {
        if (!item->ownerName.empty()) LoadPlayer(db, item->ownerName, true);
        std::optional<ItemRow> locked = LoadItem(db, code, true);
        if (!locked || locked->ownerId == item->ownerId) return locked;
        item = locked;
    }
    if (item) throw std::runtime_error("the owner of an item kept changing");
    return item;
}

}  // namespace economy

ProcedureResult EquipItem(ProcedureCall& call) {
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        if (item.place == ItemPlace::Equipped) return Unchanged();
        if (item.place != ItemPlace::Inventory) return NotInInventory();
        const std::optional<TemplateRow> t = LoadTemplate(call.db, item.templateCode);
        const long long slot = t ? EquipSlotOf(t->typeCode) : 0;
        if (slot == 0) return Refused("not_wearable", "this item has no equip slot");
        const std::optional<PlayerRow> owner = LoadPlayer(call.db, item.ownerName, false);
        if (!owner) return NoAccount();
        if (owner->level[0] < item.level)
            return Refused("level_too_low", "the character's level is below the item's");
        // One item per slot: whatever holds the slot goes back to the inventory in its place.
        long long worn = 0;
        const int equipped = static_cast<int>(ItemPlace::Equipped);
        call.db.Sql()
            << "SELECT code FROM items WHERE owner_id = :o AND place = :p AND equip_slot = :s",
            soci::use(item.ownerId), soci::use(equipped), soci::use(slot), soci::into(worn);
        if (call.db.Sql().got_data()) {
            const std::optional<ItemRow> old = LoadItem(call.db, worn, true);
            if (!old || !MoveItem(call.db, *old, {ItemPlace::Inventory, item.ownerId}))
                throw std::runtime_error("the equipped item could not be taken off");
        }
        if (!MoveItem(call.db, item, {ItemPlace::Equipped, item.ownerId, slot})) return Moved();
        return ProcedureResult::Empty();
    });
}

ProcedureResult UnequipItem(ProcedureCall& call) {
    const EconomyRules& rules = call.state.rules.economy;
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        if (item.place == ItemPlace::Inventory) return Unchanged();
        if (item.place != ItemPlace::Equipped)
            return Refused("not_equipped", "the item is not worn");
        const std::optional<PlayerRow> owner = LoadPlayer(call.db, item.ownerName, false);
        if (!owner) return NoAccount();
        if (CountPlace(call.db, item.ownerId, ItemPlace::Inventory) >=
            InventoryCapacity(*owner, rules))
            return InventoryFull();
        if (!MoveItem(call.db, item, {ItemPlace::Inventory, item.ownerId})) return Moved();
        return ProcedureResult::Empty();
    });
}

ProcedureResult ConsumeItem(ProcedureCall& call) {
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        if (item.place != ItemPlace::Inventory) return NotInInventory();
        const std::optional<TemplateRow> t = LoadTemplate(call.db, item.templateCode);
        if (!t || !t->stackable)
            return Refused("not_consumable", "only stacked items are consumed");
        // One unit; the last one removes the entry.
        soci::session& sql = call.db.Sql();
        if (item.stack > 1) {
            sql << "UPDATE items SET stack = stack - 1 WHERE code = :c", soci::use(item.code);
        } else {
            sql << "DELETE FROM items WHERE code = :c", soci::use(item.code);
        }
        return ProcedureResult::Empty();
    });
}

ProcedureResult DestroyItem(ProcedureCall& call) {
    const EconomyRules& rules = call.state.rules.economy;
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        // Sold to the merchant, a bag broken, a key used: always from the inventory. The
        // attribute lines go with the item.
        if (item.place != ItemPlace::Inventory) return NotInInventory();
        // A sale pays the owner the price the item window shows; a bag's content is the
        // client's own money change and a used key is worth nothing. Stacks sell for nothing:
        // a potion bought by the unit must not come back as gold.
        const std::optional<TemplateRow> t = LoadTemplate(call.db, item.templateCode);
        const bool sold = t && !t->stackable && SaleHasPrice(item.templateCode);
        if (sold) {
            std::optional<PlayerRow> owner = LoadPlayer(call.db, item.ownerName, true);
            if (!owner) return NoAccount();
            const long long half = item.level / 2;
            owner->gold = std::min<long long>(owner->gold + half * half + 50,
                                              std::max<long long>(owner->gold, rules.maxBalance));
            SavePlayer(call.db, *owner);
        }
        call.db.Sql() << "DELETE FROM items WHERE code = :c", soci::use(item.code);
        return ProcedureResult::Empty();
    });
}

ProcedureResult RecycleItem(ProcedureCall& call) {
    const EconomyRules& rules = call.state.rules.economy;
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        if (item.place != ItemPlace::Inventory) return NotInInventory();
        const long long lines = CountSecondaryLines(call.db, item.code);
        if (lines == 0) return Unchanged();  // nothing to roll, nothing to pay
        // The blacksmith's price as the item window shows it: lines x level x rate.
        const long long cost = lines * item.level * rules.rerollGoldPerLineLevel;
        std::optional<PlayerRow> owner = LoadPlayer(call.db, item.ownerName, true);
        if (!owner) return NoAccount();
        if (owner->gold < cost) return Refused("insufficient_funds", "not enough gold to reroll");
        owner->gold -= cost;
        SavePlayer(call.db, *owner);
        ReplaceSecondaryLines(call.db, item.code,
                              RollSecondaries(rules, rules.FamilyOf(item.templateCode), item.level,
                                              static_cast<size_t>(lines)));
        return ProcedureResult::Empty();
    });
}

ProcedureResult StoreItem(ProcedureCall& call) {
    const int64_t gold = call.Number(1);
    const int64_t soul = call.Number(2);
    const int64_t ruby = call.Number(3);
    if (gold < 0 || soul < 0 || ruby < 0) return BadParameter("negative prices are not allowed");
    return WithHeldItem(call, call.Number(0), [&](const ItemRow& item) -> ProcedureResult {
        if (item.place != ItemPlace::Inventory) return NotInInventory();
        const std::optional<PlayerRow> owner = LoadPlayer(call.db, item.ownerName, false);
        if (!owner) return NoAccount();
        if (CountPlace(call.db, item.ownerId, ItemPlace::Shop) >= owner->shopSlots)
            return Refused("shop_full", "the shop has no empty slot");
        if (!MoveItem(call.db, item, {ItemPlace::Shop, item.ownerId, 0, gold, soul, ruby}))
            return Moved();
        RecountShop(call.db, item.ownerId);
        return ProcedureResult::Empty();
    });
}

ProcedureResult PickExistingItem(ProcedureCall& call) {
    const std::string& user = call.args[0];
    const long long code = call.Number(1);
    const EconomyRules& rules = call.state.rules.economy;
    if (user == kFloorOwner) {
        // Thrown on the ground from an inventory or the equipment.
        return WithHeldItem(call, code, [&](const ItemRow& item) -> ProcedureResult {
            if (item.place == ItemPlace::Floor) return Unchanged();
            if (item.place != ItemPlace::Inventory && item.place != ItemPlace::Equipped)
                return Refused("not_droppable", "only carried items can be dropped");
            if (!MoveItem(call.db, item, {ItemPlace::Floor, 0})) return Moved();
            return ProcedureResult::Empty();
        });
    }
    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        const std::optional<ItemRow> seen = LoadItem(call.db, code, false);
        if (!seen) return NoItem();
        // The taker and the current owner (a seller), locked in one order for every request.
        LockPlayersInOrder(call.db, {user, seen->ownerName});
        const std::optional<PlayerRow> taker = LoadPlayer(call.db, user, true);
        if (!taker) return NoAccount();
        const std::optional<ItemRow> item = LoadItem(call.db, code, true);
        if (!item) return NoItem();
        if (item->ownerId != seen->ownerId) return Moved();  // taken in between: the race is lost
        const bool own = item->ownerId == taker->id;
        if (own && (item->place == ItemPlace::Inventory || item->place == ItemPlace::Equipped))
            return Unchanged();
        // From a shop (a purchase, or the owner taking an offer back) or from the floor; never
        // out of someone else's inventory or equipment.
        if (item->place != ItemPlace::Shop && item->place != ItemPlace::Floor)
            return Refused("foreign_item", "the item belongs to another player");
        if (CountPlace(call.db, taker->id, ItemPlace::Inventory) >=
            InventoryCapacity(*taker, rules))
            return InventoryFull();
        // A purchase from another player's shop: the offer's three prices go from the buyer to
        // the seller in this transaction, so the money moves exactly once with the item, or not
        // at all.
        const bool purchase = item->place == ItemPlace::Shop && !own;
        std::optional<PlayerRow> buyer, seller;
        if (purchase) {
            buyer = taker;
            seller = LoadPlayer(call.db, item->ownerName, true);
            if (!seller) return NoAccount();
            const long long prices[] = {item->goldPrice, item->soulPrice, item->rubyPrice};
            long long* paying[] = {&buyer->gold, &buyer->soul, &buyer->ruby};
            long long* paid[] = {&seller->gold, &seller->soul, &seller->ruby};
            for (size_t i = 0; i < 3; ++i) {
                if (*paying[i] < prices[i])
                    return Refused("insufficient_funds", "not enough money for the offer");
                if (prices[i] > 0 && *paid[i] > rules.maxBalance - prices[i])
                    return Refused("balance_limit", "the seller's balance would pass its limit");
            }
            for (size_t i = 0; i < 3; ++i) {
                *paying[i] -= prices[i];
                *paid[i] += prices[i];
            }
        }
        if (!MoveItem(call.db, *item, {ItemPlace::Inventory, taker->id})) return Moved();
        // The balances first: a saved record writes its shop counter back, the recount after it
        // sets the counter right.
        if (purchase) {
            SavePlayer(call.db, *buyer);
            SavePlayer(call.db, *seller);
        }
        if (item->place == ItemPlace::Shop) RecountShop(call.db, item->ownerId);
        return ProcedureResult::Empty();
    });
}

}  // namespace spire::gameservice
