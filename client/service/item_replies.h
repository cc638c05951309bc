#pragma once
// Reading the item replies of the game service into records. Each reads the whole reply first
// and throws ParseError (naming the column) at the first malformed number or flag.
#include <string_view>
#include <vector>

#include "model/equipped_attributes.h"
#include "model/item_records.h"
#include "service/service_records.h"

namespace spire::item_replies {

std::vector<InventoryModel> ReadInventory(std::string_view reply);
std::vector<EquippedInventoryModel> ReadEquips(std::string_view reply);
// Merchant offers carry no item code (it stays 0); personal-shop offers do.
enum class Offers { Merchant, PersonalShop };
std::vector<ShopItemModel> ReadShopItems(std::string_view reply, Offers kind);
// Also throws ParseError when an attribute name repeats.
EquippedItemsAttributesMap ReadAttributeTotals(std::string_view reply);
std::vector<GetItemFullInfo_Return> ReadItemFullInfo(std::string_view reply);
// Appends to `list` row by row, so a bad row leaves the rows before it.
void ReadTemplates(std::string_view reply, std::vector<ItemsList_Model>& list);

}  // namespace spire::item_replies
