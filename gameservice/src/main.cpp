// spire-service: the game service. Reads (or first writes) its TOML configuration, opens and
// migrates the database, serves HTTP until SIGTERM or SIGINT, then finishes the requests in
// flight and exits.
#include <signal.h>
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "gameservice/config.h"
#include "gameservice/database.h"
#include "gameservice/http_server.h"
#include "gameservice/service.h"

using namespace spire::gameservice;

int main(int argc, char** argv) {
    CLI::App app{"spire-service: the game service"};
    std::string configPath = "spire-service.toml";
    std::string databaseUrl;
    std::string listen;
    app.add_option("--config", configPath,
                   "configuration file (TOML); written with fresh secrets if missing");
    app.add_option("--db", databaseUrl,
                   "database: sqlite:PATH or postgresql://... (overrides [database] url)");
    app.add_option("--listen", listen,
                   "HOST:PORT to listen on (overrides [http] listen; port 0 picks one)");
    CLI11_PARSE(app, argc, argv);

    // Block the stop signals before any thread starts, so only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        if (WriteFreshConfigIfMissing(configPath)) {
            std::cout << "spire-service: wrote a new configuration with fresh secrets to "
                      << std::filesystem::absolute(configPath).string() << std::endl;
        }
        ServiceConfig config = LoadConfig(configPath);
        if (!databaseUrl.empty()) config.databaseUrl = databaseUrl;
        if (!listen.empty()) ParseListen(listen, config);
        if (config.databaseUrl.empty())
            throw std::runtime_error("no database: set [database] url or --db");
        const DatabaseUrl url = DatabaseUrl::Parse(config.databaseUrl);

        GameRules rules = LoadRulesFor(config);
        Service service(config, std::move(rules));
        HttpServer server(service, service.Config());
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
        server.Stop();
        service.Stop();
        std::cout << "spire-service: stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "spire-service: " << error.what() << std::endl;
        return 1;
    }
}
