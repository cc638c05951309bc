#pragma once
// The designs of the fifteen level maps: the town, the nine tower floor bands and the five
// dungeon types. Every design is fixed (seeded), so running the generator again writes the same
// files.
#include <string>
#include <vector>

#include "map_design.h"

namespace spire::assets {

struct LevelDesign {
    std::string name;  // the scene name, and the file name without ".tmj"
    MapDesign design;
    int startX = 0, startY = 0;  // where players arrive: the town's respawn point, else the origin
};

std::vector<LevelDesign> DesignLevels();

}  // namespace spire::assets
