// Item reads: templates, one item's description, inventory, equipment, attribute totals and the
// two kinds of shop list. Columns are named and ordered as the client reads them.
#include <algorithm>
#include <limits>
#include <map>

#include "economy_procedures.h"

namespace spire::gameservice {

using namespace economy;

namespace {

// Yes/no columns go out as these exact words. The tables store such flags as 0 or 1, so callers
// pass a comparison with 0.
const char* Flag(bool on) {
    return on ? "True" : "False";
}

// The owner id of a named player, inside the caller's transaction (the same match as
// LoadPlayer: the folded key and the exact name).
std::optional<long long> PlayerId(ProcedureCall& call, const std::string& name) {
    // The zero is only a starting value for the bound output. Whether a player exists is decided
    // by got_data below, never by looking at the id.
    long long id = 0;
    const std::string key = FoldKey(name);
    call.db.Sql() << "SELECT id FROM players WHERE user_key = :k AND user_name = :n",
        soci::use(key), soci::use(name), soci::into(id);
    // Without this test a name that matches no row would come back as id 0 and be treated as an
    // owner.
    if (!call.db.Sql().got_data()) return std::nullopt;
    return id;
}

// Runs a read of the named player's items: 404 for an unknown name.
template <typename Read>
ProcedureResult ReadOwned(ProcedureCall& call, Read&& read) {
    // The name lookup and the item query share one read transaction, so the id stays valid for the
    // query that uses it. The callback takes the owner id and returns plain rows, which are
    // wrapped as the result here.
    return InTransaction(call.db, Access::Read, [&]() -> ProcedureResult {
        // Every read built on this helper takes the player's name as its first argument.
        const std::optional<long long> owner = PlayerId(call, call.args[0]);
        // This separates an unknown player from a known one who owns nothing: the first is an
        // error result, the second a successful result with no rows.
        if (!owner) return NoAccount();
        return ProcedureResult::Rows(read(*owner));
    });
}

}  // namespace

// Lists the whole catalogue, one row per template in code order. The inner join supplies the
// type's text, so a template shows up only while its type has a row in item_types.
ProcedureResult GetAllItemTemplates(ProcedureCall& call) {
    return InTransaction(call.db, Access::Read, [&] {
        std::vector<Row> rows;
        long long code = 0, type = 0;
        int stackable = 0;
        std::string name, description;
        // The into bindings are matched to the selected columns by position, not by name. A column
        // added to or moved in the SELECT needs the same change in the list of bindings.
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT t.code, t.name, t.type_code, y.description, t.stackable"
                    " FROM item_templates t JOIN item_types y ON y.code = t.type_code"
                    " ORDER BY t.code",
             soci::into(code), soci::into(name), soci::into(type), soci::into(description),
             soci::into(stackable));
        // Called without an argument, execute runs the query but fetches nothing, so the first
        // fetch in the loop delivers the first row. Asking execute to exchange data as well would
        // consume that row before the loop saw it.
        st.execute();
        while (st.fetch()) {
            // Each fetch overwrites the same bound locals, so a new row has to be filled from them
            // before the next fetch.
            Row row;
            row.Add("ItemTemplateCode", code)
                .Add("ItemTemplateName", name)
                .Add("ItemTypeCode", type)
                .Add("ItemTypeDescription", description)
                .Add("Stackable", Flag(stackable != 0));
            rows.push_back(std::move(row));
        }
        return ProcedureResult::Rows(std::move(rows));
    });
}

// Describes one item by its code as a flat table: one row per attribute line, with the item's own
// columns repeated in each. An item with three lines gives three rows that differ only in the
// attribute columns.
ProcedureResult GetItemFullInfo(ProcedureCall& call) {
    const long long code = call.Number(0);
    return InTransaction(call.db, Access::Read, [&]() -> ProcedureResult {
        const std::optional<ItemRow> item = LoadItem(call.db, code, false);
        // A missing item and a missing template both end in the same answer, so the code below can
        // use both values unchecked.
        if (!item) return NoItem();
        const std::optional<TemplateRow> t = LoadTemplate(call.db, item->templateCode);
        if (!t) return NoItem();
        // Builds a fresh copy of the shared columns on each call, because every finished row is
        // moved into the result and can't be used again.
        const auto itemColumns = [&] {
            Row row;
            // The place goes out as its number from ItemPlace, for example 2 for an equipped item.
            row.Add("StoreTypeCode", static_cast<int64_t>(item->place))
                .Add("ItemLevel", item->level)
                .Add("ItemTemplateCode", item->templateCode)
                .Add("ItemTemplateName", t->name);
            return row;
        };
        std::vector<Row> rows;
        std::string name, type;
        long long value = 0;
        int primary = 0;
        // Primary lines first, each group in the order rolled.
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT name, value_type, value, is_primary FROM item_attributes"
                    " WHERE item_code = :c ORDER BY is_primary DESC, line",
             soci::use(code), soci::into(name), soci::into(type), soci::into(value),
             soci::into(primary));
        st.execute();
        while (st.fetch()) {
            Row row = itemColumns();
            row.Add("AttributeName", name)
                .Add("AttributeValueType", type)
                .Add("AttributeValue", value)
                .Add("IsPrimary", Flag(primary != 0));
            rows.push_back(std::move(row));
        }
        // This happens for items whose template belongs to no family, since RollAttributes gives
        // those no lines. The filler row has the same columns as a normal one, so the reader still
        // gets the place, level and template.
        if (rows.empty()) {
            // An item without lines still describes itself, with an empty attribute name.
            Row row = itemColumns();
            row.Add("AttributeName", "")
                .Add("AttributeValueType", "")
                .Add("AttributeValue", 0)
                .Add("IsPrimary", Flag(false));
            rows.push_back(std::move(row));
        }
        return ProcedureResult::Rows(std::move(rows));
    });
}

// Lists what the player carries. The stack size belongs to the single item, while the stackable
// flag, name and type come from its template. Equipped items and those in the personal shop are
// left out by the place filter.
ProcedureResult GetInventory(ProcedureCall& call) {
    return ReadOwned(call, [&](long long owner) {
        std::vector<Row> rows;
        long long code = 0, templateCode = 0, stack = 0, type = 0;
        int stackable = 0;
        std::string name;
        // The place needs a named variable because soci::use keeps a reference to its argument,
        // which must still be alive when the statement executes. A temporary made inside the call
        // would be gone by then.
        const int place = static_cast<int>(ItemPlace::Inventory);
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT i.code, i.template_code, i.stack, t.stackable, t.name, t.type_code"
                    " FROM items i JOIN item_templates t ON t.code = i.template_code"
                    " WHERE i.owner_id = :o AND i.place = :p ORDER BY i.code",
             soci::use(owner), soci::use(place), soci::into(code), soci::into(templateCode),
             soci::into(stack), soci::into(stackable), soci::into(name), soci::into(type));
        st.execute();
        while (st.fetch()) {
            Row row;
            row.Add("ItemCode", code)
                .Add("ItemTemplateCode", templateCode)
                .Add("Stack", stack)
                .Add("Stackable", Flag(stackable != 0))
                .Add("ItemTemplateName", name)
                .Add("ItemTypeCode", type);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

// Lists worn items with their codes and type only. The table allows one item per owner and slot,
// so there is never more than one row for a slot.
ProcedureResult GetEquips(ProcedureCall& call) {
    return ReadOwned(call, [&](long long owner) {
        std::vector<Row> rows;
        long long code = 0, templateCode = 0, type = 0;
        const int place = static_cast<int>(ItemPlace::Equipped);
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT i.code, i.template_code, t.type_code"
                    " FROM items i JOIN item_templates t ON t.code = i.template_code"
                    " WHERE i.owner_id = :o AND i.place = :p ORDER BY i.code",
             soci::use(owner), soci::use(place), soci::into(code), soci::into(templateCode),
             soci::into(type));
        st.execute();
        while (st.fetch()) {
            Row row;
            row.Add("ItemCode", code)
                .Add("ItemTemplateCode", templateCode)
                .Add("ItemTypeCode", type);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

// Adds up the attribute lines of worn items separately for each class in the rules. For example,
// if class A counts type 13 and two worn items of that type have lines named X with 5 and 7, the
// result has one row "A-X" with 12.
ProcedureResult GetEquipItemsAttributes(ProcedureCall& call) {
    const EconomyRules& rules = call.state.rules.economy;
    return ReadOwned(call, [&](long long owner) {
        // Key "<class>-<attribute>": the lines of every equipped item whose type counts for the
        // class, added up (one name has one value type, so the sum is meaningful).
        std::map<std::string, long long> totals;
        long long type = 0, value = 0;
        std::string name;
        const int place = static_cast<int>(ItemPlace::Equipped);
        soci::statement st =
            (call.db.Sql().prepare << "SELECT t.type_code, a.name, a.value FROM items i"
                                      " JOIN item_templates t ON t.code = i.template_code"
                                      " JOIN item_attributes a ON a.item_code = i.code"
                                      " WHERE i.owner_id = :o AND i.place = :p",
             soci::use(owner), soci::use(place), soci::into(type), soci::into(name),
             soci::into(value));
        st.execute();
        while (st.fetch()) {
            // There is no break here on purpose of the result: a type listed by several classes
            // adds its value to each of them, and a type listed by none adds to nothing.
            for (const ClassTypes& c : rules.classes) {
                if (std::find(c.itemTypes.begin(), c.itemTypes.end(), type) != c.itemTypes.end())
                    totals[c.className + "-" + name] += value;
            }
        }
        std::vector<Row> rows;
        // The map iterates in key order, so the rows come out sorted by name although the query
        // has no ORDER BY. The sum is kept in 64 bits and capped only here: two lines of
        // 2147483647 add up to 4294967294 and are reported as 2147483647.
        for (const auto& [key, total] : totals) {
            Row row;
            // The client reads totals as 32-bit numbers.
            row.Add("AttributeName", key)
                .Add("TotalValue", std::min<long long>(total, std::numeric_limits<int32_t>::max()));
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

// Lists a merchant's offers in their stored line order. Offers are templates at a level, not
// existing items, so there is no item code to return. A shop id without offers gives an empty
// list, not an error.
ProcedureResult GetShopItems(ProcedureCall& call) {
    const long long shop = call.Number(0);
    return InTransaction(call.db, Access::Read, [&] {
        std::vector<Row> rows;
        long long templateCode = 0, level = 0, gold = 0, soul = 0, ruby = 0;
        std::string name;
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT t.name, o.template_code, o.item_level, o.gold_price, o.soul_price,"
                    " o.ruby_price FROM merchant_offers o"
                    " JOIN item_templates t ON t.code = o.template_code"
                    " WHERE o.shop_id = :s ORDER BY o.line",
             soci::use(shop), soci::into(name), soci::into(templateCode), soci::into(level),
             soci::into(gold), soci::into(soul), soci::into(ruby));
        st.execute();
        while (st.fetch()) {
            Row row;
            // The three prices are separate columns and one offer can use several: the seeded
            // offer for template 37 reads 1500 gold, 50 soul and 0 ruby.
            row.Add("ItemTemplateName", name)
                .Add("ItemTemplateCode", templateCode)
                .Add("ItemLevel", level)
                .Add("IsBuy", Flag(true))
                .Add("GoldPrice", gold)
                .Add("SoulPrice", soul)
                .Add("RubyPrice", ruby);
            rows.push_back(std::move(row));
        }
        return ProcedureResult::Rows(std::move(rows));
    });
}

// Lists the items a player has put in their own shop. Unlike merchant offers these are real items,
// so each row also carries its item code, and the level and prices are read from the item itself.
ProcedureResult GetShopItemsPersonal(ProcedureCall& call) {
    return ReadOwned(call, [&](long long owner) {
        std::vector<Row> rows;
        long long code = 0, templateCode = 0, level = 0, gold = 0, soul = 0, ruby = 0;
        std::string name;
        const int place = static_cast<int>(ItemPlace::Shop);
        soci::statement st =
            (call.db.Sql().prepare
                 << "SELECT t.name, i.code, i.template_code, i.item_level, i.gold_price,"
                    " i.soul_price, i.ruby_price FROM items i"
                    " JOIN item_templates t ON t.code = i.template_code"
                    " WHERE i.owner_id = :o AND i.place = :p ORDER BY i.code",
             soci::use(owner), soci::use(place), soci::into(name), soci::into(code),
             soci::into(templateCode), soci::into(level), soci::into(gold), soci::into(soul),
             soci::into(ruby));
        st.execute();
        while (st.fetch()) {
            Row row;
            row.Add("ItemTemplateName", name)
                .Add("ItemCode", code)
                .Add("ItemTemplateCode", templateCode)
                .Add("ItemLevel", level)
                .Add("IsBuy", Flag(true))
                .Add("GoldPrice", gold)
                .Add("SoulPrice", soul)
                .Add("RubyPrice", ruby);
            rows.push_back(std::move(row));
        }
        return rows;
    });
}

}  // namespace spire::gameservice
