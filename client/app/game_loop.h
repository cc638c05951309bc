#pragma once
// The client's frame loop: a window or headless frontend, the engine, and optionally the scripted
// driver, until the window closes, the game quits or the script ends.
#include <optional>
#include <string>

#include "config/client_config.h"

namespace spire::app {

struct RunOptions {
    bool headless = false;
    std::string scriptPath;         // empty: no script
    std::optional<double> fixedDt;  // seconds per frame; headless runs default to 1/60
    std::string screenshotDir = "screenshots";
    std::string dataDir;
    std::string firstScene = "LoginScene";
    std::string frameStatsPath;  // non-empty: each frame's CPU time is written here at exit
    std::string logFilePath;     // non-empty: the log is also written to this file
    ClientConfig config;
};

// Returns the process exit code: 0 normally, the script's code, 1 on a failed expectation,
// 2 when the run could not start (bad script, no display).
int RunClient(const RunOptions& options);

}  // namespace spire::app
