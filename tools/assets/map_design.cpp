/*
 * Holds one level map as a grid of cells plus a list of placed objects, checks that it can be
 * walked, and turns it into Tiled map JSON. Drawing calls such as Fill and Paint change the cells,
 * while the scatter passes read the same cells, blocked marks and clear marks, so walls, props and
 * kept-clear areas have to be in place before the overlays are scattered. All randomness comes
 * from one seeded state, so the same calls in the same order give the same map. Problems floods
 * the finished grid from the start cell, and ToJson resolves cells to tiles and derives the
 * colliders from them.
 */
#include "map_design.h"

#include <cmath>
#include <deque>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace spire::assets {
namespace {

using Json = nlohmann::ordered_json;
constexpr int kTile = world::kTilePixels;

// A negative tile means no tile was chosen, which ResolveTiles draws as plain ground. Tiles
// outside this set were painted on purpose, and ScatterOverlays leaves them bare.
bool IsGroundVariant(int tile) {
    return tile < 0 || tile == world::kGround || tile == world::kGroundSpeckle ||
           tile == world::kGroundTuft || tile == world::kGroundAccent;
}

// Covers the marked cells with few rectangles: grow right, then down, in reading order.
struct CellRect {
    // Column and row count from the top-left stored cell, so row grows downwards while map y grows
    // upwards.
    int column, row, width, height;
};

// Takes the marks by value because it erases each cell once a rectangle covers it, so rectangles
// never overlap and each marked cell is covered exactly once. With a top row of 11 and a second
// row of 10, it gives a 2 by 1 rectangle and then a 1 by 1 below it.
std::vector<CellRect> MergeCells(std::vector<bool> marked, int width, int height) {
    std::vector<CellRect> out;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            if (!marked[static_cast<size_t>(r) * width + c]) continue;
            int w = 1;
            while (c + w < width && marked[static_cast<size_t>(r) * width + c + w]) ++w;
            // The width is fixed by now, so a further row is taken only when all w cells in it are
            // marked; one gap ends the growth.
            int h = 1;
            for (bool grow = true; grow && r + h < height;) {
                for (int i = 0; i < w; ++i)
                    if (!marked[static_cast<size_t>(r + h) * width + c + i]) grow = false;
                if (grow) ++h;
            }
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                    marked[static_cast<size_t>(r + j) * width + c + i] = false;
            out.push_back({c, r, w, h});
        }
    return out;
}

}  // namespace

// Property values are kept as JSON text, so the string is quoted and escaped here and ToJson can
// parse each value back without looking at its type.
Property Text(std::string name, std::string value) {
    return {std::move(name), "string", Json(value).dump()};
}
Property Int(std::string name, int64_t value) {
    return {std::move(name), "int", std::to_string(value)};
}
Property Float(std::string name, double value) {
    return {std::move(name), "float", Json(value).dump()};
}
Property Bool(std::string name, bool value) {
    return {std::move(name), "bool", value ? "true" : "false"};
}
// The id is the number AddRect or AddPoint returned for the target, so the target has to be added
// first.
Property ObjectRef(std::string name, int id) {
    return {std::move(name), "object", std::to_string(id)};
}

// Both corners are inclusive: minX -5 and maxX 5 give a width of 11. The +1 gives seed 0 the state
// 1, because Next could never leave a state of 0. The grid starts as Void with no tile or detail
// chosen (-1). An unknown theme throws, so the other methods can rely on m_theme.
MapDesign::MapDesign(std::string theme, std::string groundTag, int minX, int minY, int maxX,
                     int maxY, uint32_t seed)
    : m_theme(world::FindTheme(theme)),
      m_groundTag(std::move(groundTag)),
      m_minX(minX),
      m_minY(minY),
      m_width(maxX - minX + 1),
      m_height(maxY - minY + 1),
      m_state(seed * 2654435761u + 1) {
    if (!m_theme) throw std::invalid_argument("no theme " + theme);
    const size_t cells = static_cast<size_t>(m_width) * m_height;
    m_cells.assign(cells, Cell::Void);
    m_floorTile.assign(cells, -1);
    m_detail.assign(cells, -1);
    m_clear.assign(cells, false);
    m_blocked.assign(cells, false);
}

bool MapDesign::Inside(int x, int y) const {
    return x >= m_minX && y >= m_minY && x < m_minX + m_width && y < m_minY + m_height;
}

// Does no range check, so callers test Inside first. With m_minX -5, MaxY 4 and width 10, (-5, 4)
// is index 0 and (0, 3) is 1 * 10 + 5 = 15.
size_t MapDesign::Index(int x, int y) const {
    // Row 0 is the top (highest y), as the map stores it.
    return static_cast<size_t>(MaxY() - y) * m_width + static_cast<size_t>(x - m_minX);
}

// Everything beyond the edge reads as Void, so callers can look at neighbours of border cells
// without a check of their own.
Cell MapDesign::At(int x, int y) const {
    return Inside(x, y) ? m_cells[Index(x, y)] : Cell::Void;
}

// The corners may come in either order and parts outside the map are dropped. The floor tile is
// left alone, so a painted cell that is walled over and later filled as Floor shows its painted
// tile again.
void MapDesign::Fill(int x0, int y0, int x1, int y1, Cell cell) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            if (Inside(x, y)) m_cells[Index(x, y)] = cell;
}

// Also makes the cell Floor, so painting a path through a wall opens it.
void MapDesign::Paint(int x0, int y0, int x1, int y1, int tile) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            if (Inside(x, y)) {
                m_cells[Index(x, y)] = Cell::Floor;
                m_floorTile[Index(x, y)] = tile;
            }
}

// Tests cell centres, with the rim included: around a whole-number centre, radius 1 marks 5 cells
// and radius 1.5 marks 9, since a diagonal neighbour has 1 + 1 = 2 <= 2.25.
void MapDesign::PaintDisc(float cx, float cy, float radius, int tile) {
    for (int y = static_cast<int>(std::floor(cy - radius));
         y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius));
             x <= static_cast<int>(std::ceil(cx + radius)); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                Paint(x, y, x, y, tile);
}

void MapDesign::FillDisc(float cx, float cy, float radius, Cell cell) {
    for (int y = static_cast<int>(std::floor(cy - radius));
         y <= static_cast<int>(std::ceil(cy + radius)); ++y)
        for (int x = static_cast<int>(std::floor(cx - radius));
             x <= static_cast<int>(std::ceil(cx + radius)); ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                Fill(x, y, x, y, cell);
}

// Overwrites whatever lies in the outer ring, so gates through it must be cut afterwards.
void MapDesign::Border(int thickness) {
    Fill(m_minX, m_minY, MaxX(), m_minY + thickness - 1, Cell::Wall);
    Fill(m_minX, MaxY() - thickness + 1, MaxX(), MaxY(), Cell::Wall);
    Fill(m_minX, m_minY, m_minX + thickness - 1, MaxY(), Cell::Wall);
    Fill(MaxX() - thickness + 1, m_minY, MaxX(), MaxY(), Cell::Wall);
}

// Turns only Void cells into Wall, so existing houses, water and floor stay. Run it after the
// floor is carved, because floor added later gets no walls. Floor at y 0 gets walls at y 1 and y 2
// above it but only at y -1 below: ResolveTiles then draws y 1 as a face and y 2 as a top.
void MapDesign::WallAroundFloor() {
    std::vector<Cell> next = m_cells;
    for (int y = m_minY; y <= MaxY(); ++y)
        for (int x = m_minX; x <= MaxX(); ++x) {
            if (At(x, y) != Cell::Void) continue;
            bool touches = false;
            for (int dy = -2; dy <= 1 && !touches; ++dy)  // two rows below, so walls show a face
                for (int dx = -1; dx <= 1; ++dx)
                    if (At(x + dx, y + dy) == Cell::Floor || At(x + dx, y + dy) == Cell::Water)
                        touches = true;
            if (touches) next[Index(x, y)] = Cell::Wall;
        }
    m_cells = std::move(next);
}

// Replaces any earlier detail and ignores the clear and blocked marks. ScatterOverlays will not
// overwrite a tile of 0 or more set here.
void MapDesign::SetDetail(int x, int y, int tile) {
    if (Inside(x, y)) m_detail[Index(x, y)] = tile;
}

// Keeps scattered overlays off these cells. It does not stop ScatterGround, SetDetail or AddProp.
void MapDesign::KeepClear(int x0, int y0, int x1, int y1) {
    for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y)
        for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
            if (Inside(x, y)) m_clear[Index(x, y)] = true;
}

bool MapDesign::IsClear(int x, int y) const {
    return Inside(x, y) && m_clear[Index(x, y)];
}

// The Floor test comes first because At copes with cells outside the map and Index does not.
bool MapDesign::Open(int x, int y) const {
    return At(x, y) == Cell::Floor && !m_blocked[Index(x, y)];
}

// Varies only floor without a chosen tile, so painted paths stay as they are. A random number is
// drawn just for those cells, which means adding or removing one floor cell shifts the choices for
// everything scattered after it.
void MapDesign::ScatterGround(double density) {
    for (int y = m_minY; y <= MaxY(); ++y)
        for (int x = m_minX; x <= MaxX(); ++x) {
            const size_t i = Index(x, y);
            if (m_cells[i] != Cell::Floor || m_floorTile[i] >= 0) continue;
            if (Uniform() >= density) continue;
            // Picks 0 to 4 give speckle, 5 to 7 tuft and 8 accent, a 5:3:1 mix.
            const uint32_t pick = Next() % 9;
            m_floorTile[i] = pick < 5   ? world::kGroundSpeckle
                             : pick < 8 ? world::kGroundTuft
                                        : world::kGroundAccent;
        }
}

// Blocked cells are skipped, so solid props and Block calls must come before this one. An empty
// list returns before any draw, which also avoids a remainder by zero below.
void MapDesign::ScatterOverlays(const std::vector<int>& tiles, double density) {
    if (tiles.empty()) return;
    for (int y = m_minY; y <= MaxY(); ++y)
        for (int x = m_minX; x <= MaxX(); ++x) {
            const size_t i = Index(x, y);
            if (m_cells[i] != Cell::Floor || m_clear[i] || m_blocked[i] || m_detail[i] >= 0)
                continue;
            // The cell just below a wall or house carries the wall shadow in ResolveTiles, so it
            // gets no overlay.
            if (!IsGroundVariant(m_floorTile[i]) || At(x, y + 1) == Cell::Wall ||
                At(x, y + 1) == Cell::House)
                continue;
            if (Uniform() >= density) continue;
            m_detail[i] = tiles[Next() % tiles.size()];
        }
}

// The point (x, y) is the middle of the bottom edge, in tiles, not a corner; ToJson converts it.
// Ids come from one counter shared with AddPoint, and the returned id can be passed to ObjectRef.
int MapDesign::AddRect(std::string type, std::string name, float x, float y, float w, float h,
                       std::vector<Property> properties) {
    PlacedObject object{m_nextId++, std::move(name), std::move(type),      x, y, w,
                        h,          false,           std::move(properties)};
    m_objects.push_back(std::move(object));
    return m_objects.back().id;
}

int MapDesign::AddPoint(std::string type, std::string name, float x, float y,
                        std::vector<Property> properties) {
    PlacedObject object{m_nextId++, std::move(name),      std::move(type), x, y, 0, 0,
                        true,       std::move(properties)};
    m_objects.push_back(std::move(object));
    return m_objects.back().id;
}

void MapDesign::AddProp(const std::string& sprite, float x, float y, float footW, float footH) {
    const bool solid = footW > 0 && footH > 0;
    std::vector<Property> properties{Text("sprite", sprite)};
    if (solid) properties.push_back(Bool("solid", true));
    AddRect("Prop", sprite, x, y, solid ? footW : 1, solid ? footH : 0.5f, std::move(properties));
    if (!solid) return;
    // Cells whose centre lies under the footprint are blocked.
    for (int cy = static_cast<int>(std::floor(y)); cy <= static_cast<int>(std::ceil(y + footH));
         ++cy)
        for (int cx = static_cast<int>(std::floor(x - footW / 2));
             cx <= static_cast<int>(std::ceil(x + footW / 2)); ++cx)
            if (Inside(cx, cy) && std::abs(cx - x) < footW / 2 + 0.5f && cy >= y - 0.5f &&
                cy <= y + footH + 0.5f)
                m_blocked[Index(cx, cy)] = true;
}

// Closes the cell to the walk in Problems and to overlays without changing its kind, so it is
// still exported as ground and gets no collider.
void MapDesign::Block(int x, int y) {
    if (Inside(x, y)) m_blocked[Index(x, y)] = true;
}

// A xorshift step: a state other than 0 never becomes 0. Each call moves the shared state, so an
// extra call anywhere changes every later random choice in the map.
uint32_t MapDesign::Next() {
    m_state ^= m_state << 13;
    m_state ^= m_state >> 17;
    m_state ^= m_state << 5;
    return m_state;
}

// The result runs from 0 to 0.999999, so a density of 0 picks no cell and a density of 1 picks
// every eligible one.
double MapDesign::Uniform() {
    return (Next() % 1000000u) / 1000000.0;
}

// Both ends are included: Range(2, 4) adds 0, 1 or 2 to 2. It needs hi >= lo, since hi = lo - 1
// would take a remainder by zero.
int MapDesign::Range(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1));
}

// Floods the open floor from the start and then looks at the objects a player has to get to. An
// empty result means no problem was found.
std::vector<std::string> MapDesign::Problems(int startX, int startY) const {
    std::vector<std::string> problems;
    if (!Open(startX, startY)) {
        problems.push_back("the start (" + std::to_string(startX) + ", " + std::to_string(startY) +
                           ") is not open floor");
        // Without an open start nothing can be reached, so going on would only report every
        // required object as well, and a start outside the map has no valid index.
        return problems;
    }
    std::vector<bool> reached(m_cells.size(), false);
    std::deque<std::pair<int, int>> queue{{startX, startY}};
    reached[Index(startX, startY)] = true;
    while (!queue.empty()) {
        auto [x, y] = queue.front();
        queue.pop_front();
        // No diagonal steps, so two blocked cells that touch only at a corner close the way
        // between them.
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const int nx = x + s[0], ny = y + s[1];
            if (Open(nx, ny) && !reached[Index(nx, ny)]) {
                // Marked when queued rather than when taken out, so a cell enters the queue once.
                reached[Index(nx, ny)] = true;
                queue.emplace_back(nx, ny);
            }
        }
    }
    // Rounds to the nearest cell and accepts any reached cell in the 3 by 3 block around it, so an
    // object may stand on a blocked cell or in a wall as long as open floor lies beside it.
    auto nearReached = [&](float fx, float fy) {
        const int x = static_cast<int>(std::lround(fx)), y = static_cast<int>(std::lround(fy));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Inside(x + dx, y + dy) && reached[Index(x + dx, y + dy)]) return true;
        return false;
    };
    for (const PlacedObject& o : m_objects) {
        // Other types, such as Prop, may stand out of reach without a report.
        const bool mustReach = o.type == "Teleporter" || o.type == "ServiceCharacter" ||
                               o.type == "MobSpawner" || o.type == "DestinationPosition";
        if (mustReach && !nearReached(o.x, o.y))
            problems.push_back(o.type + " \"" + o.name + "\" at (" + std::to_string(o.x) + ", " +
                               std::to_string(o.y) + ") cannot be reached");
    }
    return problems;
}

// Fills four layers of equal size in stored order, top row first. Values are tile numbers plus 1,
// because 0 means an empty cell in Tiled and the tileset's firstgid is 1.
void MapDesign::ResolveTiles(std::vector<uint32_t>& ground, std::vector<uint32_t>& walls,
                             std::vector<uint32_t>& shadows, std::vector<uint32_t>& decor) const {
    const size_t cells = m_cells.size();
    ground.assign(cells, 0);
    walls.assign(cells, 0);
    shadows.assign(cells, 0);
    decor.assign(cells, 0);
    for (int y = m_minY; y <= MaxY(); ++y)
        for (int x = m_minX; x <= MaxX(); ++x) {
            const size_t i = Index(x, y);
            switch (m_cells[i]) {
                case Cell::Floor:
                    ground[i] = 1 + static_cast<uint32_t>(m_floorTile[i] >= 0 ? m_floorTile[i]
                                                                              : world::kGround);
                    if (At(x, y + 1) == Cell::Wall || At(x, y + 1) == Cell::House)
                        shadows[i] = 1 + world::kWallShadow;
                    break;
                case Cell::Water:
                    ground[i] = 1 + world::kWater;
                    break;
                case Cell::Wall: {
                    // A wall shows its face where the cell below is not Wall, and otherwise its
                    // top. Two stacked walls above a floor thus read top, face, shadowed floor
                    // from top to bottom.
                    const bool face = y == m_minY || At(x, y - 1) != Cell::Wall;
                    walls[i] = 1 + static_cast<uint32_t>(face ? world::kWallFace : world::kWallTop);
                    break;
                }
                case Cell::House: {
                    // Compares with House only, so a house standing directly on a wall still shows
                    // a face.
                    const bool face = y == m_minY || At(x, y - 1) != Cell::House;
                    walls[i] = 1 + static_cast<uint32_t>(face ? world::kWallFace : world::kRoof);
                    break;
                }
                case Cell::Void:
                    break;
            }
            // Applies to every kind of cell, so a detail set on a wall or on Void is drawn too.
            if (m_detail[i] >= 0) decor[i] = 1 + static_cast<uint32_t>(m_detail[i]);
        }
}

// Changes no member, so repeated calls give the same text. That text is compared byte for byte by
// --check, so a change in key order, number format or spacing here makes every committed map
// differ until it is written again.
std::string MapDesign::ToJson() const {
    // The origin is the pixel position of world (0, 0), the centre of that cell. World (m_minX,
    // MaxY) lands at half a tile from the left and top, the centre of the first stored cell.
    const double originX = (0 - m_minX) * kTile + kTile / 2.0;
    const double originY = MaxY() * kTile + kTile / 2.0;
    auto px = [&](double wx) { return originX + wx * kTile; };
    // Pixel y grows downwards and world y upwards, hence the minus.
    auto py = [&](double wy) { return originY - wy * kTile; };

    std::vector<uint32_t> ground, walls, shadows, decor;
    ResolveTiles(ground, walls, shadows, decor);
    std::vector<const std::vector<uint32_t>*> data;
    int nextLayer = 1;
    Json layers = Json::array();
    // Puts a marker string where the cell numbers belong; the numbers replace it after the dump.
    // The marker number is the position in data, so the push_back must follow the layer it belongs
    // to. Only pointers are kept, so the four vectors have to live until the end of the method.
    auto tileLayer = [&](const char* name, const std::vector<uint32_t>& cells) {
        layers.push_back(Json{{"data", "@@DATA" + std::to_string(data.size()) + "@@"},
                              {"height", m_height},
                              {"id", nextLayer++},
                              {"name", name},
                              {"opacity", 1},
                              {"type", "tilelayer"},
                              {"visible", true},
                              {"width", m_width},
                              {"x", 0},
                              {"y", 0}});
        data.push_back(&cells);
    };
    tileLayer("Ground", ground);
    tileLayer("Walls", walls);
    tileLayer("Shadows", shadows);
    tileLayer("Decor", decor);

    // Tiled places a rectangle by its top-left corner, so the bottom-centre position moves left by
    // half the width and up by the full height. Points have no size and keep their position.
    auto objectJson = [&](const PlacedObject& o) {
        Json j{{"height", o.point ? 0.0 : o.height * kTile},
               {"id", o.id},
               {"name", o.name},
               {"rotation", 0},
               {"type", o.type},
               {"visible", true},
               {"width", o.point ? 0.0 : o.width * kTile},
               {"x", o.point ? px(o.x) : px(o.x) - o.width * kTile / 2},
               {"y", o.point ? py(o.y) : py(o.y) - o.height * kTile}};
        if (o.point) j["point"] = true;
        if (!o.properties.empty()) {
            Json props = Json::array();
            for (const Property& p : o.properties)
                props.push_back(
                    Json{{"name", p.name}, {"type", p.type}, {"value", Json::parse(p.value)}});
            j["properties"] = props;
        }
        return j;
    };
    // Colliders: floor as ground, walls and water as walls, each merged into few rectangles.
    int nextId = m_nextId;
    // Colliders take their ids from the local nextId, which goes on after the placed objects, so
    // no id occurs twice in the map.
    auto rectObjects = [&](Cell kind, const std::string& type, const std::string& name,
                           std::vector<Property> props) {
        std::vector<bool> marked(m_cells.size());
        for (size_t i = 0; i < m_cells.size(); ++i) marked[i] = m_cells[i] == kind;
        Json objects = Json::array();
        for (const CellRect& r : MergeCells(marked, m_width, m_height)) {
            PlacedObject o{nextId++,
                           name,
                           type,
                           0,
                           0,
                           static_cast<float>(r.width),
                           static_cast<float>(r.height),
                           false,
                           props};
            // World coordinates name cell centres, so edges lie half a tile off. With m_minX -5,
            // column 2 and width 3, the cells are -3 to -1 and the middle is -5 + 2 - 0.5 + 1.5 =
            // -2.
            o.x = static_cast<float>(m_minX + r.column) - 0.5f + r.width / 2.0f;
            // The bottom edge comes from the last row of the rectangle: with MaxY 4, row 1 and
            // height 2, the cells are y 3 and 2 and the edge is 4 - 2 - 0.5 = 1.5.
            o.y = static_cast<float>(MaxY() - (r.row + r.height - 1)) - 0.5f;
            objects.push_back(objectJson(o));
        }
        return objects;
    };
    Json groundObjects =
        rectObjects(Cell::Floor, "Ground", m_groundTag, {Text("tag", m_groundTag)});
    Json wallObjects = rectObjects(Cell::Wall, "Wall", "Wall", {});
    // Houses and water keep the type Wall and differ only in name, so a reader that goes by type
    // treats them all as walls.
    for (Json& house : rectObjects(Cell::House, "Wall", "House", {})) wallObjects.push_back(house);
    for (Json& water : rectObjects(Cell::Water, "Wall", "Water", {})) wallObjects.push_back(water);
    Json placed = Json::array();
    for (const PlacedObject& o : m_objects) placed.push_back(objectJson(o));
    auto objectLayer = [&](const char* name, Json objects, bool visible) {
        layers.push_back(Json{{"draworder", "topdown"},
                              {"id", nextLayer++},
                              {"name", name},
                              {"objects", std::move(objects)},
                              {"opacity", 1},
                              {"type", "objectgroup"},
                              {"visible", visible},
                              {"x", 0},
                              {"y", 0}});
    };
    // The collider layers are hidden in the editor, and only the placed objects are shown.
    objectLayer("Ground", std::move(groundObjects), false);
    objectLayer("Walls", std::move(wallObjects), false);
    objectLayer("Objects", std::move(placed), true);

    Json tiles = Json::array();
    for (int id = 0; id < world::kAtlasTiles; ++id)
        tiles.push_back(Json{{"id", id},
                             {"properties", Json::array({Json{{"name", "name"},
                                                              {"type", "string"},
                                                              {"value", world::TileName(id)}}})}});
    // Rounds up, so a partly filled last row still counts towards the image height.
    const int rows = (world::kAtlasTiles + world::kAtlasColumns - 1) / world::kAtlasColumns;
    // The image path is relative to the map file and matches the folders and theme names that
    // main.cpp writes to.
    Json tileset{{"columns", world::kAtlasColumns},
                 {"firstgid", 1},
                 {"image", "../generated/tilesets/" + m_theme->name + ".png"},
                 {"imageheight", rows * kTile},
                 {"imagewidth", world::kAtlasColumns * kTile},
                 {"margin", 0},
                 {"name", m_theme->name},
                 {"spacing", 0},
                 {"tilecount", world::kAtlasTiles},
                 {"tileheight", kTile},
                 {"tiles", tiles},
                 {"tilewidth", kTile}};
    char background[8];
    // The mask keeps the value to six hex digits, which with the # and the closing zero exactly
    // fill the 8 bytes.
    std::snprintf(background, sizeof background, "#%06x", m_theme->background & 0xffffff);
    // Built after every layer and collider, because nextlayerid and nextobjectid must be above
    // every id already used; four tile layers and three object layers leave nextLayer at 8.
    Json map{{"backgroundcolor", background},
             {"compressionlevel", -1},
             {"height", m_height},
             {"infinite", false},
             {"layers", layers},
             {"nextlayerid", nextLayer},
             {"nextobjectid", nextId},
             {"orientation", "orthogonal"},
             {"properties",
              Json::array({Json{{"name", "originX"}, {"type", "float"}, {"value", originX}},
                           Json{{"name", "originY"}, {"type", "float"}, {"value", originY}}})},
             {"renderorder", "right-down"},
             {"tiledversion", "1.10.2"},
             {"tileheight", kTile},
             {"tilesets", Json::array({tileset})},
             {"tilewidth", kTile},
             {"type", "map"},
             {"version", "1.10"},
             {"width", m_width}};

    // Tile data one map row per line, the way it reads best in a diff.
    std::string text = map.dump(1);
    for (size_t n = 0; n < data.size(); ++n) {
        std::string rowsText = "[";
        for (int r = 0; r < m_height; ++r) {
            rowsText += "\n   ";
            for (int c = 0; c < m_width; ++c) {
                rowsText += std::to_string((*data[n])[static_cast<size_t>(r) * m_width + c]);
                // Every number but the very last gets a comma, including those at the end of a
                // line, so the rows form one flat JSON array.
                if (r + 1 < m_height || c + 1 < m_width) rowsText += ",";
            }
        }
        rowsText += "]";
        // The marker includes its quotes, so the JSON string as a whole gives way to an array.
        const std::string marker = "\"@@DATA" + std::to_string(n) + "@@\"";
        text.replace(text.find(marker), marker.size(), rowsText);
    }
    return text + "\n";
}

}  // namespace spire::assets
