// spire-rooms: the room service and the chat service in one process.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <iostream>

#include "rooms/server/server_loop.h"

namespace {
// A signal handler receives no context of its own, so it finds the loop here; null whenever there
// is no running loop to stop.
spire::rooms::ServerLoop* g_loop = nullptr;
void OnSignal(int) {
    // Runs in signal context, so Stop must keep to what a signal handler may do.
    if (g_loop) g_loop->Stop();
}
}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"spire-rooms: room service and chat service"};
    std::string configPath;
    bool insecureDev = false;
    app.add_option("--config", configPath, "configuration file (TOML)");
    app.add_flag("--insecure-dev", insecureDev,
                 "accept connections without a valid ticket (local experiments only)");
    // Returns from main by itself for --help and for bad arguments.
    CLI11_PARSE(app, argc, argv);

    spire::rooms::ServerConfig config;
    try {
        // Without --config the defaults stand. Exit code 2 means a configuration problem, 1 a
        // failed start.
        if (!configPath.empty()) config = spire::rooms::LoadServerConfig(configPath);
    } catch (const spire::rooms::ConfigError& e) {
        std::cerr << "spire-rooms: " << e.what() << "\n";
        return 2;
    }
    // Set after loading, which replaces the whole struct.
    config.insecureDev = insecureDev;
    if (insecureDev) {
        std::cerr
            << "spire-rooms: WARNING: --insecure-dev: tickets are NOT checked; anyone can connect "
               "under any user name. Never use this outside a local experiment.\n";
    } else if (!config.secret) {
        std::cerr
            << "spire-rooms: [tickets] secret is not set; set it to the game service's secret, "
               "or pass --insecure-dev for a local experiment\n";
        return 2;
    }

    spire::rooms::ServerLoop loop(config);
    try {
        loop.Start();
    } catch (const std::exception& e) {
        std::cerr << "spire-rooms: " << e.what() << "\n";
        return 1;
    }
    // The ports are asked of the running services because a configured port of 0 stands for
    // whichever one was bound.
    std::cerr << "spire-rooms: rooms on " << config.listen.host << ":" << loop.Rooms().Port()
              << ", chat on " << config.chatListen.host << ":" << loop.Chat().Port() << "\n";
    // Notices are signed with the secret, so an address alone is not enough; the secret can be
    // missing here only with --insecure-dev.
    if (config.gameService.address.empty() || !config.secret)
        std::cerr << "spire-rooms: " << (config.secret ? "no [game_service] address" : "no secret")
                  << ": a player who quits reads as online until the heartbeat ages out\n";
    else
        std::cerr << "spire-rooms: players who leave are reported to the game service at "
                  << config.gameService.address << "\n";
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // loop.
    g_loop = &loop;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    loop.Run();
    // The handlers stay installed, so a late signal must not reach the loop once main destroys it.
    g_loop = nullptr;
    std::cerr << "spire-rooms: stopped\n";
    return 0;
}
