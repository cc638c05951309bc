#pragma once
// Internal: one database connection of a worker, with the backend's transaction forms. Includes
// SOCI; used only by the service's .cpp files.
#include <soci/soci.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gameservice/database.h"

namespace spire::gameservice {

enum class Access { Read, Write };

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

class DbSession {
  public:
    explicit DbSession(const DatabaseUrl& url);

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

  private:
    void Open();

    DatabaseUrl m_url;
    soci::session m_sql;
    // SQLite: writers of this process queue on one mutex per file before BEGIN IMMEDIATE, so
    // they wait in order instead of in SQLite's sleeping busy handler.
    std::shared_ptr<FairMutex> m_fileWriteMutex;
    std::unique_lock<FairMutex> m_writeLock;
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
