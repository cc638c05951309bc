/*
 * Checks how TOML text becomes a ServerConfig: what an empty text yields, that each key written
 * reaches its own field, and that bad input raises a ConfigError. The parser is given text and a
 * file name separately, so apart from one load of a nonexistent path nothing here touches the
 * disk, and the name serves to label errors. The tests share no state and can run in any order. A
 * new key needs a line in the text that sets it, a check of its field, and a row of bad values if
 * it has a range.
 */
#include "rooms/server/config.h"

#include <gtest/gtest.h>

namespace spire::rooms {
namespace {

// Parses an empty text, which is valid input and not an error, so every value checked comes from
// the defaults. A missing secret does not stop the parse either: it leaves the field unset, which
// a caller has to test before reading it.
TEST(ServerConfig, DefaultsAreSafeAndTheSecretIsNotBuiltIn) {
    ServerConfig c = ParseServerConfig("", "empty.toml");
    EXPECT_EQ(c.listen.host, "127.0.0.1");
    EXPECT_EQ(c.listen.port, 5055);
    EXPECT_EQ(c.chatListen.port, 5056);
    EXPECT_FALSE(c.secret);
    EXPECT_FALSE(c.insecureDev);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(c.adminMethods, (std::vector<std::string>{"forceToDC", "notifyAll"}));
    EXPECT_EQ(c.destroyMethod, "RPCDestroy");
    EXPECT_FALSE(c.cluster.Enabled());  // one process, no Redis
}

// The heartbeat of 1.5 has to fit the expiry of 6: the limit is half of it, 3. Lowering the expiry
// below 3 here would make the parse throw.
TEST(ServerConfig, ReadsTheClusterKeys) {
    ServerConfig c = ParseServerConfig(R"(
[cluster]
redis = "127.0.0.1:6380"
public_address = "rooms-2.example:5055"
directory_expiry_seconds = 6
heartbeat_seconds = 1.5
redis_timeout_seconds = 0.5
load_slack_players = 7
)",
                                       "rooms.toml");
    // ASSERT rather than EXPECT, since the lines after it dereference the address and must not run
    // without one.
    ASSERT_TRUE(c.cluster.Enabled());
    EXPECT_EQ(c.cluster.redis->host, "127.0.0.1");
    EXPECT_EQ(c.cluster.redis->port, 6380);
    ASSERT_TRUE(c.cluster.publicAddress);
    EXPECT_EQ(c.cluster.publicAddress->host, "rooms-2.example");
    EXPECT_EQ(c.cluster.directoryExpirySeconds, 6);
    // Exact comparison works because 1.5 and 0.5 have exact binary forms; a value such as 0.1
    // could differ if the field were a float.
    EXPECT_EQ(c.cluster.heartbeatSeconds, 1.5);
    EXPECT_EQ(c.cluster.redisTimeoutSeconds, 0.5);
    EXPECT_EQ(c.cluster.loadSlackPlayers, 7);
    // An empty address is the same as none.
    EXPECT_FALSE(ParseServerConfig("[cluster]\nredis = \"\"", "rooms.toml").cluster.Enabled());
}

// Apart from chat_history and chat_batch_ms, both 5, the limits have different numbers, so a key
// parsed into another's field fails its check.
TEST(ServerConfig, ReadsEveryKey) {
    ServerConfig c = ParseServerConfig(R"(
[server]
listen = "0.0.0.0:7000"
admin_methods = ["kick"]
destroy_method = "Remove"
[chat]
listen = "0.0.0.0:7001"
[tickets]
secret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1="
[limits]
max_message_bytes = 4096
messages_per_second = 50
message_burst = 75
owned_messages_per_object = 12
owned_messages_max = 900
buffered_events_per_room = 10
buffered_bytes_per_room = 5000
players_per_room = 8
idle_timeout_seconds = 30
hello_timeout_seconds = 3
max_clients = 64
connections_per_address = 4
max_queued_bytes = 100000
send_window_bytes = 20000
max_name_length = 32
max_property_keys = 16
max_property_bytes = 300
chat_history = 5
chat_max_channels = 7
chat_channels_per_user = 2
chat_channels_per_address = 9
chat_message_length = 200
chat_batch_ms = 5
socket_receive_bytes = 1048576
socket_send_bytes = 262144
)",
                                       "rooms.toml");
    EXPECT_EQ(c.listen.host, "0.0.0.0");
    EXPECT_EQ(c.listen.port, 7000);
    EXPECT_EQ(c.chatListen.port, 7001);
    ASSERT_TRUE(c.secret);
    EXPECT_EQ((*c.secret)[31], 31);
    EXPECT_EQ(c.adminMethods, std::vector<std::string>{"kick"});
    EXPECT_EQ(c.destroyMethod, "Remove");
    const ServerLimits& l = c.limits;
    EXPECT_EQ(l.maxMessageBytes, 4096u);
    EXPECT_EQ(l.messagesPerSecond, 50);
    EXPECT_EQ(l.messageBurst, 75);
    EXPECT_EQ(l.ownedMessagesPerObject, 12);
    EXPECT_EQ(l.ownedMessagesMax, 900);
    EXPECT_EQ(l.bufferedEventsPerRoom, 10u);
    EXPECT_EQ(l.bufferedBytesPerRoom, 5000u);
    EXPECT_EQ(l.playersPerRoom, 8);
    EXPECT_EQ(l.idleTimeoutSeconds, 30);
    EXPECT_EQ(l.helloTimeoutSeconds, 3);
    EXPECT_EQ(l.maxClients, 64u);
    EXPECT_EQ(l.connectionsPerAddress, 4u);
    EXPECT_EQ(l.maxQueuedBytes, 100000u);
    EXPECT_EQ(l.sendWindowBytes, 20000u);
    EXPECT_EQ(l.maxNameLength, 32u);
    EXPECT_EQ(l.maxPropertyKeys, 16u);
    EXPECT_EQ(l.maxPropertyBytes, 300u);
    EXPECT_EQ(l.chatHistory, 5u);
    EXPECT_EQ(l.chatMaxChannels, 7u);
    EXPECT_EQ(l.chatChannelsPerUser, 2u);
    EXPECT_EQ(l.chatChannelsPerAddress, 9u);
    EXPECT_EQ(l.chatMessageLength, 200u);
    EXPECT_EQ(l.chatBatchMs, 5);
    EXPECT_EQ(l.socketReceiveBytes, 1048576u);
    EXPECT_EQ(l.socketSendBytes, 262144u);
}

TEST(ServerConfig, BadValuesNameTheFileAndTheKey) {
    // The key is a piece of the expected message, not all of it; the longer ones also pin the
    // reason or the allowed range.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"[server]\nlisten = \"nowhere\"", "[server] listen"},
        {"[server]\nlisten = 5055", "[server] listen"},
        {"[server]\nlistn = \"0.0.0.0:7000\"", "rooms.toml: [server] listn: unknown key"},
        {"[servr]\nlisten = \"0.0.0.0:7000\"", "rooms.toml: [servr]: unknown table"},
        {"[tickets]\nsecret = \"c2hvcnQ=\"", "[tickets] secret"},
        {"[limits]\nplayers_per_room = 0",
         "[limits] players_per_room: must be between 1 and 10000"},
        {"[limits]\nmax_message_bytes = \"big\"", "[limits] max_message_bytes"},
        {"[limits]\nmax_clients = 100000", "[limits] max_clients"},
        {"[limits]\nmessages_per_second = 0.5",
         "[limits] messages_per_second: must be between 1 and 100000"},
        {"[limits]\nowned_messages_per_object = -1",
         "[limits] owned_messages_per_object: must be between 0 and 100000"},
        {"[server]\nadmin_methods = [1]", "[server] admin_methods"},
        {"[server]\ndestroy_method = false", "[server] destroy_method"},
        {"[server\n", "rooms.toml"},
        {"[cluster]\nredis = \"localhost\"", "[cluster] redis"},
        {"[cluster]\npublic_address = \"x\"", "[cluster] public_address"},
        {"[cluster]\ndirectory_expiry_seconds = 0", "[cluster] directory_expiry_seconds"},
        // A heartbeat as long as the expiry would let live entries lapse between two beats.
        {"[cluster]\ndirectory_expiry_seconds = 4\nheartbeat_seconds = 3",
         "[cluster] heartbeat_seconds: must be at most half"},
    };
    for (const auto& c : cases) {
        try {
            // Reaching the line after this call means the text was accepted. That failure is not
            // fatal, so the remaining rows still run.
            ParseServerConfig(c.text, "rooms.toml");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find("rooms.toml"), std::string::npos) << e.what();
            // For the unclosed table header the key is the file name itself, so that row asks for
            // no table or key.
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }
    // A file that cannot be read is an error, unlike an empty text, which gives the defaults.
    EXPECT_THROW(LoadServerConfig("/nonexistent/rooms.toml"), ConfigError);
}

}  // namespace
}  // namespace spire::rooms
