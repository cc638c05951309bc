#pragma once
// Builds a level scene from its Tiled map: the tile layers baked into ground pictures (one
// sprite per chunk of tiles), and one object per map object, made from the object's type and
// its custom properties:
//   "Ground"            rectangle; a trigger collider tagged with the "tag" property ("Town",
//                       "TowerField", …) that taps find and walking passes through
//   "Wall"              rectangle; a solid collider tagged "Wall"
//   "Prop"              rectangle footprint; the picture "sprite" standing on its bottom centre,
//                       solid (tagged "Wall") when "solid" is true
//   "ServiceCharacter"  rectangle around the figure; tag "tag", name label "label", rig look
//                       "armour" / "weapon"; a solid collider
//   "Teleporter"        rectangle; solid collider, tag "Teleporter", the Teleporter fields, and a
//                       child "DestinationPosition" at the point object named by the
//                       "DestinationPosition" object property (at the teleporter without one)
//   "DungeonDoor"       rectangle; tag "DungeonDoor", trigger collider, "SceneObjectNumber"
//   "MobSpawner"        point; the MobSpawner fields
//   "DestinationPosition" point; used by teleporters
// A placed object's position is the bottom centre of its rectangle (where a figure's feet are).
//
// Map pixels become world units through the map properties "originX" and "originY": the map
// pixel of the world origin; one tile is one world unit, y up.
//
// A fault in one object (unknown type, missing or mistyped property) is logged as an error
// naming the level and the object, and only that object is left out. Main thread only.
#include <string_view>

#include "engine/assets/tiled_map.h"
#include "engine/core/math.h"

namespace spire::world {

inline constexpr int kChunkTiles = 16;  // tiles per side of one baked ground picture

// The world point of a map pixel.
Vector2 MapToWorld(const tiled::Map& map, double px, double py);

// Builds the level's objects in the active scene under roots named "Ground", "Walls" and
// "Objects". `levelName` names the level in log lines.
void BuildLevel(const tiled::Map& map, std::string_view levelName);

}  // namespace spire::world
