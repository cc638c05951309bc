#include "operations.h"

#include <functional>
#include <map>
#include <stdexcept>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/numbers.h"
#include "items/game_data.h"
#include "platform/http_client.h"
#include "player/player_controller.h"
#include "service/service_worker.h"

namespace spire::call {
namespace {

using W = ServiceWorker;

// The arguments of one call, converted as the index says.
class Args {
  public:
    Args(const OperationInfo& op, const std::vector<std::string>& values)
        : m_op(op), m_values(values) {}
    const std::string& T(size_t i) const { return m_values.at(i); }
    int32_t I(size_t i) const {
        return Number<int32_t>(i, [](auto v) { return ParseInt(v); });
    }
    int64_t L(size_t i) const {
        return Number<int64_t>(i, [](auto v) { return ParseLong(v); });
    }

  private:
    template <class N, class Parse>
    N Number(size_t i, Parse parse) const {
        try {
            return parse(m_values.at(i));
        } catch (const ParseError&) {
            throw std::invalid_argument(std::string(m_op.args.at(i).name) +
                                        " must be a whole number, not \"" + m_values.at(i) + "\"");
        }
    }
    const OperationInfo& m_op;
    const std::vector<std::string>& m_values;
};

std::string Flag(bool b) {
    return b ? "True" : "False";
}
std::string Num(int64_t n) {
    return std::to_string(n);
}

Table Records(const std::vector<GetGameDefault_Return>& records) {
    Table t{{"VersionCode", "VersionDescription", "Status"}, {}};
    for (const auto& r : records) t.rows.push_back({r.VersionCode, r.VersionDescription, r.Status});
    return t;
}

Table Records(const std::vector<CreateAccount_Return>& records) {
    Table t{{"Result"}, {}};
    for (const auto& r : records) t.rows.push_back({r.Result});
    return t;
}

Table Records(const std::vector<LoginToGame_Return>& records) {
    Table t;
    for (const auto& field : LoginToGame_Return::Fields()) t.columns.emplace_back(field.name);
    for (const auto& r : records) {
        auto& row = t.rows.emplace_back();
        for (const auto& field : LoginToGame_Return::Fields()) row.push_back(r.*field.member);
    }
    return t;
}

Table Records(const std::vector<GetAllExpCaps_Return>& records) {
    Table t;
    for (const auto& field : GetAllExpCaps_Return::Fields()) t.columns.emplace_back(field.name);
    for (const auto& r : records) {
        auto& row = t.rows.emplace_back();
        for (const auto& field : GetAllExpCaps_Return::Fields())
            row.push_back(Num(r.*field.member));
    }
    return t;
}

Table Records(const std::vector<GetItemFullInfo_Return>& records) {
    Table t{{"StoreTypeCode", "ItemLevel", "ItemTemplateCode", "ItemTemplateName", "AttributeName",
             "AttributeValueType", "AttributeValue", "IsPrimary"},
            {}};
    for (const auto& r : records)
        t.rows.push_back({Num(r.StoreTypeCode), Num(r.ItemLevel), Num(r.ItemTemplateCode),
                          r.ItemTemplateName, r.AttributeName, r.AttributeValueType,
                          Num(r.AttributeValue), Flag(r.IsPrimary)});
    return t;
}

Table Records(const std::vector<ItemsList_Model>& records) {
    Table t{{"ItemTemplateCode", "ItemTemplateName", "ItemTypeCode", "ItemTypeDescription",
             "Stackable"},
            {}};
    for (const auto& r : records)
        t.rows.push_back({Num(r.ItemTemplateCode), r.ItemTemplateName, Num(r.ItemTypeCode),
                          r.ItemTypeDescription, Flag(r.Stackable)});
    return t;
}

Table Records(const std::vector<InventoryModel>& records) {
    Table t{
        {"ItemCode", "ItemTemplateCode", "Stack", "Stackable", "ItemTemplateName", "ItemTypeCode"},
        {}};
    for (const auto& r : records)
        t.rows.push_back({Num(r.ItemCode), Num(r.ItemTemplateCode), Num(r.Stack), Flag(r.Stackable),
                          r.ItemTemplateName, Num(r.ItemTypeCode)});
    return t;
}

Table Records(const std::vector<EquippedInventoryModel>& records) {
    Table t{{"ItemCode", "ItemTemplateCode", "ItemTypeCode"}, {}};
    for (const auto& r : records)
        t.rows.push_back({Num(r.ItemCode), Num(r.ItemTemplateCode), Num(r.ItemTypeCode)});
    return t;
}

Table Records(const std::vector<ShopItemModel>& records) {
    Table t{{"ItemTemplateName", "ItemCode", "ItemTemplateCode", "ItemLevel", "IsBuy", "GoldPrice",
             "SoulPrice", "RubyPrice"},
            {}};
    for (const auto& r : records)
        t.rows.push_back({r.ItemTemplateName, Num(r.ItemCode), Num(r.ItemTemplateCode),
                          Num(r.ItemLevel), Flag(r.IsBuy), Num(r.GoldPrice), Num(r.SoulPrice),
                          Num(r.RubyPrice)});
    return t;
}

Table Records(const EquippedItemsAttributesMap& totals) {
    Table t{{"AttributeName", "TotalValue"}, {}};
    for (const auto& [name, value] : totals) t.rows.push_back({name, Num(value)});
    return t;
}

template <class R>
Outcome Tables(const R& records) {
    return {"", {Records(records)}};
}

// For operations whose callers read the first record.
Outcome OneOrMore(Outcome outcome) {
    outcome.recordExpected = true;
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

// Runs a routine the way a component of the client does: first step at once, then frames until
// it ends. Unawaited requests are then waited for, so the process does not exit before them.
void RunRoutine(Component* owner, Routine routine) {
    RoutineHandle handle = owner->StartRoutine(std::move(routine));
    for (int frame = 0; frame < 10 && !handle.Done(); ++frame) Engine::Current().Tick(1.0f / 60);
}

using Runner = std::function<Outcome(const Args&, PlayerController*)>;

const std::map<std::string_view, Runner>& Runners() {
    using P = PlayerController*;
    const auto awaiting = [](P p, Routine r) {
        RunRoutine(p, std::move(r));
        return Completed();
    };
    const auto unawaited = [](P p, Routine r) {
        RunRoutine(p, std::move(r));
        W::Http().WaitForPending();
        return Outcome{"request sent and finished (its reply is not read)", {}};
    };
    static const std::map<std::string_view, Runner> runners = {
        {"GetGameDefault", [](const Args&, P) { return OneOrMore(Tables(Defaults(W::GetGameDefault()))); }},
        {"CreateAccount",
         [](const Args& a, P) { return OneOrMore(Tables(W::CreateAccount(a.T(0), a.T(1), a.T(2)))); }},
        {"LoginToGame",
         [](const Args& a, P) { return OneOrMore(Tables(W::LoginToGame(a.T(0), a.T(1)))); }},
        {"SetLastOnlineByName",
         [=](const Args& a, P p) { return awaiting(p, W::SetLastOnlineByName(a.T(0))); }},
        {"ChangeField",
         [=](const Args& a, P p) { return awaiting(p, W::ChangeField(a.T(0), a.T(1))); }},
        {"SyncronizeStats",
         [](const Args& a, P) {
             return OneOrMore(Tables(W::SyncronizeStats(a.T(0), a.T(1), a.L(2), a.L(3), a.L(4),
                                                        a.L(5), a.L(6), a.L(7), a.L(8), a.L(9),
                                                        a.L(10))));
         }},
        {"SyncronizeStats_SetPos",
         [=](const Args& a, P p) {
             return awaiting(p, W::SyncronizeStats_SetPos(a.T(0), a.L(1), a.L(2), a.L(3), a.L(4),
                                                          a.L(5), a.L(6), a.L(7), a.L(8), a.L(9)));
         }},
        {"GetAllExpCaps",
         [](const Args& a, P) { return OneOrMore(Tables(W::GetAllExpCaps(a.T(0)))); }},
        {"PlayerGetBaseExp",
         [](const Args& a, P) {
             W::PlayerGetBaseExp(a.T(0), a.L(1));
             return Completed();
         }},
        {"SwitchClass",
         [](const Args& a, P) {
             W::SwitchClass(a.T(0), a.I(1));
             return Completed();
         }},
        {"PlayerChangeSkills",
         [](const Args& a, P) {
             W::PlayerChangeSkills(a.T(0), a.I(1), a.I(2), a.I(3), a.I(4));
             return Completed();
         }},
        {"GainGold", [=](const Args& a, P p) { return awaiting(p, W::GainGold(a.T(0), a.I(1))); }},
        {"GainMoney",
         [](const Args& a, P) {
             W::GainMoney(a.T(0), a.I(1), a.I(2), a.I(3));
             return Completed();
         }},
        {"GainMoney_MT",
         [=](const Args& a, P p) {
             return awaiting(p, W::GainMoney_MT(a.T(0), a.I(1), a.I(2), a.I(3)));
         }},
        {"BuyInventorySlot",
         [](const Args& a, P) {
             W::BuyInventorySlot(a.T(0));
             return Completed();
         }},
        {"BuyShopSlot",
         [](const Args& a, P) {
             W::BuyShopSlot(a.T(0));
             return Completed();
         }},
        {"PlayerBuyVIP",
         [](const Args& a, P) {
             W::PlayerBuyVIP(a.T(0));
             return Completed();
         }},
        {"PlayerBuyConsealPower",
         [](const Args& a, P) {
             W::PlayerBuyConsealPower(a.T(0));
             return Completed();
         }},
        {"PlayerToggleConsealPower",
         [](const Args& a, P) {
             W::PlayerToggleConsealPower(a.T(0), a.T(1));
             return Completed();
         }},
        {"PlayerBlessedByZeus",
         [=](const Args& a, P p) { return awaiting(p, W::PlayerBlessedByZeus(a.T(0), a.I(1))); }},
        {"ChatCommand",
         [](const Args& a, P) {
             W::ChatCommand(a.T(0), a.T(1), a.I(2));
             return Completed();
         }},
        {"GetItemFullInfo",
         [](const Args& a, P) { return OneOrMore(Tables(W::GetItemFullInfo(a.I(0)))); }},
        {"GetAllItemsTemplate", [](const Args&, P) { return Tables(W::GetAllItemsTemplate()); }},
        {"GetShopItemsPersonal_Count",
         [](const Args& a, P p) {
             Table t{{"count"}, {{Num(W::GetShopItemsPersonal_Count(a.T(0), p))}}};
             return Outcome{"", {t}};
         }},
        {"GetShopItemsPersonal",
         [](const Args& a, P p) {
             RunRoutine(p, W::GetShopItemsPersonal(a.T(0), p));
             return Tables(p->shopItemsSelected);
         }},
        {"GetShopItemsInventory",
         [](const Args& a, P p) {
             RunRoutine(p, W::GetShopItemsInventory(a.T(0), a.I(1), p));
             return Tables(p->shopItems);
         }},
        {"GetPlayerInventory",
         [](const Args& a, P p) {
             RunRoutine(p, W::GetPlayerInventory(a.T(0), p));
             return Tables(p->myInventory);
         }},
        {"GetPlayerEquips",
         [](const Args& a, P p) {
             RunRoutine(p, W::GetPlayerEquips(a.T(0), p));
             return Tables(p->myEquips);
         }},
        {"GetEquippedItemsAttributes",
         [](const Args& a, P p) {
             RunRoutine(p, W::GetEquippedItemsAttributes(a.T(0), p));
             return Tables(p->EquippedItemsAttributes);
         }},
        {"EquipItem",
         [](const Args& a, P) {
             W::EquipItem(a.I(0));
             return Completed();
         }},
        {"UnequipItem",
         [](const Args& a, P) {
             W::UnequipItem(a.I(0));
             return Completed();
         }},
        {"ConsumeItem",
         [](const Args& a, P) {
             W::ConsumeItem(a.I(0));
             return Completed();
         }},
        {"DestroyItem",
         [](const Args& a, P) {
             W::DestroyItem(a.I(0));
             return Completed();
         }},
        {"DestroyItem_MT",
         [=](const Args& a, P p) { return awaiting(p, W::DestroyItem_MT(a.I(0))); }},
        {"RecycleItem",
         [](const Args& a, P) {
             W::RecycleItem(a.I(0));
             return Completed();
         }},
        {"PlayerStoreItem",
         [](const Args& a, P) {
             W::PlayerStoreItem(a.I(0), a.I(1), a.I(2), a.I(3));
             return Completed();
         }},
        {"PlayerDropNewItemFromMob",
         [=](const Args& a, P p) {
             return unawaited(p, W::PlayerDropNewItemFromMob(a.T(0), a.I(1), a.I(2)));
         }},
        {"PlayerPickExistingItme",
         [=](const Args& a, P p) {
             return unawaited(p, W::PlayerPickExistingItme(a.T(0), a.I(1)));
         }},
        {"PlayerCreateNewItem",
         [=](const Args& a, P p) {
             return unawaited(p, W::PlayerCreateNewItem(a.T(0), a.I(1), a.I(2)));
         }},
        {"PlayerBuyStackables",
         [=](const Args& a, P p) {
             return unawaited(p, W::PlayerBuyStackables(a.T(0), a.I(1), a.I(2), a.I(3)));
         }},
        {"PlayerCollectItem",
         [=](const Args& a, P p) {
             return unawaited(p, W::PlayerCollectItem(a.T(0), a.I(1), a.I(2), a.I(3)));
         }},
    };
    return runners;
}

}  // namespace

Outcome RunOperation(const OperationInfo& op, const std::vector<std::string>& args) {
    auto it = Runners().find(op.name);
    if (it == Runners().end()) throw std::invalid_argument("no runner for " + std::string(op.name));
    const Args converted(op, args);
    // Check every number before anything is sent.
    for (size_t i = 0; i < op.args.size(); ++i)
        if (op.args[i].kind != ArgKind::Text) (void)converted.L(i);
    for (size_t i = 0; i < op.args.size(); ++i)
        if (op.args[i].kind == ArgKind::Int32) (void)converted.I(i);
    auto* player = GameObject::Create("Player4D")->AddComponent<PlayerController>();
    return it->second(converted, player);
}

}  // namespace spire::call
