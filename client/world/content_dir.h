#pragma once
// Where the game's content folder (maps, scripts) lies: the SPIRE_CONTENT_DIR environment
// variable when set and not empty, else the source tree's content/ folder the build recorded.
#include <string>

namespace spire::world {

std::string ContentDir();

}  // namespace spire::world
