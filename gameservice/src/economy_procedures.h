#pragma once
// Internal: the handlers of the economy and item procedures, and what they share.
#include <optional>
#include <string>

#include "item_store.h"
#include "procedure_call.h"

namespace spire::gameservice {

// Money and premium services (economy_procedures.cpp).
ProcedureResult GainGold(ProcedureCall& call);
ProcedureResult GainMoney(ProcedureCall& call);
ProcedureResult BuyInventorySlot(ProcedureCall& call);
ProcedureResult BuyShopSlot(ProcedureCall& call);
ProcedureResult BuyVip(ProcedureCall& call);
ProcedureResult BuyConcealPower(ProcedureCall& call);
ProcedureResult ToggleConcealPower(ProcedureCall& call);
ProcedureResult BlessedByZeus(ProcedureCall& call);

// Item reads (item_reads.cpp).
ProcedureResult GetItemFullInfo(ProcedureCall& call);
ProcedureResult GetAllItemTemplates(ProcedureCall& call);
ProcedureResult GetShopItemsPersonal(ProcedureCall& call);
ProcedureResult GetShopItems(ProcedureCall& call);
ProcedureResult GetInventory(ProcedureCall& call);
ProcedureResult GetEquips(ProcedureCall& call);
ProcedureResult GetEquipItemsAttributes(ProcedureCall& call);

// Moves of existing items (item_moves.cpp).
ProcedureResult EquipItem(ProcedureCall& call);
ProcedureResult UnequipItem(ProcedureCall& call);
ProcedureResult ConsumeItem(ProcedureCall& call);
ProcedureResult DestroyItem(ProcedureCall& call);
ProcedureResult RecycleItem(ProcedureCall& call);
ProcedureResult StoreItem(ProcedureCall& call);
ProcedureResult PickExistingItem(ProcedureCall& call);

// New items and stacks (item_creation.cpp).
ProcedureResult DropNewItemFromMob(ProcedureCall& call);
ProcedureResult CreateNewItem(ProcedureCall& call);
ProcedureResult BuyStackables(ProcedureCall& call);
ProcedureResult CollectItem(ProcedureCall& call);

namespace economy {

inline ProcedureResult NoAccount() {
    return ProcedureResult::Error(404, "no_account", "no such account");
}
inline ProcedureResult NoItem() {
    return ProcedureResult::Error(404, "no_item", "no such item");
}
inline ProcedureResult BadParameter(std::string reason) {
    return ProcedureResult::Error(400, "bad_parameter", std::move(reason));
}
// A well-formed request the state of the game refuses (not enough money, a full stack, an item
// that is no longer where the request expects it). Nothing was changed.
inline ProcedureResult Refused(std::string outcome, std::string reason) {
    return ProcedureResult::Error(409, std::move(outcome), std::move(reason));
}
// The request asked for what already holds: answered, nothing written.
inline ProcedureResult Unchanged() {
    return ProcedureResult::Empty("unchanged");
}

// Loads the named player locked for update, runs change on it and saves it, in one write
// transaction; change may refuse (any non-200 result), and then nothing is saved.
template <typename Change>
ProcedureResult ChangePlayer(ProcedureCall& call, const std::string& name, Change&& change) {
    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        std::optional<PlayerRow> player = LoadPlayer(call.db, name, true);
        if (!player) return NoAccount();
        ProcedureResult result = change(*player);
        if (result.status == 200 && result.outcome != "unchanged") SavePlayer(call.db, *player);
        return result;
    });
}

// Inside a write transaction: the item with its owner's row locked, read again after the lock
// so its place and owner are current. nullopt when there is no such item.
std::optional<ItemRow> LoadItemLockingOwner(DbSession& db, long long code);

// The item level of a request: 0 to the rules' maximum.
inline bool LevelInRange(const EconomyRules& rules, int64_t level) {
    return level >= 0 && level <= rules.maxItemLevel;
}

}  // namespace economy

}  // namespace spire::gameservice
