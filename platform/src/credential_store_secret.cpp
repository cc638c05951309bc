// The credential store on the desktop secret service (libsecret), and the choice between it and
// the file store.
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "engine/core/debug.h"
#include "platform/credential_store.h"

namespace spire::platform {
namespace {

// Describes how entries are labelled in the service: one string attribute, "key". With
// SECRET_SCHEMA_NONE the schema name takes part in matching, so changing the name or the attribute
// would leave entries already stored unfindable.
const SecretSchema* Schema() {
    static const SecretSchema schema = [] {
        // Zeroing the struct also ends the attribute list, which libsecret reads up to the first
        // entry without a name.
        SecretSchema s{};
        s.name = "org.spire.Credential";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0].name = "key";
        s.attributes[0].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
        return s;
    }();
    return &schema;
}

class SecretServiceCredentialStore final : public CredentialStore {
  public:
    // A null result has two meanings, told apart by `error`: set, the lookup failed and is logged;
    // unset, no entry matches. The caller gets nullopt for both. The log line holds the service's
    // message but neither the key nor the value.
    std::optional<std::string> Get(std::string_view key) override {
        const std::string k(key);
        GError* error = nullptr;
        gchar* value =
            secret_password_lookup_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
        if (error) {
            Debug::LogWarning(std::string("secret service: cannot read a credential: ") +
                              error->message);
            g_error_free(error);
            return std::nullopt;
        }
        if (!value) return std::nullopt;
        std::string result(value);
        // The string belongs to libsecret, whose own free function also wipes the memory before
        // releasing it.
        secret_password_free(value);
        return result;
    }

    bool Set(std::string_view key, std::string_view value) override {
        const std::string k(key), v(value);
        GError* error = nullptr;
        gboolean ok;
        if (v.empty()) {
            secret_password_clear_sync(Schema(), nullptr, &error, "key", k.c_str(), nullptr);
            // The clear call returns FALSE also when nothing matched, so success is read from
            // `error`. Removing a missing key thus succeeds, as it does in the file store.
            ok = error == nullptr;
        } else {
            // The label is what keyring programs show to the user, so the key appears there as
            // readable text.
            const std::string label = "Spire " + k;
            ok = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                            v.c_str(), nullptr, &error, "key", k.c_str(), nullptr);
        }
        if (error) {
            Debug::LogWarning(std::string("secret service: cannot store a credential: ") +
                              error->message);
            g_error_free(error);
            return false;
        }
        return ok;
    }

    const char* Kind() const override { return "secret service"; }
};

// Cancels `cancellable` when `seconds` pass before Stop().
class Watchdog {
  public:
    // The thread sleeps until the time is up or the destructor sets `m_stopped`. The predicate
    // makes wait_for ignore spurious wake-ups, and it returns false only when the time passed
    // without a stop, the one case that cancels.
    Watchdog(GCancellable* cancellable, double seconds)
        : m_thread([this, cancellable, seconds] {
              std::unique_lock lock(m_mutex);
              if (!m_cv.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return m_stopped; }))
                  g_cancellable_cancel(cancellable);
          }) {}
    ~Watchdog() {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // check and its sleep, where the notification would be lost.
            std::lock_guard lock(m_mutex);
            m_stopped = true;
        }
        m_cv.notify_all();
        // After the join the thread can no longer touch the cancellable, so the owner may release
        // it.
        m_thread.join();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stopped = false;
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses the mutex, the condition variable and the flag.
    std::thread m_thread;
};

// True when some process owns the secret service's name on the session bus. No session bus,
// a bus that does not answer in time, or an error all read as false.
bool SecretServiceAnswers(double timeoutSeconds) {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without an address there is no bus to ask, so the probe ends before any thread or connection
    // is made.
    if (!address || !*address) return false;
    GCancellable* cancellable = g_cancellable_new();
    bool owned = false;
    {
        // One watchdog covers both the connection and the call, so together they share a single
        // time limit. The enclosing block makes it join before the cancellable is released.
        Watchdog watchdog(cancellable, timeoutSeconds);
        GError* error = nullptr;
        // A private connection, not the process-wide shared one, because it is closed below. The
        // message bus flag makes GIO send the greeting a bus demands before other calls.
        GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, cancellable, &error);
        if (bus) {
            // Rounds up to whole milliseconds and keeps a zero time-out from becoming 0: 0.25 s
            // gives 251.
            const int timeoutMs = static_cast<int>(timeoutSeconds * 1000) + 1;
            // NameHasOwner only asks about the present owner; it does not start a service that is
            // installed but not running.
            GVariant* reply = g_dbus_connection_call_sync(
                bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, timeoutMs, cancellable, &error);
            if (reply) {
                // The "(b)" format writes a gboolean, which is as wide as an int, so a bool must
                // not be passed here.
                gboolean has = FALSE;
                g_variant_get(reply, "(b)", &has);
                owned = has;
                g_variant_unref(reply);
            }
            // Closed without the cancellable, which may already be cancelled and would then make
            // the close fail too.
            g_dbus_connection_close_sync(bus, nullptr, nullptr);
            g_object_unref(bus);
        }
        if (error) g_error_free(error);
    }
    g_object_unref(cancellable);
    return owned;
}

}  // namespace

std::unique_ptr<CredentialStore> OpenSecretServiceCredentialStore(
    const CredentialStoreOptions& options) {
    if (!SecretServiceAnswers(options.probeTimeoutSeconds)) return nullptr;
    return std::make_unique<SecretServiceCredentialStore>();
}

// The choice is made at each call, and entries are not copied between the stores: what was saved
// in one is not found while the other is in use.
std::unique_ptr<CredentialStore> OpenCredentialStore(const std::string& dataDir,
                                                     const CredentialStoreOptions& options) {
    if (auto secret = OpenSecretServiceCredentialStore(options)) return secret;
    return OpenFileCredentialStore(dataDir + "/credentials");
}

}  // namespace spire::platform
