#include "gameservice/default_paths.h"

#include <filesystem>

namespace spire::gameservice {
namespace {

// The XDG folder, or the fallback under an absolute HOME; empty when neither works.
std::filesystem::path BaseFolder(const char* xdg, const char* home, const char* fallback) {
    if (xdg && std::filesystem::path(xdg).is_absolute()) return xdg;
    if (home && std::filesystem::path(home).is_absolute())
        return std::filesystem::path(home) / fallback;
    return {};
}

}  // namespace

std::optional<DefaultPaths> DefaultServicePaths(const char* xdgConfigHome, const char* xdgDataHome,
                                                const char* home) {
    const std::filesystem::path config = BaseFolder(xdgConfigHome, home, ".config");
    const std::filesystem::path data = BaseFolder(xdgDataHome, home, ".local/share");
    if (config.empty() || data.empty()) return std::nullopt;
    return DefaultPaths{(config / "spire-service" / "spire-service.toml").string(),
                        (data / "spire-service" / "spire-service.db").string()};
}

}  // namespace spire::gameservice
