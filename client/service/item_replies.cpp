#include "service/item_replies.h"

#include "engine/core/numbers.h"
#include "service/service_reply.h"

namespace spire::item_replies {
namespace {

using service_reply::CutTables;
using service_reply::ReadBool;
using service_reply::ReadInt;
using service_reply::ReadText;

}  // namespace

std::vector<InventoryModel> ReadInventory(std::string_view reply) {
    std::vector<InventoryModel> list;
    const std::vector<std::string_view> rows = CutTables(reply);
    list.reserve(rows.size());
    for (std::string_view row : rows) {
        InventoryModel& r = list.emplace_back();
        r.ItemCode = ReadInt(row, "ItemCode");
        r.ItemTemplateCode = ReadInt(row, "ItemTemplateCode");
        r.Stack = ReadInt(row, "Stack");
        r.Stackable = ReadBool(row, "Stackable");
        r.ItemTemplateName = ReadText(row, "ItemTemplateName");
        r.ItemTypeCode = ReadInt(row, "ItemTypeCode");
    }
    return list;
}

std::vector<EquippedInventoryModel> ReadEquips(std::string_view reply) {
    std::vector<EquippedInventoryModel> list;
    for (std::string_view row : CutTables(reply)) {
        list.push_back({ReadInt(row, "ItemCode"), ReadInt(row, "ItemTemplateCode"),
                        ReadInt(row, "ItemTypeCode")});
    }
    return list;
}

std::vector<ShopItemModel> ReadShopItems(std::string_view reply, Offers kind) {
    std::vector<ShopItemModel> list;
    for (std::string_view row : CutTables(reply)) {
        ShopItemModel& r = list.emplace_back();
        r.ItemTemplateName = ReadText(row, "ItemTemplateName");
        if (kind == Offers::PersonalShop) r.ItemCode = ReadInt(row, "ItemCode");
        r.ItemTemplateCode = ReadInt(row, "ItemTemplateCode");
        r.ItemLevel = ReadInt(row, "ItemLevel");
        r.IsBuy = ReadBool(row, "IsBuy");
        r.GoldPrice = ReadInt(row, "GoldPrice");
        r.SoulPrice = ReadInt(row, "SoulPrice");
        r.RubyPrice = ReadInt(row, "RubyPrice");
    }
    return list;
}

EquippedItemsAttributesMap ReadAttributeTotals(std::string_view reply) {
    EquippedItemsAttributesMap totals;
    for (std::string_view row : CutTables(reply)) {
        std::string name = ReadText(row, "AttributeName");
        const int32_t value = ReadInt(row, "TotalValue");
        if (!totals.emplace(name, value).second)
            throw ParseError("reply names the attribute \"" + name + "\" twice", name);
    }
    return totals;
}

std::vector<GetItemFullInfo_Return> ReadItemFullInfo(std::string_view reply) {
    std::vector<GetItemFullInfo_Return> records;
    for (std::string_view row : CutTables(reply)) {
        GetItemFullInfo_Return& r = records.emplace_back();
        r.StoreTypeCode = ReadInt(row, "StoreTypeCode");
        r.ItemLevel = ReadInt(row, "ItemLevel");
        r.ItemTemplateCode = ReadInt(row, "ItemTemplateCode");
        r.ItemTemplateName = ReadText(row, "ItemTemplateName");
        r.AttributeName = ReadText(row, "AttributeName");
        r.AttributeValueType = ReadText(row, "AttributeValueType");
        r.AttributeValue = ReadInt(row, "AttributeValue");
        r.IsPrimary = ReadBool(row, "IsPrimary");
    }
    return records;
}

void ReadTemplates(std::string_view reply, std::vector<ItemsList_Model>& list) {
    for (std::string_view row : CutTables(reply)) {
        ItemsList_Model r;
        r.ItemTemplateCode = ReadInt(row, "ItemTemplateCode");
        r.ItemTemplateName = ReadText(row, "ItemTemplateName");
        r.ItemTypeCode = ReadInt(row, "ItemTypeCode");
        r.ItemTypeDescription = ReadText(row, "ItemTypeDescription");
        r.Stackable = ReadBool(row, "Stackable");
        list.push_back(std::move(r));
    }
}

}  // namespace spire::item_replies
