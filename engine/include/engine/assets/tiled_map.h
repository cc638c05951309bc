#pragma once
// Reader of maps saved by the Tiled editor in its JSON format (.tmj / .json): orthogonal maps
// with tile layers in CSV form (the `data` array), object layers and embedded tilesets. Group
// layers are flattened into their children (names stay as saved); image layers are skipped.
//
// Everything the reader does not understand (base64 or compressed tile data, infinite maps,
// external tilesets, non-orthogonal maps, tiles that belong to no tileset, wrong value types)
// is an error: TiledError with the source name and what is wrong. Nothing is half-loaded.
// The result is a plain value; not synchronised.
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace spire::tiled {

class TiledError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Flip flags Tiled stores in the top bits of a gid; the reader masks them off.
inline constexpr uint32_t kFlipFlagsMask = 0xF0000000u;

// Custom properties. Tiled's "color" and "file" types read as strings, "object" (a reference to
// another object by id) as an integer.
using PropertyValue = std::variant<std::string, int64_t, double, bool>;

class Properties {
  public:
    void Set(std::string name, PropertyValue value) {
        m_values[std::move(name)] = std::move(value);
    }
    bool Has(std::string_view name) const { return m_values.find(name) != m_values.end(); }
    const PropertyValue* Find(std::string_view name) const;
    bool Empty() const { return m_values.empty(); }
    size_t Size() const { return m_values.size(); }

    // Typed reads: `fallback` when the property is missing; TiledError when it has another type.
    // Integers read as floats too.
    std::string GetString(std::string_view name, std::string fallback = {}) const;
    int64_t GetInt(std::string_view name, int64_t fallback = 0) const;
    double GetFloat(std::string_view name, double fallback = 0) const;
    bool GetBool(std::string_view name, bool fallback = false) const;

  private:
    std::map<std::string, PropertyValue, std::less<>> m_values;
};

enum class ObjectShape { Rectangle, Point, Ellipse, Polygon, Polyline, Text };

// An object of an object layer, in map pixels (origin top-left, y down). A rectangle's x, y is
// its top-left corner; a point's is the point itself; a tile object's is its bottom-left corner.
struct Object {
    int id = 0;
    std::string name;
    std::string type;  // "type" in older files, "class" in newer ones
    double x = 0, y = 0, width = 0, height = 0;
    double rotation = 0;  // degrees, clockwise
    ObjectShape shape = ObjectShape::Rectangle;
    uint32_t gid = 0;  // tile objects only, flip flags masked
    bool visible = true;
    Properties properties;
};

struct TileLayer {
    std::string name;
    int width = 0, height = 0;
    bool visible = true;
    double opacity = 1;
    // Row-major, top row first; 0 is an empty cell; flip flags masked.
    std::vector<uint32_t> gids;
    Properties properties;

    uint32_t At(int column, int row) const {
        return gids[static_cast<size_t>(row) * static_cast<size_t>(width) +
                    static_cast<size_t>(column)];
    }
};

struct ObjectLayer {
    std::string name;
    bool visible = true;
    std::vector<Object> objects;
    Properties properties;
};

struct Tileset {
    int firstGid = 1;
    std::string name;
    int tileWidth = 0, tileHeight = 0;
    int columns = 0, tileCount = 0;
    int margin = 0, spacing = 0;
    std::string image;  // as written, relative to the map file
    int imageWidth = 0, imageHeight = 0;
    Properties properties;
    std::map<int, Properties> tileProperties;  // by local tile id

    bool Holds(uint32_t gid) const {
        return gid >= static_cast<uint32_t>(firstGid) &&
               gid < static_cast<uint32_t>(firstGid) + static_cast<uint32_t>(tileCount);
    }
};

struct Map {
    int width = 0, height = 0;  // in tiles
    int tileWidth = 0, tileHeight = 0;
    std::optional<uint32_t> backgroundColor;  // 0xRRGGBB when the map sets one
    Properties properties;
    std::vector<TileLayer> tileLayers;      // in file order, bottom first
    std::vector<ObjectLayer> objectLayers;  // in file order
    std::vector<Tileset> tilesets;          // by ascending firstGid

    const TileLayer* FindTileLayer(std::string_view name) const;
    const ObjectLayer* FindObjectLayer(std::string_view name) const;
    // The tileset holding `gid` (flip flags ignored), or nullptr for 0 and unknown gids.
    const Tileset* TilesetOf(uint32_t gid) const;
    // Every object of every object layer with `id`, or nullptr.
    const Object* FindObject(int id) const;
};

// Parses map JSON; `sourceName` (a file name) starts every error message.
Map ParseMap(std::string_view json, std::string_view sourceName);
// Reads and parses a file; a missing or unreadable file is a TiledError too.
Map LoadMapFile(const std::string& path);

}  // namespace spire::tiled
