// Procedures that keep a character's state: heartbeat, field, synchronisation, experience,
// class, skills and the administrators' figure commands.
#include <algorithm>

#include "player_store.h"
#include "procedure_call.h"

namespace spire::gameservice {

namespace {

ProcedureResult NoAccount() {
    return ProcedureResult::Error(404, "no_account", "no such account");
}

// Loads the named player locked for update, runs change on it and saves it, all in one
// transaction. change returns the result to send; it may refuse by returning a non-200 result,
// in which case nothing is saved.
template <typename Change>
ProcedureResult UpdatePlayer(ProcedureCall& call, Change&& change) {
    return InTransaction(call.db, Access::Write, [&]() -> ProcedureResult {
        std::optional<PlayerRow> player = LoadPlayer(call.db, call.args[0], true);
        if (!player) return NoAccount();
        ProcedureResult result = change(*player);
        if (result.status == 200) SavePlayer(call.db, *player);
        return result;
    });
}

// Synchronisation: health, mana, the four training experiences (with their level-ups) and the
// position, from `first` on in the argument list.
void ApplySync(ProcedureCall& call, PlayerRow& p, size_t first) {
    p.currentHealth = call.Number(first);
    p.currentMana = call.Number(first + 1);
    // The client sends melee, distance, magic, defense.
    const Track order[] = {Track::Melee, Track::Distance, Track::Magic, Track::Defense};
    for (size_t k = 0; k < 4; ++k) {
        const auto t = static_cast<size_t>(order[k]);
        p.exp[t] = call.Number(first + 2 + k);
        ApplyExperience(call.state.rules.Of(order[k]), p.level[t], p.exp[t]);
    }
    p.posX = call.Number(first + 6);
    p.posY = call.Number(first + 7);
    p.posZ = call.Number(first + 8);
    p.lastOnline = call.now;
}

}  // namespace

ProcedureResult SetLastOnlineByName(ProcedureCall& call) {
    return UpdatePlayer(call, [&](PlayerRow& p) {
        p.lastOnline = call.now;
        return ProcedureResult::Empty();
    });
}

ProcedureResult ChangeField(ProcedureCall& call) {
    if (call.args[1].empty())
        return ProcedureResult::Error(400, "bad_parameter", "the field is empty");
    return UpdatePlayer(call, [&](PlayerRow& p) {
        p.lastField = call.args[1];
        p.lastOnline = call.now;
        return ProcedureResult::Empty();
    });
}

ProcedureResult SyncronizeWithField(ProcedureCall& call) {
    if (call.args[1].empty())
        return ProcedureResult::Error(400, "bad_parameter", "the field is empty");
    return UpdatePlayer(call, [&](PlayerRow& p) {
        p.lastField = call.args[1];
        ApplySync(call, p, 2);
        return ProcedureResult::Rows({StatsRow(p, call.state.rules)});
    });
}

ProcedureResult Syncronize(ProcedureCall& call) {
    return UpdatePlayer(call, [&](PlayerRow& p) {
        ApplySync(call, p, 1);
        return ProcedureResult::Rows({StatsRow(p, call.state.rules)});
    });
}

ProcedureResult GetAllStats(ProcedureCall& call) {
    std::optional<PlayerRow> player = InTransaction(call.db, Access::ReadOneStatement, [&] {
        return LoadPlayer(call.db, call.args[0], false);
    });
    if (!player) return NoAccount();
    return ProcedureResult::Rows({StatsRow(*player, call.state.rules)});
}

ProcedureResult GetBaseExp(ProcedureCall& call) {
    const int64_t amount = call.Number(1);
    if (amount < 0) return ProcedureResult::Error(400, "bad_parameter", "the amount is negative");
    return UpdatePlayer(call, [&](PlayerRow& p) {
        const GameRules& rules = call.state.rules;
        const auto base = static_cast<size_t>(Track::Base);
        // Saturate rather than overflow on absurd amounts.
        p.exp[base] = amount > INT64_MAX - p.exp[base] ? INT64_MAX : p.exp[base] + amount;
        const int gained = ApplyExperience(rules.Of(Track::Base), p.level[base], p.exp[base]);
        p.baseHealth += gained * rules.healthPerBaseLevel;
        p.baseMana += gained * rules.manaPerBaseLevel;
        return ProcedureResult::Empty();
    });
}

ProcedureResult Switched(ProcedureCall& call) {
    const int64_t newClass = call.Number(1);
    if (newClass < 1 || newClass > 3) {
        return ProcedureResult::Error(400, "bad_parameter", "the class must be 1, 2 or 3");
    }
    return UpdatePlayer(call, [&](PlayerRow& p) {
        p.lastClass = newClass;
        return ProcedureResult::Empty();
    });
}

ProcedureResult ChangeSkills(ProcedureCall& call) {
    return UpdatePlayer(call, [&](PlayerRow& p) {
        for (size_t i = 0; i < 4; ++i) p.skills[i] = call.Number(1 + i);
        return ProcedureResult::Empty();
    });
}

ProcedureResult ChatCommand(ProcedureCall& call) {
    const std::string& figure = call.args[1];
    const int64_t amount = call.Number(2);
    const std::pair<const char*, Track> tracks[] = {{"Base", Track::Base},
                                                    {"Melee", Track::Melee},
                                                    {"Dist", Track::Distance},
                                                    {"Mage", Track::Magic},
                                                    {"Def", Track::Defense}};
    const Track* track = nullptr;
    for (const auto& [word, t] : tracks) {
        if (figure == word) track = &t;
    }
    if (!track && figure != "Gold") {
        return ProcedureResult::Error(400, "bad_parameter", "unknown figure");
    }
    // Administrator rights come from the service's configuration, never from the client.
    if (!call.state.config.IsAdmin(call.args[0])) {
        return ProcedureResult::Error(403, "not_admin", "not an administrator");
    }
    return UpdatePlayer(call, [&](PlayerRow& p) {
        const GameRules& rules = call.state.rules;
        if (!track) {
            // Held within [0, max_balance], the bounds every other money change keeps.
            p.gold = std::clamp<long long>(p.gold + amount, 0, rules.economy.maxBalance);
            return ProcedureResult::Empty();
        }
        const auto t = static_cast<size_t>(*track);
        p.exp[t] += amount;
        const int gained = ApplyExperience(rules.Of(*track), p.level[t], p.exp[t]);
        if (*track == Track::Base) {
            p.baseHealth += gained * rules.healthPerBaseLevel;
            p.baseMana += gained * rules.manaPerBaseLevel;
        }
        return ProcedureResult::Empty();
    });
}

}  // namespace spire::gameservice
