/*
 * Builds the ServiceConfig the service runs on from a TOML file, and can write a first such file
 * with random secrets. LoadConfig parses the file and hands it to Read, which goes through it
 * section by section, checking values as it goes, so that a bad one is reported under its own key.
 * Fields go to the reader already holding their defaults. WriteFreshConfigIfMissing has to run
 * before LoadConfig where the file may not exist yet.
 */
#include "gameservice/config.h"

#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "gameservice/security.h"
#include "sodium_init.h"
#include "ticket/ticket.h"
#include "tomlconfig/reader.h"

namespace spire::gameservice {

namespace {

// Random bytes as unpadded URL-safe base64: 6 bytes give 8 characters, 24 give 32. That alphabet
// has no quote or backslash, so a token can stand in a TOML string unescaped. libsodium must be
// initialised before the call.
std::string RandomToken(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string out(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    // The encoded length counts a terminating NUL, which must not end up in the token.
    out.resize(out.find('\0'));
    return out;
}

constexpr int64_t kIntMax = std::numeric_limits<int>::max();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();

ServiceConfig Read(const tomlconfig::File& file, const std::string& path) {
    ServiceConfig c;

    const tomlconfig::Table http = file.Section("http");
    // Seeded in HOST:PORT form so that the default passes through the same parser as a configured
    // value.
    std::string listen = c.listenHost + ":" + std::to_string(c.listenPort);
    http.Text("listen", listen);
    try {
        ParseListen(listen, c);
    } catch (const std::invalid_argument& error) {
        http.Fail("listen", error.what());
    }
    http.Text("base_path", c.basePath);
    // The empty test comes first because front() and back() are undefined on an empty string. A
    // lone "/" passes, being both first and last character.
    if (c.basePath.empty() || c.basePath.front() != '/' || c.basePath.back() != '/')
        http.Fail("base_path", "must start and end with '/'");
    http.Whole("threads", c.httpThreads, 1, kIntMax);
    http.Text("tls_certificate", c.tlsCertificate);
    http.Text("tls_private_key", c.tlsPrivateKey);
    // Certificate and key come together or not at all; two tests, so that the message names the
    // one that is absent.
    if (c.tlsCertificate.empty() && !c.tlsPrivateKey.empty())
        http.Fail("tls_certificate", "must be set when tls_private_key is");
    if (c.tlsPrivateKey.empty() && !c.tlsCertificate.empty())
        http.Fail("tls_private_key", "must be set when tls_certificate is");
    std::vector<std::string> proxies;
    http.Texts("trusted_proxies", proxies);
    for (const std::string& proxy : proxies) {
        // Proxies are stored in normalised form, not as typed. The value is dereferenced right
        // after the check, which relies on Fail not returning.
        const auto normal = NormalAddress(proxy);
        if (!normal) http.Fail("trusted_proxies", "must be a list of IP addresses");
        c.trustedProxies.push_back(*normal);
    }

    const tomlconfig::Table metrics = file.Section("metrics");
    std::string metricsListen = c.metricsHost + ":" + std::to_string(c.metricsPort);
    metrics.Text("listen", metricsListen);
    try {
        ParseMetricsListen(metricsListen, c);
    } catch (const std::invalid_argument& error) {
        metrics.Fail("listen", error.what());
    }
    metrics.Text("token", c.metricsToken);

    const tomlconfig::Table app = file.Section("app");
    app.Text("user_name", c.appUserName);
    app.Text("password", c.appPassword);
    if (c.appUserName.empty()) app.Fail("user_name", "must be set");
    if (c.appPassword.empty()) app.Fail("password", "must be set");

    const tomlconfig::Table database = file.Section("database");
    database.Text("url", c.databaseUrl);
    database.Whole("workers", c.databaseWorkers, 1, kIntMax);
    const std::string sqlitePrefix = "sqlite:";
    // A relative SQLite path is taken from the configuration file's directory, not the working
    // directory: with /etc/spire/service.toml, "sqlite:spire.db" becomes
    // "sqlite:/etc/spire/spire.db". Other database URLs stay as written.
    if (c.databaseUrl.rfind(sqlitePrefix, 0) == 0) {
        std::filesystem::path db = c.databaseUrl.substr(sqlitePrefix.size());
        if (db.is_relative()) {
            db = std::filesystem::absolute(path).parent_path() / db;
            c.databaseUrl = sqlitePrefix + db.string();
        }
    }

    const tomlconfig::Table game = file.Section("game");
    game.Text("status", c.status);
    game.Text("version_code", c.versionCode);
    game.Text("version_description", c.versionDescription);
    game.Text("rules_file", c.rulesFile);
    game.Texts("admins", c.admins);

    const tomlconfig::Table tickets = file.Section("tickets");
    tickets.Text("secret", c.ticketSecret);
    // ServiceState dereferences the parsed secret without testing it, so a malformed one has to be
    // stopped here.
    if (!ticket::ParseSecret(c.ticketSecret))
        tickets.Fail("secret", "must be the base64 of 32 bytes");
    tickets.Whole("ttl_seconds", c.ticketTtlSeconds, 1, kInt64Max);

    const tomlconfig::Table limits = file.Section("limits");
    Limits& l = c.limits;
    limits.Whole("login_per_account_address", l.loginPerAccountAddress, 0, kIntMax);
    limits.Whole("login_per_address", l.loginPerAddress, 0, kIntMax);
    limits.Whole("login_per_account", l.loginPerAccount, 1, kIntMax);
    limits.Whole("login_delay_ms", l.loginDelayMs, 0, kIntMax);
    limits.Whole("login_max_delay_ms", l.loginMaxDelayMs, 0, kIntMax);
    limits.Whole("login_window_seconds", l.loginWindowSeconds, 1, kIntMax);
    limits.Whole("signup_per_address", l.signupPerAddress, 0, kIntMax);
    limits.Whole("signup_window_seconds", l.signupWindowSeconds, 1, kIntMax);
    limits.Whole("max_tracked_keys", l.maxTrackedKeys, 0, kInt64Max);
    limits.Whole("max_request_bytes", l.maxRequestBytes, 1, kInt64Max);
    limits.Whole("max_parameter_bytes", l.maxParameterBytes, 1, kInt64Max);
    limits.Whole("max_connections", l.maxConnections, 1, kIntMax);
    limits.Whole("max_connections_per_address", l.maxConnectionsPerAddress, 1, kIntMax);
    limits.Whole("first_request_timeout_seconds", l.firstRequestTimeoutSeconds, 1, kIntMax);
    limits.Whole("idle_timeout_seconds", l.idleTimeoutSeconds, 1, kIntMax);
    limits.Whole("max_pending", l.maxPending, 1, kInt64Max);

    const tomlconfig::Table security = file.Section("security");
    security.Whole("password_ops_limit", c.passwordOpsLimit, crypto_pwhash_OPSLIMIT_MIN, kInt64Max);
    // The lower bound is rounded up to whole KiB, since rounding down could fall below libsodium's
    // minimum: 8193 bytes would need 9 KiB, not 8. The upper bound is divided by 1024 because
    // ServiceState multiplies the figure by 1024 to get bytes, which must not overflow.
    security.Whole("password_mem_limit_kib", c.passwordMemLimitKiB,
                   (crypto_pwhash_MEMLIMIT_MIN + 1023) / 1024, kInt64Max / 1024);
    security.Whole("login_memory_seconds", c.loginMemorySeconds, 0, kIntMax);
    security.Whole("login_memory_entries", c.loginMemoryEntries, 0, kInt64Max);
    file.Finish();
    return c;
}

}  // namespace

namespace {

// Splits at the last colon, so the colons of an IPv6 host stay in the host: "[::1]:8300" gives
// "::1" and 8300, the brackets dropped. An empty host is refused. Errors are thrown as
// std::invalid_argument, which Read turns into a failure of the key concerned.
std::pair<std::string, uint16_t> SplitListen(const std::string& listen) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument("must be HOST:PORT");
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = listen.substr(colon + 1);
    // The length and digit tests must precede stoi: they rule out signs, spaces and numbers too
    // big for an int, so at most 99999 reaches the range check. Port 0 is accepted.
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535) {
        throw std::invalid_argument("has a bad port");
    }
    return {host, static_cast<uint16_t>(std::stoi(portText))};
}

}  // namespace

// Host and port are assigned together after the split has succeeded, so a bad text leaves both
// unchanged.
void ParseListen(const std::string& listen, ServiceConfig& config) {
    std::tie(config.listenHost, config.listenPort) = SplitListen(listen);
}

// An empty text is valid here and turns metrics off, leaving host and port as they were.
void ParseMetricsListen(const std::string& listen, ServiceConfig& config) {
    config.metricsEnabled = !listen.empty();
    if (config.metricsEnabled)
        std::tie(config.metricsHost, config.metricsPort) = SplitListen(listen);
}

// The match is exact, including case, although sign-up compares names by their folded key. An
// entry in admins must therefore be spelled as the account's stored name, which is what login
// passes in.
bool ServiceConfig::IsAdmin(const std::string& userName) const {
    return std::find(admins.begin(), admins.end(), userName) != admins.end();
}

ServiceConfig LoadConfig(const std::string& path) {
    return Read(tomlconfig::File::Load(path), path);
}

// Returns true only when it has written the file. Anything already at the path is left alone, so
// existing secrets survive a restart. Missing parent directories are created; a failed write
// throws.
bool WriteFreshConfigIfMissing(const std::string& path, const std::string& databaseUrl) {
    EnsureSodium();
    if (std::filesystem::exists(path)) return false;
    std::string url;  // a TOML basic string
    // Quotes and backslashes would end or alter the TOML string, so each gets a backslash in
    // front: C:\db is written as C:\\db.
    for (const char c : databaseUrl) {
        if (c == '"' || c == '\\') url += '\\';
        url += c;
    }
    const std::string text =
        "# spire-service configuration, written with fresh secrets. Keep it private.\n"
        "[http]\n"
        "listen = \"127.0.0.1:8300\"\n"
        "base_path = \"/gameservice.asmx/\"\n"
        "threads = 1\n"
        "# tls_certificate = \"cert.pem\"\n"
        "# tls_private_key = \"key.pem\"\n"
        "\n[app]\n"
        "user_name = \"spire-" +
        RandomToken(6) +
        "\"\n"
        "password = \"" +
        RandomToken(24) +
        "\"\n"
        "\n[database]\n"
        "# \"sqlite:PATH\" (relative to this file) or \"postgresql://user@host:port/db\"\n"
        "url = \"" +
        url +
        "\"\n"
        "workers = 4\n"
        "\n[game]\n"
        "status = \"x\"  # \"x\" when open, otherwise the maintenance message\n"
        "version_code = \"0.1.0\"\n"
        "version_description = \"Spire\"\n"
        "admins = []\n"
        "\n[tickets]\n"
        "secret = \"" +
        ticket::NewSecretBase64() +
        "\"\n"
        "ttl_seconds = 86400\n"
        "\n[limits]\n"
        "login_per_account = 10\n"
        "login_per_address = 60\n"
        "login_window_seconds = 60\n"
        "signup_per_address = 5\n"
        "signup_window_seconds = 600\n";
    // Made absolute first because a bare file name has an empty parent path; this way it yields
    // the working directory.
    const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
    std::filesystem::create_directories(parent);
    // The mask makes the file owner-only from the moment it is created, before any secret is in
    // it. It applies to the whole process, so it is put back as soon as the file is open.
    const mode_t previous = umask(077);
    std::ofstream out(path, std::ios::trunc);
    umask(previous);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << text;
    out.close();
    // Buffered text may reach the disk only on close, so a full disk can go unnoticed until this
    // second check.
    if (!out) throw std::runtime_error("cannot write " + path);
    // The mask affects only newly created files, while truncating keeps an existing file's mode;
    // setting it explicitly gives 0600 in both cases.
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return true;
}

}  // namespace spire::gameservice
