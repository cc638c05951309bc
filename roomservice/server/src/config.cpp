#include "rooms/server/config.h"

#include <toml++/toml.h>

#include <fstream>
#include <sstream>

namespace spire::rooms {
namespace {

class Reader {
  public:
    Reader(const toml::table& root, std::string origin)
        : m_root(root), m_origin(std::move(origin)) {}

    [[noreturn]] void Fail(const std::string& key, const std::string& why) const {
        throw ConfigError(m_origin + ": " + key + ": " + why);
    }

    const toml::node* Node(const std::string& key) const { return m_root.at_path(key).node(); }

    void Text(const std::string& key, std::string& out) const {
        if (const auto* n = Node(key)) {
            if (!n->is_string()) Fail(key, "expected text");
            out = n->as_string()->get();
        }
    }
    void Address(const std::string& key, HostPort& out) const {
        std::string text;
        Text(key, text);
        if (text.empty()) return;
        auto parsed = ParseHostPort(text);
        if (!parsed) Fail(key, "expected \"host:port\", got \"" + text + "\"");
        out = *parsed;
    }
    template <class T>
    void Whole(const std::string& key, T& out, long long min, long long max) const {
        if (const auto* n = Node(key)) {
            if (!n->is_integer()) Fail(key, "expected a whole number");
            long long v = n->as_integer()->get();
            if (v < min || v > max)
                Fail(key, "must be between " + std::to_string(min) + " and " + std::to_string(max));
            out = static_cast<T>(v);
        }
    }
    void Number(const std::string& key, double& out, double min, double max) const {
        if (const auto* n = Node(key)) {
            if (!n->is_number()) Fail(key, "expected a number");
            double v = n->is_integer() ? static_cast<double>(n->as_integer()->get())
                                       : n->as_floating_point()->get();
            if (!(v >= min && v <= max)) Fail(key, "out of range");
            out = v;
        }
    }
    void TextList(const std::string& key, std::vector<std::string>& out) const {
        if (const auto* n = Node(key)) {
            if (!n->is_array()) Fail(key, "expected a list of texts");
            out.clear();
            for (const auto& e : *n->as_array()) {
                if (!e.is_string()) Fail(key, "expected a list of texts");
                out.push_back(e.as_string()->get());
            }
        }
    }

  private:
    const toml::table& m_root;
    std::string m_origin;
};

}  // namespace

ServerConfig ParseServerConfig(const std::string& text, const std::string& origin) {
    toml::table root;
    try {
        root = toml::parse(text, origin);
    } catch (const toml::parse_error& e) {
        std::ostringstream out;
        out << origin << ":" << e.source().begin.line << ": " << e.description();
        throw ConfigError(out.str());
    }
    Reader r(root, origin);
    ServerConfig config;
    r.Address("server.listen", config.listen);
    r.Address("chat.listen", config.chatListen);
    r.TextList("server.admin_methods", config.adminMethods);
    std::string secret;
    r.Text("tickets.secret", secret);
    if (!secret.empty()) {
        config.secret = ParseTicketSecret(secret);
        if (!config.secret) r.Fail("tickets.secret", "expected 32 bytes in standard base64");
    }
    ServerLimits& l = config.limits;
    r.Whole("limits.max_message_bytes", l.maxMessageBytes, 256, 1 << 20);
    r.Number("limits.messages_per_second", l.messagesPerSecond, 1, 100000);
    r.Number("limits.message_burst", l.messageBurst, 1, 1000000);
    r.Whole("limits.buffered_events_per_room", l.bufferedEventsPerRoom, 0, 10000000);
    r.Whole("limits.buffered_bytes_per_room", l.bufferedBytesPerRoom, 0, 1LL << 32);
    r.Whole("limits.players_per_room", l.playersPerRoom, 1, 10000);
    r.Number("limits.idle_timeout_seconds", l.idleTimeoutSeconds, 1, 86400);
    r.Number("limits.hello_timeout_seconds", l.helloTimeoutSeconds, 1, 3600);
    r.Whole("limits.max_clients", l.maxClients, 1, 4095);
    r.Whole("limits.connections_per_address", l.connectionsPerAddress, 1, 4095);
    r.Whole("limits.max_queued_bytes", l.maxQueuedBytes, 64 << 10, 1 << 30);
    r.Whole("limits.send_window_bytes", l.sendWindowBytes, 16 << 10, 1 << 30);
    r.Whole("limits.max_name_length", l.maxNameLength, 8, 1024);
    r.Whole("limits.max_property_keys", l.maxPropertyKeys, 1, 10000);
    r.Whole("limits.max_property_bytes", l.maxPropertyBytes, 64, 1 << 20);
    r.Whole("limits.chat_history", l.chatHistory, 0, 100000);
    r.Whole("limits.chat_max_channels", l.chatMaxChannels, 1, 1000000);
    r.Whole("limits.chat_channels_per_user", l.chatChannelsPerUser, 1, 10000);
    r.Whole("limits.chat_channels_per_address", l.chatChannelsPerAddress, 1, 1000000);
    r.Whole("limits.chat_message_length", l.chatMessageLength, 1, 65536);
    r.Whole("limits.socket_receive_bytes", l.socketReceiveBytes, 64 << 10, 1 << 30);
    r.Whole("limits.socket_send_bytes", l.socketSendBytes, 64 << 10, 1 << 30);
    if (l.messageBurst < 1) l.messageBurst = 1;
    return config;
}

ServerConfig LoadServerConfig(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return ParseServerConfig(text.str(), path);
}

}  // namespace spire::rooms
