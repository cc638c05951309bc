#pragma once
// Internal: reads and writes of items, their attribute lines and templates. Every function runs
// inside the caller's transaction; none opens one.
#include <optional>
#include <string>
#include <vector>

#include "db.h"
#include "gameservice/economy_rules.h"
#include "item_rolls.h"
#include "item_schema.h"
#include "player_store.h"

namespace spire::gameservice {

struct TemplateRow {
    long long code = 0;
    std::string name;
    long long typeCode = 0;
    std::string typeDescription;
    bool stackable = false;
};

struct ItemRow {
    long long code = 0;
    long long templateCode = 0;
    long long level = 0;
    long long stack = 1;
    ItemPlace place = ItemPlace::Floor;
    long long ownerId = 0;                                  // 0 on the floor
    std::string ownerName;                                  // "" on the floor
    long long goldPrice = 0, soulPrice = 0, rubyPrice = 0;  // non-zero only in a shop
};

std::optional<TemplateRow> LoadTemplate(DbSession& db, long long code);

// The item with this code; with `forUpdate` its row is locked (PostgreSQL).
std::optional<ItemRow> LoadItem(DbSession& db, long long code, bool forUpdate);

// Entries in the owner's inventory (stacks count once), and in the owner's shop.
long long CountPlace(DbSession& db, long long ownerId, ItemPlace place);

// How many inventory entries the player may hold: the bought slots plus one per
// `baseLevelsPerInventorySlot` base levels.
long long InventoryCapacity(const PlayerRow& player, const EconomyRules& rules);

// A new item in the owner's inventory with the given lines; returns its code, or 0 when the
// code would no longer fit 32 bits (nothing is inserted then).
long long InsertItem(DbSession& db, long long ownerId, long long templateCode, long long level,
                     long long stack, const std::vector<AttributeLine>& lines);

// Replaces the item's secondary lines (its primary lines stay).
void ReplaceSecondaryLines(DbSession& db, long long code, const std::vector<AttributeLine>& lines);

long long CountSecondaryLines(DbSession& db, long long code);

// Moves the item only if it is still where `from` says (place and owner): the conditional move
// that lets one of two racing requests win. Prices are set as given (non-zero only in a shop);
// the equip slot is set for Equipped and cleared otherwise. True when the item moved.
struct ItemMove {
    ItemPlace place;
    long long ownerId = 0;  // 0: the floor
    long long equipSlot = 0;
    long long gold = 0, soul = 0, ruby = 0;
};
bool MoveItem(DbSession& db, const ItemRow& from, const ItemMove& to);

// Keeps the owner's shop counter (the record's CurrentShopSlot) equal to the shop's contents.
void RecountShop(DbSession& db, long long ownerId);

// Locks the named players for the rest of the transaction, in one fixed order (so two requests
// locking the same two players never deadlock). Missing names are skipped.
void LockPlayersInOrder(DbSession& db, std::vector<std::string> names);

}  // namespace spire::gameservice
