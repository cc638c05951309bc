/*
 * Maps PlayerRow to the players table and holds the rules for experience and the stats record. One
 * column table drives the SELECT, UPDATE and INSERT alike, so their text and bindings cannot drift
 * apart. LoadPlayer and SavePlayer share statements cached per connection, which read and write
 * through one bound row; each call copies into or out of it. InsertPlayer builds its own statement
 * for each call.
 */
#include "player_store.h"

#include <algorithm>
#include <vector>

namespace spire::gameservice {

namespace {

// Pairs a column name with a function that finds its field in a given row, so one table serves
// both the cached row and InsertPlayer's copy.
struct IntColumn {
    const char* name;
    long long* (*field)(PlayerRow&);
};

#define SPIRE_COLUMN(column, expr)                   \
    IntColumn {                                      \
        column, [](PlayerRow& p) { return &(expr); } \
    }

// Every whole-number column of the players table, in one place for reads and writes.
const std::vector<IntColumn>& IntColumns() {
    // A column added here joins every load, save and insert, so a migration must create it as
    // well. The order is free, since the SELECT list and its output bindings walk the same table.
    static const std::vector<IntColumn> kColumns = {
        SPIRE_COLUMN("last_online", p.lastOnline),
        SPIRE_COLUMN("is_banned", p.isBanned),
        SPIRE_COLUMN("is_chat_banned", p.isChatBanned),
        SPIRE_COLUMN("pos_x", p.posX),
        SPIRE_COLUMN("pos_y", p.posY),
        SPIRE_COLUMN("pos_z", p.posZ),
        SPIRE_COLUMN("last_class", p.lastClass),
        SPIRE_COLUMN("total_power", p.totalPower),
        SPIRE_COLUMN("walk_speed", p.walkSpeed),
        SPIRE_COLUMN("skill1", p.skills[0]),
        SPIRE_COLUMN("skill2", p.skills[1]),
        SPIRE_COLUMN("skill3", p.skills[2]),
        SPIRE_COLUMN("skill4", p.skills[3]),
        SPIRE_COLUMN("gold", p.gold),
        SPIRE_COLUMN("soul", p.soul),
        SPIRE_COLUMN("ruby", p.ruby),
        SPIRE_COLUMN("base_health", p.baseHealth),
        SPIRE_COLUMN("current_health", p.currentHealth),
        SPIRE_COLUMN("base_mana", p.baseMana),
        SPIRE_COLUMN("current_mana", p.currentMana),
        SPIRE_COLUMN("inventory_slots", p.inventorySlots),
        SPIRE_COLUMN("shop_slots", p.shopSlots),
        SPIRE_COLUMN("current_shop_slots", p.currentShopSlots),
        SPIRE_COLUMN("base_level", p.level[0]),
        SPIRE_COLUMN("base_exp", p.exp[0]),
        SPIRE_COLUMN("melee_level", p.level[1]),
        SPIRE_COLUMN("melee_exp", p.exp[1]),
        SPIRE_COLUMN("distance_level", p.level[2]),
        SPIRE_COLUMN("distance_exp", p.exp[2]),
        SPIRE_COLUMN("magic_level", p.level[3]),
        SPIRE_COLUMN("magic_exp", p.exp[3]),
        SPIRE_COLUMN("defense_level", p.level[4]),
        SPIRE_COLUMN("defense_exp", p.exp[4]),
        SPIRE_COLUMN("vip_until", p.vipUntil),
        SPIRE_COLUMN("has_conceal", p.hasConceal),
        SPIRE_COLUMN("conceal_on", p.concealOn),
        SPIRE_COLUMN("zeus_type", p.zeusType),
        SPIRE_COLUMN("zeus_until", p.zeusUntil),
    };
    return kColumns;
}

#undef SPIRE_COLUMN

}  // namespace

// Folds ASCII letters only, whatever the locale; other bytes, such as those of accented UTF-8
// letters, stay as they are. Stored keys were made with this function, so changing it would make
// existing accounts unreachable.
std::string FoldKey(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

// The record's reads and writes, prepared once per connection and bound to `row`, `key` and
// `name`: the statements of every synchronisation and login are parsed (and planned) once.
struct PlayerStatements : SessionCache {
    explicit PlayerStatements(DbSession& session)
        : db(session), load(db.Sql()), loadLocked(db.Sql()), save(db.Sql()) {
        // A failed preparation leaves no destructor of ours to forget the ones already made.
        try {
            Build();
        } catch (...) {
            for (soci::statement* st : {&load, &loadLocked, &save}) db.ForgetPrepared(*st);
            throw;
        }
    }

    // Output and input bindings point at `row`, `key` and `name`, so running a statement later
    // needs only new values in those members.
    void Build() {
        std::string select = "SELECT id, user_name, email, password_hash, last_field, created_at";
        for (const IntColumn& column : IntColumns()) select += std::string(", ") + column.name;
        select += " FROM players WHERE user_key = :key AND user_name = :name";
        PrepareLoad(load, select);
        // Tests the first character: an empty clause means the backend has no row lock to ask for.
        if (*db.ForUpdate()) {
            PrepareLoad(loadLocked, select + db.ForUpdate());
        } else {
            locked = &load;  // SQLite: the writer's file lock already covers the row
        }

        // Writes last_field and every whole-number column, changed or not. Name, email and
        // password hash are not saved here.
        std::string update = "UPDATE players SET last_field = :last_field";
        for (const IntColumn& column : IntColumns()) {
            update += std::string(", ") + column.name + " = :" + column.name;
        }
        update += " WHERE id = :id";
        save.exchange(soci::use(row.lastField, "last_field"));
        for (const IntColumn& column : IntColumns())
            save.exchange(soci::use(*column.field(row), column.name));
        save.exchange(soci::use(row.id, "id"));
        Prepare(save, update);
    }

    // Every into and use must be exchanged before this call, because define_and_bind fixes the
    // bindings.
    static void Prepare(soci::statement& st, const std::string& query) {
        st.alloc();
        st.prepare(query, soci::details::st_repeatable_query);
        st.define_and_bind();
    }

    void PrepareLoad(soci::statement& st, const std::string& query) {
        // SOCI fills these by position, so the order must match the SELECT list in Build: six
        // fixed columns, then the table's.
        st.exchange(soci::into(row.id));
        st.exchange(soci::into(row.userName));
        st.exchange(soci::into(row.email));
        st.exchange(soci::into(row.passwordHash));
        st.exchange(soci::into(row.lastField));
        st.exchange(soci::into(row.createdAt));
        for (const IntColumn& column : IntColumns()) st.exchange(soci::into(*column.field(row)));
        st.exchange(soci::use(key, "key"));
        st.exchange(soci::use(name, "name"));
        Prepare(st, query);
    }

    ~PlayerStatements() override {
        for (soci::statement* st : {&load, &loadLocked, &save}) db.ForgetPrepared(*st);
    }

    DbSession& db;
    // The bound buffers are declared before the statements, so they are destroyed after them.
    PlayerRow row;
    std::string key;
    std::string name;
    soci::statement load;
    soci::statement loadLocked;
    soci::statement* locked = &loadLocked;
    soci::statement save;
};

}  // namespace

// Both the folded key and the exact spelling must match: for an account "Alice", asking for
// "alice" finds the key but not the name and returns nullopt. The result is a copy, so a later
// load on the same connection does not change it.
std::optional<PlayerRow> LoadPlayer(DbSession& db, std::string_view userName, bool forUpdate) {
    PlayerStatements& s = db.Cache<PlayerStatements>();
    s.key = FoldKey(userName);
    s.name.assign(userName);
    if (!db.Run(forUpdate ? *s.locked : s.load)) return std::nullopt;
    return s.row;
}

// Saves the whole row by id, so a change made by someone else since the load is overwritten. Load
// with `forUpdate` in the same transaction before changing and saving.
void SavePlayer(DbSession& db, const PlayerRow& player) {
    PlayerStatements& s = db.Cache<PlayerStatements>();
    s.row = player;
    db.Run(s.save);
}

// Returns false when the name or email is already taken, ignoring ASCII case: "BOB" conflicts with
// "Bob". The unique keys decide this inside the INSERT, so two simultaneous registrations cannot
// both succeed. The id in `player` is ignored; the database assigns one.
bool InsertPlayer(DbSession& db, const PlayerRow& player) {
    // A copy is needed because the column table's accessors take a non-const row.
    PlayerRow p = player;
    std::string userKey = FoldKey(p.userName);
    std::string emailKey = FoldKey(p.email);
    std::string columns =
        "user_name, user_key, email, email_key, password_hash, created_at, last_field";
    std::string values =
        ":user_name, :user_key, :email, :email_key, :password_hash, :created_at, :last_field";
    for (const IntColumn& column : IntColumns()) {
        columns += std::string(", ") + column.name;
        values += std::string(", :") + column.name;
    }
    const std::string query =
        "INSERT INTO players (" + columns + ") VALUES (" + values + ") ON CONFLICT DO NOTHING";
    soci::statement st(db.Sql());
    st.exchange(soci::use(p.userName, "user_name"));
    st.exchange(soci::use(userKey, "user_key"));
    st.exchange(soci::use(p.email, "email"));
    st.exchange(soci::use(emailKey, "email_key"));
    st.exchange(soci::use(p.passwordHash, "password_hash"));
    st.exchange(soci::use(p.createdAt, "created_at"));
    st.exchange(soci::use(p.lastField, "last_field"));
    for (const IntColumn& column : IntColumns())
        st.exchange(soci::use(*column.field(p), column.name));
    st.alloc();
    st.prepare(query, soci::details::st_one_time_query);  // one round trip on PostgreSQL
    st.define_and_bind();
    st.execute(true);
    return st.get_affected_rows() == 1;
}

// Spends exp level by level and returns the levels gained. With caps of 100 at level 1 and 150 at
// level 2, level 1 with 270 exp becomes level 3 with 20 left and returns 2. Negative exp and
// levels below 1 are raised to 0 and 1 first.
int ApplyExperience(const TrackRules& rules, long long& level, long long& exp) {
    if (exp < 0) exp = 0;
    if (level < 1) level = 1;
    int gained = 0;
    while (level < rules.maxLevel && exp >= rules.Cap(level)) {
        exp -= rules.Cap(level);
        ++level;
        ++gained;
    }
    // At the top level exp stops one short of the cap, so the bar never reads as full.
    if (level >= rules.maxLevel) exp = std::min<long long>(exp, rules.Cap(level) - 1);
    return gained;
}

Row StatsRow(const PlayerRow& p, const GameRules& rules) {
    Row row;
    row.Add("PlayerGold", p.gold).Add("PlayerSoul", p.soul).Add("PlayerRuby", p.ruby);
    // Column order of the client's record: base, melee, magic, distance, defense.
    const std::pair<const char*, Track> tracks[] = {{"BaseLevel", Track::Base},
                                                    {"MeleeLevel", Track::Melee},
                                                    {"MagicLevel", Track::Magic},
                                                    {"DistanceLevel", Track::Distance},
                                                    {"DefenseLevel", Track::Defense}};
    for (const auto& [levelName, track] : tracks) {
        // Cuts the five letters of "Level": "MagicLevel" gives "Magic", then MagicLevel, MagicExp
        // and MagicExpCap. The base track differs, with BaseLevelExp and BaseLevelExpCap.
        const std::string prefix(levelName, std::string_view(levelName).size() - 5);
        const auto i = static_cast<size_t>(track);
        row.Add(prefix + "Level", p.level[i]);
        row.Add(prefix + (track == Track::Base ? "LevelExp" : "Exp"), p.exp[i]);
        row.Add(prefix + (track == Track::Base ? "LevelExpCap" : "ExpCap"),
                rules.Of(track).Cap(p.level[i]));
    }
    return row;
}

}  // namespace spire::gameservice
