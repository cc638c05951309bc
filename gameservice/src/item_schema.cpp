// The items' schema and seed data. The statements are built from the constant tables below, never
// from a request.
#include "item_schema.h"

#include <string>

namespace spire::gameservice {

namespace {

// One row of item_types. The code is what a template's type refers to.
struct ItemType {
    int code;
    const char* description;
};

// Types 2-4 and 8-13 are the client's equip slots; the others are never worn.
constexpr ItemType kItemTypes[] = {
    {1, "Potion"}, {2, "Sword"},    {3, "Bow"},       {4, "Wand"}, {5, "Bag"},
    {6, "Key"},    {7, "Material"}, {8, "Gloves"},    {9, "Hat"},  {10, "Chestplate"},
    {11, "Pants"}, {12, "Boots"},   {13, "Off-hand"},
};

// The name is an owned string because many names are put together at run time from a set, tier or
// rank, so this table is built by a function instead of being a constant.
struct Template {
    int code;
    std::string name;
    int type;
    bool stackable;
};

// Builds the full template list for codes 1 to 112. Some codes are written out and others come
// from a running counter, so the blocks must meet exactly: code is the primary key, and an overlap
// would make an insert fail.
std::vector<Template> Templates() {
    std::vector<Template> t;
    // Stacking is off unless asked for, and only the potions (1, 2 and 46 to 49) ask for it.
    const auto add = [&t](int code, std::string name, int type, bool stackable = false) {
        t.push_back({code, std::move(name), type, stackable});
    };
    add(1, "Small Health Potion", 1, true);
    add(2, "Small Mana Potion", 1, true);
    add(3, "Iron Sword", 2);
    add(4, "Hunting Bow", 3);
    add(5, "Oak Wand", 4);
    add(6, "Training Sword", 2);
    add(7, "Training Bow", 3);
    add(8, "Training Wand", 4);
    // 9-33: five armour sets, each chestplate, gloves, pants, boots, hat.
    const char* sets[] = {"Cloth", "Leather", "Chain", "Plate", "Dragon"};
    const std::pair<const char*, int> pieces[] = {
        {"Chestplate", 10}, {"Gloves", 8}, {"Pants", 11}, {"Boots", 12}, {"Hat", 9}};
    // The counter runs on through both loops below. Five sets of five pieces use 9 to 33, which
    // leaves it at 34 for the weapon tiers, and four tiers of three end at 45, just before the
    // fixed code 46.
    int code = 9;
    for (const char* set : sets) {
        // The order of the pieces decides the codes: the set at position k, counted from 0, starts
        // at 9 + 5k. The Dragon Chestplate is therefore 29, the code the merchant's offer uses, so
        // reordering sets or pieces would change what is sold.
        for (const auto& [piece, type] : pieces) add(code++, std::string(set) + " " + piece, type);
    }
    // 34-45: four tiers of sword, bow and wand.
    for (const char* tier : {"Steel", "Knight", "Royal", "Mythic"}) {
        // Within a tier the order is sword, bow, wand, so Steel takes 34 to 36 and Knight 37 to
        // 39.
        add(code++, std::string(tier) + " Sword", 2);
        add(code++, std::string(tier) + " Bow", 3);
        add(code++, std::string(tier) + " Wand", 4);
    }
    add(46, "Health Potion", 1, true);
    add(47, "Mana Potion", 1, true);
    add(48, "Great Health Potion", 1, true);
    add(49, "Great Mana Potion", 1, true);
    const char* ranks[] = {"I", "II", "III", "IV", "V"};
    const auto series = [&](int first, const char* name, int type) {
        for (int i = 0; i < 5; ++i) add(first + i, std::string(name) + " " + ranks[i], type);
    };
    series(50, "Life Charm", 13);
    series(55, "Mana Charm", 13);
    series(60, "Swift Boots", 12);
    series(65, "Scholar Charm", 13);
    // 70-75 as first shipped: melee tokens except 72, a plain item (step 3 makes 72 a token).
    int rank = 0;
    for (int c = 70; c <= 75; ++c) {
        if (c == 72) {
            add(c, "Broken Token", 7);
        } else {
            add(c, std::string("Warrior Token ") + ranks[rank++], 13);
        }
    }
    series(76, "Hunter Token", 13);
    series(81, "Sage Token", 13);
    series(86, "Guardian Token", 13);
    // The counter is set again because it still stands at 46 after the weapon tiers. The shields
    // take 91 to 95, up to the fixed code 96.
    code = 91;
    for (const char* shield : {"Wooden", "Iron", "Knight", "Royal", "Mythic"})
        add(code++, std::string(shield) + " Shield", 13);
    add(96, "Elder Sword", 2);
    add(97, "Elder Bow", 3);
    add(98, "Elder Wand", 4);
    add(99, "Elder Axe", 2);
    add(100, "Elder Staff", 4);
    add(101, "Rune Blade", 2);
    add(102, "Rune Bow", 3);
    add(103, "Rune Wand", 4);
    add(104, "Rune Axe", 2);
    add(105, "Rune Crossbow", 3);
    add(106, "Rusty Sword", 2);
    add(107, "Rusty Bow", 3);
    add(108, "Rusty Wand", 4);
    // Bags hold their level in their currency; a key opens a dungeon of its level.
    add(109, "Soul Bag", 5);
    add(110, "Gold Bag", 5);
    add(111, "Ruby Bag", 5);
    add(112, "Dungeon Key", 6);
    return t;
}

// One merchant offer: a template at a level with a price in each currency, where 0 means that
// currency isn't charged. The template code must exist in Templates(), because merchant_offers
// refers to item_templates.
struct Offer {
    int templateCode;
    int level;
    int gold, soul, ruby;
};

// The gear merchant (shop 1): potions by the unit, then equipment by tier.
constexpr Offer kGearMerchant[] = {
    {1, 0, 10, 0, 0},       {2, 0, 10, 0, 0},      {46, 0, 25, 0, 0},      {47, 0, 25, 0, 0},
    {48, 0, 60, 0, 0},      {49, 0, 60, 0, 0},     {3, 1, 100, 0, 0},      {4, 1, 100, 0, 0},
    {5, 1, 100, 0, 0},      {9, 1, 80, 0, 0},      {10, 1, 60, 0, 0},      {11, 1, 70, 0, 0},
    {12, 1, 60, 0, 0},      {13, 1, 60, 0, 0},     {91, 5, 200, 0, 0},     {14, 10, 400, 0, 0},
    {15, 10, 300, 0, 0},    {16, 10, 350, 0, 0},   {17, 10, 300, 0, 0},    {18, 10, 300, 0, 0},
    {34, 10, 500, 0, 0},    {35, 10, 500, 0, 0},   {36, 10, 500, 0, 0},    {50, 5, 300, 0, 0},
    {55, 5, 300, 0, 0},     {60, 5, 300, 0, 0},    {65, 5, 0, 50, 0},      {37, 20, 1500, 50, 0},
    {38, 20, 1500, 50, 0},  {39, 20, 1500, 50, 0}, {40, 30, 3000, 100, 0}, {41, 30, 3000, 100, 0},
    {42, 30, 3000, 100, 0}, {29, 50, 0, 0, 200},   {112, 10, 0, 0, 50},
};

// Makes a SQL string literal, doubling each single quote so that it doesn't end the literal early:
// Hunter's becomes 'Hunter''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out + "'";
}

}  // namespace

// Returns the statements in the order they must run. Tables come before the tables that refer to
// them, and all tables exist before the first insert.
std::vector<std::string> ItemMigrationStatements() {
    // The numbers in the checks repeat constants from the header: places 1 to 4 are ItemPlace and
    // 150 is kStackLimit, so a change there needs a schema change too. Items that aren't worn have
    // a null slot, and nulls don't collide in the UNIQUE rule, so an owner can have many of them.
    // Deleting an item also deletes its attribute lines through the cascade.
    std::vector<std::string> s = {
        "CREATE TABLE item_types (code INTEGER PRIMARY KEY, description TEXT NOT NULL)",
        "CREATE TABLE item_templates ("
        " code INTEGER PRIMARY KEY,"
        " name TEXT NOT NULL,"
        " type_code INTEGER NOT NULL REFERENCES item_types (code),"
        " stackable INTEGER NOT NULL CHECK (stackable IN (0, 1)))",
        // Every item is in exactly one place: an owner's inventory, equipment or personal shop
        // (with its prices), or the floor (no owner). An equipped item holds its slot, one item
        // per slot and owner. Codes are never reused (AUTOINCREMENT / a sequence).
        "CREATE TABLE items ("
        " code {id},"
        " template_code INTEGER NOT NULL REFERENCES item_templates (code),"
        " item_level BIGINT NOT NULL CHECK (item_level >= 0),"
        " stack BIGINT NOT NULL CHECK (stack >= 1 AND stack <= 150),"
        " place INTEGER NOT NULL CHECK (place IN (1, 2, 3, 4)),"
        " owner_id BIGINT REFERENCES players (id),"
        " equip_slot INTEGER,"
        " gold_price BIGINT NOT NULL DEFAULT 0 CHECK (gold_price >= 0),"
        " soul_price BIGINT NOT NULL DEFAULT 0 CHECK (soul_price >= 0),"
        " ruby_price BIGINT NOT NULL DEFAULT 0 CHECK (ruby_price >= 0),"
        " CHECK ((place = 4) = (owner_id IS NULL)),"
        " CHECK ((place = 2) = (equip_slot IS NOT NULL)),"
        " UNIQUE (owner_id, equip_slot))",
        "CREATE INDEX items_by_owner ON items (owner_id, place)",
        "CREATE TABLE item_attributes ("
        " id {id},"
        " item_code BIGINT NOT NULL REFERENCES items (code) ON DELETE CASCADE,"
        " line INTEGER NOT NULL,"
        " name TEXT NOT NULL,"
        " value_type TEXT NOT NULL,"
        " value BIGINT NOT NULL,"
        " is_primary INTEGER NOT NULL CHECK (is_primary IN (0, 1)),"
        " UNIQUE (item_code, line))",
        "CREATE TABLE merchant_offers ("
        " shop_id INTEGER NOT NULL,"
        " line INTEGER NOT NULL,"
        " template_code INTEGER NOT NULL REFERENCES item_templates (code),"
        " item_level BIGINT NOT NULL CHECK (item_level >= 0),"
        " gold_price BIGINT NOT NULL CHECK (gold_price >= 0),"
        " soul_price BIGINT NOT NULL CHECK (soul_price >= 0),"
        " ruby_price BIGINT NOT NULL CHECK (ruby_price >= 0),"
        " PRIMARY KEY (shop_id, line))",
    };
    // Types go in first because each template row refers to one, and templates go in before the
    // offers for the same reason.
    for (const ItemType& type : kItemTypes) {
        s.push_back("INSERT INTO item_types (code, description) VALUES (" +
                    std::to_string(type.code) + ", " + Quote(type.description) + ")");
    }
    for (const Template& t : Templates()) {
        s.push_back("INSERT INTO item_templates (code, name, type_code, stackable) VALUES (" +
                    std::to_string(t.code) + ", " + Quote(t.name) + ", " + std::to_string(t.type) +
                    ", " + (t.stackable ? "1" : "0") + ")");
    }
    int line = 0;
    for (const Offer& o : kGearMerchant) {
        s.push_back(
            "INSERT INTO merchant_offers (shop_id, line, template_code, item_level, gold_price,"
            " soul_price, ruby_price) VALUES (1, " +
            std::to_string(++line) + ", " + std::to_string(o.templateCode) + ", " +
            std::to_string(o.level) + ", " + std::to_string(o.gold) + ", " +
            std::to_string(o.soul) + ", " + std::to_string(o.ruby) + ")");
    }
    return s;
}

// Changes the rows that ItemMigrationStatements inserted, so it has to run after it. Codes stay
// the same, so existing items and offers keep pointing at their templates. Template 72 must leave
// type 7 before that type is deleted, since it is the only seeded template using it and the
// reference would otherwise block the delete.
std::vector<std::string> MeleeSeriesStatements() {
    // The melee series has six ranks, 70-75 (the monsters' drop tables use 72 as the third);
    // types are those of the templates.
    return {
        "UPDATE item_templates SET name = 'Warrior Token III', type_code = 13 WHERE code = 72",
        "UPDATE item_templates SET name = 'Warrior Token IV' WHERE code = 73",
        "UPDATE item_templates SET name = 'Warrior Token V' WHERE code = 74",
        "UPDATE item_templates SET name = 'Warrior Token VI' WHERE code = 75",
        "DELETE FROM item_types WHERE code = 7",
    };
}

}  // namespace spire::gameservice
