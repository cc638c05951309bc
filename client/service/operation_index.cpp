/*
 * Holds a run-time table of the service operations and the lookups on it. Each row ties a
 * ServiceWorker member's name to its stored procedure, its waiting mode and its arguments in
 * order. FindOperation searches the table that OperationIndex builds on its first call, and
 * WaitModeName turns a mode into a word.
 */
#include "service/operation_index.h"

namespace spire {

const std::vector<OperationInfo>& OperationIndex() {
    constexpr ArgKind T = ArgKind::Text, I = ArgKind::Int32, L = ArgKind::Int64;
    constexpr WaitMode B = WaitMode::Blocking, A = WaitMode::Awaiting, U = WaitMode::Unawaited;
    // Built once, on the first call, and constant afterwards, so the vector never reallocates and
    // pointers to its entries stay valid until the program ends. The name identifies an entry, the
    // procedure does not: GainMoney and GainMoney_MT both run sp_PlayerGainMoney, one blocking and
    // one awaiting. The trailing true stands on the entries whose member takes a PlayerItemLists
    // pointer; that pointer is not listed among the arguments.
    static const std::vector<OperationInfo> index = {
        // account
        {"GetGameDefault", "sp_PlayerGetGameDefault", B, {}},
        {"CreateAccount", "sp_CreateAccount", B, {{"email", T}, {"username", T}, {"password", T}}},
        {"LoginToGame", "sp_PlayerLogin", B, {{"username", T}, {"password", T}}},
        // character persistence
        {"SetLastOnlineByName", "sp_PlayerSetLastOnlineByName", A, {{"username", T}}},
        {"ChangeField", "sp_PlayerChangeField", A, {{"username", T}, {"field", T}}},
        {"SyncronizeStats",
         "sp_PlayerSyncronizeWithField",
         B,
         {{"username", T},
          {"field", T},
          {"HP", L},
          {"MP", L},
          {"MeleeExp", L},
          {"DistanceExp", L},
          {"MagicExp", L},
          {"DefenseExp", L},
          {"x", L},
          {"y", L},
          {"z", L}}},
        {"SyncronizeStats_SetPos",
         "sp_PlayerSyncronize",
         A,
         {{"username", T},
          {"HP", L},
          {"MP", L},
          {"MeleeExp", L},
          {"DistanceExp", L},
          {"MagicExp", L},
          {"DefenseExp", L},
          {"x", L},
          {"y", L},
          {"z", L}}},
        {"GetAllExpCaps", "sp_PlayerGetAllStats", B, {{"username", T}}},
        {"PlayerGetBaseExp", "sp_PlayerGetBaseExp", B, {{"username", T}, {"amount", L}}},
        {"SwitchClass", "sp_PlayerSwitched", B, {{"username", T}, {"Class", I}}},
        {"PlayerChangeSkills",
         "sp_PlayerChangeSkills",
         B,
         {{"username", T}, {"s1", I}, {"s2", I}, {"s3", I}, {"s4", I}}},
        // economy
        {"GainGold", "sp_PlayerGainGold", A, {{"username", T}, {"Amount", I}}},
        {"GainMoney",
         "sp_PlayerGainMoney",
         B,
         {{"username", T}, {"GAmount", I}, {"SAmount", I}, {"RAmount", I}}},
        {"GainMoney_MT",
         "sp_PlayerGainMoney",
         A,
         {{"username", T}, {"GAmount", I}, {"SAmount", I}, {"RAmount", I}}},
        {"BuyInventorySlot", "sp_PlayerBuyInventorySlot", B, {{"username", T}}},
        {"BuyShopSlot", "sp_PlayerBuyShopSlot", B, {{"username", T}}},
        {"PlayerBuyVIP", "sp_PlayerBuyVIP", B, {{"username", T}}},
        {"PlayerBuyConsealPower", "sp_PlayerBuyConsealPower", B, {{"username", T}}},
        {"PlayerToggleConsealPower",
         "sp_PlayerToggleConsealPower",
         B,
         {{"username", T}, {"state", T}}},
        {"PlayerBlessedByZeus", "sp_PlayerBlessedByZeus", A, {{"username", T}, {"type", I}}},
        {"ChatCommand", "sp_PlayerChatCommand", B, {{"username", T}, {"Val", T}, {"Amount", I}}},
        // items
        {"GetItemFullInfo", "sp_PlayerGetItemFullInfo", B, {{"ItemCode", I}}},
        {"GetAllItemsTemplate", "sp_PlayerGetAllItemTemplates", B, {}},
        {"GetShopItemsPersonal_Count", "sp_PlayerGetShopItemsPersonal", B, {{"username", T}}, true},
        {"GetShopItemsPersonal", "sp_PlayerGetShopItemsPersonal", A, {{"username", T}}, true},
        {"GetShopItemsInventory",
         "sp_PlayerGetShopItems",
         A,
         {{"username", T}, {"ShopID", I}},
         true},
        {"GetPlayerInventory", "sp_PlayerGetInventory", A, {{"username", T}}, true},
        {"GetPlayerEquips", "sp_PlayerGetEquips", A, {{"username", T}}, true},
        {"GetEquippedItemsAttributes",
         "sp_PlayerGetEquipItemsAttributes",
         A,
         {{"username", T}},
         true},
        {"EquipItem", "sp_PlayerEquipItem", B, {{"ItemCode", I}}},
        {"UnequipItem", "sp_PlayerUnequipItem", B, {{"ItemCode", I}}},
        {"ConsumeItem", "sp_ConsumeItem", B, {{"ItemCode", I}}},
        {"DestroyItem", "sp_DestroyItem", B, {{"ItemCode", I}}},
        {"DestroyItem_MT", "sp_DestroyItem", A, {{"ItemCode", I}}},
        {"RecycleItem", "sp_RecycleItem", B, {{"ItemCode", I}}},
        {"PlayerStoreItem",
         "sp_PlayerStoreItem",
         B,
         {{"ItemCode", I}, {"gold", I}, {"soul", I}, {"ruby", I}}},
        {"PlayerDropNewItemFromMob",
         "sp_PlayerDropNewItemFromMob",
         U,
         {{"username", T}, {"ItemLevel", I}, {"ItemTemplateCode", I}}},
        {"PlayerPickExistingItme",
         "sp_PlayerPickExistingItme",
         U,
         {{"username", T}, {"ItemCode", I}}},
        {"PlayerCreateNewItem",
         "sp_PlayerCreateNewItem",
         U,
         {{"username", T}, {"ItemLevel", I}, {"ItemTemplateCode", I}}},
        {"PlayerBuyStackables",
         "sp_PlayerBuyStackables",
         U,
         {{"username", T}, {"ItemLevel", I}, {"ItemTemplateCode", I}, {"count", I}}},
        {"PlayerCollectItem",
         "sp_PlayerCollectItem",
         U,
         {{"username", T}, {"ItemCode", I}, {"ItemTemplateCode", I}, {"newStack", I}}},
    };
    // Handed out by reference, so callers read the one table without copying it.
    return index;
}

// Compares whole names, case included, from the first row on. "DestroyItem" finds its own entry
// and not "DestroyItem_MT". The returned pointer refers into the static table, so the caller must
// not delete it.
const OperationInfo* FindOperation(std::string_view name) {
    for (const OperationInfo& op : OperationIndex())
        if (op.name == name) return &op;
    // An unknown or empty name ends here, as no row has an empty name; callers must test for null
    // before they use the result.
    return nullptr;
}

// The switch has no default, so that a compiler with the usual warnings points here when a mode is
// added without a word for it.
std::string_view WaitModeName(WaitMode mode) {
    switch (mode) {
        case WaitMode::Blocking:
            return "blocking";
        case WaitMode::Awaiting:
            return "awaiting";
        case WaitMode::Unawaited:
            return "unawaited";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; the empty
    // text keeps the function from running off its end.
    return "";
}

}  // namespace spire
