#include "operations.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>
#include <type_traits>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "model/game_data.h"
#include "model/player_item_lists.h"
#include "platform/http_client.h"
#include "service/operation_dispatch.h"
#include "service/record_columns.h"
#include "service/service_worker.h"

namespace spire::call {
namespace {

using W = ServiceWorker;

// Stands in for the player object: the routines run on it and fill its item lists.
class CallPlayer : public Component, public PlayerItemLists {
  public:
    SPIRE_COMPONENT(CallPlayer)
};

// A list of records as a table, columns as the record's column table has them.
template <class R>
Table Records(const std::vector<R>& records) {
    Table t;
    for (const Column<R>& column : Columns<R>()) t.columns.emplace_back(column.name);
    for (const R& r : records) {
        auto& row = t.rows.emplace_back();
        for (const Column<R>& column : Columns<R>()) row.push_back(column.Cell(r));
    }
    return t;
}

// The attribute totals are a map, not a list of records.
Table Records(const EquippedItemsAttributesMap& totals) {
    Table t{{"AttributeName", "TotalValue"}, {}};
    for (const auto& [name, value] : totals) t.rows.push_back({name, std::to_string(value)});
    return t;
}

template <class R>
Outcome Tables(const R& records) {
    return {"", {Records(records)}};
}

// Operations whose callers read the first record: none back is a failure of the call.
constexpr std::string_view kOneRecordOperations[] = {"GetGameDefault", "CreateAccount",
                                                     "LoginToGame",    "SyncronizeStats",
                                                     "GetAllExpCaps",  "GetItemFullInfo"};

Outcome OneOrMore(std::string_view op, Outcome outcome) {
    outcome.recordExpected =
        std::find(std::begin(kOneRecordOperations), std::end(kOneRecordOperations), op) !=
        std::end(kOneRecordOperations);
    return outcome;
}

// The client reads an absent game-defaults record as one with empty fields.
std::vector<GetGameDefault_Return> Defaults(GetGameDefault_Return r) {
    if (r.VersionCode.empty() && r.VersionDescription.empty() && r.Status.empty()) return {};
    return {std::move(r)};
}

Outcome Completed() {
    return {"request completed", {}};
}

// What a routine that fills the player left there.
Outcome Received(std::string_view op, const CallPlayer& p) {
    if (op == "GetShopItemsPersonal") return Tables(p.shopItemsSelected);
    if (op == "GetShopItemsInventory") return Tables(p.shopItems);
    if (op == "GetPlayerInventory") return Tables(p.myInventory);
    if (op == "GetPlayerEquips") return Tables(p.myEquips);
    if (op == "GetEquippedItemsAttributes") return Tables(p.EquippedItemsAttributes);
    return Completed();
}

// Runs a routine the way a component of the client does: first step at once, then frames until
// it ends. Unawaited requests are then waited for, so the process does not exit before them.
void RunRoutine(Component* owner, Routine routine) {
    RoutineHandle handle = owner->StartRoutine(std::move(routine));
    for (int frame = 0; frame < 10 && !handle.Done(); ++frame) Engine::Current().Tick(1.0f / 60);
}

// Runs operation `Name` (member `Member`) and turns what it returned into an outcome.
template <OperationName Name, auto Member>
Outcome Run(const std::vector<std::string>& args, CallPlayer* player) {
    using Result = decltype(Invoke<Name, Member>(args, player));
    constexpr const OperationInfo& op = Operation<Name>();
    if constexpr (std::is_void_v<Result>) {
        Invoke<Name, Member>(args, player);
        return Completed();
    } else if constexpr (std::is_same_v<Result, Routine>) {
        RunRoutine(player, Invoke<Name, Member>(args, player));
        if constexpr (op.mode == WaitMode::Unawaited) {
            W::Http().WaitForPending();
            return Outcome{"request sent and finished (its reply is not read)", {}};
        } else {
            return Received(op.name, *player);
        }
    } else if constexpr (std::is_integral_v<Result>) {
        const Table count{{"count"}, {{std::to_string(Invoke<Name, Member>(args, player))}}};
        return Outcome{"", {count}};
    } else if constexpr (std::is_same_v<Result, GetGameDefault_Return>) {
        return OneOrMore(op.name, Tables(Defaults(Invoke<Name, Member>(args, player))));
    } else {
        return OneOrMore(op.name, Tables(Invoke<Name, Member>(args, player)));
    }
}

using Runner = Outcome (*)(const std::vector<std::string>&, CallPlayer*);

const std::map<std::string_view, Runner>& Runners() {
#define SPIRE_CALL_RUNNER(member, ...) {#member, &Run<#member, &W::member>},
    static const std::map<std::string_view, Runner> runners = {
        SPIRE_SERVICE_OPERATIONS(SPIRE_CALL_RUNNER)};
#undef SPIRE_CALL_RUNNER
    return runners;
}

}  // namespace

Outcome RunOperation(const OperationInfo& op, const std::vector<std::string>& args) {
    auto it = Runners().find(op.name);
    if (it == Runners().end()) throw std::invalid_argument("no runner for " + std::string(op.name));
    // Check every number before anything is sent: all as 64-bit first, then the 32-bit widths.
    const auto check = [&](size_t i, auto parse) {
        try {
            (void)parse(args.at(i));
        } catch (const ParseError&) {
            throw std::invalid_argument(std::string(op.args()[i].name) +
                                        " must be a whole number, not \"" + args.at(i) + "\"");
        }
    };
    for (size_t i = 0; i < op.args().size(); ++i)
        if (op.args()[i].kind != ArgKind::Text) check(i, [](auto v) { return ParseLong(v); });
    for (size_t i = 0; i < op.args().size(); ++i)
        if (op.args()[i].kind == ArgKind::Int32) check(i, [](auto v) { return ParseInt(v); });
    auto* player = GameObject::Create("Player4D")->AddComponent<CallPlayer>();
    return it->second(args, player);
}

}  // namespace spire::call
