/*
 * Turns TOML text into a ClientConfig, starting from the defaults and replacing only the values
 * the text gives. Loading from a path reads the whole file into a string and passes it to the
 * parser, with the path as the origin for messages. The parsed table then goes to a Reader, which
 * finds, checks and stores one key at a time. Unreadable files, syntax errors and bad values all
 * leave as ConfigError, so a caller has one type to catch.
 */
#include "app/client_config.h"

#include <fstream>
#include <sstream>
#include <toml++/toml.h>

namespace spire::app {
namespace {

class Reader {
public:
    // Keeps a reference to the table, which must outlive the reader; the origin is held as its own
    // string.
    Reader(const toml::table& root, std::string origin) : m_root(root), m_origin(std::move(origin)) {}

    // A missing key leaves out untouched, which is how the default survives. Fail does not return,
    // so the conversion below it sees only a boolean.
    void Bool(const char* section, const char* key, bool& out) {
        if (const toml::node* node = Find(section, key)) {
            if (!node->is_boolean()) Fail(section, key, "must be true or false");
            out = node->as_boolean()->get();
        }
    }

    // Both bounds are allowed. The range is checked on the 64-bit value before the cast:
    // 4294967616 would otherwise narrow to 320 and pass as a window width.
    void Int(const char* section, const char* key, int& out, int min, int max) {
        if (const toml::node* node = Find(section, key)) {
            if (!node->is_integer()) Fail(section, key, "must be a whole number");
            const int64_t value = node->as_integer()->get();
            if (value < min || value > max)
                Fail(section, key,
                     "must be between " + std::to_string(min) + " and " + std::to_string(max));
            out = static_cast<int>(value);
        }
    }

private:
    // Null means the section or key is absent, which is no error. A section name used for a plain
    // value fails, with no key to name: "[display] must be a table".
    const toml::node* Find(const char* section, const char* key) const {
        const toml::node* table = m_root.get(section);
        if (!table) return nullptr;
        if (!table->is_table()) Fail(section, nullptr, "must be a table");
        return table->as_table()->get(key);
    }

    [[noreturn]] void Fail(const char* section, const char* key, const std::string& why) const {
        std::string where = "[" + std::string(section) + "]";
        if (key) where += " " + std::string(key);
        throw ConfigError(m_origin + ": " + where + " " + why);
    }

    const toml::table& m_root;
    std::string m_origin;
};

}  // namespace

ClientConfig ParseClientConfig(const std::string& text, const std::string& origin) {
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error& e) {
        // Rebuilt as origin, line and description, so a syntax error points at its place in the
        // text.
        std::ostringstream message;
        message << origin << ":" << e.source().begin.line << ": " << e.description();
        throw ConfigError(message.str());
    }
    ClientConfig config;
    Reader read(root, origin);
    DisplayConfig& d = config.display;
    read.Bool("display", "fullscreen", d.fullScreen);
    read.Bool("display", "vsync", d.vsync);
    read.Int("display", "window_width", d.windowWidth, 320, 16384);
    read.Int("display", "window_height", d.windowHeight, 200, 16384);
    read.Int("display", "screenshot_width", d.screenshotWidth, 64, 8192);
    read.Int("display", "screenshot_height", d.screenshotHeight, 64, 8192);
    return config;
}

ClientConfig LoadClientConfig(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw ConfigError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseClientConfig(text.str(), path);
}

}  // namespace spire::app
