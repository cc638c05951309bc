/*
 * Runs the SQL for items, their numbered attribute lines and the shop counter on the caller's
 * session. An item is usually read first and changed second: LoadItem returns the place and owner
 * it saw, and MoveItem puts both into its WHERE clause, so a stale read makes the move fail
 * instead of overwriting. An item without an owner is NULL in the table and 0 in the structs, and
 * both functions translate between the two. LockPlayersInOrder takes player row locks through
 * LoadPlayer.
 */
#include "item_store.h"

#include <algorithm>
#include <limits>

namespace spire::gameservice {

// The inner join means a template whose type has no item_types row comes back as nullopt, just
// like an unknown code.
std::optional<TemplateRow> LoadTemplate(DbSession& db, long long code) {
    TemplateRow t;
    int stackable = 0;
    soci::indicator found = soci::i_null;
    db.Sql() << "SELECT t.code, t.name, t.type_code, y.description, t.stackable"
                " FROM item_templates t JOIN item_types y ON y.code = t.type_code"
                " WHERE t.code = :c",
        soci::use(code), soci::into(t.code, found), soci::into(t.name), soci::into(t.typeCode),
        soci::into(t.typeDescription), soci::into(stackable);
    if (!db.Sql().got_data() || found != soci::i_ok) return std::nullopt;
    t.stackable = stackable != 0;
    return t;
}

// The LEFT JOIN keeps items without an owner in the result; an inner join would report an item on
// the floor as missing.
std::optional<ItemRow> LoadItem(DbSession& db, long long code, bool forUpdate) {
    ItemRow item;
    int place = 0;
    long long owner = 0;
    // SOCI throws when it fetches NULL without an indicator, so the two columns that are NULL for
    // an unowned item each get one.
    soci::indicator ownerInd = soci::i_null;
    soci::indicator nameInd = soci::i_null;
    std::string query =
        "SELECT i.code, i.template_code, i.item_level, i.stack, i.place, i.owner_id, p.user_name,"
        " i.gold_price, i.soul_price, i.ruby_price FROM items i LEFT JOIN players p ON p.id = "
        "i.owner_id WHERE i.code = :c";
    // Only the item's row: a template or an owner row locked here would serialise unrelated work.
    if (forUpdate && db.GetBackend() == Backend::Postgres) query += " FOR UPDATE OF i";
    db.Sql() << query, soci::use(code), soci::into(item.code), soci::into(item.templateCode),
        soci::into(item.level), soci::into(item.stack), soci::into(place),
        soci::into(owner, ownerInd), soci::into(item.ownerName, nameInd),
        soci::into(item.goldPrice), soci::into(item.soulPrice), soci::into(item.rubyPrice);
    if (!db.Sql().got_data()) return std::nullopt;
    item.place = static_cast<ItemPlace>(place);
    // NULL becomes 0 here, the value MoveItem's condition expects for an item without an owner.
    item.ownerId = ownerInd == soci::i_ok ? owner : 0;
    if (nameInd != soci::i_ok) item.ownerName.clear();
    return item;
}

long long CountPlace(DbSession& db, long long ownerId, ItemPlace place) {
    long long count = 0;
    const int p = static_cast<int>(place);
    db.Sql() << "SELECT COUNT(*) FROM items WHERE owner_id = :o AND place = :p", soci::use(ownerId),
        soci::use(p), soci::into(count);
    return count;
}

// Integer division drops the remainder: 20 bought slots, base level 57 and 10 levels per slot give
// 20 + 5 = 25. The divisor must not be zero.
long long InventoryCapacity(const PlayerRow& player, const EconomyRules& rules) {
    return player.inventorySlots + player.level[0] / rules.baseLevelsPerInventorySlot;
}

// Writes the item first, because its attribute lines need the generated code. Prices and equip
// slot are not named in the INSERT and take their column defaults.
long long InsertItem(DbSession& db, long long ownerId, long long templateCode, long long level,
                     long long stack, const std::vector<AttributeLine>& lines) {
    soci::session& sql = db.Sql();
    const int place = static_cast<int>(ItemPlace::Inventory);
    long long code = 0;
    sql << "INSERT INTO items (template_code, item_level, stack, place, owner_id)"
           " VALUES (:t, :l, :s, :p, :o) RETURNING code",
        soci::use(templateCode), soci::use(level), soci::use(stack), soci::use(place),
        soci::use(ownerId), soci::into(code);
    // The largest code kept is 2147483647; for 2147483648 the new row is deleted again before any
    // line refers to it, and the caller must treat the returned 0 as failure.
    if (code > std::numeric_limits<int32_t>::max()) {
        // The client reads item codes as 32-bit numbers: a larger one could never be named.
        sql << "DELETE FROM items WHERE code = :c", soci::use(code);
        return 0;
    }
    // Lines are numbered from 1 in the order of the vector.
    int line = 0;
    for (const AttributeLine& a : lines) {
        const int primary = a.primary ? 1 : 0;
        ++line;
        sql << "INSERT INTO item_attributes (item_code, line, name, value_type, value, is_primary)"
               " VALUES (:c, :n, :name, :type, :v, :p)",
            soci::use(code), soci::use(line), soci::use(a.name), soci::use(a.valueType),
            soci::use(a.value), soci::use(primary);
    }
    return code;
}

void ReplaceSecondaryLines(DbSession& db, long long code, const std::vector<AttributeLine>& lines) {
    soci::session& sql = db.Sql();
    sql << "DELETE FROM item_attributes WHERE item_code = :c AND is_primary = 0", soci::use(code);
    long long last = 0;
    soci::indicator ind = soci::i_null;
    sql << "SELECT MAX(line) FROM item_attributes WHERE item_code = :c", soci::use(code),
        soci::into(last, ind);
    // MAX over no rows yields one row holding NULL, so an item without primary lines starts again
    // at 1.
    int line = ind == soci::i_ok ? static_cast<int>(last) : 0;
    for (const AttributeLine& a : lines) {
        ++line;
        // is_primary is a literal 0, so the `primary` flag of the passed lines has no effect here.
        sql << "INSERT INTO item_attributes (item_code, line, name, value_type, value, is_primary)"
               " VALUES (:c, :n, :name, :type, :v, 0)",
            soci::use(code), soci::use(line), soci::use(a.name), soci::use(a.valueType),
            soci::use(a.value);
    }
}

long long CountSecondaryLines(DbSession& db, long long code) {
    long long count = 0;
    db.Sql() << "SELECT COUNT(*) FROM item_attributes WHERE item_code = :c AND is_primary = 0",
        soci::use(code), soci::into(count);
    return count;
}

// If two requests both read an item on the floor, the first UPDATE changes its place; the second
// then matches no row and gets false. The caller must check the result before acting on the move.
bool MoveItem(DbSession& db, const ItemRow& from, const ItemMove& to) {
    const int fromPlace = static_cast<int>(from.place);
    const int toPlace = static_cast<int>(to.place);
    // The reverse of LoadItem's mapping: owner 0 is stored as NULL.
    soci::indicator ownerInd = to.ownerId == 0 ? soci::i_null : soci::i_ok;
    soci::indicator slotInd = to.place == ItemPlace::Equipped ? soci::i_ok : soci::i_null;
    long long ownerId = to.ownerId;
    long long slot = to.equipSlot;
    long long code = from.code;
    // Bound twice below, once per placeholder. For an item on the floor it is 0: `owner_id = 0` is
    // not true for NULL, so the second half of the condition has to match.
    long long fromOwner = from.ownerId;
    long long gold = to.gold, soul = to.soul, ruby = to.ruby;
    // The WHERE clause is the condition: the item must still be exactly where it was read.
    soci::statement st =
        (db.Sql().prepare << "UPDATE items SET place = :tp, owner_id = :to, equip_slot = :slot,"
                             " gold_price = :g, soul_price = :s, ruby_price = :r"
                             " WHERE code = :c AND place = :fp"
                             " AND (owner_id = :fo OR (owner_id IS NULL AND :fo2 = 0))",
         soci::use(toPlace), soci::use(ownerId, ownerInd), soci::use(slot, slotInd),
         soci::use(gold), soci::use(soul), soci::use(ruby), soci::use(code), soci::use(fromPlace),
         soci::use(fromOwner), soci::use(fromOwner));
    st.execute(true);
    return st.get_affected_rows() == 1;
}

// Counts afresh instead of adding or subtracting one, so repeated calls do no harm. Call it after
// the move; a PlayerRow loaded earlier still holds the old counter, and SavePlayer would write
// that back.
void RecountShop(DbSession& db, long long ownerId) {
    const int shop = static_cast<int>(ItemPlace::Shop);
    db.Sql() << "UPDATE players SET current_shop_slots ="
                " (SELECT COUNT(*) FROM items WHERE owner_id = :o AND place = :p) WHERE id = :o2",
        soci::use(ownerId), soci::use(shop), soci::use(ownerId);
}

void LockPlayersInOrder(DbSession& db, std::vector<std::string> names) {
    // Sorting by folded key puts "Bob" after "alice". Comparing the raw spelling on a tie keeps
    // equal strings adjacent, which std::unique needs to drop repeats.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string ka = FoldKey(a);
        const std::string kb = FoldKey(b);
        return ka != kb ? ka < kb : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
        // Only the lock matters, so the loaded row is discarded. Empty names, such as the
        // ownerName of an item on the floor, are skipped.
        if (!name.empty()) LoadPlayer(db, name, true);
    }
}

}  // namespace spire::gameservice
