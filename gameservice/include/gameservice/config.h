#pragma once
// Configuration of spire-service: a TOML file, written with fresh secrets when it does not exist.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace spire::gameservice {

// Every limit the service enforces, with safe defaults.
struct Limits {
    int loginPerAccountAddress = 10;  // failed logins of one account from one address; then refused
    int loginPerAddress = 60;         // failed logins from one client address; then refused
    int loginPerAccount = 10;         // failed logins of one account from anywhere; then slowed
    int loginDelayMs = 500;           // slowing: added per failure past loginPerAccount...
    int loginMaxDelayMs = 4000;       // ...up to this
    int loginWindowSeconds = 60;
    int signupPerAddress = 5;  // sign-ups per client address within the window
    int signupWindowSeconds = 600;
    size_t maxTrackedKeys = 100000;   // keys each rate limiter remembers; the oldest go first
    size_t maxRequestBytes = 8192;    // request line and headers together
    size_t maxParameterBytes = 4096;  // decoded parameter list
    int maxConnections = 4096;
    int maxConnectionsPerAddress = 64;    // open connections from one address (not a proxy)
    int firstRequestTimeoutSeconds = 10;  // a new connection sends its first request in time
    int idleTimeoutSeconds = 60;          // a keep-alive connection without a request is closed
    size_t maxPending = 1024;             // requests queued for the database workers
};

struct ServiceConfig {
    // [http]
    std::string listenHost = "127.0.0.1";
    uint16_t listenPort = 8300;
    std::string basePath = "/gameservice.asmx/";
    int httpThreads = 1;
    std::string tlsCertificate;  // PEM chain; TLS is on when both files are set
    std::string tlsPrivateKey;
    // Proxies whose X-Forwarded-For names the client (exact addresses).
    std::vector<std::string> trustedProxies;
    // [metrics] /metrics on its own listener (loopback, any free port by default; off when
    // metricsEnabled is false), with a bearer token when metricsToken is set.
    bool metricsEnabled = true;
    std::string metricsHost = "127.0.0.1";
    uint16_t metricsPort = 0;
    std::string metricsToken;
    // [app]
    std::string appUserName;
    std::string appPassword;
    // [database]
    std::string databaseUrl;  // "sqlite:PATH" or "postgresql://..."
    int databaseWorkers = 4;
    // [game]
    std::string status = "x";
    std::string versionCode = "0.1.0";
    std::string versionDescription = "Spire";
    std::vector<std::string> admins;
    std::string rulesFile;  // empty: the built-in rules
    // [tickets]
    std::string ticketSecret;  // base64 of 32 bytes
    int64_t ticketTtlSeconds = 86400;
    // [limits]
    Limits limits;
    // [security] Argon2id cost of stored passwords.
    uint64_t passwordOpsLimit = 2;
    uint64_t passwordMemLimitKiB = 65536;
    // [security] Logins verified this recently skip Argon2id when they come again with the same
    // password and stored hash (0: off); at most loginMemoryEntries accounts are remembered.
    int64_t loginMemorySeconds = 600;
    size_t loginMemoryEntries = 100000;

    bool IsAdmin(const std::string& userName) const;
};

// Sets listenHost and listenPort from "HOST:PORT" ("[::1]:PORT" for IPv6); throws
// std::invalid_argument when malformed.
void ParseListen(const std::string& listen, ServiceConfig& config);
// The same for the metrics listener; "" switches it off.
void ParseMetricsListen(const std::string& listen, ServiceConfig& config);

// Reads and checks a configuration file; throws std::runtime_error naming the file and the key
// (an unknown table or key is refused too). A relative
// "sqlite:" path is taken relative to the file's folder.
ServiceConfig LoadConfig(const std::string& path);

// When `path` does not exist, writes a configuration with fresh random application credentials
// and ticket secret (mode 0600) and the database `databaseUrl`, and returns true. Leaves an
// existing file alone.
bool WriteFreshConfigIfMissing(const std::string& path,
                               const std::string& databaseUrl = "sqlite:spire-service.db");

}  // namespace spire::gameservice
