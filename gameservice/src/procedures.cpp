#include "gameservice/procedures.h"

#include "economy_procedures.h"
#include "procedure_call.h"

namespace spire::gameservice {

namespace {
constexpr ParamKind T = ParamKind::Text;
constexpr ParamKind I = ParamKind::Int32;
constexpr ParamKind L = ParamKind::Int64;
}  // namespace

const std::vector<ProcedureEntry>& Procedures() {
    // The procedures of docs/contract/procedures.tsv, each with its parameters in the order sent.
    static const std::vector<ProcedureEntry> kProcedures = {
        // Accounts.
        {"sp_PlayerGetGameDefault", {}, GetGameDefault},
        {"sp_CreateAccount", {T, T, T}, CreateAccount},
        {"sp_PlayerLogin", {T, T}, PlayerLogin},
        // Character persistence.
        {"sp_PlayerSetLastOnlineByName", {T}, SetLastOnlineByName},
        {"sp_PlayerChangeField", {T, T}, ChangeField},
        {"sp_PlayerSyncronizeWithField", {T, T, L, L, L, L, L, L, L, L, L}, SyncronizeWithField},
        {"sp_PlayerSyncronize", {T, L, L, L, L, L, L, L, L, L}, Syncronize},
        {"sp_PlayerGetAllStats", {T}, GetAllStats},
        {"sp_PlayerGetBaseExp", {T, L}, GetBaseExp},
        {"sp_PlayerSwitched", {T, I}, Switched},
        {"sp_PlayerChangeSkills", {T, I, I, I, I}, ChangeSkills},
        {"sp_PlayerChatCommand", {T, T, I}, ChatCommand},
        // Economy (economy_procedures.h).
        {"sp_PlayerGainGold", {T, I}, GainGold},
        {"sp_PlayerGainMoney", {T, I, I, I}, GainMoney},
        {"sp_PlayerBuyInventorySlot", {T}, BuyInventorySlot},
        {"sp_PlayerBuyShopSlot", {T}, BuyShopSlot},
        {"sp_PlayerBuyVIP", {T}, BuyVip},
        {"sp_PlayerBuyConsealPower", {T}, BuyConcealPower},
        {"sp_PlayerToggleConsealPower", {T, T}, ToggleConcealPower},
        {"sp_PlayerBlessedByZeus", {T, I}, BlessedByZeus},
        // Items (economy_procedures.h).
        {"sp_PlayerGetItemFullInfo", {I}, GetItemFullInfo},
        {"sp_PlayerGetAllItemTemplates", {}, GetAllItemTemplates},
        {"sp_PlayerGetShopItemsPersonal", {T}, GetShopItemsPersonal},
        {"sp_PlayerGetShopItems", {I}, GetShopItems},
        {"sp_PlayerGetInventory", {T}, GetInventory},
        {"sp_PlayerGetEquips", {T}, GetEquips},
        {"sp_PlayerGetEquipItemsAttributes", {T}, GetEquipItemsAttributes},
        {"sp_PlayerEquipItem", {I}, EquipItem},
        {"sp_PlayerUnequipItem", {I}, UnequipItem},
        {"sp_ConsumeItem", {I}, ConsumeItem},
        {"sp_DestroyItem", {I}, DestroyItem},
        {"sp_RecycleItem", {I}, RecycleItem},
        {"sp_PlayerStoreItem", {I, I, I, I}, StoreItem},
        {"sp_PlayerDropNewItemFromMob", {T, I, I}, DropNewItemFromMob},
        {"sp_PlayerPickExistingItme", {T, I}, PickExistingItem},
        {"sp_PlayerCreateNewItem", {T, I, I}, CreateNewItem},
        {"sp_PlayerBuyStackables", {T, I, I, I}, BuyStackables},
        {"sp_PlayerCollectItem", {T, I, I, I}, CollectItem},
    };
    return kProcedures;
}

const ProcedureEntry* FindProcedure(std::string_view name) {
    for (const ProcedureEntry& entry : Procedures()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace spire::gameservice
