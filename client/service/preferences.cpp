// The preference store behind ServiceWorker's six accessors: the settings store for every key
// but "Password", which goes to the credential store.
#include <map>

#include "engine/core/debug.h"
#include "engine/core/numbers.h"
#include "platform/credential_store.h"
#include "platform/settings_store.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {
namespace {

// Used until a data folder is opened (tests, tools): forgets everything with the process.
class MemoryCredentialStore final : public platform::CredentialStore {
  public:
    // The map compares std::string keys only, so the view is copied into a string for the lookup.
    // A key that was never set gives nullopt rather than empty text.
    std::optional<std::string> Get(std::string_view key) override {
        auto it = m_values.find(std::string(key));
        if (it == m_values.end()) return std::nullopt;
        return it->second;
    }
    // Setting an empty value removes the entry, so after Set("Password", "") a Get returns
    // nullopt, not "". Nothing here can be refused, hence the constant true.
    bool Set(std::string_view key, std::string_view value) override {
        if (value.empty())
            m_values.erase(std::string(key));
        else
            m_values[std::string(key)] = std::string(value);
        return true;
    }
    const char* Kind() const override { return "memory"; }

  private:
    std::map<std::string, std::string> m_values;
};

// The two stores in use, owned here. Credentials is filled whenever Current returns, but settings
// can stay null when even the in-memory store fails to open, so users of settings check it first.
struct Stores {
    std::unique_ptr<platform::SettingsStore> settings;
    std::unique_ptr<platform::CredentialStore> credentials;
};

// Fills whichever store is missing before returning the shared pair, so the accessors work before
// OpenPreferences is called. If the settings store cannot be opened, the pointer stays null and
// the next call tries, and logs, again.
Stores& Current() {
    static Stores stores;
    if (!stores.settings) {
        std::string error;
        stores.settings = platform::SettingsStore::Open(":memory:", error);
        if (!stores.settings) Debug::LogError("preference store: " + error);
    }
    if (!stores.credentials) stores.credentials = std::make_unique<MemoryCredentialStore>();
    return stores;
}

// The match is exact and case-sensitive: "Password" is a credential, "password" would land in the
// settings store.
bool IsCredential(std::string_view key) {
    return key == pref_keys::Password;
}

void LogFailure(std::string_view what, std::string_view key) {
    const auto& settings = Current().settings;
    Debug::LogWarning("preference store: cannot " + std::string(what) + " \"" + std::string(key) +
                      "\"" + (settings ? ": " + settings->LastError() : std::string()));
}

// Keeps a missing key (nullopt) apart from a stored empty text; the public getters turn the former
// into their own default.
std::optional<std::string> ReadText(std::string_view key) {
    Stores& s = Current();
    if (IsCredential(key)) return s.credentials->Get(key);
    return s.settings ? s.settings->GetText(key) : std::nullopt;
}

// False means the value was not stored, which includes having no settings store at all.
bool WriteText(std::string_view key, std::string_view value) {
    Stores& s = Current();
    if (IsCredential(key)) return s.credentials->Set(key, value);
    return s.settings && s.settings->SetText(key, value);
}

}  // namespace

// The settings store is opened first and nothing is swapped until that succeeds, so on failure the
// current stores stay in use and error is left as Open set it. A dataDir of "data" gives
// "data/settings.sqlite".
bool ServiceWorker::OpenPreferences(const std::string& dataDir, std::string& error) {
    auto settings = platform::SettingsStore::Open(dataDir + "/settings.sqlite", error);
    if (!settings) return false;
    UsePreferenceStores(std::move(settings), platform::OpenCredentialStore(dataDir));
    return true;
}

// Takes ownership of what it is given; a null argument keeps the store already in place. Assigning
// destroys the replaced store, so no pointer to it may be held across this call.
void ServiceWorker::UsePreferenceStores(std::unique_ptr<platform::SettingsStore> settings,
                                        std::unique_ptr<platform::CredentialStore> credentials) {
    Stores& s = Current();
    if (settings) s.settings = std::move(settings);
    if (credentials) s.credentials = std::move(credentials);
}

// Both pointers are cleared before Current is called, because Current only fills empty ones.
// Values held by earlier in-memory stores are lost.
void ServiceWorker::UseMemoryPreferences() {
    Stores& s = Current();
    s.settings.reset();
    s.credentials.reset();
    Current();
}

std::string ServiceWorker::getPrefString(std::string_view key) {
    return ReadText(key).value_or("");
}

// When the write fails, empty text is tried in its place so that a later read does not return the
// outdated value. The failure is logged before that second write, while LastError still belongs to
// the first.
void ServiceWorker::setPrefString(std::string_view key, std::string_view value) {
    if (WriteText(key, value)) return;
    LogFailure("store", key);
    WriteText(key, "");
}

// A missing key and text that TryParseLong does not accept both give 0, so callers cannot tell
// either from a stored 0.
int64_t ServiceWorker::getPrefInt(std::string_view key) {
    const std::optional<std::string> text = ReadText(key);
    if (!text) return 0;
    return TryParseLong(*text).value_or(0);
}

// Stored as decimal text, so 250 is written as "250" and getPrefString sees the same characters.
// If that write fails, the key is set to 0 instead, or emptied for the credential key, rather than
// keeping the old number.
void ServiceWorker::setPrefInt(std::string_view key, int64_t value) {
    if (WriteText(key, std::to_string(value))) return;
    LogFailure("store", key);
    Stores& s = Current();
    if (IsCredential(key))
        s.credentials->Set(key, "");
    else if (s.settings)
        s.settings->SetInt(key, 0);
}

// The credential key reads as 0 here without touching either store, matching setPrefFloat, which
// ignores it.
float ServiceWorker::getPrefFloat(std::string_view key) {
    Stores& s = Current();
    if (IsCredential(key) || !s.settings) return 0;
    return s.settings->GetFloat(key).value_or(0.0f);
}

void ServiceWorker::setPrefFloat(std::string_view key, float value) {
    Stores& s = Current();
    // Nothing under the credential key ever goes to the plain store.
    if (IsCredential(key) || !s.settings) return;
    // A failed write falls back to 0, the value getPrefFloat also gives for a missing key.
    if (s.settings->SetFloat(key, value)) return;
    LogFailure("store", key);
    s.settings->SetFloat(key, 0);
}

}  // namespace spire
