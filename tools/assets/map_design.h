#pragma once
// A level under design: a grid of cells (floor, wall, water or nothing) in world coordinates
// (one cell per world unit, the world origin at the centre of a cell, y up), decorations and
// placed objects, written out as a Tiled JSON map that the client's level builder reads.
#include <cstdint>
#include <string>
#include <vector>

#include "level_art/level_art.h"

namespace spire::assets {

// A house is a wall drawn with a roof over a front wall.
enum class Cell : uint8_t { Void, Floor, Wall, Water, House };

// A custom property as the map stores it.
struct Property {
    std::string name;
    std::string type;   // "string", "int", "float", "bool", "object"
    std::string value;  // JSON text of the value
};

struct PlacedObject {
    int id = 0;
    std::string name, type;
    // World units: a rectangle's bottom centre and size, or a point.
    float x = 0, y = 0, width = 0, height = 0;
    bool point = false;
    std::vector<Property> properties;
};

Property Text(std::string name, std::string value);
Property Int(std::string name, int64_t value);
Property Float(std::string name, double value);
Property Bool(std::string name, bool value);
Property ObjectRef(std::string name, int id);

class MapDesign {
  public:
    // Cells cover world x from `minX` to `maxX` and y from `minY` to `maxY`, both ends included.
    // Walkable floor is tagged `groundTag` ("Town", "TowerField", "DungeonField").
    MapDesign(std::string theme, std::string groundTag, int minX, int minY, int maxX, int maxY,
              uint32_t seed);

    const world::TileTheme& Theme() const { return *m_theme; }
    int MinX() const { return m_minX; }
    int MinY() const { return m_minY; }
    int MaxX() const { return m_minX + m_width - 1; }
    int MaxY() const { return m_minY + m_height - 1; }

    bool Inside(int x, int y) const;
    Cell At(int x, int y) const;
    // Rectangles of cells, both corners included, clipped to the map.
    void Fill(int x0, int y0, int x1, int y1, Cell cell);
    // Floor tiles (ground, path, paving …) over a rectangle; makes the cells floor.
    void Paint(int x0, int y0, int x1, int y1, int tile);
    void PaintDisc(float cx, float cy, float radius, int tile);
    void FillDisc(float cx, float cy, float radius, Cell cell);
    // The outer ring of the map, `thickness` cells, becomes wall.
    void Border(int thickness);
    // Walls around every floor cell that touches nothing (for carved dungeons).
    void WallAroundFloor();
    void SetDetail(int x, int y, int tile);
    // Scatters ground variants and overlays on plain floor cells, `density` of them (0..1).
    void ScatterGround(double density);
    void ScatterOverlays(const std::vector<int>& tiles, double density);
    // Keeps decoration and obstacles off a rectangle (spawn points, teleporter fronts).
    void KeepClear(int x0, int y0, int x1, int y1);
    bool IsClear(int x, int y) const;
    // Floor that is not under a solid prop.
    bool Open(int x, int y) const;
    void Block(int x, int y);

    // Objects; positions in world units. Returns the object id.
    int AddRect(std::string type, std::string name, float x, float y, float w, float h,
                std::vector<Property> properties = {});
    int AddPoint(std::string type, std::string name, float x, float y,
                 std::vector<Property> properties = {});
    // A prop standing at (x, y); a solid one blocks the cells under its footprint.
    void AddProp(const std::string& sprite, float x, float y, float footW = 0, float footH = 0);

    // Fixed pseudo-random numbers of this design.
    uint32_t Next();
    double Uniform();           // 0..1
    int Range(int lo, int hi);  // lo..hi, both included

    // What is wrong with the design: a start that is not open floor, teleporters, characters,
    // spawners or destinations that cannot be walked to from the start.
    std::vector<std::string> Problems(int startX, int startY) const;

    std::string ToJson() const;

  private:
    size_t Index(int x, int y) const;
    void ResolveTiles(std::vector<uint32_t>& ground, std::vector<uint32_t>& walls,
                      std::vector<uint32_t>& shadows, std::vector<uint32_t>& decor) const;

    const world::TileTheme* m_theme;
    std::string m_groundTag;
    int m_minX, m_minY, m_width, m_height;
    uint32_t m_state;
    std::vector<Cell> m_cells;
    std::vector<int> m_floorTile;  // -1: the plain ground tile
    std::vector<int> m_detail;     // -1: none
    std::vector<bool> m_clear;
    std::vector<bool> m_blocked;
    std::vector<PlacedObject> m_objects;
    int m_nextId = 1;
};

}  // namespace spire::assets
