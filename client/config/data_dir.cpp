/*
 * Picks the per-user data folder from the environment and creates it on request.
 */
#include "config/data_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace spire::app {

std::string DefaultDataDir() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return std::string(xdg) + "/spire";
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives a path under the current directory.
    return std::string(home && home[0] ? home : ".") + "/.local/share/spire";
}

void EnsureDataDir(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Taken before the folder is made: only a new folder has its permissions narrowed, an existing
    // one keeps its own.
    const bool existed = fs::exists(path, ec);
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path))
        throw std::runtime_error("data folder " + path + ": " +
                                 (ec ? ec.message() : "not a folder"));
    if (!existed) fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace, ec);
}

}  // namespace spire::app
