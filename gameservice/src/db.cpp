#include "db.h"

#include <soci/postgresql/soci-postgresql.h>
#include <soci/sqlite3/soci-sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <stdexcept>
#include <thread>

#include "gameservice/request.h"

namespace spire::gameservice {

namespace {

std::string Quoted(const std::string& value) {
    std::string out = "'";
    for (const char c : value) {
        if (c == '\\' || c == '\'') out.push_back('\\');
        out.push_back(c);
    }
    return out + "'";
}

std::string Decoded(std::string_view text) {
    auto decoded = PercentDecode(text);
    if (!decoded) throw std::invalid_argument("malformed escape in the database url");
    return *decoded;
}

// libpq's keyword form of postgresql://[user[:password]@][host][:port][/dbname][?key=value&...],
// which SOCI passes on unchanged.
std::string PostgresConnectString(const std::string& url) {
    std::string_view rest = url;
    rest.remove_prefix(rest.find("://") + 3);
    std::string_view query;
    if (const size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string_view database;
    if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
        database = rest.substr(slash + 1);
        rest = rest.substr(0, slash);
    }
    std::string out;
    const auto add = [&out](const char* key, const std::string& value) {
        if (value.empty()) return;
        if (!out.empty()) out += ' ';
        out += key;
        out += '=';
        out += Quoted(value);
    };
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view user = rest.substr(0, at);
        const size_t colon = user.find(':');
        add("user", Decoded(user.substr(0, colon)));
        if (colon != std::string_view::npos) add("password", Decoded(user.substr(colon + 1)));
        rest = rest.substr(at + 1);
    }
    std::string_view host = rest;
    std::string_view port;
    if (!host.empty() && host.front() == '[') {
        const size_t close = host.find(']');
        if (close == std::string_view::npos)
            throw std::invalid_argument("malformed host in the database url");
        if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
        host = host.substr(1, close - 1);
    } else if (const size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    add("host", Decoded(host));
    add("port", Decoded(port));
    add("dbname", Decoded(database));
    std::string reason;
    const auto pairs = ParseQuery(query, reason);
    if (!pairs) throw std::invalid_argument("database url: " + reason);
    for (const auto& [key, value] : *pairs) add(key.c_str(), value);
    return out;
}

std::shared_ptr<FairMutex> WriteMutexFor(const std::string& path) {
    static std::mutex guard;
    static std::map<std::string, std::weak_ptr<FairMutex>> mutexes;
    std::lock_guard lock(guard);
    std::shared_ptr<FairMutex> mutex = mutexes[path].lock();
    if (!mutex) {
        mutex = std::make_shared<FairMutex>();
        mutexes[path] = mutex;
    }
    return mutex;
}

// SQLite's own busy handler may sleep whole seconds between tries; a lock held for a few
// microseconds then costs a request a second. This one retries every 200 microseconds for up
// to 10 seconds.
int BusyRetry(void*, int tries) {
    constexpr int kMaxTries = 50000;
    if (tries >= kMaxTries) return 0;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 1;
}

}  // namespace

void FairMutex::lock() {
    std::unique_lock lock(m_mutex);
    const uint64_t ticket = m_next++;
    m_turn.wait(lock, [&] { return m_serving == ticket; });
}

void FairMutex::unlock() {
    {
        std::lock_guard lock(m_mutex);
        ++m_serving;
    }
    m_turn.notify_all();
}

DatabaseUrl DatabaseUrl::Parse(const std::string& url) {
    if (url.rfind("sqlite:", 0) == 0) {
        std::string path = url.substr(7);
        if (path.rfind("//", 0) == 0) path = path.substr(2);
        if (path.empty()) throw std::invalid_argument("database url \"sqlite:\" needs a file path");
        return {Backend::Sqlite, path};
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0) {
        return {Backend::Postgres, url};
    }
    throw std::invalid_argument("database url must start with sqlite: or postgresql://");
}

std::string DatabaseUrl::Redacted() const {
    if (backend == Backend::Sqlite) return "sqlite:" + target;
    // postgresql://user:password@host/db -> postgresql://user:***@host/db
    const size_t scheme = target.find("://") + 3;
    const size_t at = target.find('@', scheme);
    if (at == std::string::npos) return target;
    const size_t colon = target.find(':', scheme);
    if (colon == std::string::npos || colon > at) return target;
    return target.substr(0, colon + 1) + "***" + target.substr(at);
}

DbSession::DbSession(const DatabaseUrl& url) : m_url(url) {
    Open();
}

void DbSession::Open() {
    if (m_url.backend == Backend::Sqlite) {
        // SQLite's memory statistics take one global mutex on every allocation: with several
        // connections that mutex is the bottleneck. Must be set before SQLite starts.
        static std::once_flag configured;
        std::call_once(configured, [] { sqlite_api::sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
        m_fileWriteMutex = WriteMutexFor(m_url.target);
        // Quote the path so spaces survive SOCI's connection-string parser.
        std::string quoted;
        for (const char c : m_url.target) {
            if (c == '"') throw std::invalid_argument("sqlite path must not contain '\"'");
            quoted.push_back(c);
        }
        // The file holds the password hashes: create it for the owner only. SQLite gives its -wal
        // and -shm files the database file's mode.
        if (m_url.target != ":memory:") {
            const int fd =
                ::open(m_url.target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
        m_sql.open(soci::sqlite3, "db=\"" + quoted + "\" timeout=10 shared_cache=false");
        auto* backend = static_cast<soci::sqlite3_session_backend*>(m_sql.get_backend());
        sqlite_api::sqlite3_busy_handler(backend->conn_, &BusyRetry, nullptr);
        m_sql << "PRAGMA journal_mode=WAL";
        m_sql << "PRAGMA synchronous=NORMAL";
        // Checkpoints run on the service's own checkpointer (Service), never inside a writer's
        // COMMIT, where their disk flush would hold every other writer.
        m_sql << "PRAGMA wal_autocheckpoint=0";
        m_sql << "PRAGMA foreign_keys=ON";
    } else {
        m_sql.open(soci::postgresql, PostgresConnectString(m_url.target));
    }
}

DbSession::~DbSession() = default;

void DbSession::RunFixed(std::optional<soci::statement>& statement, const char* sql) {
    if (m_url.backend == Backend::Postgres) {
        m_sql << sql;
        return;
    }
    if (!statement) {
        statement.emplace(m_sql);
        try {
            statement->alloc();
            statement->prepare(sql, soci::details::st_repeatable_query);
            statement->define_and_bind();
        } catch (...) {
            statement.reset();  // prepared again next time
            throw;
        }
    }
    Run(*statement);
}

bool DbSession::Run(soci::statement& statement) {
    struct Reset {
        soci::statement& statement;
        Backend backend;
        ~Reset() {
            if (backend != Backend::Sqlite) return;
            auto* sqlite = static_cast<soci::sqlite3_statement_backend*>(statement.get_backend());
            if (sqlite && sqlite->stmt_) sqlite_api::sqlite3_reset(sqlite->stmt_);
        }
    } reset{statement, m_url.backend};
    return statement.execute(true);
}

void DbSession::ForgetPrepared(soci::statement& statement) noexcept {
    if (m_url.backend != Backend::Postgres || !statement.get_backend()) return;
    static_cast<soci::postgresql_statement_backend*>(statement.get_backend())
        ->statementName_.clear();
}

void DbSession::Begin(Access access) {
    m_implicit = access == Access::ReadOneStatement;
    if (m_implicit) return;
    if (m_url.backend == Backend::Sqlite && access == Access::Write) {
        m_writeLock = std::unique_lock(*m_fileWriteMutex);
        try {
            RunFixed(m_beginWrite, "BEGIN IMMEDIATE");
        } catch (...) {
            m_writeLock = {};
            throw;
        }
    } else {
        RunFixed(m_begin, "BEGIN");
    }
}

void DbSession::Commit() {
    if (m_implicit) {
        m_implicit = false;
        return;
    }
    RunFixed(m_commit, "COMMIT");
    // A failed COMMIT leaves the transaction open: the lock goes with its Rollback.
    if (m_writeLock.owns_lock()) m_writeLock = {};
}

void DbSession::Rollback() noexcept {
    if (m_implicit) {
        m_implicit = false;
        return;
    }
    try {
        RunFixed(m_rollback, "ROLLBACK");
    } catch (...) {
        // The connection is gone or no transaction is open; Recover() deals with the first.
    }
    if (m_writeLock.owns_lock()) m_writeLock = {};
}

void DbSession::Recover() noexcept {
    if (m_url.backend != Backend::Postgres) return;
    try {
        if (!m_sql.is_connected()) {
            // The new connection has none of the old one's prepared statements.
            m_caches.clear();
            m_sql.reconnect();
        }
    } catch (...) {
        // Still down; the next request tries again.
    }
}

int MigrateDatabase(const DatabaseUrl& url) {
    DbSession db(url);
    return Migrate(db);
}

}  // namespace spire::gameservice
