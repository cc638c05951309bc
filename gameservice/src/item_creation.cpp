// New items and stacks: a monster's drop, a merchant's item, stackables bought in a quantity, and
// units collected onto a stack. Stacks hold at most kStackLimit units; every arrival respects the
// inventory's capacity; the money of a purchase travels in the client's own money change.
#include "economy_procedures.h"

namespace spire::gameservice {

using namespace economy;

namespace {

ProcedureResult InventoryFull() {
    return Refused("inventory_full", "the inventory is full");
}
ProcedureResult FullStack() {
    return Refused("full_stack", "a stack holds at most 150 units");
}
ProcedureResult CodesExhausted() {
    return Refused("codes_exhausted", "no item code is left");
}

// Runs body with the named player locked and the template checked, in one write transaction.
template <typename Body>
ProcedureResult ForPlayerAndTemplate(ProcedureCall& call, int64_t templateCode, Body&& body) {
    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        const std::optional<PlayerRow> player = LoadPlayer(call.db, call.args[0], true);
        if (!player) return NoAccount();
        const std::optional<TemplateRow> t = LoadTemplate(call.db, templateCode);
        if (!t) return BadParameter("unknown item template");
        return body(*player, *t);
    });
}

// One new item of the template, its attributes rolled at its level.
ProcedureResult NewItem(ProcedureCall& call) {
    const int64_t level = call.Number(1);
    const int64_t templateCode = call.Number(2);
    const EconomyRules& rules = call.state.rules.economy;
    if (!LevelInRange(rules, level)) return BadParameter("the item level is out of range");
    return ForPlayerAndTemplate(call, templateCode, [&](const PlayerRow& p, const TemplateRow& t) {
        if (CountPlace(call.db, p.id, ItemPlace::Inventory) >= InventoryCapacity(p, rules))
            return InventoryFull();
        // A stackable arrives as a stack of one unit with no level (stacks merge regardless).
        const long long code = t.stackable ? InsertItem(call.db, p.id, t.code, 0, 1, {})
                                           : InsertItem(call.db, p.id, t.code, level, 1,
                                                        RollAttributes(rules, t.code, level));
        if (code == 0) return CodesExhausted();
        return ProcedureResult::Empty();
    });
}

struct Stack {
    long long code;
    long long units;
};

// The inventory's stacks of a template, oldest first.
std::vector<Stack> StacksOf(DbSession& db, long long ownerId, long long templateCode) {
    std::vector<Stack> stacks;
    long long code = 0, units = 0;
    const int place = static_cast<int>(ItemPlace::Inventory);
    soci::statement st =
        (db.Sql().prepare << "SELECT code, stack FROM items WHERE owner_id = :o AND place = :p"
                             " AND template_code = :t ORDER BY code",
         soci::use(ownerId), soci::use(place), soci::use(templateCode), soci::into(code),
         soci::into(units));
    st.execute();
    while (st.fetch()) stacks.push_back({code, units});
    return stacks;
}

void SetStack(DbSession& db, long long code, long long units) {
    db.Sql() << "UPDATE items SET stack = :s WHERE code = :c", soci::use(units), soci::use(code);
}

}  // namespace

ProcedureResult DropNewItemFromMob(ProcedureCall& call) {
    return NewItem(call);
}

ProcedureResult CreateNewItem(ProcedureCall& call) {
    return NewItem(call);
}

ProcedureResult BuyStackables(ProcedureCall& call) {
    const int64_t level = call.Number(1);
    const int64_t templateCode = call.Number(2);
    const int64_t count = call.Number(3);
    const EconomyRules& rules = call.state.rules.economy;
    if (!LevelInRange(rules, level)) return BadParameter("the item level is out of range");
    if (count < 1 || count > rules.maxUnitsPerPurchase)
        return BadParameter("the count is out of range");
    return ForPlayerAndTemplate(call, templateCode, [&](const PlayerRow& p, const TemplateRow& t) {
        if (!t.stackable) return BadParameter("the template is not stackable");
        // Plan first, write after: a purchase that does not fit changes nothing.
        std::vector<Stack> stacks = StacksOf(call.db, p.id, t.code);
        long long left = count;
        std::vector<Stack> grown;
        for (Stack& s : stacks) {
            const long long room = kStackLimit - s.units;
            if (room <= 0 || left == 0) continue;
            const long long take = std::min(room, left);
            grown.push_back({s.code, s.units + take});
            left -= take;
        }
        const long long newStacks = (left + kStackLimit - 1) / kStackLimit;
        if (newStacks > 0 && CountPlace(call.db, p.id, ItemPlace::Inventory) + newStacks >
                                 InventoryCapacity(p, rules))
            return InventoryFull();
        for (const Stack& s : grown) SetStack(call.db, s.code, s.units);
        for (; left > 0; left -= std::min(left, kStackLimit)) {
            if (InsertItem(call.db, p.id, t.code, 0, std::min(left, kStackLimit), {}) == 0)
                throw std::runtime_error("no item code is left");  // rolls the whole purchase back
        }
        return ProcedureResult::Empty();
    });
}

ProcedureResult CollectItem(ProcedureCall& call) {
    const long long code = call.Number(1);
    const int64_t templateCode = call.Number(2);
    const int64_t newStack = call.Number(3);
    const EconomyRules& rules = call.state.rules.economy;
    if (newStack < 1) return BadParameter("the stack size must be at least 1");
    if (newStack > kStackLimit) return FullStack();
    return ForPlayerAndTemplate(call, templateCode, [&](const PlayerRow& p, const TemplateRow& t) {
        if (!t.stackable) return BadParameter("the template is not stackable");
        if (code == 0) {
            // A new stack of the units picked up.
            if (CountPlace(call.db, p.id, ItemPlace::Inventory) >= InventoryCapacity(p, rules))
                return InventoryFull();
            if (InsertItem(call.db, p.id, t.code, 0, newStack, {}) == 0) return CodesExhausted();
            return ProcedureResult::Empty();
        }
        const std::optional<ItemRow> item = LoadItem(call.db, code, true);
        if (!item) return NoItem();
        if (item->ownerId != p.id || item->place != ItemPlace::Inventory)
            return Refused("foreign_item", "the stack is not in this player's inventory");
        if (item->templateCode != t.code) return BadParameter("the stack holds another template");
        if (item->stack >= kStackLimit) return FullStack();
        // One pickup adds the one unit of its drop. The client's new size is not taken as the
        // stack's size: two pickups sent at once would both say "old + 1" and one would be lost.
        SetStack(call.db, item->code, item->stack + 1);
        return ProcedureResult::Empty();
    });
}

}  // namespace spire::gameservice
