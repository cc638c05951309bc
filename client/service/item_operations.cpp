// Item operations: the lists they read go into GameData or the player's lists passed in, each
// replaced as a whole and only once the whole reply has been read.
#include "engine/core/debug.h"
#include "model/game_data.h"
#include "model/player_item_lists.h"
#include "service/item_replies.h"
#include "service/operation_request.h"
#include "service/service_reply.h"
#include "service/service_worker.h"

namespace spire {
namespace {

namespace replies = item_replies;

}  // namespace

std::vector<GetItemFullInfo_Return> ServiceWorker::GetItemFullInfo(int32_t ItemCode) {
    // Returns the records to the caller and leaves GameData and the player's lists alone.
    return replies::ReadItemFullInfo(Fetch(Request<"GetItemFullInfo">(ItemCode)));
}

const std::vector<ItemsList_Model>& ServiceWorker::GetAllItemsTemplate() {
    // Fetched before the list is cleared, so an exception from Fetch leaves the old templates in
    // place.
    const std::string reply = Fetch(Request<"GetAllItemsTemplate">());
    // The new list is in place before any row is read: a bad row leaves the rows before it.
    GameData::ItemsList.clear();
    replies::ReadTemplates(reply, GameData::ItemsList);
    // A reference to the shared list itself: the next call clears it, which invalidates references
    // and iterators to its elements.
    return GameData::ItemsList;
}

int32_t ServiceWorker::GetShopItemsPersonal_Count(std::string_view username,
                                                  PlayerItemLists* /*curr*/) {
    const std::string reply = Fetch(Request<"GetShopItemsPersonal_Count">(username));
    // Uses the same procedure as GetShopItemsPersonal but only counts the tables of the reply, so
    // no column is parsed and a malformed number in a row does not matter. The list parameter is
    // unnamed because nothing is stored.
    return static_cast<int32_t>(service_reply::CountTables(reply));
}

Routine ServiceWorker::GetShopItemsPersonal(std::string username, PlayerItemLists* curr) {
    // Personal-shop offers are read with their ItemCode, unlike the merchant's in
    // GetShopItemsInventory.
    auto list = replies::ReadShopItems(Fetch(Request<"GetShopItemsPersonal">(username)),
                                       replies::Offers::PersonalShop);
    // With a null `curr` the request is still made and its reply parsed, then the list is dropped.
    // Otherwise `curr` must stay alive until this assignment.
    if (curr) curr->shopItemsSelected = std::move(list);
    co_await WaitNextFrame();
}

Routine ServiceWorker::GetShopItemsInventory(std::string username, int32_t ShopID,
                                             PlayerItemLists* curr) {
    // The request leaves the user name out.
    auto list = replies::ReadShopItems(Fetch(Request<"GetShopItemsInventory">(username, ShopID)),
                                       replies::Offers::Merchant);
    // Goes into shopItems, while GetShopItemsPersonal fills shopItemsSelected, so loading one shop
    // does not overwrite the other.
    if (curr) curr->shopItems = std::move(list);
    co_await WaitNextFrame();
}

Routine ServiceWorker::GetPlayerInventory(std::string username, PlayerItemLists* curr) {
    // Parsed into a local first: a ParseError leaves the routine before myInventory is touched.
    auto list = replies::ReadInventory(Fetch(Request<"GetPlayerInventory">(username)));
    if (curr) curr->myInventory = std::move(list);
    co_await WaitNextFrame();
}

Routine ServiceWorker::GetPlayerEquips(std::string username, PlayerItemLists* curr) {
    auto list = replies::ReadEquips(Fetch(Request<"GetPlayerEquips">(username)));
    if (curr) curr->myEquips = std::move(list);
    co_await WaitNextFrame();
}

Routine ServiceWorker::GetEquippedItemsAttributes(std::string username, PlayerItemLists* curr) {
    auto totals =
        replies::ReadAttributeTotals(Fetch(Request<"GetEquippedItemsAttributes">(username)));
    // A repeated attribute name has already thrown in ReadAttributeTotals, so the old totals stay
    // in that case.
    if (curr) curr->EquippedItemsAttributes = std::move(totals);
    co_await WaitNextFrame();
}

void ServiceWorker::EquipItem(int32_t ItemCode) {
    // Takes no player lists and updates none; a caller that shows the inventory or the equipment
    // has to load them again to see the change. The same holds for the other item actions below.
    Fetch(Request<"EquipItem">(ItemCode));
}

void ServiceWorker::UnequipItem(int32_t ItemCode) {
    Fetch(Request<"UnequipItem">(ItemCode));
}

void ServiceWorker::ConsumeItem(int32_t ItemCode) {
    Fetch(Request<"ConsumeItem">(ItemCode));
}

void ServiceWorker::DestroyItem(int32_t ItemCode) {
    Fetch(Request<"DestroyItem">(ItemCode));
}

Routine ServiceWorker::DestroyItem_MT(int32_t ItemCode) {
    // Runs the same procedure as DestroyItem under an entry with the awaiting mode.
    Fetch(Request<"DestroyItem_MT">(ItemCode));
    co_await WaitNextFrame();
}

void ServiceWorker::RecycleItem(int32_t ItemCode) {
    Fetch(Request<"RecycleItem">(ItemCode));
}

void ServiceWorker::PlayerStoreItem(int32_t ItemCode, int32_t gold, int32_t soul, int32_t ruby) {
    // The three prices are all 32-bit, so only the order gold, soul, ruby keeps them apart.
    Fetch(Request<"PlayerStoreItem">(ItemCode, gold, soul, ruby));
}

Routine ServiceWorker::PlayerDropNewItemFromMob(std::string username, int32_t ItemLevel,
                                                int32_t ItemTemplateCode) {
    // Send instead of Fetch: the index marks this operation unawaited, and no reply is used here.
    // The later operations of this file do the same.
    Send(Request<"PlayerDropNewItemFromMob">(username, ItemLevel, ItemTemplateCode));
    co_await WaitNextFrame();
}

Routine ServiceWorker::PlayerPickExistingItme(std::string username, int32_t ItemCode) {
    // Built once and used for both the log and the sending, so the logged parameters are the ones
    // that go out.
    const OperationRequest request = Request<"PlayerPickExistingItme">(username, ItemCode);
    // The request without the address and the credentials.
    Debug::Log(std::string(request.procedure) + " " + request.parameters);
    Send(request);
    co_await WaitNextFrame();
}

Routine ServiceWorker::PlayerCreateNewItem(std::string username, int32_t ItemLevel,
                                           int32_t ItemTemplateCode) {
    // Level before template code, both 32-bit; swapped they would still compile.
    Send(Request<"PlayerCreateNewItem">(username, ItemLevel, ItemTemplateCode));
    co_await WaitNextFrame();
}

Routine ServiceWorker::PlayerBuyStackables(std::string username, int32_t ItemLevel,
                                           int32_t ItemTemplateCode, int32_t count) {
    Send(Request<"PlayerBuyStackables">(username, ItemLevel, ItemTemplateCode, count));
    co_await WaitNextFrame();
}

Routine ServiceWorker::PlayerCollectItem(std::string username, int32_t ItemCode,
                                         int32_t ItemTemplateCode, int32_t newStack) {
    // Here the item's own code comes first and the template code second, unlike in
    // PlayerCreateNewItem, where the level leads.
    Send(Request<"PlayerCollectItem">(username, ItemCode, ItemTemplateCode, newStack));
    co_await WaitNextFrame();
}

}  // namespace spire
