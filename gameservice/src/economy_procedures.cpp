// Money and premium services. The client changes its own figures first and sends these without
// waiting for an answer; a refusal changes nothing here, is written to the request log by its
// outcome word, and the client's next synchronisation takes the service's figures. A premium
// purchase (slots, VIP, conceal power, blessings) takes its ruby price in the same transaction
// that grants it, so nobody gets a service without paying and nobody pays for one refused.
#include "economy_procedures.h"

namespace spire::gameservice {

using namespace economy;

namespace {

// The currency after a change, or nullopt when it would go below 0 or rise past max. A balance
// already past max (a limit lowered since) may still be spent.
std::optional<long long> Changed(long long balance, int64_t delta, int64_t max) {
    const long long next = balance + delta;  // 64-bit balance, 32-bit delta: no overflow
    if (next < 0 || (delta > 0 && next > max)) return std::nullopt;
    return next;
}

// Takes `price` rubies; false (and nothing taken) when the balance is short.
bool PayRubies(PlayerRow& p, int64_t price) {
    if (p.ruby < price) return false;
    p.ruby -= price;
    return true;
}

ProcedureResult NotEnoughRubies() {
    return Refused("insufficient_funds", "not enough rubies");
}

}  // namespace

ProcedureResult GainGold(ProcedureCall& call) {
    const int64_t amount = call.Number(1);
    const EconomyRules& rules = call.state.rules.economy;
    if (amount < 0 || amount > rules.maxGoldPickup)
        return BadParameter("the gold amount is out of range");
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        const auto gold = Changed(p.gold, amount, rules.maxBalance);
        if (!gold) return Refused("balance_limit", "the balance would pass its limit");
        p.gold = *gold;
        return ProcedureResult::Empty();
    });
}

ProcedureResult GainMoney(ProcedureCall& call) {
    const int64_t deltas[] = {call.Number(1), call.Number(2), call.Number(3)};
    const int64_t max = call.state.rules.economy.maxBalance;
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        // All three or none: a change that would take any currency below zero is refused whole.
        long long* balances[] = {&p.gold, &p.soul, &p.ruby};
        long long next[3];
        for (size_t i = 0; i < 3; ++i) {
            const auto changed = Changed(*balances[i], deltas[i], max);
            if (!changed) {
                return deltas[i] < 0 ? Refused("insufficient_funds", "not enough money")
                                     : Refused("balance_limit", "the balance would pass its limit");
            }
            next[i] = *changed;
        }
        for (size_t i = 0; i < 3; ++i) *balances[i] = next[i];
        return ProcedureResult::Empty();
    });
}

ProcedureResult BuyInventorySlot(ProcedureCall& call) {
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        if (p.inventorySlots >= call.state.rules.economy.maxInventorySlots)
            return Refused("slot_limit", "no more inventory slots can be bought");
        if (!PayRubies(p, call.state.rules.economy.inventorySlotPrice)) return NotEnoughRubies();
        ++p.inventorySlots;
        return ProcedureResult::Empty();
    });
}

ProcedureResult BuyShopSlot(ProcedureCall& call) {
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        if (p.shopSlots >= call.state.rules.economy.maxShopSlots)
            return Refused("slot_limit", "no more shop slots can be bought");
        if (!PayRubies(p, call.state.rules.economy.shopSlotPrice)) return NotEnoughRubies();
        ++p.shopSlots;
        return ProcedureResult::Empty();
    });
}

ProcedureResult BuyVip(ProcedureCall& call) {
    const EconomyRules& rules = call.state.rules.economy;
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        if (!PayRubies(p, rules.vipPrice)) return NotEnoughRubies();
        // A purchase while VIP lengthens the time left.
        p.vipUntil = std::max<long long>(p.vipUntil, call.now) + rules.vipSeconds;
        return ProcedureResult::Empty();
    });
}

ProcedureResult BuyConcealPower(ProcedureCall& call) {
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        if (p.hasConceal != 0) return Unchanged();  // owned already: nothing to pay
        if (!PayRubies(p, call.state.rules.economy.concealPowerPrice)) return NotEnoughRubies();
        p.hasConceal = 1;
        return ProcedureResult::Empty();
    });
}

ProcedureResult ToggleConcealPower(ProcedureCall& call) {
    const std::string& state = call.args[1];
    if (state != "1" && state != "0") return BadParameter("the state must be \"1\" or \"0\"");
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        if (state == "1" && p.hasConceal == 0)
            return Refused("no_conceal_power", "the conceal power has not been bought");
        p.concealOn = state == "1" ? 1 : 0;
        return ProcedureResult::Empty();
    });
}

ProcedureResult BlessedByZeus(ProcedureCall& call) {
    const int64_t type = call.Number(1);
    if (type < 1 || type > 3) return BadParameter("the blessing type must be 1, 2 or 3");
    const EconomyRules& rules = call.state.rules.economy;
    return ChangePlayer(call, call.args[0], [&](PlayerRow& p) {
        // The last blessing must have run out the renewal wait ago.
        if (call.now < p.zeusUntil + rules.blessingWaitSeconds)
            return Refused("blessing_wait", "the last blessing is too recent");
        if (!PayRubies(p, rules.blessingPrices[static_cast<size_t>(type - 1)]))
            return NotEnoughRubies();
        p.zeusType = type;
        p.zeusUntil = call.now + rules.blessingSeconds;
        return ProcedureResult::Empty();
    });
}

}  // namespace spire::gameservice
