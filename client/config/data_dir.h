#pragma once
// The client's data folder, where settings and credentials live.
#include <string>

namespace spire::app {

// $XDG_DATA_HOME/spire, or ~/.local/share/spire when XDG_DATA_HOME is unset or relative.
std::string DefaultDataDir();
// Creates the folder (and parents) readable by the user alone; throws std::runtime_error with
// the path and the reason when it cannot.
void EnsureDataDir(const std::string& path);

}  // namespace spire::app
