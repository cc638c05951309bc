#pragma once
// The messages of the room protocol and the chat protocol, and their MessagePack encoding.
// docs/room-protocol.md describes the wire format field by field.
//
// Every message is one ENet packet holding one MessagePack map with the message type under "t".
// Position sync travels on kPositionChannel (unreliable, sequenced); every other message on
// kReliableChannel (reliable, ordered). Fields that name a sender are written by the server only:
// a client's message has no such field, and the server ignores anything it does not expect.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "rooms/value.h"

namespace spire::rooms {

constexpr uint32_t kProtocolVersion = 1;
constexpr uint8_t kReliableChannel = 0;
constexpr uint8_t kPositionChannel = 1;
constexpr size_t kChannelCount = 2;

// Object numbers below this are fixed by scene data (room-owned scene objects); the numbers of
// run-time creations are actor * kObjectsPerActor + n, with actor 0 for room-owned objects.
constexpr int32_t kFirstRuntimeObject = 1000;
constexpr int32_t kObjectsPerActor = 100000;
// The highest actor number a room hands out, so object numbers fit in 32 bits.
constexpr int32_t kMaxActorNumber = 21000;

// Why a server closed a connection: the ENet disconnect data, also sent in an Error just before.
enum class CloseReason : uint32_t {
    None = 0,
    AuthenticationFailed = 1,
    MessageTooLarge = 2,
    RateLimited = 3,
    IdleTimeout = 4,
    ServerFull = 5,
    ProtocolError = 6,
    ServerShutdown = 7,
    TooMuchQueued = 8,        // more than [limits] max_queued_bytes waiting for the connection
    SendFailed = 9,           // a message for it could not be handed to the transport
    TooManyFromAddress = 10,  // more than connections_per_address from one address
};
const char* CloseReasonName(CloseReason reason);

// Codes of Error and JoinFailed.
enum class ErrorCode : int32_t {
    None = 0,
    BadRequest = 1,  // malformed or out-of-place request
    NotInLobby = 2,
    NotInRoom = 3,
    RoomFull = 4,
    NameTooLong = 5,
    CreationRefused =
        6,          // object number taken or not the sender's, or room-owned from a non-master
    CacheFull = 7,  // buffered events of the room reached their limit; the call was not kept
    TooManyProperties = 8,
    AlreadyInRoom = 9,
    Closing = 10,  // precedes a disconnect; the message says why
    ChannelLimit = 11,
    ChatBanned = 12,  // the account may read the chat but not publish; the message was dropped
};

enum class Direction { ClientToServer, ServerToClient };

// ---- room service, client to server -------------------------------------------------------

struct Hello {
    std::string user;
    std::string ticket;
    uint32_t version = kProtocolVersion;
};
struct JoinLobby {
    std::string lobby;
};
struct LeaveLobby {};
struct JoinOrCreateRoom {
    std::string room;
    std::string lobby;
    bool cleanupCacheOnLeave = false;
    int32_t maxPlayers = 0;  // 0: the server's limit
    // Sent after a Redirect: the process asked hosts the room when no other process does,
    // instead of sending the client on again.
    bool redirected = false;
};
struct LeaveRoom {};
struct Instantiate {
    int32_t object = 0;
    std::string resource;
    Vec3 position;
    float rotation = 0;
    bool roomOwned = false;
};
struct Rpc {
    int32_t object = 0;
    std::string method;
    std::vector<Value> params;
    bool buffered = false;
};
struct CleanBuffer {
    int32_t object = 0;
};
struct SetProperties {
    PropertyTable changes;
};
struct Position {
    int32_t object = 0;
    Vec3 position;
    float rotation = 0;
};
struct RoomListRequest {
    std::string lobby;
    std::string name;  // exact room name; empty lists every room of the lobby
};
struct Ping {
    int64_t clientTime = 0;
};
// Asks to remove a run-time object for everyone. The first claim of an object wins: the server
// removes it with its cached events and relays RPCDestroy from the winner to the others; every
// claimant gets a ClaimResult.
// kRemovalMethod is that call's name.
inline constexpr const char* kRemovalMethod = "RPCDestroy";
struct ClaimDestroy {
    int32_t object = 0;
};

// ---- room service, server to client -------------------------------------------------------

struct Welcome {
    std::string user;
    bool admin = false;
};
struct Error {
    ErrorCode code = ErrorCode::None;
    std::string message;
};
struct JoinedLobby {
    std::string lobby;
};
struct LeftLobby {
    std::string lobby;
};
struct PlayerInfo {
    int32_t actor = 0;
    std::string user;
    PropertyTable properties;
    bool operator==(const PlayerInfo&) const = default;
};
struct JoinedRoom {
    std::string room;
    std::string lobby;
    int32_t actor = 0;
    int32_t master = 0;
    bool cleanupCacheOnLeave = false;
    int32_t maxPlayers = 0;
    std::vector<PlayerInfo> players;  // the joiner included, as many as fit in one message
    int32_t morePlayers = 0;          // players still to come in RoomPlayers parts
};
// The rest of a JoinedRoom's players, when they do not fit in one message.
struct RoomPlayers {
    std::vector<PlayerInfo> players;
};
struct JoinFailed {
    ErrorCode code = ErrorCode::None;
    std::string message;
};
struct LeftRoom {};
struct PlayerJoined {
    PlayerInfo player;
};
struct PlayerLeft {
    int32_t actor = 0;
    int32_t master = 0;                   // master after the leave
    std::vector<int32_t> removedObjects;  // the leaver's objects, when the room cleans up
};
struct Instantiated {
    int32_t sender = 0;
    int32_t object = 0;
    std::string resource;
    Vec3 position;
    float rotation = 0;
    int32_t owner = 0;  // 0: owned by the room (run by the master client)
};
struct RpcEvent {
    int32_t sender = 0;
    int32_t object = 0;
    std::string method;
    std::vector<Value> params;
};
struct PropertiesChanged {
    int32_t actor = 0;
    PropertyTable changes;
};
struct PositionEntry {
    int32_t sender = 0;
    int32_t object = 0;
    Vec3 position;
    float rotation = 0;
    bool operator==(const PositionEntry&) const = default;
};
struct Positions {
    std::vector<PositionEntry> entries;
};
struct RoomSummary {
    std::string name;
    int32_t players = 0;
    int32_t maxPlayers = 0;
    bool operator==(const RoomSummary&) const = default;
};
struct RoomList {
    std::string lobby;
    std::vector<RoomSummary> rooms;
};
struct Pong {
    int64_t clientTime = 0;
    int64_t serverTime = 0;
};
// The answer to a ClaimDestroy: won by the first claimant of a live run-time object only.
struct ClaimResult {
    int32_t object = 0;
    bool won = false;
};
// The answer to a JoinOrCreateRoom that another process of the service hosts, or is to host
// (several processes share one room directory): the client signs in there with the same ticket
// and asks again, with `redirected` set. `address` is "host:port" of that process's room service.
struct Redirect {
    std::string address;
    std::string room;
};

// ---- chat service ---------------------------------------------------------------------------

struct ChatHello {
    std::string user;
    std::string ticket;
    std::string appId;
    std::string appVersion;
    uint32_t version = kProtocolVersion;
};
struct Subscribe {
    std::vector<std::string> channels;
    int32_t history = -1;  // messages of history wanted; -1: the service's default
};
struct Unsubscribe {
    std::vector<std::string> channels;
};
struct Publish {
    std::string channel;
    std::string message;
};
struct SetStatus {
    int32_t status = 0;
    std::string message;
};
struct ChatWelcome {
    std::string user;
};
struct Subscribed {
    std::vector<std::string> channels;
    std::vector<bool> results;
};
struct Unsubscribed {
    std::vector<std::string> channels;
};
struct ChatMessages {
    std::string channel;
    std::vector<std::string> senders;
    std::vector<std::string> messages;
};
struct StatusUpdate {
    std::string user;
    int32_t status = 0;
    std::string message;
};

using Message = std::variant<
    // room, client to server
    Hello, JoinLobby, LeaveLobby, JoinOrCreateRoom, LeaveRoom, Instantiate, Rpc, CleanBuffer,
    SetProperties, Position, RoomListRequest, Ping, ClaimDestroy,
    // room, server to client
    Welcome, Error, JoinedLobby, LeftLobby, JoinedRoom, JoinFailed, LeftRoom, PlayerJoined,
    PlayerLeft, Instantiated, RpcEvent, PropertiesChanged, Positions, RoomList, Pong, RoomPlayers,
    ClaimResult, Redirect,
    // chat
    ChatHello, Subscribe, Unsubscribe, Publish, SetStatus, ChatWelcome, Subscribed, Unsubscribed,
    ChatMessages, StatusUpdate>;

// Wire type number of a message (the value under "t").
int32_t MessageType(const Message& message);
const char* MessageName(const Message& message);
// The channel a message travels on.
uint8_t ChannelOf(const Message& message);

class DecodeError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bounds applied while decoding, so a hostile packet cannot make the decoder allocate without
// limit or recurse deeply. The packet size itself is bounded by the caller.
struct DecodeLimits {
    size_t maxContainer = 4096;  // elements of one array or map
    size_t maxString = 4096;     // bytes of one string
    size_t maxDepth = 8;         // nesting of containers
};

// A service sends a client's values on up to this many containers deeper than the client sent
// them (a player's properties in JoinedRoom against SetProperties), so a receiver allows that
// much more nesting than a service accepts.
constexpr size_t kRelayNesting = 2;

std::vector<uint8_t> Encode(const Message& message);

// The relay's fast path for Positions: each entry is encoded once and the packet of every
// receiver is put together from the encoded entries. Decode reads the result as Positions.
void AppendPositionEntry(const PositionEntry& entry, std::vector<uint8_t>& out);
// The bytes before `count` encoded entries; the packet is this prefix followed by the entries.
std::vector<uint8_t> PositionsPrefix(size_t count);
// Throws DecodeError on anything that is not a well-formed message.
Message Decode(std::span<const uint8_t> bytes, const DecodeLimits& limits = {});

}  // namespace spire::rooms
