// spire: the game client. Opens a window, or runs headless (`--headless`), optionally played by a
// script (`--script FILE`).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>

#include "app/game_loop.h"
#include "config/client_config.h"
#include "config/data_dir.h"

// Returns 0 after printing the version, 2 when the configuration or data folder cannot be
// prepared, and otherwise RunClient's result.
int main(int argc, char** argv) {
    CLI::App cli{"Spire, the 2D online RPG client"};
    spire::app::RunOptions options;
    std::string configPath;
    bool showVersion = false;
    // Zero means the option was not given; the accepted range starts at 0.0001, so no parsed value
    // can be mistaken for it.
    double fixedDt = 0;
    cli.add_flag("--version", showVersion, "Print the client's version and exit");
    cli.add_flag("--headless", options.headless, "Run without a window (fixed time step)");
    cli.add_option("--config", configPath, "Configuration file (TOML)")->check(CLI::ExistingFile);
    cli.add_option("--data-dir", options.dataDir,
                   "Folder for settings and credentials (default: under the XDG data folder)");
    cli.add_option("--script", options.scriptPath, "Play this driver script")
        ->check(CLI::ExistingFile);
    cli.add_option("--fixed-dt", fixedDt, "Seconds per frame, instead of the real clock")
        ->check(CLI::Range(0.0001, 1.0));
    cli.add_option("--screenshot-dir", options.screenshotDir, "Where `shot` writes its PNGs");
    cli.add_option("--scene", options.firstScene, "Scene to open first");
    cli.add_option("--frame-stats", options.frameStatsPath,
                   "At exit, write one line per frame: seconds since start, main-thread CPU µs");
    cli.add_option("--log-file", options.logFilePath,
                   "Also write the log to this file (replaced), each line with its time");
    // This macro returns from main by itself on --help or a bad option, so the code below runs
    // only with options that parsed.
    CLI11_PARSE(cli, argc, argv);

    // Answered before the data folder is prepared, so asking for the version creates nothing.
    if (showVersion) {
        std::printf("spire %s\n", SPIRE_VERSION_TEXT);
        return 0;
    }
    // Written only when given, so otherwise RunOptions keeps its own default.
    if (fixedDt > 0) options.fixedDt = fixedDt;
    try {
        if (!configPath.empty()) options.config = spire::app::LoadClientConfig(configPath);
        // The default has to be filled in before EnsureDataDir gets the path. An empty --data-dir
        // counts as not given.
        if (options.dataDir.empty()) options.dataDir = spire::app::DefaultDataDir();
        spire::app::EnsureDataDir(options.dataDir);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spire: %s\n", e.what());
        return 2;
    }
    return spire::app::RunClient(options);
}
