/*
 * Checks the reading of Tiled JSON maps, from text with ParseMap and from disk with LoadMapFile.
 * One sample map, kMap, feeds nearly everything: it is parsed once as it stands to check what the
 * result holds, and Edited makes broken copies that differ from it in one place. Faults are
 * expected as a TiledError whose message starts with the file's name. Lookups such as FindObject
 * and TilesetOf return pointers, null when nothing matches, and property getters throw on a value
 * of the wrong type.
 */
#include "engine/assets/tiled_map.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace spire::tiled {
namespace {

// A 3×2 map with two tilesets, a tile layer inside a group, an object layer and properties of
// every kind, written the way the editor saves it.
constexpr const char* kMap = R"({
  "type": "map", "version": "1.10", "orientation": "orthogonal", "renderorder": "right-down",
  "infinite": false, "width": 3, "height": 2, "tilewidth": 24, "tileheight": 16,
  "backgroundcolor": "#ff203040",
  "properties": [
    {"name": "originX", "type": "float", "value": 36.5},
    {"name": "title", "type": "string", "value": "Town"}
  ],
  "tilesets": [
    {"firstgid": 5, "name": "props", "tilewidth": 24, "tileheight": 16, "columns": 2,
     "tilecount": 4, "image": "props.png", "imagewidth": 48, "imageheight": 32,
     "margin": 0, "spacing": 0},
    {"firstgid": 1, "name": "terrain-town", "tilewidth": 24, "tileheight": 16, "columns": 4,
     "tilecount": 4, "image": "../generated/terrain-town.png", "imagewidth": 96,
     "imageheight": 16, "margin": 0, "spacing": 0,
     "tiles": [{"id": 2, "properties": [{"name": "kind", "type": "string", "value": "path"}]}]}
  ],
  "layers": [
    {"type": "group", "name": "Terrain", "id": 9, "layers": [
      {"type": "tilelayer", "name": "Ground", "id": 1, "width": 3, "height": 2, "x": 0, "y": 0,
       "opacity": 0.5, "visible": true,
       "data": [1, 2, 3, 2147483652, 0, 1610612742]}
    ]},
    {"type": "imagelayer", "name": "Backdrop", "id": 10, "image": "sky.png"},
    {"type": "objectgroup", "name": "Objects", "id": 2, "visible": false, "objects": [
      {"id": 7, "name": "Gate", "type": "Teleporter", "x": 10, "y": 20.5, "width": 24,
       "height": 16, "rotation": 0, "visible": true, "properties": [
         {"name": "TeleportPrice", "type": "int", "value": 0},
         {"name": "Upstairs", "type": "bool", "value": true},
         {"name": "spawnRange", "type": "float", "value": 2.5},
         {"name": "DestinationPosition", "type": "object", "value": 8},
         {"name": "tint", "type": "color", "value": "#ff00ff00"},
         {"name": "note", "value": "untyped reads as text"}]},
      {"id": 8, "name": "DestinationPosition", "class": "Marker", "x": 40, "y": 8, "point": true,
       "width": 0, "height": 0},
      {"id": 11, "name": "Tree", "type": "", "gid": 2147483654, "x": 0, "y": 32, "width": 24,
       "height": 16},
      {"id": 12, "name": "Pond", "ellipse": true, "x": 1, "y": 2, "width": 30, "height": 20}
    ]}
  ]
})";

// Follows the sample map through every part of the result. Sizes of lists are checked with ASSERT
// before they are indexed, and pointers before they are followed.
TEST(TiledMap, ReadsMapsTilesetsLayersObjectsAndProperties) {
    const Map map = ParseMap(kMap, "town.tmj");
    EXPECT_EQ(map.width, 3);
    EXPECT_EQ(map.height, 2);
    EXPECT_EQ(map.tileWidth, 24);
    EXPECT_EQ(map.tileHeight, 16);
    // The text is #ff203040 with the alpha byte first; the colour keeps only the last three bytes.
    EXPECT_EQ(map.backgroundColor, 0x203040u);
    EXPECT_DOUBLE_EQ(map.properties.GetFloat("originX"), 36.5);
    EXPECT_EQ(map.properties.GetString("title"), "Town");

    // Tilesets come sorted by first gid, and gids find their tileset.
    ASSERT_EQ(map.tilesets.size(), 2u);
    // The sample lists props, with first gid 5, before terrain-town, with 1, so this order has to
    // come from sorting.
    EXPECT_EQ(map.tilesets[0].name, "terrain-town");
    EXPECT_EQ(map.tilesets[0].image, "../generated/terrain-town.png");
    EXPECT_EQ(map.tilesets[0].columns, 4);
    // The key is the tile's id within its tileset, counted from 0: id 2 here is gid 1 + 2 = 3 in
    // the map.
    EXPECT_EQ(map.tilesets[0].tileProperties.at(2).GetString("kind"), "path");
    // Four tiles each give gids 1 to 4 and 5 to 8, so both ends of the ranges are tried. 9 is past
    // the last one, and 0 is an empty cell.
    EXPECT_EQ(map.TilesetOf(4)->name, "terrain-town");
    EXPECT_EQ(map.TilesetOf(5)->name, "props");
    EXPECT_EQ(map.TilesetOf(8)->name, "props");
    EXPECT_EQ(map.TilesetOf(9), nullptr);
    EXPECT_EQ(map.TilesetOf(0), nullptr);

    // The grouped tile layer is flattened; flip flags are masked off the gids.
    ASSERT_EQ(map.tileLayers.size(), 1u);
    const TileLayer& ground = map.tileLayers[0];
    EXPECT_EQ(ground.name, "Ground");
    EXPECT_DOUBLE_EQ(ground.opacity, 0.5);
    // 2147483652 is 0x80000004, a flipped tile 4, and 1610612742 is 0x60000006, tile 6 with two
    // flags set. Left in, the flags would make gids that no tileset holds.
    EXPECT_EQ(ground.gids, (std::vector<uint32_t>{1, 2, 3, 4, 0, 6}));
    // Cells run row by row: column 2 of row 1 is index 1 * 3 + 2 = 5.
    EXPECT_EQ(ground.At(2, 1), 6u);
    // Compares addresses, so the lookup must return the map's own layer and not a copy; the
    // pointer is good only as long as the map.
    EXPECT_EQ(map.FindTileLayer("Ground"), &ground);
    // The image layer is accepted in the file but can't be found as a tile layer.
    EXPECT_EQ(map.FindTileLayer("Backdrop"), nullptr);

    const ObjectLayer* objects = map.FindObjectLayer("Objects");
    ASSERT_NE(objects, nullptr);
    // A hidden layer is still read with all its objects; hiding only clears the flag.
    EXPECT_FALSE(objects->visible);
    ASSERT_EQ(objects->objects.size(), 4u);
    const Object& gate = objects->objects[0];
    EXPECT_EQ(gate.id, 7);
    EXPECT_EQ(gate.name, "Gate");
    EXPECT_EQ(gate.type, "Teleporter");
    EXPECT_DOUBLE_EQ(gate.y, 20.5);
    EXPECT_DOUBLE_EQ(gate.width, 24);
    EXPECT_EQ(gate.shape, ObjectShape::Rectangle);
    // The fallback of 5 differs from the stored 0, so a stored zero can't be mistaken for a
    // missing property.
    EXPECT_EQ(gate.properties.GetInt("TeleportPrice", 5), 0);
    EXPECT_TRUE(gate.properties.GetBool("Upstairs"));
    EXPECT_DOUBLE_EQ(gate.properties.GetFloat("spawnRange"), 2.5);
    EXPECT_DOUBLE_EQ(gate.properties.GetFloat("TeleportPrice"), 0);  // integers read as floats
    // A property of type object holds the id of another object, here 8, the marker looked up below
    // with FindObject.
    EXPECT_EQ(gate.properties.GetInt("DestinationPosition"), 8);
    EXPECT_EQ(gate.properties.GetString("tint"), "#ff00ff00");
    EXPECT_EQ(gate.properties.GetString("note"), "untyped reads as text");
    EXPECT_FALSE(gate.properties.GetBool("FloorTeleporter"));  // missing: the fallback

    const Object* marker = map.FindObject(8);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->type, "Marker");  // newer files call it "class"
    EXPECT_EQ(marker->shape, ObjectShape::Point);
    // Flags are masked off an object's gid as well: 2147483654 is 0x80000006.
    EXPECT_EQ(objects->objects[2].gid, 6u);
    EXPECT_EQ(objects->objects[3].shape, ObjectShape::Ellipse);
    EXPECT_EQ(map.FindObject(99), nullptr);
}

TEST(TiledMap, PropertyOfTheWrongTypeIsAnError) {
    const Map map = ParseMap(kMap, "town.tmj");
    // A reference into the map, which therefore has to stay alive through the checks.
    const Properties& p = map.FindObject(7)->properties;
    EXPECT_THROW(p.GetInt("Upstairs"), TiledError);
    EXPECT_THROW(p.GetBool("TeleportPrice"), TiledError);
    EXPECT_THROW(p.GetString("spawnRange"), TiledError);
    EXPECT_THROW(p.GetInt("spawnRange"), TiledError);  // a float is not a whole number
}

// Replaces the first occurrence of `from` in the sample map.
std::string Edited(const std::string& from, const std::string& to) {
    // Works on a copy, so the edits never add up from one case to the next.
    std::string text = kMap;
    const size_t at = text.find(from);
    // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a string. The check catches an edit gone stale after a change to kMap,
    // which would otherwise hand back the map unbroken.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(TiledMap, MalformedMapsNameTheFileAndTheFault) {
    struct Case {
        const char* what;
        std::string json;
        const char* expected;  // part of the message
    };
    // Edits hit the first match, so the text searched for has to single out its target: "width":
    // 3, with its comma is the map's own width. The expected numbers follow from the sample. Gid
    // 40 is in the last cell, index 5, reported as (2, 1). First gid 3 would give props gids 3 to
    // 6, across terrain-town's 1 to 4. Tile 9 is outside a tileset of four, whose ids end at 3.
    // The edits keep the JSON valid, so the parser gets as far as the fault meant.
    const Case cases[] = {
        {"not JSON", "{\"type\": \"map\", ", "not valid JSON"},
        {"empty file", "", "not valid JSON"},
        {"not an object", "[1, 2]", "not a JSON object"},
        {"a tileset file", Edited("\"type\": \"map\"", "\"type\": \"tileset\""), "not a map"},
        {"isometric", Edited("\"orthogonal\"", "\"isometric\""), "orientation \"isometric\""},
        {"infinite", Edited("\"infinite\": false", "\"infinite\": true"), "infinite"},
        {"no width",
         Edited("\"width\": 3, \"height\": 2, \"tilewidth\"", "\"height\": 2, \"tilewidth\""),
         "missing \"width\""},
        {"zero tile size",
         Edited("\"height\": 2, \"tilewidth\": 24", "\"height\": 2, \"tilewidth\": 0"),
         "tile size"},
        {"text width", Edited("\"width\": 3,", "\"width\": \"3\","),
         "\"width\" is not a whole number"},
        {"short data", Edited("[1, 2, 3, 2147483652, 0, 1610612742]", "[1, 2, 3]"),
         "layer \"Ground\": \"data\" holds 3 cells, the layer needs 6"},
        {"unknown tile", Edited("[1, 2, 3, 2147483652, 0, 1610612742]", "[1, 2, 3, 4, 0, 40]"),
         "tile 40 at (2, 1) belongs to no tileset"},
        {"negative cell", Edited("[1, 2, 3, 2147483652, 0, 1610612742]", "[1, 2, 3, 4, 0, -1]"),
         "cell 5 is not a tile id"},
        {"base64", Edited("\"opacity\": 0.5,", "\"opacity\": 0.5, \"encoding\": \"base64\","),
         "\"base64\" is not supported"},
        {"compressed", Edited("\"opacity\": 0.5,", "\"opacity\": 0.5, \"compression\": \"zlib\","),
         "compressed"},
        {"external tileset",
         Edited("{\"firstgid\": 5, \"name\": \"props\"",
                "{\"firstgid\": 5, \"source\": \"props.tsj\", \"name\": \"props\""),
         "external tileset \"props.tsj\""},
        {"overlapping tilesets", Edited("\"firstgid\": 5", "\"firstgid\": 3"), "overlap"},
        {"tile property outside", Edited("\"tiles\": [{\"id\": 2", "\"tiles\": [{\"id\": 9"),
         "tile 9: id outside the tileset"},
        {"bad property value",
         Edited("\"type\": \"int\", \"value\": 0", "\"type\": \"int\", \"value\": \"0\""),
         "object 7: property \"TeleportPrice\": value is not a whole number"},
        {"class property",
         Edited("\"type\": \"bool\", \"value\": true", "\"type\": \"class\", \"value\": {}"),
         "unsupported type \"class\""},
        {"unknown layer", Edited("\"type\": \"imagelayer\"", "\"type\": \"hexlayer\""),
         "unknown layer type \"hexlayer\""},
        {"objects not a list", Edited("\"objects\": [", "\"objects\": 5, \"x\": ["),
         "\"objects\" is not a list"},
        {"bad colour", Edited("#ff203040", "#zz"), "not a colour"},
        {"negative size", Edited("\"width\": 30", "\"width\": -30"), "object 12: negative size"},
    };
    for (const Case& c : cases) {
        // Caught by hand since the message is needed, which EXPECT_THROW doesn't give. A missing
        // error is noted and the remaining rows still run.
        try {
            ParseMap(c.json, "bad.tmj");
            ADD_FAILURE() << c.what << ": no error";
        } catch (const TiledError& e) {
            const std::string message = e.what();
            // Searching backwards from position 0 can match only at the very start, so this asks
            // for a prefix.
            EXPECT_EQ(message.rfind("bad.tmj: ", 0), 0u) << c.what << ": " << message;
            EXPECT_NE(message.find(c.expected), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST(TiledMap, LoadsFilesAndReportsMissingOnes) {
    // The process id keeps test runs going on side by side out of each other's directory.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("spire-tiled-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "town.tmj").string();
    {
        // The braces close the stream, and so flush it, before the map is loaded; otherwise the
        // end of the text might not be on disk yet.
        std::ofstream out(path, std::ios::binary);
        out << kMap;
    }
    EXPECT_EQ(LoadMapFile(path).width, 3);
    const std::string missing = (dir / "missing.tmj").string();
    try {
        LoadMapFile(missing);
        ADD_FAILURE() << "no error for a missing file";
    } catch (const TiledError& e) {
        // Compared whole: the path as it was given, then the fault.
        EXPECT_EQ(std::string(e.what()), missing + ": cannot open the file");
    }
    // Reached even after a failed check, as EXPECT and ADD_FAILURE don't leave the test.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace spire::tiled
