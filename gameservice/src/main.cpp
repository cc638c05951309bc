// spire-service: the game service. Reads (or first writes) its TOML configuration, opens and
// migrates the database, serves HTTP until SIGTERM or SIGINT, then finishes the requests in
// flight and exits.
#include <signal.h>
#include <CLI/CLI.hpp>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "gameservice/config.h"
#include "gameservice/database.h"
#include "gameservice/default_paths.h"
#include "gameservice/http_server.h"
#include "gameservice/service.h"

using namespace spire::gameservice;

// Exits with 0 after a signalled stop, 1 when startup or serving throws, and 2 when no
// configuration path can be found. CLI11 picks the code for --help and bad options.
int main(int argc, char** argv) {
    CLI::App app{"spire-service: the game service"};
    std::string configPath;
    std::string databaseUrl;
    std::string listen;
    app.add_option("--config", configPath,
                   "configuration file (TOML); written with fresh secrets if missing (default: "
                   "$XDG_CONFIG_HOME/spire-service/spire-service.toml, its database under "
                   "$XDG_DATA_HOME/spire-service/)");
    app.add_option("--db", databaseUrl,
                   "database: sqlite:PATH or postgresql://... (overrides [database] url)");
    app.add_option("--listen", listen,
                   "HOST:PORT to listen on (overrides [http] listen; port 0 picks one)");
    // This macro returns from main on --help or a parse error, so no file is written in those
    // cases.
    CLI11_PARSE(app, argc, argv);

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads inherit the mask of the thread that creates them. A blocked signal stays pending, so
    // one that arrives during startup is still there when sigwait is reached.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Without --config: the user's XDG folders, never the current folder.
    std::string freshDatabaseUrl = "sqlite:spire-service.db";
    if (configPath.empty()) {
        const auto paths = DefaultServicePaths(std::getenv("XDG_CONFIG_HOME"),
                                               std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
        if (!paths) {
            std::cerr << "spire-service: no --config FILE given, and neither XDG_CONFIG_HOME nor "
                         "HOME names a folder for one; pass --config FILE"
                      << std::endl;
            return 2;
        }
        configPath = paths->config;
        freshDatabaseUrl = "sqlite:" + paths->database;
        // The database holds password hashes: its folder is the user's alone.
        const std::filesystem::path dataFolder =
            std::filesystem::path(paths->database).parent_path();
        std::error_code ignored;
        // create_directories returns true only when it made the folder, so an existing folder
        // keeps the permissions its owner chose. Errors are not reported at this point.
        if (std::filesystem::create_directories(dataFolder, ignored))
            std::filesystem::permissions(dataFolder, std::filesystem::perms::owner_all, ignored);
    }

    try {
        // The fresh database URL matters only when the file is missing; an existing configuration
        // keeps its own.
        if (WriteFreshConfigIfMissing(configPath, freshDatabaseUrl)) {
            std::cout << "spire-service: wrote a new configuration with fresh secrets to "
                      << std::filesystem::absolute(configPath).string() << std::endl;
        }
        ServiceConfig config = LoadConfig(configPath);
        // Command-line values are applied after the file is loaded, so they win for this run and
        // the file stays unchanged.
        if (!databaseUrl.empty()) config.databaseUrl = databaseUrl;
        if (!listen.empty()) ParseListen(listen, config);
        if (config.databaseUrl.empty())
            throw std::runtime_error("no database: set [database] url or --db");
        // Parsed here so that the startup message can print the redacted form of the URL.
        const DatabaseUrl url = DatabaseUrl::Parse(config.databaseUrl);

        GameRules rules = LoadRulesFor(config);
        Service service(config, std::move(rules));
        // Declared after the service it refers to, so it is destroyed first.
        HttpServer server(service, service.Config());
        // With port 0 the real port is known only after Start, hence the message prints the
        // returned value.
        const uint16_t port = server.Start();
        std::cout << "spire-service: listening on " << config.listenHost << ":" << port
                  << config.basePath << " (" << (config.tlsCertificate.empty() ? "http" : "https")
                  << "), database " << url.Redacted() << std::endl;
        if (config.metricsEnabled) {
            std::cout << "spire-service: metrics on " << config.metricsHost << ":"
                      << server.MetricsPort() << "/metrics" << std::endl;
        }

        int received = 0;
        sigwait(&stopSignals, &received);
        std::cout << "spire-service: stopping (signal " << received << ")" << std::endl;
        // The server stops before the service, so requests in flight can still use the service
        // while they finish.
        server.Stop();
        service.Stop();
        std::cout << "spire-service: stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "spire-service: " << error.what() << std::endl;
        return 1;
    }
}
