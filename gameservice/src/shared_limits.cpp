#include "shared_limits.h"

#include <sodium.h>

#include "db.h"
#include "sodium_init.h"

namespace spire::gameservice {

namespace {

// Serialises the creation of the table when several replicas start at once (CREATE … IF NOT
// EXISTS alone can still collide on the catalog).
constexpr long long kCreateLock = 0x5350495245524c31;  // an arbitrary key of our own

constexpr size_t kLongestPlainKey = 200;

}  // namespace

class SharedLimits::Lease {
  public:
    explicit Lease(SharedLimits& owner) : m_owner(owner) {
        {
            std::lock_guard lock(owner.m_mutex);
            if (!owner.m_idle.empty()) {
                m_db = std::move(owner.m_idle.back());
                owner.m_idle.pop_back();
            }
        }
        if (!m_db) m_db = std::make_unique<DbSession>(owner.m_url);
    }
    ~Lease() {
        if (!m_db) return;
        std::lock_guard lock(m_owner.m_mutex);
        m_owner.m_idle.push_back(std::move(m_db));
    }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // Runs fn on the connection; after a failure a dropped connection is not given back (the
    // next lease opens a new one) and the error goes on to the caller.
    template <typename Fn>
    auto Run(Fn&& fn) {
        try {
            return fn(*m_db);
        } catch (...) {
            m_db->Recover();
            if (!m_db->Sql().is_connected()) m_db.reset();
            throw;
        }
    }

  private:
    SharedLimits& m_owner;
    std::unique_ptr<DbSession> m_db;
};

SharedLimits::SharedLimits(const DatabaseUrl& url) : m_url(url) {
    Lease lease(*this);
    lease.Run([](DbSession& db) {
        soci::session& sql = db.Sql();
        soci::transaction transaction(sql);
        sql << "SELECT pg_advisory_xact_lock(" << kCreateLock << ")";
        // Times are the database's (now(): the statement's own, as each runs by itself).
        sql << "CREATE UNLOGGED TABLE IF NOT EXISTS rate_windows ("
               " name TEXT NOT NULL,"
               " key TEXT NOT NULL,"
               " ends TIMESTAMPTZ NOT NULL,"  // the window's end
               " hits INTEGER NOT NULL,"
               " PRIMARY KEY (name, key))";
        sql << "CREATE INDEX IF NOT EXISTS rate_windows_ends ON rate_windows (name, ends)";
        transaction.commit();
        return 0;
    });
}

SharedLimits::~SharedLimits() = default;

std::string SharedLimits::StoredKey(const std::string& key) {
    bool plain = key.size() <= kLongestPlainKey && (key.empty() || key[0] != '#');
    for (const char c : key) {
        if (!plain) break;
        plain = c > 0x20 && c < 0x7F;
    }
    if (plain) return key;
    EnsureSodium();
    unsigned char digest[crypto_generichash_BYTES];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return std::string("#") + hex;
}

namespace {

// The three statements of a count, prepared once per connection of the pool and bound to the
// variables below.
struct LimitStatements : SessionCache {
    explicit LimitStatements(DbSession& session)
        : db(session), allow(db.Sql()), count(db.Sql()), counted(db.Sql()) {
        // A new key or an ended window starts a window of one; a live one counts on (Allow:
        // only while under the limit; no row comes back when it is at it).
        const std::string upsert =
            "INSERT INTO rate_windows AS r (name, key, ends, hits)"
            " VALUES (:n, :k, now() + CAST(:w AS BIGINT) * INTERVAL '1 second', 1)"
            " ON CONFLICT (name, key) DO UPDATE SET"
            " hits = CASE WHEN r.ends <= now() THEN 1 ELSE r.hits + 1 END,"
            " ends = CASE WHEN r.ends <= now() THEN EXCLUDED.ends ELSE r.ends END";
        Bind(allow, true);
        Prepare(allow, upsert + " WHERE r.ends <= now() OR r.hits < CAST(:l AS INTEGER)" +
                           " RETURNING hits");
        Bind(count, false);
        Prepare(count, upsert + " RETURNING hits");
        counted.exchange(soci::into(hits));
        counted.exchange(soci::use(name, "n"));
        counted.exchange(soci::use(key, "k"));
        Prepare(counted,
                "SELECT hits FROM rate_windows WHERE name = :n AND key = :k AND ends > now()");
    }
    ~LimitStatements() override {
        for (soci::statement* st : {&allow, &count, &counted}) db.ForgetPrepared(*st);
    }

    void Bind(soci::statement& st, bool withLimit) {
        st.exchange(soci::into(hits));
        st.exchange(soci::use(name, "n"));
        st.exchange(soci::use(key, "k"));
        st.exchange(soci::use(seconds, "w"));
        if (withLimit) st.exchange(soci::use(limit, "l"));
    }
    static void Prepare(soci::statement& st, const std::string& query) {
        st.alloc();
        st.prepare(query, soci::details::st_repeatable_query);
        st.define_and_bind();
    }

    DbSession& db;
    std::string name;
    std::string key;
    long long seconds = 0;
    int limit = 0;
    int hits = 0;
    soci::statement allow;
    soci::statement count;
    soci::statement counted;
};

}  // namespace

bool SharedLimits::Allow(const std::string& name, const std::string& key, int limit,
                         std::chrono::seconds window) {
    Lease lease(*this);
    return lease.Run([&](DbSession& db) {
        LimitStatements& s = db.Cache<LimitStatements>();
        s.name = name;
        s.key = StoredKey(key);
        s.seconds = window.count();
        s.limit = limit;
        return db.Run(s.allow);
    });
}

int SharedLimits::Count(const std::string& name, const std::string& key,
                        std::chrono::seconds window) {
    Lease lease(*this);
    return lease.Run([&](DbSession& db) {
        LimitStatements& s = db.Cache<LimitStatements>();
        s.name = name;
        s.key = StoredKey(key);
        s.seconds = window.count();
        db.Run(s.count);
        return s.hits;
    });
}

int SharedLimits::Counted(const std::string& name, const std::string& key) {
    Lease lease(*this);
    return lease.Run([&](DbSession& db) {
        LimitStatements& s = db.Cache<LimitStatements>();
        s.name = name;
        s.key = StoredKey(key);
        return db.Run(s.counted) ? s.hits : 0;
    });
}

void SharedLimits::Prune(const std::string& name, size_t maxKeys) {
    const long long keep = static_cast<long long>(maxKeys);
    Lease lease(*this);
    lease.Run([&](DbSession& db) {
        soci::session& sql = db.Sql();
        sql << "DELETE FROM rate_windows WHERE name = :n AND ends <= now()", soci::use(name);
        // Every window of one limit has the same length, so the ones that end first are the
        // oldest.
        sql << "DELETE FROM rate_windows WHERE name = :n AND key IN ("
               " SELECT key FROM rate_windows WHERE name = :n2"
               " ORDER BY ends DESC OFFSET CAST(:keep AS BIGINT))",
            soci::use(name), soci::use(name), soci::use(keep);
        return 0;
    });
}

std::shared_ptr<SharedLimits> SharedLimitsFor(const std::string& databaseUrl) {
    const DatabaseUrl url = DatabaseUrl::Parse(databaseUrl);
    if (url.backend != Backend::Postgres) return nullptr;
    return std::make_shared<SharedLimits>(url);
}

}  // namespace spire::gameservice
