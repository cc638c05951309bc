#pragma once
// Where spire-service keeps its configuration and its SQLite database when it is given no
// --config: the user's XDG folders, never the current folder.
#include <optional>
#include <string>

namespace spire::gameservice {

struct DefaultPaths {
    std::string config;    // $XDG_CONFIG_HOME/spire-service/spire-service.toml
    std::string database;  // $XDG_DATA_HOME/spire-service/spire-service.db
};

// XDG_CONFIG_HOME and XDG_DATA_HOME when they are absolute (the XDG rule), else ~/.config and
// ~/.local/share under HOME; nullopt when a folder cannot be named that way. Arguments are the
// variables' values, null when unset.
std::optional<DefaultPaths> DefaultServicePaths(const char* xdgConfigHome, const char* xdgDataHome,
                                                const char* home);

}  // namespace spire::gameservice
