#pragma once
// Configuration of spire-rooms (TOML). Every limit has a safe default; the ticket secret has
// none and must be configured unless the server runs with --insecure-dev.
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rooms/endpoint.h"
#include "ticket/ticket.h"

namespace spire::rooms {

struct ServerLimits {
    size_t maxMessageBytes = 16 * 1024;  // one message; larger closes the connection
    double messagesPerSecond = 120;      // sustained rate per connection
    double messageBurst = 240;           // messages allowed at once above the rate
    // Beside that: an allowance for messages about objects the sender controls (their positions,
    // calls and buffer cleans), this many a second per such object, up to the ceiling, with the
    // same burst in seconds as above. Those messages draw on it first. The master of a floor
    // moves every monster; the general rate bounds what it sends about anything else,
    // creations included, so the allowance grows only as fast as it may create objects.
    double ownedMessagesPerObject = 40;
    double ownedMessagesMax = 8000;
    size_t bufferedEventsPerRoom = 20000;   // creations and buffered calls kept for late joiners
    size_t bufferedBytesPerRoom = 8 << 20;  // and their encoded size
    int playersPerRoom = 100;
    double idleTimeoutSeconds = 60;      // no message for this long closes the connection
    double helloTimeoutSeconds = 5;      // connected but not signed in
    size_t maxClients = 4000;            // connections per service
    size_t connectionsPerAddress = 16;   // connections per service from one remote address
    size_t maxQueuedBytes = 2 << 20;     // waiting for one connection; past it, it is closed
    size_t sendWindowBytes = 256 << 10;  // handed to ENet for one connection at a time
    size_t maxNameLength = 64;           // lobby, room, resource, method, channel, user
    size_t maxPropertyKeys = 64;         // per player
    size_t maxPropertyBytes = 4096;      // encoded size of one player's properties
    size_t chatHistory = 100;            // messages kept per channel, and the default given
    size_t chatMaxChannels = 1000;
    size_t chatChannelsPerUser = 32;      // over all of a user's connections
    size_t chatChannelsPerAddress = 128;  // over all connections from one address
    size_t chatMessageLength = 1000;      // bytes of one chat message
    // Messages published to a channel within this long go to its subscribers together, in one
    // ChatMessages encoded once (0: those of one pass). Fewer, fuller packets under load.
    double chatBatchMs = 20;
    // Socket buffers of each service (the system may cap them, net.core.rmem_max/wmem_max):
    // room enough for the datagrams that arrive while one pass sends, so a busy pass drops none.
    size_t socketReceiveBytes = 4 << 20;
    size_t socketSendBytes = 1 << 20;
};

// The game service that hears when a player has left ([game_service]).
struct GameServiceSettings {
    std::string address;              // "http://host:port"; empty: it is not told
    double timeoutSeconds = 5;        // bounds each notice
    size_t maxQueuedNotices = 10000;  // waiting notices; more are dropped with a log line
    int64_t noticeLifetimeSeconds = 60;
};

// Several processes of the room service sharing one room directory in Redis ([cluster]). Off
// (one process, no Redis) while the Redis address is empty.
struct ClusterSettings {
    std::optional<HostPort> redis;  // "host:port" of Redis; absent: no cluster
    // The room service's address as clients reach this process (a redirect names it); absent:
    // the [server] listen address.
    std::optional<HostPort> publicAddress;
    double directoryExpirySeconds = 10;  // a process silent this long is taken for dead
    double heartbeatSeconds = 2;         // how often a process renews its entries and load
    double redisTimeoutSeconds = 1;      // connect and each command
    // A new room goes to one of the processes within this many players (or 10 %) of the least
    // loaded, chosen by the room's name, so that new rooms spread over them.
    int64_t loadSlackPlayers = 200;
    bool Enabled() const { return redis.has_value(); }
};

struct ServerConfig {
    HostPort listen{"127.0.0.1", 5055};
    HostPort chatListen{"127.0.0.1", 5056};
    std::optional<ticket::Secret> secret;
    // Accept connections without a valid ticket (the presented user name is believed).
    bool insecureDev = false;
    // Remote calls only an administrator's ticket may send.
    std::vector<std::string> adminMethods{"forceToDC", "notifyAll"};
    // The buffered call that removes an object on every client. It compacts the room's event
    // cache: for a run-time object its creation and every cached event about it go (a joiner
    // would make and remove it at once), for a scene object the events before it (it is the
    // object's reset). Empty: no call compacts.
    std::string destroyMethod = "RPCDestroy";
    ServerLimits limits;
    GameServiceSettings gameService;
    ClusterSettings cluster;
};

class ConfigError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws ConfigError naming the file, the key and the problem.
ServerConfig LoadServerConfig(const std::string& path);
ServerConfig ParseServerConfig(const std::string& text, const std::string& origin);

}  // namespace spire::rooms
