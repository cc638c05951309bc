/*
 * Turns reply texts into typed records. Where one row makes one record, ReadRows does the whole
 * reply; attribute totals and templates are cut into tables here, because the first needs a check
 * for duplicates and the second fills a list the caller owns.
 */
#include "service/item_replies.h"

#include "engine/core/numbers.h"
#include "service/record_columns.h"
#include "service/service_reply.h"

namespace spire::item_replies {

std::vector<InventoryModel> ReadInventory(std::string_view reply) {
    return ReadRows<InventoryModel>(reply);
}

std::vector<EquippedInventoryModel> ReadEquips(std::string_view reply) {
    return ReadRows<EquippedInventoryModel>(reply);
}

std::vector<ShopItemModel> ReadShopItems(std::string_view reply, Offers kind) {
    // The listed column is not looked for, since merchant offers lack it.
    if (kind == Offers::Merchant) return ReadRows<ShopItemModel>(reply, {"ItemCode"});
    return ReadRows<ShopItemModel>(reply);
}

EquippedItemsAttributesMap ReadAttributeTotals(std::string_view reply) {
    EquippedItemsAttributesMap totals;
    for (std::string_view row : service_reply::CutTables(reply)) {
        std::string name = service_reply::ReadText(row, "AttributeName");
        const int32_t value = service_reply::ReadInt(row, "TotalValue");
        // emplace does not replace an existing entry, so a second row with the same name is
        // reported instead of being lost.
        if (!totals.emplace(name, value).second)
            throw ParseError("reply names the attribute \"" + name + "\" twice", name);
    }
    return totals;
}

std::vector<GetItemFullInfo_Return> ReadItemFullInfo(std::string_view reply) {
    return ReadRows<GetItemFullInfo_Return>(reply);
}

void ReadTemplates(std::string_view reply, std::vector<ItemsList_Model>& list) {
    for (std::string_view row : service_reply::CutTables(reply)) {
        // A fresh record for each row, appended only once fully read.
        ItemsList_Model r;
        ReadRow(row, r);
        list.push_back(std::move(r));
    }
}

}  // namespace spire::item_replies
