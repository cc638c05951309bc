#pragma once
// The art of the level scenes, painted in code: one terrain tileset per theme (the maps name it,
// "terrain-town", "terrain-crypt", …) and the props, portals, doors and markers placed on them.
// The map generator writes the same tilesets as PNG files for the Tiled editor; the client
// paints them again at run time, so the game loads no picture files. Pure functions of their
// arguments (the same picture on every call); no shared state.
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/image.h"
#include "engine/render/pixel_art.h"

namespace spire::world {

inline constexpr int kTilePixels = 24;   // art pixels per tile side; one tile is one world unit
inline constexpr int kAtlasColumns = 8;  // tiles per row of a terrain tileset
inline constexpr int kAtlasTiles = 32;   // tiles in a terrain tileset (the last ones unused)
// Pixel blocks per art pixel in the pictures handed to the renderer. The renderer scales images
// without filtering, so 1 keeps the edges hard at a quarter of the memory of 2.
inline constexpr int kArtUpscale = 1;

// Local tile ids of every terrain tileset. Ids from kFirstOverlay on are drawn over the ground
// (transparent around the picture), except water, carpet, stairs, grate and roof.
enum TileId : int {
    kGround = 0,
    kGroundSpeckle,
    kGroundTuft,
    kGroundAccent,
    kPath,
    kPathWorn,
    kPaving,
    kPavingRune,
    kWallTop,
    kWallFace,
    kWallShadow,
    kWater,
    kCarpet,
    kStairs,
    kGrate,
    kRubble,
    kRock,
    kBush,
    kFlowers,
    kMushrooms,
    kBones,
    kCrystal,
    kSkull,
    kPuddle,
    kRoof,
    kHouseDoor,
    kWindow,
};
inline constexpr int kFirstOverlay = kWallShadow;

enum class GroundStyle { Grass, Sand, Snow, Flagstone, Earth, Tiles, Void };
enum class WallStyle { Brick, Rock, Hedge, Ice };

struct TileTheme {
    std::string name;  // the tileset's name: "terrain-" + theme
    GroundStyle ground;
    WallStyle wall;
    uint32_t groundBase, groundAlt, groundDetail;
    uint32_t pathBase, pavingBase;
    uint32_t wallTop, wallFace;
    uint32_t water, accent, accent2;
    uint32_t background;  // the camera's clear colour around the level
};

// Every theme the maps use.
const std::vector<TileTheme>& TileThemes();
// The theme of a tileset name, or nullptr.
const TileTheme* FindTheme(std::string_view tilesetName);

// Name of a tile for the editor ("ground", "wall-face", …).
const char* TileName(int tileId);
// The tileset picture: kAtlasColumns tiles wide, kTilePixels per tile, not upscaled.
PixelCanvas PaintTileset(const TileTheme& theme);

// A prop, portal or character accessory by name, feet (bottom centre) as pivot, sized in world
// units at kTilePixels per unit. Unknown names give nullptr.
SpritePtr PropSprite(std::string_view name, const TileTheme& theme);
// The names PropSprite knows.
const std::vector<std::string>& PropNames();

// The portal drawn for a teleporter: a stone arch whose glow says where it leads.
enum class PortalKind { InField, Upstairs, Town, DungeonExit };
SpritePtr PortalSprite(PortalKind kind, const TileTheme& theme);
SpritePtr DungeonDoorSprite();

}  // namespace spire::world
