// Schema migrations. Each step runs once, in order, in its own transaction, on either backend; the
// version reached is kept in schema_migrations. To change the schema, append a step: never edit
// one that has shipped.
#include <string>
#include <vector>

#include "db.h"
#include "item_schema.h"

namespace spire::gameservice {

namespace {

constexpr long long kCreateLock = 0x5350495245534d31;  // an advisory lock key of our own

struct Migration {
    int version;
    std::vector<std::string> statements;  // "{id}" becomes the backend's auto-increment key
};

const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> kMigrations = {
        {1,
         {
             // One account is one character: the record the login returns.
             "CREATE TABLE players ("
             " id {id},"
             " user_name TEXT NOT NULL,"
             " user_key TEXT NOT NULL UNIQUE,"  // lower-case name: no look-alike accounts
             " email TEXT NOT NULL,"
             " email_key TEXT NOT NULL UNIQUE,"
             " password_hash TEXT NOT NULL,"
             " created_at BIGINT NOT NULL,"
             " last_online BIGINT NOT NULL DEFAULT 0,"  // Unix seconds of the last heartbeat
             " is_banned INTEGER NOT NULL DEFAULT 0,"
             " is_chat_banned INTEGER NOT NULL DEFAULT 0,"
             " last_field TEXT NOT NULL,"
             " pos_x BIGINT NOT NULL, pos_y BIGINT NOT NULL, pos_z BIGINT NOT NULL,"
             " last_class BIGINT NOT NULL,"
             " total_power BIGINT NOT NULL,"
             " walk_speed BIGINT NOT NULL,"
             " skill1 BIGINT NOT NULL, skill2 BIGINT NOT NULL,"
             " skill3 BIGINT NOT NULL, skill4 BIGINT NOT NULL,"
             " gold BIGINT NOT NULL, soul BIGINT NOT NULL, ruby BIGINT NOT NULL,"
             " base_health BIGINT NOT NULL, current_health BIGINT NOT NULL,"
             " base_mana BIGINT NOT NULL, current_mana BIGINT NOT NULL,"
             " inventory_slots BIGINT NOT NULL, shop_slots BIGINT NOT NULL,"
             " current_shop_slots BIGINT NOT NULL DEFAULT 0,"
             " base_level BIGINT NOT NULL, base_exp BIGINT NOT NULL,"
             " melee_level BIGINT NOT NULL, melee_exp BIGINT NOT NULL,"
             " distance_level BIGINT NOT NULL, distance_exp BIGINT NOT NULL,"
             " magic_level BIGINT NOT NULL, magic_exp BIGINT NOT NULL,"
             " defense_level BIGINT NOT NULL, defense_exp BIGINT NOT NULL,"
             " vip_until BIGINT NOT NULL DEFAULT 0,"  // Unix seconds; VIP while in the future
             " has_conceal INTEGER NOT NULL DEFAULT 0,"
             " conceal_on INTEGER NOT NULL DEFAULT 0,"
             " zeus_type BIGINT NOT NULL DEFAULT 0,"
             " zeus_until BIGINT NOT NULL DEFAULT 0"  // Unix seconds the blessing ends
             ")",
         }},
        // Items, personal shops, merchants; item templates and the gear merchant's offers.
        {2, ItemMigrationStatements()},
        {3, MeleeSeriesStatements()},
    };
    return kMigrations;
}

std::string ForBackend(std::string statement, Backend backend) {
    const std::string key = "{id}";
    const std::string id =
        backend == Backend::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY";
    for (size_t at = statement.find(key); at != std::string::npos; at = statement.find(key)) {
        statement.replace(at, key.size(), id);
    }
    return statement;
}

}  // namespace

int Migrate(DbSession& db) {
    soci::session& sql = db.Sql();
    // Replicas starting together on a new PostgreSQL database: CREATE TABLE IF NOT EXISTS alone
    // lets two of them both try to create it (the loser fails on the catalog), so they take
    // turns on an advisory lock. SQLite's write lock does the same.
    InTransaction(db, Access::Write, [&] {
        if (db.GetBackend() == Backend::Postgres) {
            sql << "SELECT pg_advisory_xact_lock(" << kCreateLock << ")";
        }
        sql << "CREATE TABLE IF NOT EXISTS schema_migrations ("
               " version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)";
    });
    int current = 0;
    for (const Migration& migration : Migrations()) {
        // Check and apply under the write lock, so two services starting at once apply it once.
        const bool applied = InTransaction(db, Access::Write, [&] {
            if (db.GetBackend() == Backend::Postgres) {
                sql << "LOCK TABLE schema_migrations IN EXCLUSIVE MODE";
            }
            int found = 0;
            sql << "SELECT COUNT(*) FROM schema_migrations WHERE version = :v",
                soci::use(migration.version), soci::into(found);
            if (found > 0) return false;
            for (const std::string& statement : migration.statements) {
                sql << ForBackend(statement, db.GetBackend());
            }
            const long long now = static_cast<long long>(time(nullptr));
            sql << "INSERT INTO schema_migrations (version, applied_at) VALUES (:v, :t)",
                soci::use(migration.version), soci::use(now);
            return true;
        });
        (void)applied;
        current = migration.version;
    }
    return current;
}

}  // namespace spire::gameservice
