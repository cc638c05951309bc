// spire-maps: writes the level maps (content/maps/*.tmj) and the terrain tilesets the maps name
// (content/generated/tilesets/*.png, for the Tiled editor) from the designs in levels.cpp.
// With --check it writes nothing and fails when a committed map or tileset differs from what
// the designs make, or a design leaves something out of reach.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "level_art/level_art.h"
#include "levels.h"
#include "png_file.h"

namespace {

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reports a committed file that differs from what the designs make.
bool Same(const std::filesystem::path& path, const std::string& expected) {
    if (ReadFile(path) == expected) return true;
    std::fprintf(stderr, "%s differs from its design; run spire-maps on the content folder\n",
                 path.c_str());
    return false;
}

bool Write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (out) return true;
    std::fprintf(stderr, "%s: cannot write the file\n", path.c_str());
    return false;
}

constexpr const char* kUsage =
    "usage: spire-maps [--check] CONTENT_DIR\n"
    "Writes the level maps (CONTENT_DIR/maps/*.tmj) and the terrain tilesets\n"
    "(CONTENT_DIR/generated/tilesets/*.png) from their designs in code.\n"
    "  --check   write nothing; exit 1 when a file differs from its design or a design is broken\n"
    "  --help    this text\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool check = false;
    std::string content;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--check")
            check = true;
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (content.empty())
            content = arg;
        else
            return Usage();
    }
    if (content.empty()) return Usage();
    const std::filesystem::path maps = std::filesystem::path(content) / "maps";
    const std::filesystem::path tilesets =
        std::filesystem::path(content) / "generated" / "tilesets";

    int failures = 0;
    for (const spire::assets::LevelDesign& level : spire::assets::DesignLevels()) {
        for (const std::string& problem : level.design.Problems(level.startX, level.startY)) {
            std::fprintf(stderr, "%s: %s\n", level.name.c_str(), problem.c_str());
            ++failures;
        }
        const std::string json = level.design.ToJson();
        const std::filesystem::path path = maps / (level.name + ".tmj");
        if (!check) std::filesystem::create_directories(maps);
        if (check ? !Same(path, json) : !Write(path, json)) ++failures;
    }
    if (!check) std::filesystem::create_directories(tilesets);
    for (const spire::world::TileTheme& theme : spire::world::TileThemes()) {
        const std::string png = spire::assets::EncodePng(spire::world::PaintTileset(theme));
        const std::filesystem::path path = tilesets / (theme.name + ".png");
        if (check ? !Same(path, png) : !Write(path, png)) ++failures;
    }
    return failures == 0 ? 0 : 1;
}
