#pragma once
// Persistent key-value settings in a SQLite file: each key holds one value in a text, integer
// or float slot (writing one slot replaces the others). Every write is its own transaction, so
// a crash loses nothing already stored. Not for secrets: see credential_store.h. Main thread
// only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace spire::platform {

class SettingsStore {
  public:
    // Opens or creates the store at `path` (":memory:" gives one that lasts as long as the
    // object). Null, with `error` set, when the file cannot be opened or is not a store.
    static std::unique_ptr<SettingsStore> Open(const std::string& path, std::string& error);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Empty when the key is missing, holds another slot, or cannot be read.
    std::optional<std::string> GetText(std::string_view key);
    std::optional<int32_t> GetInt(std::string_view key);
    std::optional<float> GetFloat(std::string_view key);

    // False when the value could not be stored (it then keeps its old value).
    bool SetText(std::string_view key, std::string_view value);
    bool SetInt(std::string_view key, int32_t value);
    bool SetFloat(std::string_view key, float value);
    bool Remove(std::string_view key);

    // The last SQLite error text, for diagnostics.
    const std::string& LastError() const { return m_lastError; }

  private:
    explicit SettingsStore(sqlite3* db) : m_db(db) {}

    sqlite3* m_db;
    std::string m_lastError;
};

}  // namespace spire::platform
