#pragma once
// Where the service keeps its data: "sqlite:PATH" (one file, WAL) or a PostgreSQL URL
// ("postgresql://user@host:port/db"). The schema is created and migrated when the service
// starts, on either backend.
#include <string>

namespace spire::gameservice {

enum class Backend { Sqlite, Postgres };

struct DatabaseUrl {
    Backend backend = Backend::Sqlite;
    std::string target;  // the file path, or the libpq connection URL

    // Throws std::invalid_argument for anything else.
    static DatabaseUrl Parse(const std::string& url);
    // For log lines: a PostgreSQL password is replaced by "***".
    std::string Redacted() const;
};

// Opens the database once and brings its schema to the newest version. Throws on failure.
// Returns the schema version now in place.
int MigrateDatabase(const DatabaseUrl& url);

}  // namespace spire::gameservice
