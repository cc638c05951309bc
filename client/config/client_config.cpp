#include "config/client_config.h"

#include <fstream>
#include <sstream>
#include <toml++/toml.h>

namespace spire::app {
namespace {

class Reader {
public:
    Reader(const toml::table& root, std::string origin) : m_root(root), m_origin(std::move(origin)) {}

    void Bool(const char* section, const char* key, bool& out) {
        if (const toml::node* node = Find(section, key)) {
            if (!node->is_boolean()) Fail(section, key, "must be true or false");
            out = node->as_boolean()->get();
        }
    }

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

    void String(const char* section, const char* key, std::string& out) {
        if (const toml::node* node = Find(section, key)) {
            if (!node->is_string()) Fail(section, key, "must be a text");
            out = node->as_string()->get();
        }
    }

    // A whole or fractional number of seconds.
    void Seconds(const char* section, const char* key, double& out, double min, double max) {
        if (const toml::node* node = Find(section, key)) {
            if (!node->is_number()) Fail(section, key, "must be a number of seconds");
            const double value = node->is_integer() ? static_cast<double>(node->as_integer()->get())
                                                    : node->as_floating_point()->get();
            if (!(value >= min && value <= max))
                Fail(section, key,
                     "must be between " + std::to_string(min) + " and " + std::to_string(max));
            out = value;
        }
    }

    [[noreturn]] void Fail(const char* section, const char* key, const std::string& why) const {
        std::string where = "[" + std::string(section) + "]";
        if (key) where += " " + std::string(key);
        throw ConfigError(m_origin + ": " + where + " " + why);
    }

private:
    const toml::node* Find(const char* section, const char* key) const {
        const toml::node* table = m_root.get(section);
        if (!table) return nullptr;
        if (!table->is_table()) Fail(section, nullptr, "must be a table");
        return table->as_table()->get(key);
    }

    const toml::table& m_root;
    std::string m_origin;
};

// The user name goes into the request address as it is, so it may hold nothing that would end
// or change the query.
bool IsSafeInQuery(const std::string& text) {
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f || c == '&' || c == '=' || c == '#' || c == '%' || c == '+' ||
            c == '?')
            return false;
    return true;
}

void ReadService(Reader& read, ServiceSettings& s) {
    read.String("service", "address", s.address);
    read.String("service", "user_name", s.userName);
    read.String("service", "password", s.password);
    read.Seconds("service", "timeout_seconds", s.timeoutSeconds, 0.1, 600);
    int maxReplyBytes = static_cast<int>(s.maxReplyBytes);
    int maxBackground = static_cast<int>(s.maxBackgroundRequests);
    read.Int("service", "max_reply_bytes", maxReplyBytes, 1024, 1 << 30);
    read.Int("service", "max_background_requests", maxBackground, 1, 4096);
    s.maxReplyBytes = static_cast<size_t>(maxReplyBytes);
    s.maxBackgroundRequests = static_cast<size_t>(maxBackground);
    if (!s.address.empty()) {
        const bool web = s.address.starts_with("http://") || s.address.starts_with("https://");
        if (!web) read.Fail("service", "address", "must start with http:// or https://");
        if (!s.address.ends_with("/")) read.Fail("service", "address", "must end with \"/\"");
        if (!IsSafeInQuery(s.address))
            read.Fail("service", "address", "must not hold spaces, controls or &=#%+?");
    }
    if (!IsSafeInQuery(s.userName))
        read.Fail("service", "user_name", "must not hold spaces, controls or &=#%+?");
}

void ReadLink(Reader& read, const char* key, std::string& out) {
    read.String("links", key, out);
    if (out.empty()) return;
    if (!out.starts_with("http://") && !out.starts_with("https://"))
        read.Fail("links", key, "must start with http:// or https://");
    for (unsigned char c : out)
        if (c <= ' ' || c == 0x7f) read.Fail("links", key, "must not hold spaces or controls");
}

void ReadLinks(Reader& read, LinksConfig& l) {
    ReadLink(read, "privacy", l.privacy);
    ReadLink(read, "store", l.store);
    ReadLink(read, "youtube", l.youtube);
    ReadLink(read, "facebook", l.facebook);
    ReadLink(read, "twitter", l.twitter);
    ReadLink(read, "instagram", l.instagram);
    ReadLink(read, "discord", l.discord);
}

// "host:port" with a port from 1 to 65535.
bool IsHostPort(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    for (size_t i = 0; i < colon; ++i)
        if (static_cast<unsigned char>(text[i]) <= ' ' || text[i] == '/') return false;
    int port = 0;
    for (size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9' || i - colon > 5) return false;
        port = port * 10 + (text[i] - '0');
    }
    return port >= 1 && port <= 65535;
}

void ReadNetwork(Reader& read, NetworkConfig& n) {
    read.String("rooms", "address", n.roomsAddress);
    if (!IsHostPort(n.roomsAddress)) read.Fail("rooms", "address", "must be host:port");
    read.String("chat", "address", n.chatAddress);
    if (!IsHostPort(n.chatAddress)) read.Fail("chat", "address", "must be host:port");
    read.String("chat", "app_id", n.chatAppId);
}

}  // namespace

ClientConfig ParseClientConfig(const std::string& text, const std::string& origin) {
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error& e) {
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
    ReadService(read, config.service);
    ReadLinks(read, config.links);
    ReadNetwork(read, config.network);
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
