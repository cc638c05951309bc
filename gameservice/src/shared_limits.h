#pragma once
// Internal: the rate limits' windows kept in PostgreSQL, so that every replica of the service on
// one database counts into the same windows (N replicas allow what one allows, not N times it).
// One UNLOGGED table, rate_windows: a row per limit and key with its count and the end of its
// window, updated in one statement each (INSERT … ON CONFLICT … DO UPDATE), so concurrent
// counts from several replicas never lose one. Times are the database's, so replicas whose
// clocks differ still agree on a window. The counters are not data: after a crash of the
// database the table comes back empty (UNLOGGED), which forgets the current windows, nothing
// else.
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gameservice/database.h"

namespace spire::gameservice {

class DbSession;

class SharedLimits {
  public:
    // Connects and creates the table when it is missing. Throws when the database cannot be
    // reached.
    explicit SharedLimits(const DatabaseUrl& url);
    ~SharedLimits();
    SharedLimits(const SharedLimits&) = delete;
    SharedLimits& operator=(const SharedLimits&) = delete;

    // The forms of RateLimiter, for the limit called `name`. Allow: counts one attempt unless the
    // key is at `limit` in its window; true when counted. Count: adds one and gives the count.
    // Counted: the count of the key's live window (0 without one). Throw on a database error.
    bool Allow(const std::string& name, const std::string& key, int limit,
               std::chrono::seconds window);
    int Count(const std::string& name, const std::string& key, std::chrono::seconds window);
    int Counted(const std::string& name, const std::string& key);

    // Forgets the windows of `name` that have ended and, beyond `maxKeys`, the ones that end
    // first. RateLimiter runs it at most once a second per limit; a failure is left for the
    // next run.
    void Prune(const std::string& name, size_t maxKeys);

    // The key as stored: the text itself when it is short printable ASCII (an address, a folded
    // name), otherwise '#' and the hex of its digest (any bytes, any length fit the index).
    static std::string StoredKey(const std::string& key);

  private:
    // A connection of the pool for one statement; a broken one is dropped, not given back.
    class Lease;

    DatabaseUrl m_url;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<DbSession>> m_idle;
};

// The shared windows for a PostgreSQL configuration; null for SQLite, whose one process keeps
// its limits in memory.
std::shared_ptr<SharedLimits> SharedLimitsFor(const std::string& databaseUrl);

}  // namespace spire::gameservice
