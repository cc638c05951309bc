#include "gameservice/config.h"

#include <sodium.h>
#include <sys/stat.h>

#include <toml++/toml.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>

#include "gameservice/ticket.h"
#include "sodium_init.h"

namespace spire::gameservice {

namespace {

std::string RandomToken(size_t bytes) {
    std::string raw(bytes, '\0');
    randombytes_buf(raw.data(), raw.size());
    std::string out(sodium_base64_encoded_len(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
                    '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(raw.data()),
                      raw.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.find('\0'));
    return out;
}

template <typename T>
void Read(const toml::table& table, std::string_view path, T& out, const std::string& file) {
    const auto node = table.at_path(path);
    if (!node) return;
    if constexpr (std::is_same_v<T, std::string>) {
        const auto value = node.value<std::string>();
        if (!node.is_string() || !value)
            throw std::runtime_error(file + ": " + std::string(path) + " must be a text");
        out = *value;
    } else {
        const auto value = node.value<int64_t>();
        if (!node.is_integer() || !value || *value < 0 ||
            static_cast<uint64_t>(*value) > static_cast<uint64_t>(std::numeric_limits<T>::max())) {
            throw std::runtime_error(file + ": " + std::string(path) +
                                     " must be a whole number >= 0");
        }
        out = static_cast<T>(*value);
    }
}

void RequirePositive(int64_t value, const char* name, const std::string& file) {
    if (value <= 0) throw std::runtime_error(file + ": " + name + " must be above 0");
}

}  // namespace

void ParseListen(const std::string& listen, ServiceConfig& config) {
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0) throw std::invalid_argument("must be HOST:PORT");
    std::string host = listen.substr(0, colon);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    const std::string portText = listen.substr(colon + 1);
    if (portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(portText) > 65535) {
        throw std::invalid_argument("has a bad port");
    }
    config.listenHost = host;
    config.listenPort = static_cast<uint16_t>(std::stoi(portText));
}

bool ServiceConfig::IsAdmin(const std::string& userName) const {
    return std::find(admins.begin(), admins.end(), userName) != admins.end();
}

ServiceConfig LoadConfig(const std::string& path) {
    toml::table table;
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& error) {
        throw std::runtime_error(path + ": " + std::string(error.description()));
    }
    ServiceConfig c;

    std::string listen = c.listenHost + ":" + std::to_string(c.listenPort);
    Read(table, "http.listen", listen, path);
    try {
        ParseListen(listen, c);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(path + ": http.listen " + error.what());
    }
    Read(table, "http.base_path", c.basePath, path);
    if (c.basePath.empty() || c.basePath.front() != '/' || c.basePath.back() != '/') {
        throw std::runtime_error(path + ": http.base_path must start and end with '/'");
    }
    Read(table, "http.threads", c.httpThreads, path);
    Read(table, "http.tls_certificate", c.tlsCertificate, path);
    Read(table, "http.tls_private_key", c.tlsPrivateKey, path);
    if (c.tlsCertificate.empty() != c.tlsPrivateKey.empty()) {
        throw std::runtime_error(path + ": set both http.tls_certificate and http.tls_private_key");
    }

    Read(table, "app.user_name", c.appUserName, path);
    Read(table, "app.password", c.appPassword, path);
    if (c.appUserName.empty() || c.appPassword.empty()) {
        throw std::runtime_error(path + ": app.user_name and app.password must be set");
    }

    Read(table, "database.url", c.databaseUrl, path);
    Read(table, "database.workers", c.databaseWorkers, path);
    const std::string sqlitePrefix = "sqlite:";
    if (c.databaseUrl.rfind(sqlitePrefix, 0) == 0) {
        std::filesystem::path file = c.databaseUrl.substr(sqlitePrefix.size());
        if (file.is_relative()) {
            file = std::filesystem::absolute(path).parent_path() / file;
            c.databaseUrl = sqlitePrefix + file.string();
        }
    }

    Read(table, "game.status", c.status, path);
    Read(table, "game.version_code", c.versionCode, path);
    Read(table, "game.version_description", c.versionDescription, path);
    Read(table, "game.rules_file", c.rulesFile, path);
    if (const auto node = table.at_path("game.admins")) {
        const toml::array* list = node.as_array();
        if (!list) throw std::runtime_error(path + ": game.admins must be a list of user names");
        for (const auto& item : *list) {
            const auto name = item.value<std::string>();
            if (!item.is_string() || !name)
                throw std::runtime_error(path + ": game.admins must be a list of user names");
            c.admins.push_back(*name);
        }
    }

    Read(table, "tickets.secret", c.ticketSecret, path);
    if (!DecodeTicketKey(c.ticketSecret)) {
        throw std::runtime_error(path + ": tickets.secret must be the base64 of 32 bytes");
    }
    Read(table, "tickets.ttl_seconds", c.ticketTtlSeconds, path);

    Limits& l = c.limits;
    Read(table, "limits.login_per_account", l.loginPerAccount, path);
    Read(table, "limits.login_per_address", l.loginPerAddress, path);
    Read(table, "limits.login_window_seconds", l.loginWindowSeconds, path);
    Read(table, "limits.signup_per_address", l.signupPerAddress, path);
    Read(table, "limits.signup_window_seconds", l.signupWindowSeconds, path);
    Read(table, "limits.max_tracked_keys", l.maxTrackedKeys, path);
    Read(table, "limits.max_request_bytes", l.maxRequestBytes, path);
    Read(table, "limits.max_parameter_bytes", l.maxParameterBytes, path);
    Read(table, "limits.max_connections", l.maxConnections, path);
    Read(table, "limits.idle_timeout_seconds", l.idleTimeoutSeconds, path);
    Read(table, "limits.max_pending", l.maxPending, path);

    Read(table, "security.password_ops_limit", c.passwordOpsLimit, path);
    Read(table, "security.password_mem_limit_kib", c.passwordMemLimitKiB, path);

    RequirePositive(c.httpThreads, "http.threads", path);
    RequirePositive(c.databaseWorkers, "database.workers", path);
    RequirePositive(c.ticketTtlSeconds, "tickets.ttl_seconds", path);
    RequirePositive(l.loginWindowSeconds, "limits.login_window_seconds", path);
    RequirePositive(l.signupWindowSeconds, "limits.signup_window_seconds", path);
    RequirePositive(static_cast<int64_t>(l.maxRequestBytes), "limits.max_request_bytes", path);
    RequirePositive(static_cast<int64_t>(l.maxParameterBytes), "limits.max_parameter_bytes", path);
    RequirePositive(l.maxConnections, "limits.max_connections", path);
    RequirePositive(l.idleTimeoutSeconds, "limits.idle_timeout_seconds", path);
    RequirePositive(static_cast<int64_t>(l.maxPending), "limits.max_pending", path);
    if (c.passwordOpsLimit < crypto_pwhash_OPSLIMIT_MIN ||
        c.passwordMemLimitKiB * 1024 < crypto_pwhash_MEMLIMIT_MIN) {
        throw std::runtime_error(path + ": security.password_* is below libsodium's minimum");
    }
    return c;
}

bool WriteFreshConfigIfMissing(const std::string& path, const std::string& databaseUrl) {
    EnsureSodium();
    if (std::filesystem::exists(path)) return false;
    std::string url;  // a TOML basic string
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
        NewTicketKeyBase64() +
        "\"\n"
        "ttl_seconds = 86400\n"
        "\n[limits]\n"
        "login_per_account = 10\n"
        "login_per_address = 60\n"
        "login_window_seconds = 60\n"
        "signup_per_address = 5\n"
        "signup_window_seconds = 600\n";
    const std::filesystem::path parent = std::filesystem::absolute(path).parent_path();
    std::filesystem::create_directories(parent);
    const mode_t previous = umask(077);
    std::ofstream out(path, std::ios::trunc);
    umask(previous);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return true;
}

}  // namespace spire::gameservice
