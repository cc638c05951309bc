/*
 * Turns the JSON text of a Tiled map into a Map of plain values and offers lookups on the result.
 * LoadMapFile reads a file and hands its text to ParseMap, which parses the JSON and lets a Reader
 * walk it from the root down. Tilesets are read and sorted before layers, because each non-empty
 * tile cell is checked against them. The checks stop at the first problem with a TiledError that
 * names the source and the place. Property getters are strict in the same way: a fallback covers
 * an absent property, not one of the wrong type.
 */
#include "engine/assets/tiled_map.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

namespace spire::tiled {
namespace {

using Json = nlohmann::json;

// Carries the source name and the place inside the map ("layer \"Ground\"") into every error.
class Reader {
  public:
    explicit Reader(std::string_view source) : m_source(source) {}

    // Gives messages such as: level.json: layer "Ground": size must be positive. An empty place,
    // used for the map itself, is left out. Since it never returns, callers can use a value
    // straight after its check without an else branch.
    [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
        std::string message = m_source + ": ";
        if (!where.empty()) message += where + ": ";
        throw TiledError(message + what);
    }

    // The reference points into the parsed document, so it is valid only while that document
    // lives.
    const Json& Member(const Json& object, const char* key, const std::string& where) const {
        auto it = object.find(key);
        if (it == object.end()) Fail(where, std::string("missing \"") + key + "\"");
        return *it;
    }

    // The fallback stands in for an absent key only; a key that is present with the wrong kind of
    // value fails even when a fallback is given. A value written as 1.0 is a floating-point number
    // to the JSON library and is refused.
    int Int(const Json& object, const char* key, const std::string& where,
            std::optional<int> fallback = std::nullopt) const {
        auto it = object.find(key);
        if (it == object.end()) {
            if (fallback) return *fallback;
            Fail(where, std::string("missing \"") + key + "\"");
        }
        if (!it->is_number_integer())
            Fail(where, std::string("\"") + key + "\" is not a whole number");
        // Read wide and narrowed after the range check: 3000000000 fits here but not in a 32-bit
        // int, and would otherwise change value silently.
        const int64_t value = it->get<int64_t>();
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
            Fail(where, std::string("\"") + key + "\" is out of range");
        return static_cast<int>(value);
    }

    double Number(const Json& object, const char* key, const std::string& where,
                  double fallback) const {
        auto it = object.find(key);
        if (it == object.end()) return fallback;
        if (!it->is_number()) Fail(where, std::string("\"") + key + "\" is not a number");
        const double value = it->get<double>();
        if (!std::isfinite(value)) Fail(where, std::string("\"") + key + "\" is not finite");
        return value;
    }

    // Without a fallback, an absent key and an empty text look the same to the caller, which tests
    // empty() where the text is required.
    std::string String(const Json& object, const char* key, const std::string& where,
                       std::string fallback = {}) const {
        auto it = object.find(key);
        if (it == object.end()) return fallback;
        if (!it->is_string()) Fail(where, std::string("\"") + key + "\" is not text");
        return it->get<std::string>();
    }

    bool Bool(const Json& object, const char* key, const std::string& where, bool fallback) const {
        auto it = object.find(key);
        if (it == object.end()) return fallback;
        if (!it->is_boolean()) Fail(where, std::string("\"") + key + "\" is not true or false");
        return it->get<bool>();
    }

    // The declared type, not the look of the JSON value, decides what is stored: text, colours and
    // file paths as strings, int and object as int64_t, float as double, bool as bool. The getters
    // of Properties depend on this mapping. An owner without the key gets an empty set.
    Properties ReadProperties(const Json& owner, const std::string& where) const {
        Properties out;
        auto it = owner.find("properties");
        if (it == owner.end()) return out;
        if (!it->is_array()) Fail(where, "\"properties\" is not a list");
        for (const Json& p : *it) {
            if (!p.is_object()) Fail(where, "a property is not an object");
            const std::string name = String(p, "name", where);
            if (name.empty()) Fail(where, "a property has no name");
            const std::string at = where + ": property \"" + name + "\"";
            // A property that states no type is taken as text, so its value must then be a JSON
            // string.
            const std::string type = String(p, "type", at, "string");
            const Json& value = Member(p, "value", at);
            if (type == "string" || type == "color" || type == "file") {
                if (!value.is_string()) Fail(at, "value is not text");
                out.Set(name, value.get<std::string>());
            } else if (type == "int" || type == "object") {
                if (!value.is_number_integer()) Fail(at, "value is not a whole number");
                // An object property holds the id of the object it refers to, which is the number
                // FindObject searches for.
                out.Set(name, value.get<int64_t>());
            } else if (type == "float") {
                if (!value.is_number() || !std::isfinite(value.get<double>()))
                    Fail(at, "value is not a number");
                // A float written as 3 is still stored as the double 3.0, so GetFloat accepts it
                // and GetInt does not.
                out.Set(name, value.get<double>());
            } else if (type == "bool") {
                if (!value.is_boolean()) Fail(at, "value is not true or false");
                out.Set(name, value.get<bool>());
            } else {
                Fail(at, "unsupported type \"" + type + "\"");
            }
        }
        return out;
    }

    Tileset ReadTileset(const Json& t, size_t index) const {
        // The index identifies the tileset in errors until its name has been read.
        std::string where = "tileset " + std::to_string(index);
        if (!t.is_object()) Fail(where, "is not an object");
        // Tested before the other fields, since a mere reference to another file lacks the tile
        // size and count; the error would otherwise complain about a missing key instead of the
        // real reason.
        if (t.contains("source"))
            Fail(where, "external tileset \"" + String(t, "source", where) +
                            "\" is not supported; embed it in the map");
        Tileset out;
        out.name = String(t, "name", where);
        where = "tileset \"" + out.name + "\"";
        out.firstGid = Int(t, "firstgid", where);
        out.tileWidth = Int(t, "tilewidth", where);
        out.tileHeight = Int(t, "tileheight", where);
        out.tileCount = Int(t, "tilecount", where);
        out.columns = Int(t, "columns", where);
        out.margin = Int(t, "margin", where, 0);
        out.spacing = Int(t, "spacing", where, 0);
        out.image = String(t, "image", where);
        out.imageWidth = Int(t, "imagewidth", where, 0);
        out.imageHeight = Int(t, "imageheight", where, 0);
        if (out.firstGid < 1) Fail(where, "\"firstgid\" must be 1 or more");
        if (out.tileWidth < 1 || out.tileHeight < 1) Fail(where, "tile size must be positive");
        if (out.tileCount < 0 || out.columns < 0) Fail(where, "negative tile count or columns");
        if (static_cast<int64_t>(out.firstGid) + out.tileCount > int64_t{kFlipFlagsMask})
            Fail(where, "tile ids run into the flip flags");
        out.properties = ReadProperties(t, where);
        // The list is optional and need not cover the whole tileset. Ids here are local and start
        // at 0, unlike the map-wide gids: with a firstgid of 17, tile 3 is gid 20.
        if (auto tiles = t.find("tiles"); tiles != t.end()) {
            if (!tiles->is_array()) Fail(where, "\"tiles\" is not a list");
            for (const Json& tile : *tiles) {
                if (!tile.is_object()) Fail(where, "a tile is not an object");
                const int id = Int(tile, "id", where);
                const std::string at = where + ": tile " + std::to_string(id);
                if (id < 0 || id >= out.tileCount) Fail(at, "id outside the tileset");
                Properties props = ReadProperties(tile, at);
                // Tiles without properties get no entry, so a lookup must expect an id to be
                // absent.
                if (!props.Empty()) out.tileProperties[id] = std::move(props);
            }
        }
        return out;
    }

    Object ReadObject(const Json& o, const std::string& layerWhere) const {
        if (!o.is_object()) Fail(layerWhere, "an object is not an object");
        Object out;
        out.id = Int(o, "id", layerWhere);
        const std::string where = layerWhere + ": object " + std::to_string(out.id);
        out.name = String(o, "name", where);
        out.type = String(o, "type", where);
        // Accepts maps that write the type under "class"; a non-empty "type" wins when both are
        // present.
        if (out.type.empty()) out.type = String(o, "class", where);
        out.x = Number(o, "x", where, 0);
        out.y = Number(o, "y", where, 0);
        out.width = Number(o, "width", where, 0);
        out.height = Number(o, "height", where, 0);
        out.rotation = Number(o, "rotation", where, 0);
        out.visible = Bool(o, "visible", where, true);
        if (out.width < 0 || out.height < 0) Fail(where, "negative size");
        // The first match decides, and an object with none of these marks keeps the default shape.
        // Only the kind of shape is recorded: the vertices of polygons and polylines and the
        // content of a text are not copied.
        if (Bool(o, "point", where, false))
            out.shape = ObjectShape::Point;
        else if (Bool(o, "ellipse", where, false))
            out.shape = ObjectShape::Ellipse;
        else if (o.contains("polygon"))
            out.shape = ObjectShape::Polygon;
        else if (o.contains("polyline"))
            out.shape = ObjectShape::Polyline;
        else if (o.contains("text"))
            out.shape = ObjectShape::Text;
        // Present on objects that show a tile. The raw value may use all 32 bits because flip
        // flags share it with the id, so it is checked as unsigned before the flags are removed. A
        // flipped tile object therefore reads the same as an unflipped one.
        if (auto gid = o.find("gid"); gid != o.end()) {
            if (!gid->is_number_unsigned() || gid->get<uint64_t>() > 0xFFFFFFFFull)
                Fail(where, "\"gid\" is not a tile id");
            out.gid = static_cast<uint32_t>(gid->get<uint64_t>()) & ~kFlipFlagsMask;
        }
        out.properties = ReadProperties(o, where);
        return out;
    }

    // Needs map.tilesets to be complete, because each cell is looked up there.
    TileLayer ReadTileLayer(const Json& l, const std::string& where, const Map& map) const {
        TileLayer out;
        out.name = String(l, "name", where);
        out.width = Int(l, "width", where);
        out.height = Int(l, "height", where);
        out.visible = Bool(l, "visible", where, true);
        out.opacity = Number(l, "opacity", where, 1);
        // Tested before "data" is required, since a chunked layer keeps its cells elsewhere and
        // would be reported as merely missing it.
        if (l.contains("chunks")) Fail(where, "infinite maps (chunked layers) are not supported");
        const std::string encoding = String(l, "encoding", where, "csv");
        if (encoding != "csv")
            Fail(where, "tile data encoded as \"" + encoding + "\" is not supported; save as CSV");
        // An empty compression text means uncompressed and is accepted.
        if (l.contains("compression") && !String(l, "compression", where).empty())
            Fail(where, "compressed tile data is not supported; save as CSV");
        // Must come before the multiplication below, where a negative size would turn into a huge
        // unsigned number.
        if (out.width < 1 || out.height < 1) Fail(where, "size must be positive");
        const Json& data = Member(l, "data", where);
        if (!data.is_array()) Fail(where, "\"data\" is not a list");
        // Multiplied in 64 bits: 100000 by 100000 gives 10000000000 cells, which would overflow an
        // int.
        const uint64_t cells = static_cast<uint64_t>(out.width) * static_cast<uint64_t>(out.height);
        if (data.size() != cells)
            Fail(where, "\"data\" holds " + std::to_string(data.size()) +
                            " cells, the layer needs " + std::to_string(cells));
        out.gids.reserve(data.size());
        for (size_t i = 0; i < data.size(); ++i) {
            const Json& cell = data[i];
            if (!cell.is_number_unsigned() || cell.get<uint64_t>() > 0xFFFFFFFFull)
                Fail(where, "cell " + std::to_string(i) + " is not a tile id");
            // The flip flags are dropped, so gids holds bare tile ids and the orientation of a
            // cell is not kept.
            const uint32_t gid = static_cast<uint32_t>(cell.get<uint64_t>()) & ~kFlipFlagsMask;
            // 0 marks an empty cell and needs no tileset.
            if (gid != 0 && !map.TilesetOf(gid)) {
                // Cells run row by row from the top left: in a layer 10 wide, cell 23 is column 3,
                // row 2.
                const size_t column = i % static_cast<size_t>(out.width);
                const size_t row = i / static_cast<size_t>(out.width);
                Fail(where, "tile " + std::to_string(gid) + " at (" + std::to_string(column) +
                                ", " + std::to_string(row) + ") belongs to no tileset");
            }
            out.gids.push_back(gid);
        }
        out.properties = ReadProperties(l, where);
        return out;
    }

    // Flattens the layer tree: layers inside a group join the same two lists as top-level ones, in
    // document order, and the group leaves no entry of its own. Its name lives on only in the
    // place given by errors, such as layer "Cave": layer "Walls".
    void ReadLayers(const Json& layers, const std::string& parent, Map& map, int depth) const {
        if (!layers.is_array()) Fail(parent, "\"layers\" is not a list");
        // Bounds the recursion for deeply nested input. The top level is depth 0, so 32 groups
        // inside one another are read and a 33rd fails.
        if (depth > 32) Fail(parent, "layer groups nested too deep");
        for (size_t i = 0; i < layers.size(); ++i) {
            const Json& l = layers[i];
            std::string where =
                (parent.empty() ? "" : parent + ": ") + "layer " + std::to_string(i);
            if (!l.is_object()) Fail(where, "is not an object");
            const std::string name = String(l, "name", where);
            where = (parent.empty() ? "" : parent + ": ") + "layer \"" + name + "\"";
            const std::string type = String(l, "type", where);
            if (type == "tilelayer") {
                map.tileLayers.push_back(ReadTileLayer(l, where, map));
            } else if (type == "objectgroup") {
                ObjectLayer layer;
                layer.name = name;
                layer.visible = Bool(l, "visible", where, true);
                const Json& objects = Member(l, "objects", where);
                if (!objects.is_array()) Fail(where, "\"objects\" is not a list");
                for (const Json& o : objects) layer.objects.push_back(ReadObject(o, where));
                layer.properties = ReadProperties(l, where);
                map.objectLayers.push_back(std::move(layer));
            } else if (type == "group") {
                // The group's place becomes the parent of its children, which is how the full path
                // builds up in errors.
                ReadLayers(Member(l, "layers", where), where, map, depth + 1);
            } else if (type != "imagelayer") {
                Fail(where, "unknown layer type \"" + type + "\"");
            }
        }
    }

    // Checks the kind of map first, so an unsupported one is refused for that reason and not for
    // some detail further in. Tilesets must be read before layers.
    Map ReadMap(const Json& root) const {
        if (!root.is_object()) Fail("", "the map is not a JSON object");
        // A missing "type" is let through as a map; a different one, such as that of a tileset
        // file, is refused.
        if (String(root, "type", "", "map") != "map")
            Fail("", "not a map (\"type\" is not \"map\")");
        const std::string orientation = String(root, "orientation", "", "orthogonal");
        if (orientation != "orthogonal")
            Fail("", "orientation \"" + orientation + "\" is not supported, only orthogonal");
        if (Bool(root, "infinite", "", false)) Fail("", "infinite maps are not supported");
        Map map;
        map.width = Int(root, "width", "");
        map.height = Int(root, "height", "");
        map.tileWidth = Int(root, "tilewidth", "");
        map.tileHeight = Int(root, "tileheight", "");
        if (map.width < 1 || map.height < 1) Fail("", "map size must be positive");
        if (map.tileWidth < 1 || map.tileHeight < 1) Fail("", "tile size must be positive");
        // Without a colour, or with an empty one, backgroundColor keeps its default.
        if (const std::string colour = String(root, "backgroundcolor", ""); !colour.empty())
            map.backgroundColor = ParseColour(colour);
        map.properties = ReadProperties(root, "");

        if (auto tilesets = root.find("tilesets"); tilesets != root.end()) {
            if (!tilesets->is_array()) Fail("", "\"tilesets\" is not a list");
            for (size_t i = 0; i < tilesets->size(); ++i)
                map.tilesets.push_back(ReadTileset((*tilesets)[i], i));
        }
        // Sorted by first id so that the overlap check only has to compare neighbours.
        std::sort(map.tilesets.begin(), map.tilesets.end(),
                  [](const Tileset& a, const Tileset& b) { return a.firstGid < b.firstGid; });
        // A tileset starting at 1 with 16 tiles covers ids 1 to 16, so the next may start at 17; a
        // start at 16 fails because 1 + 16 is greater than 16. Without this rule a gid could
        // belong to two tilesets.
        for (size_t i = 1; i < map.tilesets.size(); ++i)
            if (map.tilesets[i - 1].firstGid + map.tilesets[i - 1].tileCount >
                map.tilesets[i].firstGid)
                Fail("tileset \"" + map.tilesets[i].name + "\"",
                     "tile ids overlap another tileset");

        ReadLayers(Member(root, "layers", ""), "", map, 0);
        return map;
    }

    // "#RRGGBB" or "#AARRGGBB"; the alpha is dropped.
    uint32_t ParseColour(const std::string& text) const {
        const bool ok = (text.size() == 7 || text.size() == 9) && text[0] == '#' &&
                        text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
        if (!ok) Fail("", "\"backgroundcolor\" is not a colour: " + text);
        // Taking the last six digits serves both lengths: "#80FF8000" and "#FF8000" both give
        // 0xFF8000. The digits were checked above, so stoul has nothing to reject.
        return static_cast<uint32_t>(std::stoul(text.substr(text.size() - 6), nullptr, 16));
    }

  private:
    std::string m_source;
};

// The cases follow the order of the alternatives in PropertyValue; changing that order without
// changing these would make error messages name the wrong type.
std::string TypeNameOf(const PropertyValue& value) {
    switch (value.index()) {
        case 0:
            return "text";
        case 1:
            return "a whole number";
        case 2:
            return "a number";
        default:
            return "true or false";
    }
}

// Being noreturn, it lets each getter end with this call and no return statement.
[[noreturn]] void WrongType(std::string_view name, const PropertyValue& value, const char* wanted) {
    throw TiledError("property \"" + std::string(name) + "\" is " + TypeNameOf(value) + ", not " +
                     wanted);
}

}  // namespace

// Null means the property is not set, which keeps it distinct from one set to empty text, 0 or
// false. The pointer refers to the stored value itself, not a copy.
const PropertyValue* Properties::Find(std::string_view name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? nullptr : &it->second;
}

// The fallback is for an absent property only; one of another type throws, so a mistake in the map
// is not hidden behind the default.
std::string Properties::GetString(std::string_view name, std::string fallback) const {
    const PropertyValue* v = Find(name);
    if (!v) return fallback;
    if (auto* s = std::get_if<std::string>(v)) return *s;
    WrongType(name, *v, "text");
}

// A property declared float is refused even when its value is whole, such as 3.0.
int64_t Properties::GetInt(std::string_view name, int64_t fallback) const {
    const PropertyValue* v = Find(name);
    if (!v) return fallback;
    if (auto* i = std::get_if<int64_t>(v)) return *i;
    WrongType(name, *v, "a whole number");
}

double Properties::GetFloat(std::string_view name, double fallback) const {
    const PropertyValue* v = Find(name);
    if (!v) return fallback;
    if (auto* d = std::get_if<double>(v)) return *d;
    // Whole numbers are accepted where a fraction is allowed; beyond 2^53 the conversion may
    // round.
    if (auto* i = std::get_if<int64_t>(v)) return static_cast<double>(*i);
    WrongType(name, *v, "a number");
}

// No conversion from 0 and 1 or from the text "true": the map has to declare the property as bool.
bool Properties::GetBool(std::string_view name, bool fallback) const {
    const PropertyValue* v = Find(name);
    if (!v) return fallback;
    if (auto* b = std::get_if<bool>(v)) return *b;
    WrongType(name, *v, "true or false");
}

// The match is exact and case-sensitive, and with duplicate names the first in document order
// wins. Layers from groups are found by their own name, without the group's. The result points
// into the map's list, so adding layers can invalidate it.
const TileLayer* Map::FindTileLayer(std::string_view name) const {
    for (const TileLayer& layer : tileLayers)
        if (layer.name == name) return &layer;
    return nullptr;
}

const ObjectLayer* Map::FindObjectLayer(std::string_view name) const {
    for (const ObjectLayer& layer : objectLayers)
        if (layer.name == name) return &layer;
    return nullptr;
}

const Tileset* Map::TilesetOf(uint32_t gid) const {
    // Lets callers pass a raw gid with its flip flags still set.
    gid &= ~kFlipFlagsMask;
    for (const Tileset& tileset : tilesets)
        if (tileset.Holds(gid)) return &tileset;
    return nullptr;
}

// Searches the object layers in order and returns the first object with this id, or null if there
// is none.
const Object* Map::FindObject(int id) const {
    for (const ObjectLayer& layer : objectLayers)
        for (const Object& object : layer.objects)
            if (object.id == id) return &object;
    return nullptr;
}

// Works in two stages so that broken JSON syntax and a well-formed document that is not a usable
// map get different messages. The Map holds copies of the values, so neither the text nor the
// parsed document has to outlive the call.
Map ParseMap(std::string_view json, std::string_view sourceName) {
    Reader reader(sourceName);
    Json root;
    try {
        root = Json::parse(json.begin(), json.end());
    } catch (const Json::parse_error& e) {
        reader.Fail("", std::string("not valid JSON (") + e.what() + ")");
    }
    try {
        return reader.ReadMap(root);
    } catch (const Json::exception& e) {
        // Only reached through a value of an unexpected kind the checks above did not name.
        reader.Fail("", std::string("malformed map (") + e.what() + ")");
    }
}

Map LoadMapFile(const std::string& path) {
    // Binary mode hands the bytes to the parser unchanged, without line-end translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw TiledError(path + ": cannot open the file");
    std::ostringstream text;
    // Takes the whole file into memory. An empty file gives empty text, which ParseMap refuses as
    // invalid JSON.
    text << in.rdbuf();
    if (in.bad()) throw TiledError(path + ": cannot read the file");
    // The path doubles as the source name, so parse errors start with the file they came from.
    return ParseMap(text.str(), path);
}

}  // namespace spire::tiled
