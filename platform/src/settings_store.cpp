/*
 * Keeps settings as rows of one SQLite table, where `slot` records which type a value was written
 * as. Getters go through ReadSlot and setters through WriteSlot; each call prepares, binds, steps
 * and finalizes its own statement. A database error ends as nullopt or false with its text in
 * m_lastError, which a later success does not clear.
 */
#include "platform/settings_store.h"

#include <sqlite3.h>

namespace spire::platform {
namespace {

// Which slot a row's value is in.
enum Slot : int { kText = 0, kInt = 1, kFloat = 2 };

constexpr int kBusyTimeoutMs = 2000;  // another process of the same user writing at once

// One prepared statement, finalized when it goes.
class Statement {
  public:
    // When preparing fails m_stmt stays null, so callers test the object before binding.
    // Finalizing null does nothing.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* Get() const { return m_stmt; }
    explicit operator bool() const { return m_stmt != nullptr; }

    // Each statement here has the key as parameter 1. The length is passed because a string_view
    // need not end in a zero byte, and SQLITE_TRANSIENT makes SQLite take its own copy.
    void BindKey(std::string_view key) {
        sqlite3_bind_text(m_stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    }

  private:
    sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace

std::unique_ptr<SettingsStore> SettingsStore::Open(const std::string& path, std::string& error) {
    sqlite3* db = nullptr;
    // NOFOLLOW makes opening fail when the path is a symbolic link.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        error = "settings store " + path + ": " + (db ? sqlite3_errmsg(db) : "cannot be opened");
        // SQLite usually hands out a handle even when opening fails, and it must be closed; its
        // message is copied first. Closing null does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    char* message = nullptr;
    const char* schema =
        "PRAGMA synchronous = FULL;"
        "CREATE TABLE IF NOT EXISTS settings ("
        "  key TEXT PRIMARY KEY NOT NULL,"
        "  slot INTEGER NOT NULL,"
        "  value);";
    if (sqlite3_exec(db, schema, nullptr, nullptr, &message) != SQLITE_OK) {
        error = "settings store " + path + ": " + (message ? message : sqlite3_errmsg(db));
        sqlite3_free(message);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<SettingsStore>(new SettingsStore(db));
}

// No statement outlives the method that made it, so none is left open to make SQLite refuse the
// close.
SettingsStore::~SettingsStore() {
    sqlite3_close(m_db);
}

namespace {

// Steps `select` (key bound) and hands its value column to `read` when the row holds `slot`.
template <class Read>
bool ReadSlot(sqlite3* db, std::string_view key, int slot, std::string& lastError, Read read) {
    Statement select(db, "SELECT slot, value FROM settings WHERE key = ?1");
    if (!select) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    select.BindKey(key);
    const int rc = sqlite3_step(select.Get());
    if (rc == SQLITE_ROW) {
        // A key last written by SetInt reads as absent through GetText; this is not an error and
        // leaves lastError alone.
        if (sqlite3_column_int(select.Get(), 0) != slot) return false;
        // Must run before `select` goes, because column pointers die with the statement.
        read(select.Get());
        return true;
    }
    // SQLITE_DONE means there is no such key, which is an ordinary answer.
    if (rc != SQLITE_DONE) lastError = sqlite3_errmsg(db);
    return false;
}

// One statement in autocommit mode: SQLite runs it as a transaction of its own.
template <class Bind>
bool WriteSlot(sqlite3* db, std::string_view key, int slot, std::string& lastError, Bind bind) {
    // Slot and value are replaced together, so a SetText after a SetInt turns the same row into
    // text.
    Statement upsert(
        db,
        "INSERT INTO settings (key, slot, value) VALUES (?1, ?2, ?3) "
        "ON CONFLICT (key) DO UPDATE SET slot = excluded.slot, value = excluded.value");
    if (!upsert) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    upsert.BindKey(key);
    sqlite3_bind_int(upsert.Get(), 2, slot);
    bind(upsert.Get());
    if (sqlite3_step(upsert.Get()) != SQLITE_DONE) {
        lastError = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> SettingsStore::GetText(std::string_view key) {
    std::optional<std::string> value;
    ReadSlot(m_db, key, kText, m_lastError, [&](sqlite3_stmt* s) {
        // Text is fetched before its byte count, so the count is that of the UTF-8 form. The
        // explicit length keeps embedded zero bytes, and a NULL value reads as an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
        value.emplace(text ? text : "", static_cast<size_t>(sqlite3_column_bytes(s, 1)));
    });
    return value;
}

std::optional<int32_t> SettingsStore::GetInt(std::string_view key) {
    std::optional<int32_t> value;
    ReadSlot(m_db, key, kInt, m_lastError,
             [&](sqlite3_stmt* s) { value = static_cast<int32_t>(sqlite3_column_int64(s, 1)); });
    return value;
}

std::optional<float> SettingsStore::GetFloat(std::string_view key) {
    std::optional<float> value;
    ReadSlot(m_db, key, kFloat, m_lastError,
             [&](sqlite3_stmt* s) { value = static_cast<float>(sqlite3_column_double(s, 1)); });
    return value;
}

bool SettingsStore::SetText(std::string_view key, std::string_view value) {
    return WriteSlot(m_db, key, kText, m_lastError, [&](sqlite3_stmt* s) {
        sqlite3_bind_text(s, 3, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    });
}

bool SettingsStore::SetInt(std::string_view key, int32_t value) {
    return WriteSlot(m_db, key, kInt, m_lastError,
                     [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 3, value); });
}

// A finite float widens to double exactly, so GetFloat narrows it back to the same value.
bool SettingsStore::SetFloat(std::string_view key, float value) {
    return WriteSlot(m_db, key, kFloat, m_lastError,
                     [&](sqlite3_stmt* s) { sqlite3_bind_double(s, 3, value); });
}

// Removing a key that is not there also succeeds.
bool SettingsStore::Remove(std::string_view key) {
    Statement remove(m_db, "DELETE FROM settings WHERE key = ?1");
    if (!remove) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    remove.BindKey(key);
    if (sqlite3_step(remove.Get()) != SQLITE_DONE) {
        m_lastError = sqlite3_errmsg(m_db);
        return false;
    }
    return true;
}

}  // namespace spire::platform
