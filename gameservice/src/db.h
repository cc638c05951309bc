#pragma once
// Internal: one database connection of a worker, with the backend's transaction forms. Includes
// SOCI; used only by the service's .cpp files.
#include <soci/soci.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>

#include "gameservice/database.h"

namespace spire::gameservice {

// Read: a read-only transaction. Write: takes the write lock up front. ReadOneStatement: a read
// made of a single statement, which is a transaction by itself on both backends, so no BEGIN
// and COMMIT are sent (on PostgreSQL they would be two more round trips).
enum class Access { Read, Write, ReadOneStatement };

// A mutex that hands the lock over in arrival order, so no writer waits behind a stream of
// later ones.
class FairMutex {
  public:
    void lock();
    void unlock();

  private:
    std::mutex m_mutex;
    std::condition_variable m_turn;
    uint64_t m_next = 0;
    uint64_t m_serving = 0;
};

// Connection-lifetime state of a store: statements prepared once and the variables they are
// bound to. Built on first use (the constructor takes the session) and dropped with the
// connection, and when it reconnects (the server forgets its prepared statements then).
class SessionCache {
  public:
    virtual ~SessionCache() = default;
};

class DbSession {
  public:
    explicit DbSession(const DatabaseUrl& url);
    ~DbSession();

    soci::session& Sql() { return m_sql; }
    Backend GetBackend() const { return m_url.backend; }

    // A write on SQLite takes the write lock up front (BEGIN IMMEDIATE), so two writers never
    // deadlock on a lock upgrade; PostgreSQL uses row locks (ForUpdate) instead.
    void Begin(Access access);
    void Commit();
    void Rollback() noexcept;

    // " FOR UPDATE" on PostgreSQL, nothing on SQLite (whose write lock covers the whole file).
    const char* ForUpdate() const {
        return m_url.backend == Backend::Postgres ? " FOR UPDATE" : "";
    }

    // Reconnects after the server dropped the connection; called after a failed statement.
    void Recover() noexcept;

    // The cache of type T for this connection (T(DbSession&) builds it on first use).
    template <typename T>
    T& Cache() {
        std::unique_ptr<SessionCache>& slot = m_caches[std::type_index(typeid(T))];
        if (!slot) slot = std::make_unique<T>(*this);
        return static_cast<T&>(*slot);
    }

    // Runs a prepared statement once with its bound variables; true when it produced a row.
    // The statement is reset afterwards, so it holds no read snapshot (SQLite) between runs.
    bool Run(soci::statement& statement);

    // Called by a cache for each of its statements before they are destroyed: PostgreSQL drops
    // a connection's prepared statements with the connection, so SOCI need not deallocate them
    // (on a dropped connection its attempt would throw out of a destructor).
    void ForgetPrepared(soci::statement& statement) noexcept;

  private:
    void Open();
    // Statements that never change, prepared once (SQLite; PostgreSQL sends them as they are).
    void RunFixed(std::optional<soci::statement>& statement, const char* sql);

    DatabaseUrl m_url;
    soci::session m_sql;
    // SQLite: writers of this process queue on one mutex per file before BEGIN IMMEDIATE, so
    // they wait in order instead of in SQLite's sleeping busy handler.
    std::shared_ptr<FairMutex> m_fileWriteMutex;
    std::unique_lock<FairMutex> m_writeLock;
    std::optional<soci::statement> m_begin, m_beginWrite, m_commit, m_rollback;
    bool m_implicit = false;  // the open transaction is a single statement's own
    // Declared after m_sql: statements go before their session.
    std::unordered_map<std::type_index, std::unique_ptr<SessionCache>> m_caches;
};

// Runs one unit of work in a transaction: commits when fn returns, rolls back when it throws.
template <typename Fn>
auto InTransaction(DbSession& db, Access access, Fn&& fn) {
    db.Begin(access);
    try {
        if constexpr (std::is_void_v<decltype(fn())>) {
            fn();
            db.Commit();
        } else {
            auto result = fn();
            db.Commit();
            return result;
        }
    } catch (...) {
        db.Rollback();
        throw;
    }
}

// Brings the schema to the newest version (in one transaction per step).
int Migrate(DbSession& db);

}  // namespace spire::gameservice
