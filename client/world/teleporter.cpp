#include "world/teleporter.h"

namespace spire::world {

std::string Teleporter::Caption() const {
    if (DungeonTeleporter) return "Dungeon Exit";
    if (FloorTeleporter) return Upstairs ? "Upper Floor" : "Town";
    return {};
}

void Teleporter::Start() {
    if (teext) teext->text = Caption();
}

}  // namespace spire::world
