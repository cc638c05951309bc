/*
 * Keeps the table of callable procedures: each row joins a name to its parameter kinds, its
 * handler and the Subject saying for whom it may run. FindProcedure searches the table that
 * Procedures builds, and the entry it returns carries what is needed to check the parameters and
 * run the handler. Handlers read arguments by position through ProcedureCall, so a row and its
 * handler must agree on the order and kind of the parameters.
 */
#include "gameservice/procedures.h"

#include "economy_procedures.h"
#include "procedure_call.h"

namespace spire::gameservice {

namespace {
constexpr ParamKind T = ParamKind::Text;
constexpr ParamKind I = ParamKind::Int32;
constexpr ParamKind L = ParamKind::Int64;
constexpr Subject kBefore = Subject::BeforeLogin;
constexpr Subject kAny = Subject::AnyPlayer;
constexpr Subject kNamed = Subject::NamedPlayer;
constexpr Subject kAdmin = Subject::Administrator;
// Rows with this Subject carry whole numbers only and no player name, so who holds the item has to
// be checked against the database, in the handler's transaction.
constexpr Subject kHeld = Subject::HeldItem;
constexpr Subject kTake = Subject::TakeOrThrow;
}  // namespace

// The function-local static is built on the first call, which C++ makes thread-safe, and is const
// afterwards, so workers can read it without a lock.
const std::vector<ProcedureEntry>& Procedures() {
    // The procedures of docs/contract/procedures.tsv, each with its parameters in the order sent
    // and for whom it may be called (Subject).
    static const std::vector<ProcedureEntry> kProcedures = {
        // Accounts.
        {"sp_PlayerGetGameDefault", {}, GetGameDefault, kBefore},
        {"sp_CreateAccount", {T, T, T}, CreateAccount, kBefore},
        {"sp_PlayerLogin", {T, T}, PlayerLogin, kBefore},
        // Character persistence.
        {"sp_PlayerSetLastOnlineByName", {T}, SetLastOnlineByName, kNamed},
        {"sp_PlayerChangeField", {T, T}, ChangeField, kNamed},
        {"sp_PlayerSyncronizeWithField",
         {T, T, L, L, L, L, L, L, L, L, L},
         SyncronizeWithField,
         kNamed},
        {"sp_PlayerSyncronize", {T, L, L, L, L, L, L, L, L, L}, Syncronize, kNamed},
        {"sp_PlayerGetAllStats", {T}, GetAllStats, kNamed},
        {"sp_PlayerGetBaseExp", {T, L}, GetBaseExp, kNamed},
        {"sp_PlayerSwitched", {T, I}, Switched, kNamed},
        {"sp_PlayerChangeSkills", {T, I, I, I, I}, ChangeSkills, kNamed},
        {"sp_PlayerChatCommand", {T, T, I}, ChatCommand, kAdmin},
        // Economy (economy_procedures.h).
        {"sp_PlayerGainGold", {T, I}, GainGold, kNamed},
        {"sp_PlayerGainMoney", {T, I, I, I}, GainMoney, kNamed},
        {"sp_PlayerBuyInventorySlot", {T}, BuyInventorySlot, kNamed},
        {"sp_PlayerBuyShopSlot", {T}, BuyShopSlot, kNamed},
        {"sp_PlayerBuyVIP", {T}, BuyVip, kNamed},
        {"sp_PlayerBuyConsealPower", {T}, BuyConcealPower, kNamed},
        {"sp_PlayerToggleConsealPower", {T, T}, ToggleConcealPower, kNamed},
        {"sp_PlayerBlessedByZeus", {T, I}, BlessedByZeus, kNamed},
        // Items (economy_procedures.h).
        {"sp_PlayerGetItemFullInfo", {I}, GetItemFullInfo, kAny},
        {"sp_PlayerGetAllItemTemplates", {}, GetAllItemTemplates, kAny},
        {"sp_PlayerGetShopItemsPersonal", {T}, GetShopItemsPersonal, kAny},
        {"sp_PlayerGetShopItems", {I}, GetShopItems, kAny},
        {"sp_PlayerGetInventory", {T}, GetInventory, kNamed},
        {"sp_PlayerGetEquips", {T}, GetEquips, kNamed},
        {"sp_PlayerGetEquipItemsAttributes", {T}, GetEquipItemsAttributes, kNamed},
        {"sp_PlayerEquipItem", {I}, EquipItem, kHeld},
        {"sp_PlayerUnequipItem", {I}, UnequipItem, kHeld},
        {"sp_ConsumeItem", {I}, ConsumeItem, kHeld},
        {"sp_DestroyItem", {I}, DestroyItem, kHeld},
        {"sp_RecycleItem", {I}, RecycleItem, kHeld},
        {"sp_PlayerStoreItem", {I, I, I, I}, StoreItem, kHeld},
        {"sp_PlayerDropNewItemFromMob", {T, I, I}, DropNewItemFromMob, kNamed},
        {"sp_PlayerPickExistingItme", {T, I}, PickExistingItem, kTake},
        {"sp_PlayerCreateNewItem", {T, I, I}, CreateNewItem, kNamed},
        {"sp_PlayerBuyStackables", {T, I, I, I}, BuyStackables, kNamed},
        {"sp_PlayerCollectItem", {T, I, I, I}, CollectItem, kNamed},
    };
    return kProcedures;
}

// Matches case and spelling exactly; if two rows shared a name, the first would win. The pointer
// leads into the static table and stays valid while the program runs. An unknown name gives null.
const ProcedureEntry* FindProcedure(std::string_view name) {
    for (const ProcedureEntry& entry : Procedures()) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace spire::gameservice
