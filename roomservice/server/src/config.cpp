/*
 * Turns the TOML configuration into a ServerConfig. Both entry points hand a parsed file to Read,
 * which starts from the struct's defaults, goes through the file section by section and passes the
 * permitted range along with each number. Settings that depend on each other are compared only
 * after both are read, so a default counts there like a written value. Errors of the TOML reader
 * leave as ConfigError, the type main catches.
 */
#include "rooms/server/config.h"

#include "tomlconfig/reader.h"

namespace spire::rooms {
namespace {

// "host:port"; an empty text keeps the default.
void Address(const tomlconfig::Table& table, const char* key, HostPort& out) {
    std::string text;
    table.Text(key, text);
    if (text.empty()) return;
    auto parsed = ParseHostPort(text);
    // Fail must not return: the next line dereferences parsed, which is empty here.
    if (!parsed) table.Fail(key, "must be \"host:port\", not \"" + text + "\"");
    out = *parsed;
}

ServerConfig Read(const tomlconfig::File& file) {
    ServerConfig config;
    const tomlconfig::Table server = file.Section("server");
    Address(server, "listen", config.listen);
    server.Texts("admin_methods", config.adminMethods);
    server.Text("destroy_method", config.destroyMethod);
    Address(file.Section("chat"), "listen", config.chatListen);

    const tomlconfig::Table tickets = file.Section("tickets");
    std::string secret;
    tickets.Text("secret", secret);
    // An empty secret is not an error here: config.secret stays unset, and main then refuses to
    // start unless --insecure-dev is given.
    if (!secret.empty()) {
        config.secret = ticket::ParseSecret(secret);
        if (!config.secret) tickets.Fail("secret", "must be 32 bytes in standard base64");
    }

    const tomlconfig::Table limits = file.Section("limits");
    ServerLimits& l = config.limits;
    limits.Whole("max_message_bytes", l.maxMessageBytes, 256, 1 << 20);
    limits.Number("messages_per_second", l.messagesPerSecond, 1, 100000);
    limits.Number("message_burst", l.messageBurst, 1, 1000000);
    // RoomServer::OwnedRate multiplies this by the objects a player controls and caps it with the
    // next setting: at 10 per object, 30 objects and a cap of 200 it yields 200, not 300.
    limits.Number("owned_messages_per_object", l.ownedMessagesPerObject, 0, 100000);
    limits.Number("owned_messages_max", l.ownedMessagesMax, 0, 1000000);
    // With 0 the room keeps no events: CacheEvent refuses as soon as the cache size reaches the
    // limit, and an empty cache already does.
    limits.Whole("buffered_events_per_room", l.bufferedEventsPerRoom, 0, 10000000);
    // The bound is 4 GiB, which a 32-bit int cannot hold, hence the LL; the 1 << 30 bounds below
    // still fit.
    limits.Whole("buffered_bytes_per_room", l.bufferedBytesPerRoom, 0, 1LL << 32);
    limits.Whole("players_per_room", l.playersPerRoom, 1, 10000);
    limits.Number("idle_timeout_seconds", l.idleTimeoutSeconds, 1, 86400);
    limits.Number("hello_timeout_seconds", l.helloTimeoutSeconds, 1, 3600);
    limits.Whole("max_clients", l.maxClients, 1, 4095);
    limits.Whole("connections_per_address", l.connectionsPerAddress, 1, 4095);
    limits.Whole("max_queued_bytes", l.maxQueuedBytes, 64 << 10, 1 << 30);
    limits.Whole("send_window_bytes", l.sendWindowBytes, 16 << 10, 1 << 30);
    limits.Whole("max_name_length", l.maxNameLength, 8, 1024);
    limits.Whole("max_property_keys", l.maxPropertyKeys, 1, 10000);
    limits.Whole("max_property_bytes", l.maxPropertyBytes, 64, 1 << 20);
    limits.Whole("chat_history", l.chatHistory, 0, 100000);
    limits.Whole("chat_max_channels", l.chatMaxChannels, 1, 1000000);
    limits.Whole("chat_channels_per_user", l.chatChannelsPerUser, 1, 10000);
    limits.Whole("chat_channels_per_address", l.chatChannelsPerAddress, 1, 1000000);
    limits.Whole("chat_message_length", l.chatMessageLength, 1, 65536);
    limits.Number("chat_batch_ms", l.chatBatchMs, 0, 1000);
    limits.Whole("socket_receive_bytes", l.socketReceiveBytes, 64 << 10, 1 << 30);
    limits.Whole("socket_send_bytes", l.socketSendBytes, 64 << 10, 1 << 30);
    if (l.messageBurst < 1) l.messageBurst = 1;

    const tomlconfig::Table gameService = file.Section("game_service");
    GameServiceSettings& g = config.gameService;
    gameService.Text("address", g.address);
    gameService.Number("timeout_seconds", g.timeoutSeconds, 0.1, 600);
    gameService.Whole("max_queued_notices", g.maxQueuedNotices, 1, 10000000);
    gameService.Whole("notice_lifetime_seconds", g.noticeLifetimeSeconds, 5, 3600);
    if (!g.address.empty() && !g.address.starts_with("http://") &&
        !g.address.starts_with("https://"))
        gameService.Fail("address", "must be \"http://host:port\", not \"" + g.address + "\"");

    const tomlconfig::Table cluster = file.Section("cluster");
    ClusterSettings& c = config.cluster;
    // Read into temporaries because both settings are optional: without the key they stay unset,
    // and RoomServer then falls back from the public address to the listen address.
    HostPort redis, publicAddress;
    Address(cluster, "redis", redis);
    if (!redis.host.empty()) c.redis = redis;
    Address(cluster, "public_address", publicAddress);
    if (!publicAddress.host.empty()) c.publicAddress = publicAddress;
    cluster.Number("directory_expiry_seconds", c.directoryExpirySeconds, 1, 3600);
    cluster.Number("heartbeat_seconds", c.heartbeatSeconds, 0.1, 600);
    cluster.Number("redis_timeout_seconds", c.redisTimeoutSeconds, 0.05, 60);
    cluster.Whole("load_slack_players", c.loadSlackPlayers, 0, 1000000);
    // The process record in Redis expires unless a beat renews it, so one late beat must not be
    // enough to lose it. With an expiry of 9 seconds a heartbeat of 4.5 passes (9 > 9 is false)
    // and one of 5 fails (10 > 9).
    if (c.heartbeatSeconds * 2 > c.directoryExpirySeconds)
        cluster.Fail("heartbeat_seconds", "must be at most half of directory_expiry_seconds (" +
                                              tomlconfig::NumberText(c.directoryExpirySeconds) +
                                              ")");
    file.Finish();
    return config;
}

}  // namespace

// Read runs inside the try as well, so a value out of range surfaces as the same exception type as
// a syntax error.
ServerConfig ParseServerConfig(const std::string& text, const std::string& origin) {
    try {
        return Read(tomlconfig::File::Parse(text, origin));
    } catch (const tomlconfig::Error& e) {
        throw ConfigError(e.what());
    }
}

ServerConfig LoadServerConfig(const std::string& path) {
    try {
        return Read(tomlconfig::File::Load(path));
    } catch (const tomlconfig::Error& e) {
        throw ConfigError(e.what());
    }
}

}  // namespace spire::rooms
