/*
 * Turns a parsed Tiled map into scene objects in two passes. The first paints an atlas per usable
 * tileset, composes the visible tile layers chunk by chunk and hangs the resulting sprites under
 * the ground root. The second walks the object layers and hands each object to the builder for its
 * type, which checks properties, places a game object at the footprint's feet and adds colliders,
 * pictures and labels. Both passes use MapToWorld, so pictures and objects line up. The roots and
 * the theme must be set before either pass, and an exception from one object is logged before the
 * loop goes on.
 */
#include "world/level_builder.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "level_art/level_art.h"
#include "rig/character_looks.h"
#include "rooms/client/network_identity.h"
#include "world/dungeon_door.h"
#include "world/mob_spawner.h"
#include "world/scene_object.h"
#include "world/teleporter.h"

namespace spire::world {
namespace {

// The ground's order lies far below the labels', which leaves the range between them to whatever
// stands on the ground.
constexpr int kGroundSortingOrder = -1000;
constexpr int kLabelSortingOrder = 50;

// A fault in one map object: logged, and the object is left out.
class ObjectFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The size is in tiles, which equals world units because one tile is one unit.
struct Footprint {
    Vector2 feet;  // bottom centre, the object's position
    Vector2 size;  // world units
};

class LevelBuilder {
  public:
    LevelBuilder(const tiled::Map& map, std::string_view levelName)
        : m_map(map), m_level(levelName) {}

    // The order matters: the builders parent their objects to these three roots, and props and
    // portals are painted from m_theme, so both must be set before the object loop. Objects are
    // built in map order, which decides which of two doors with the same number keeps it.
    void Build() {
        m_ground = GameObject::Create("Ground");
        m_walls = GameObject::Create("Walls");
        m_objects = GameObject::Create("Objects");
        m_theme = ThemeOfMap();
        BakeGround();
        for (const tiled::ObjectLayer& layer : m_map.objectLayers)
            for (const tiled::Object& object : layer.objects) BuildGuarded(object);
    }

  private:
    void Error(const std::string& message) const { Debug::LogError(m_level + ": " + message); }

    // The theme of the first tileset that has one: props and portals take its stone and colours.
    const TileTheme* ThemeOfMap() const {
        // Tilesets are tried in map order. When none has a theme the first built-in one is used,
        // so the result is not null as long as TileThemes() holds at least one entry.
        for (const tiled::Tileset& tileset : m_map.tilesets)
            if (const TileTheme* theme = FindTheme(tileset.name)) return theme;
        return &TileThemes().front();
    }

    // --- ground pictures ---

    struct Atlas {
        std::vector<uint8_t> pixels;
        int width = 0;
        // Points into the map's own tileset list and is used for the column count when a tile is
        // cut out; the atlas must not outlive the map.
        const tiled::Tileset* tileset = nullptr;
    };

    // The result is keyed by the tileset's first gid, which is how BakeChunk gets from a tile to
    // its picture. A tileset without an entry is not an error later on: its tiles are just
    // skipped, and the complaint is logged once here instead of once per tile.
    std::map<int, Atlas> PaintAtlases() const {
        std::map<int, Atlas> atlases;
        for (const tiled::Tileset& tileset : m_map.tilesets) {
            const TileTheme* theme = FindTheme(tileset.name);
            if (!theme) {
                Error("tileset \"" + tileset.name +
                      "\" has no painted terrain; its tiles are left out");
                continue;
            }
            // DrawTile cuts tiles by column and row arithmetic without checking bounds, so a
            // tileset with another tile size, another column count or more tiles than the painted
            // atlas must not get through.
            if (tileset.tileWidth != kTilePixels || tileset.tileHeight != kTilePixels ||
                tileset.columns != kAtlasColumns || tileset.tileCount > kAtlasTiles) {
                Error("tileset \"" + tileset.name + "\" does not have the terrain layout (" +
                      std::to_string(kAtlasColumns) + " columns of " + std::to_string(kTilePixels) +
                      " px tiles); its tiles are left out");
                continue;
            }
            PixelCanvas canvas = PaintTileset(*theme);
            atlases[tileset.firstGid] = Atlas{canvas.Pixels(), canvas.Width(), &tileset};
        }
        return atlases;
    }

    void BakeGround() {
        const std::map<int, Atlas> atlases = PaintAtlases();
        const int tw = m_map.tileWidth, th = m_map.tileHeight;
        // The baking copies tiles at their painted size without scaling, so a map with another
        // tile size would not fit the grid. Only the ground is given up; Build still goes on to
        // the objects.
        if (tw != kTilePixels || th != kTilePixels) {
            Error("tiles are " + std::to_string(tw) + "x" + std::to_string(th) +
                  " px, the terrain needs " + std::to_string(kTilePixels) +
                  "; the ground is not drawn");
            return;
        }
        // Reported here once per layer; BakeChunk repeats the test for each chunk and passes over
        // such a layer silently.
        for (const tiled::TileLayer& layer : m_map.tileLayers)
            if (layer.width != m_map.width || layer.height != m_map.height)
                Error("tile layer \"" + layer.name +
                      "\" is not the size of the map; it is not drawn");
        // Steps from one chunk's top-left tile to the next. A map 40 tiles wide gives cx = 0, 16
        // and 32, and BakeChunk cuts the last one down to 8 columns.
        for (int cy = 0; cy < m_map.height; cy += kChunkTiles)
            for (int cx = 0; cx < m_map.width; cx += kChunkTiles) BakeChunk(atlases, cx, cy);
    }

    // One chunk of tiles into one picture. The picture reaches one art pixel into the neighbouring
    // chunks, so no seam shows where two chunks meet on screen.
    void BakeChunk(const std::map<int, Atlas>& atlases, int cx, int cy) {
        const int tw = m_map.tileWidth, th = m_map.tileHeight;
        const int cols = std::min(kChunkTiles, m_map.width - cx);
        const int rows = std::min(kChunkTiles, m_map.height - cy);
        // Baked with a ring of one tile around the chunk, then cut down to the apron.
        const int bw = (cols + 2) * tw, bh = (rows + 2) * th;
        std::vector<uint8_t> baked(static_cast<size_t>(bw) * bh * 4, 0);
        bool any = false;
        // Layers are drawn in map order, so a later layer covers or blends over an earlier one.
        for (const tiled::TileLayer& layer : m_map.tileLayers) {
            if (!layer.visible || layer.width != m_map.width || layer.height != m_map.height)
                continue;
            // Runs from -1 to cols and rows inclusive to fill the ring as well. Column -1 lands at
            // x = 0 in the buffer and column 0 at x = tw. At the edge of the map the ring has no
            // tiles and stays transparent.
            for (int r = -1; r <= rows; ++r)
                for (int c = -1; c <= cols; ++c) {
                    const int mc = cx + c, mr = cy + r;
                    if (mc < 0 || mr < 0 || mc >= m_map.width || mr >= m_map.height) continue;
                    const uint32_t gid = layer.At(mc, mr);
                    if (gid == 0) continue;
                    const tiled::Tileset* tileset = m_map.TilesetOf(gid);
                    auto it = tileset ? atlases.find(tileset->firstGid) : atlases.end();
                    if (it == atlases.end()) continue;
                    DrawTile(it->second, static_cast<int>(gid) - tileset->firstGid, baked, bw,
                             (c + 1) * tw, (r + 1) * th);
                    // Ring tiles do not count, so a chunk that is empty itself gets no sprite
                    // merely because its neighbour has ground.
                    if (c >= 0 && r >= 0 && c < cols && r < rows) any = true;
                }
        }
        if (!any) return;
        // Keeps the chunk plus one pixel on each side. If tiles were 16 px, a full chunk of 16
        // columns would have a buffer 18 * 16 = 288 wide, with its own pixels at 16 to 271; the
        // cut starts at 15 and takes 258, ending at 272. Rows are cut the same way.
        const int w = cols * tw + 2, h = rows * th + 2;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y)
            std::copy_n(&baked[(static_cast<size_t>(th - 1 + y) * bw + tw - 1) * 4],
                        static_cast<size_t>(w) * 4, &pixels[static_cast<size_t>(y) * w * 4]);
        auto sprite = std::make_shared<Sprite>();
        sprite->image = std::make_shared<Image>(w * kArtUpscale, h * kArtUpscale,
                                                Upscale(pixels, w, h, kArtUpscale), "GroundChunk");
        // One tile covers tw * kArtUpscale picture pixels, so this makes it one world unit wide,
        // the scale MapToWorld works in.
        sprite->pixelsPerUnit = static_cast<float>(tw * kArtUpscale);
        // The chunk's top-left corner, one art pixel inside the picture, on the object's position.
        sprite->pivotX = 1.f / static_cast<float>(w);
        // The pivot is a fraction of the picture with y counted from the bottom. One art pixel is
        // 1 / w of the width and 1 / h of the height, whatever the upscale factor, so enlarging
        // the picture does not move the corner.
        sprite->pivotY = 1.f - 1.f / static_cast<float>(h);
        GameObject* chunk = GameObject::Create(
            "Chunk_" + std::to_string(cx / kChunkTiles) + "_" + std::to_string(cy / kChunkTiles),
            m_ground->GetTransform());
        chunk->GetTransform()->SetPosition(MapToWorld(m_map, cx * tw, cy * th));
        chunk->AddComponent<SpriteRenderer>(sprite)->sortingOrder = kGroundSortingOrder;
    }

    // Local ids count from 0, left to right and then down. With 8 columns, id 10 would be column
    // 2, row 1. The caller must leave room for a whole tile at dx, dy, since nothing is clipped
    // here.
    static void DrawTile(const Atlas& atlas, int localId, std::vector<uint8_t>& dest, int destWidth,
                         int dx, int dy) {
        const int columns = atlas.tileset->columns;
        const int sx = (localId % columns) * kTilePixels, sy = (localId / columns) * kTilePixels;
        for (int y = 0; y < kTilePixels; ++y)
            for (int x = 0; x < kTilePixels; ++x) {
                const uint8_t* s =
                    &atlas.pixels[(static_cast<size_t>(sy + y) * atlas.width + sx + x) * 4];
                uint8_t* d = &dest[(static_cast<size_t>(dy + y) * destWidth + dx + x) * 4];
                const int a = s[3];
                if (a == 0) continue;
                if (a == 255) {
                    std::copy(s, s + 4, d);
                    continue;
                }
                // Weights the tile's colour by its alpha in whole numbers. Over an opaque pixel,
                // colour 200 with alpha 128 on 100 gives (200 * 128 + 100 * 127) / 255 = 150, and
                // the alpha stays 128 + 127 = 255.
                for (int k = 0; k < 3; ++k)
                    d[k] = static_cast<uint8_t>((s[k] * a + d[k] * (255 - a)) / 255);
                d[3] = static_cast<uint8_t>(std::min(255, a + d[3] * (255 - a) / 255));
            }
    }

    // Repeats each pixel factor times in both directions without smoothing, so the art keeps hard
    // edges. With factor 3, source column 5 fills columns 15 to 17. One output row is built pixel
    // by pixel and then copied whole to the rows below it.
    static std::vector<uint8_t> Upscale(const std::vector<uint8_t>& pixels, int w, int h,
                                        int factor) {
        std::vector<uint8_t> out(static_cast<size_t>(w) * factor * h * factor * 4);
        const size_t outRow = static_cast<size_t>(w) * factor * 4;
        for (int y = 0; y < h; ++y) {
            uint8_t* row = &out[static_cast<size_t>(y) * factor * outRow];
            for (int x = 0; x < w; ++x)
                for (int f = 0; f < factor; ++f)
                    std::copy_n(&pixels[(static_cast<size_t>(y) * w + x) * 4], 4,
                                row + (x * factor + f) * 4);
            for (int f = 1; f < factor; ++f) std::copy_n(row, outRow, row + f * outRow);
        }
        return out;
    }

    // --- objects ---

    void BuildGuarded(const tiled::Object& object) {
        // Catches std::exception rather than just ObjectFault, so an error thrown by a property
        // getter or an engine call also ends only this object's building and not the level's.
        try {
            BuildObject(object);
        } catch (const std::exception& e) {
            Error("object " + std::to_string(object.id) + " (" +
                  (object.type.empty() ? "no type" : object.type) +
                  (object.name.empty() ? "" : " \"" + object.name + "\"") + "): " + e.what() +
                  "; left out");
        }
    }

    // Types are compared exactly, including case. An object without a type ends in the last branch
    // and is reported like an unknown one.
    void BuildObject(const tiled::Object& object) {
        const std::string& type = object.type;
        if (type == "Ground")
            BuildGround(object);
        else if (type == "Wall")
            BuildWall(object);
        else if (type == "Prop")
            BuildProp(object);
        else if (type == "ServiceCharacter")
            BuildServiceCharacter(object);
        else if (type == "Teleporter")
            BuildTeleporter(object);
        else if (type == "DungeonDoor")
            BuildDungeonDoor(object);
        else if (type == "MobSpawner")
            BuildSpawner(object);
        else if (type == "DestinationPosition")
            return;  // read by its teleporter
        else
            throw ObjectFault("unknown object type");
    }

    // Tiled gives a rectangle's top-left corner with y pointing down, so the feet are at x + width
    // / 2, y + height. With 32 px tiles and the origin at 0, a 64 by 32 rectangle at (64, 96) has
    // its feet at pixel (96, 128), world (3, -4), and a size of 2 by 1.
    Footprint FootprintOf(const tiled::Object& object) const {
        if (object.shape != tiled::ObjectShape::Rectangle || object.width <= 0 ||
            object.height <= 0)
            throw ObjectFault("needs a rectangle with a size");
        // The feet and the collider are worked out for an upright box, so an angle could not be
        // honoured.
        if (object.rotation != 0) throw ObjectFault("rotated objects are not supported");
        return {MapToWorld(m_map, object.x + object.width / 2, object.y + object.height),
                {static_cast<float>(object.width / m_map.tileWidth),
                 static_cast<float>(object.height / m_map.tileHeight)}};
    }

    // An empty value counts as missing, so callers can use the result as a tag or a name without
    // testing it again.
    static std::string Required(const tiled::Object& object, const char* property) {
        std::string value = object.properties.GetString(property);
        if (value.empty()) throw ObjectFault(std::string("missing property \"") + property + "\"");
        return value;
    }

    GameObject* Place(const std::string& name, GameObject* root, Vector2 at) const {
        GameObject* placed = GameObject::Create(name, root->GetTransform());
        placed->GetTransform()->SetPosition(at);
        return placed;
    }

    // A box collider covering the footprint above the object's feet.
    static BoxCollider2D* FootprintCollider(GameObject* object, Vector2 size, bool trigger) {
        auto* box = object->AddComponent<BoxCollider2D>();
        box->SetSize(size);
        // The object's position is its feet, so the box is raised by half its height: a size of 2
        // by 1 gets offset 0.5 and spans y from 0 to 1.
        box->SetOffset({0, size.y / 2});
        box->SetTrigger(trigger);
        return box;
    }

    void BuildGround(const tiled::Object& object) {
        const std::string tag = Required(object, "tag");
        const Footprint f = FootprintOf(object);
        GameObject* ground = Place(object.name.empty() ? tag : object.name, m_ground, f.feet);
        ground->SetTag(tag);
        FootprintCollider(ground, f.size, true);
    }

    void BuildWall(const tiled::Object& object) {
        const Footprint f = FootprintOf(object);
        GameObject* wall = Place(object.name.empty() ? "Wall" : object.name, m_walls, f.feet);
        wall->SetTag("Wall");
        FootprintCollider(wall, f.size, false);
    }

    void BuildProp(const tiled::Object& object) {
        const std::string spriteName = Required(object, "sprite");
        // Looked up before Place, as is the footprint, so a bad sprite name or shape throws while
        // there is still no object in the scene.
        SpritePtr sprite = NamedSprite(spriteName);
        const Footprint f = FootprintOf(object);
        GameObject* prop = Place(object.name.empty() ? spriteName : object.name, m_objects, f.feet);
        prop->AddComponent<SpriteRenderer>(std::move(sprite));
        if (object.properties.GetBool("solid")) {
            prop->SetTag("Wall");
            FootprintCollider(prop, f.size, false);
        }
    }

    // Paints a picture on first use and shares it between all props of that name. The name alone
    // is enough as a key because m_theme does not change once the objects are being built. An
    // unknown name is not stored, so each object using it reports its own fault.
    SpritePtr NamedSprite(const std::string& name) {
        auto it = m_sprites.find(name);
        if (it != m_sprites.end()) return it->second;
        SpritePtr sprite = PropSprite(name, *m_theme);
        if (!sprite) throw ObjectFault("unknown sprite \"" + name + "\"");
        return m_sprites[name] = sprite;
    }

    // A name or caption floating `height` world units over the object's feet.
    static ui::Text* Label(GameObject* owner, const std::string& text, float height, Color color) {
        GameObject* canvasObject = GameObject::Create("Canvas", owner->GetTransform());
        canvasObject->GetTransform()->SetLocalPosition({0, height, 0});
        auto* canvas = canvasObject->AddComponent<ui::Canvas>();
        canvas->renderMode = ui::RenderMode::WorldSpace;
        // At a world scale of 0.01 the canvas measures 3.6 by 0.44 world units.
        canvas->size = {360, 44};
        canvas->worldScale = 0.01f;
        canvas->sortingOrder = kLabelSortingOrder;
        GameObject* shadow = GameObject::Create("Shadow", canvasObject->GetTransform());
        // Fills the canvas but shifted by 2 units on each axis, which sets the dark copy off from
        // the coloured text.
        ui::RectTransform::Of(shadow)->SetStretch({2, -2}, {2, -2});
        auto* shadowText = shadow->AddComponent<ui::Text>(text);
        shadowText->fontSize = 26;
        shadowText->bold = true;
        shadowText->color = Color(0, 0, 0, 0.75f);
        shadowText->raycastTarget = false;
        GameObject* nameObject = GameObject::Create("NameText", canvasObject->GetTransform());
        auto* label = nameObject->AddComponent<ui::Text>(text);
        label->fontSize = 26;
        label->bold = true;
        label->color = color;
        label->raycastTarget = false;
        return label;
    }

    void BuildServiceCharacter(const tiled::Object& object) {
        const std::string tag = Required(object, "tag");
        const Footprint f = FootprintOf(object);
        GameObject* character = Place(object.name.empty() ? tag : object.name, m_objects, f.feet);
        character->SetTag(tag);
        auto* rig = character->AddComponent<DrawnRig>(CharacterLooks());
        const std::string armour = object.properties.GetString("armour");
        const std::string weapon = object.properties.GetString("weapon");
        // An empty property leaves the slot as the rig made it; only a name that the rig rejects
        // is a fault.
        if (!armour.empty() && !rig->Equip(RigSlot::Armour, armour))
            throw ObjectFault("unknown armour \"" + armour + "\"");
        if (!weapon.empty() && !rig->Equip(RigSlot::MeleeWeapon, weapon))
            throw ObjectFault("unknown weapon \"" + weapon + "\"");
        FootprintCollider(character, f.size, false);
        // The caption falls back to the tag when the map gives no label, and floats 0.35 units
        // above the rig's own height.
        Label(character, object.properties.GetString("label", tag), rig->height + 0.35f,
              Color::FromRgb(0xffe27a));
    }

    void BuildTeleporter(const tiled::Object& object) {
        const Footprint f = FootprintOf(object);
        const tiled::Properties& p = object.properties;
        // Read as 64 bits and checked before the cast below, so an oversized price is reported
        // instead of being cut down to some other number.
        const int64_t price = p.GetInt("TeleportPrice");
        if (price < INT32_MIN || price > INT32_MAX)
            throw ObjectFault("TeleportPrice is out of range");
        // Without a destination property the marker ends up at the portal's own feet.
        Vector2 destination = f.feet;
        if (p.Has("DestinationPosition")) {
            const tiled::Object* target =
                m_map.FindObject(static_cast<int>(p.GetInt("DestinationPosition")));
            if (!target || target->shape != tiled::ObjectShape::Point)
                throw ObjectFault("\"DestinationPosition\" does not name a point object");
            destination = MapToWorld(m_map, target->x, target->y);
        }

        GameObject* portal =
            Place(object.name.empty() ? "Teleporter" : object.name, m_objects, f.feet);
        portal->SetTag("Teleporter");
        auto* teleporter = portal->AddComponent<Teleporter>();
        teleporter->TeleportPrice = static_cast<int>(price);
        teleporter->FloorTeleporter = p.GetBool("FloorTeleporter");
        teleporter->DungeonTeleporter = p.GetBool("DungeonTeleporter");
        teleporter->Upstairs = p.GetBool("Upstairs");
        FootprintCollider(portal, f.size, false);

        // A dungeon exit takes precedence over a floor portal when both flags are set. Upstairs
        // counts only together with FloorTeleporter; on its own it leaves the portal at InField.
        PortalKind kind = PortalKind::InField;
        if (teleporter->DungeonTeleporter)
            kind = PortalKind::DungeonExit;
        else if (teleporter->FloorTeleporter)
            kind = teleporter->Upstairs ? PortalKind::Upstairs : PortalKind::Town;
        portal->AddComponent<SpriteRenderer>(PortalSprite(kind, *m_theme));
        // Asked for after the fields above are filled in, so the caption is formed from this
        // portal's settings and not from the defaults.
        teleporter->teext = Label(portal, teleporter->Caption(), 2.2f, Color::FromRgb(0xeaf6ff));

        GameObject* marker = GameObject::Create("DestinationPosition", portal->GetTransform());
        // The destination is already a world point, so it is set as a position and not as an
        // offset from the parent portal.
        marker->GetTransform()->SetPosition(destination);
    }

    void BuildDungeonDoor(const tiled::Object& object) {
        const Footprint f = FootprintOf(object);
        const int64_t number = object.properties.GetInt("SceneObjectNumber");
        if (number < 1 || number > INT32_MAX)
            throw ObjectFault("\"SceneObjectNumber\" must be 1 or more");
        // insert reports false for a number already in the set. If two doors carry 3, the first in
        // map order is built and the second throws here, before its object is created.
        if (!m_objectNumbers.insert(static_cast<int>(number)).second)
            throw ObjectFault("\"SceneObjectNumber\" " + std::to_string(number) + " is taken");
        GameObject* door =
            Place(object.name.empty() ? "DungeonDoor" : object.name, m_objects, f.feet);
        door->SetTag("DungeonDoor");
        door->AddComponent<rooms::NetworkIdentity>();
        door->AddComponent<SceneObject>(static_cast<int>(number));
        auto* component = door->AddComponent<DungeonDoor>();
        door->AddComponent<SpriteRenderer>(DungeonDoorSprite());
        component->caption = Label(door, component->Caption(), 2.4f, Color::FromRgb(0xffe6a0));
        FootprintCollider(door, f.size, true);
    }

    void BuildSpawner(const tiled::Object& object) {
        if (object.shape != tiled::ObjectShape::Point) throw ObjectFault("needs a point");
        const tiled::Properties& p = object.properties;
        const std::string mob = Required(object, "MobName");
        GameObject* spawner = Place(object.name.empty() ? "MobSpawner" : object.name, m_objects,
                                    MapToWorld(m_map, object.x, object.y));
        auto* component = spawner->AddComponent<MobSpawner>();
        component->MobName = mob;
        // The component's own value is passed as the fallback, so a property left out of the map
        // keeps the default declared in MobSpawner.
        component->spawnRange = static_cast<float>(p.GetFloat("spawnRange", component->spawnRange));
        component->spawnCount = static_cast<float>(p.GetFloat("spawnCount", component->spawnCount));
        component->checkTimerCap =
            static_cast<float>(p.GetFloat("checkTimerCap", component->checkTimerCap));
        if (component->spawnRange < 0 || component->spawnCount < 0 || component->checkTimerCap < 0)
            throw ObjectFault("spawner settings must not be negative");
        component->spawnPoint = spawner->GetTransform()->Position();
    }

    // Held by reference: the map must stay alive and unchanged until Build returns.
    const tiled::Map& m_map;
    std::string m_level;
    const TileTheme* m_theme = nullptr;
    GameObject* m_ground = nullptr;
    GameObject* m_walls = nullptr;
    GameObject* m_objects = nullptr;
    std::map<std::string, SpritePtr> m_sprites;
    std::set<int> m_objectNumbers;
};

}  // namespace

// Measures from the origin pixel and flips y, since map pixels grow downwards and the world
// upwards. With 32 px tiles and the origin at (320, 320), pixel (480, 480) becomes (5, -5). The
// division is done in double, so points inside a tile keep their fraction.
Vector2 MapToWorld(const tiled::Map& map, double px, double py) {
    const double originX = map.properties.GetFloat("originX");
    const double originY = map.properties.GetFloat("originY");
    return {static_cast<float>((px - originX) / map.tileWidth),
            static_cast<float>((originY - py) / map.tileHeight)};
}

// The builder lives only for this statement, so the sprite cache and the set of door numbers start
// empty for each level, and door numbers need to be unique only within one map.
void BuildLevel(const tiled::Map& map, std::string_view levelName) {
    LevelBuilder(map, levelName).Build();
}

}  // namespace spire::world
