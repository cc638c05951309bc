#include "rooms/server/room_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "cluster/room_directory.h"

namespace spire::rooms {

struct RoomServer::Client : Session {
    std::string lobby;  // lobby joined, empty when none
    Room* room = nullptr;
    int32_t actor = 0;
    PropertyTable properties;  // this player's properties; they go with it from room to room
    // Slices (offset, length) of RoomServer::m_positionBytes to send this pass.
    std::vector<std::pair<uint32_t, uint32_t>> pendingPositions;
    bool inPendingPositions = false;  // listed in RoomServer::m_pendingPositions
};

struct RoomServer::Room {
    std::string name;
    std::string lobby;
    bool cleanup = false;
    int32_t maxPlayers = 0;
    int32_t nextActor = 1;
    int32_t master = 0;
    std::map<int32_t, Client*> members;  // by actor, lowest first
    std::unordered_map<int32_t, ObjectInfo> objects;
    std::unordered_map<int32_t, int32_t> ownedCount;  // objects by owner (0: the room)
    // The event cache by arrival number (so a replay in progress resumes where it was, whatever
    // was erased meanwhile), with an index by object number.
    std::map<uint64_t, CachedEvent> cache;
    std::unordered_map<int32_t, std::vector<uint64_t>> cacheByObject;
    uint64_t nextEvent = 0;
    size_t cacheBytes = 0;
    bool warnedCacheFull = false;

    void AddObject(int32_t object, int32_t owner) {
        if (objects.emplace(object, ObjectInfo{owner}).second) ++ownedCount[owner];
    }
    std::unordered_map<int32_t, ObjectInfo>::iterator EraseObject(
        std::unordered_map<int32_t, ObjectInfo>::iterator it) {
        if (auto count = ownedCount.find(it->second.owner);
            count != ownedCount.end() && --count->second == 0)
            ownedCount.erase(count);
        return objects.erase(it);
    }
    // Run-time objects `actor` controls: its own, and the room's while it is the master.
    int32_t Controlled(int32_t actor) const {
        auto count = [&](int32_t owner) {
            auto it = ownedCount.find(owner);
            return it == ownedCount.end() ? 0 : it->second;
        };
        return count(actor) + (actor == master ? count(0) : 0);
    }

    void EraseCached(int32_t object, bool creationsToo) {
        auto it = cacheByObject.find(object);
        if (it == cacheByObject.end()) return;
        auto& entries = it->second;
        std::erase_if(entries, [&](uint64_t number) {
            auto e = cache.find(number);
            if (e->second.creation && !creationsToo) return false;
            cacheBytes -= e->second.packet.Size();
            cache.erase(e);
            return true;
        });
        if (entries.empty()) cacheByObject.erase(it);
    }
};

namespace {
// Positions per datagram, so each stays below the usual MTU.
constexpr size_t kEntriesPerPacket = 36;
constexpr const char* kReplay = "replay";
}  // namespace

RoomServer::RoomServer(const ServerConfig& config) : ServiceHost(config, config.listen, "rooms") {
    for (size_t n = 0; n <= kEntriesPerPacket; ++n)
        m_positionPrefixes.push_back(PositionsPrefix(n));
}
RoomServer::~RoomServer() {
    // A process that stops leaves the directory at once, not when its entry expires.
    if (m_directory) m_directory->Leave();
}

std::unique_ptr<Session> RoomServer::NewSession() {
    return std::make_unique<Client>();
}

RoomStats RoomServer::Stats() const {
    RoomStats stats;
    stats.rooms = m_rooms.size();
    for (const auto& [name, room] : m_rooms) {
        stats.players += room->members.size();
        stats.cachedEvents += room->cache.size();
        stats.cachedBytes += room->cacheBytes;
        stats.objects += room->objects.size();
    }
    return stats;
}

bool RoomServer::NameOk(Client& c, const std::string& name, const char* what) {
    if (name.size() <= Config().limits.maxNameLength) return true;
    SendError(c, ErrorCode::NameTooLong,
              std::string(what) + " longer than " + std::to_string(Config().limits.maxNameLength) +
                  " bytes");
    return false;
}

void RoomServer::OnMessage(Session& session, Message& message) {
    auto& c = static_cast<Client&>(session);
    if (!c.SignedIn()) {
        if (auto* hello = std::get_if<Hello>(&message))
            HandleHello(c, *hello);
        else
            Close(c, CloseReason::AuthenticationFailed, "the first message must be Hello");
        return;
    }
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Hello>)
                SendError(c, ErrorCode::BadRequest, "already signed in");
            else if constexpr (std::is_same_v<T, JoinLobby>)
                HandleJoinLobby(c, m);
            else if constexpr (std::is_same_v<T, LeaveLobby>) {
                const std::string lobby = c.lobby;
                LeaveLobbyOf(c);
                Send(c, LeftLobby{lobby});
            } else if constexpr (std::is_same_v<T, JoinOrCreateRoom>)
                HandleJoinOrCreate(c, m);
            else if constexpr (std::is_same_v<T, LeaveRoom>) {
                if (c.room)
                    LeaveCurrentRoom(c, true);
                else
                    SendError(c, ErrorCode::NotInRoom, "not in a room");
            } else if constexpr (std::is_same_v<T, Instantiate>)
                HandleInstantiate(c, m);
            else if constexpr (std::is_same_v<T, Rpc>)
                HandleRpc(c, m);
            else if constexpr (std::is_same_v<T, CleanBuffer>)
                HandleCleanBuffer(c, m);
            else if constexpr (std::is_same_v<T, SetProperties>)
                HandleSetProperties(c, m);
            else if constexpr (std::is_same_v<T, Position>)
                HandlePosition(c, m);
            else if constexpr (std::is_same_v<T, RoomListRequest>)
                HandleRoomList(c, m);
            else if constexpr (std::is_same_v<T, ClaimDestroy>)
                HandleClaimDestroy(c, m);
            else if constexpr (std::is_same_v<T, Ping>) {
                const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch());
                Send(c, Pong{m.clientTime, now.count()});
            } else
                SendError(
                    c, ErrorCode::BadRequest,
                    std::string(MessageName(message)) + " is not a request of the room service");
        },
        message);
}

void RoomServer::HandleHello(Client& c, Hello& m) {
    if (m.version != kProtocolVersion) {
        Close(c, CloseReason::ProtocolError,
              "protocol version " + std::to_string(m.version) + " is not " +
                  std::to_string(kProtocolVersion));
        return;
    }
    if (!SignIn(c, m.user, m.ticket)) return;
    Send(c, Welcome{c.user, c.admin});
}

void RoomServer::HandleJoinLobby(Client& c, JoinLobby& m) {
    if (!NameOk(c, m.lobby, "lobby name")) return;
    if (c.room) {
        SendError(c, ErrorCode::AlreadyInRoom, "leave the room before joining a lobby");
        return;
    }
    if (c.lobby != m.lobby) {
        LeaveLobbyOf(c);
        c.lobby = m.lobby;
        m_lobbies[c.lobby].insert(&c);
    }
    Send(c, JoinedLobby{c.lobby});
}

void RoomServer::LeaveLobbyOf(Client& c) {
    auto it = m_lobbies.find(c.lobby);
    if (it != m_lobbies.end()) {
        it->second.erase(&c);
        if (it->second.empty()) m_lobbies.erase(it);
    }
    c.lobby.clear();
}

void RoomServer::HandleJoinOrCreate(Client& c, JoinOrCreateRoom& m) {
    if (c.room) {
        Send(c, JoinFailed{ErrorCode::AlreadyInRoom, "already in room \"" + c.room->name + "\""});
        return;
    }
    if (m.room.empty() || m.room.size() > Config().limits.maxNameLength ||
        m.lobby.size() > Config().limits.maxNameLength) {
        Send(c, JoinFailed{ErrorCode::NameTooLong, "room or lobby name empty or too long"});
        return;
    }
    const int32_t serverMax = Config().limits.playersPerRoom;
    auto it = m_rooms.find(m.room);
    Room* room;
    if (it == m_rooms.end() && m_directory) {
        // Another process may host the room, or be the one to host it.
        auto placement = m_directory->Place(m.room, m.redirected);
        if (!placement.here) {
            c.movedAway = true;
            Send(c, Redirect{placement.address, m.room});
            return;
        }
    }
    if (it == m_rooms.end()) {
        auto created = std::make_unique<Room>();
        created->name = m.room;
        created->lobby = m.lobby.empty() ? c.lobby : m.lobby;
        created->cleanup = m.cleanupCacheOnLeave;
        created->maxPlayers = m.maxPlayers > 0 ? std::min(m.maxPlayers, serverMax) : serverMax;
        room = created.get();
        m_rooms.emplace(m.room, std::move(created));
    } else {
        room = it->second.get();
        if (static_cast<int32_t>(room->members.size()) >= room->maxPlayers) {
            Send(c, JoinFailed{ErrorCode::RoomFull, "room \"" + m.room + "\" is full"});
            return;
        }
        if (room->nextActor > kMaxActorNumber) {
            Send(c, JoinFailed{ErrorCode::RoomFull,
                               "room \"" + m.room + "\" has used every actor number"});
            return;
        }
    }
    // Joining a room leaves the lobby, as the lobby only serves to find rooms.
    LeaveLobbyOf(c);
    c.movedAway = false;  // it stayed after all
    c.room = room;
    c.actor = room->nextActor++;
    room->members.emplace(c.actor, &c);
    if (room->master == 0) room->master = c.actor;

    SendJoinState(c, *room);
    Broadcast(*room, Encode(PlayerJoined{{c.actor, c.user, c.properties}}), kReliableChannel,
              c.actor);
}

void RoomServer::SendJoinState(Client& c, Room& room) {
    // The players, in parts that fit in one message each (a player's properties are at most
    // one part).
    std::vector<std::vector<PlayerInfo>> parts(1);
    size_t partSize = 0;
    for (const auto& [actor, member] : room.members) {
        PlayerInfo player{actor, member->user, member->properties};
        const size_t size = Encode(RoomPlayers{{player}}).size();
        if (!parts.back().empty() && partSize + size > PartBytes()) {
            parts.emplace_back();
            partSize = 0;
        }
        partSize += size;
        parts.back().push_back(std::move(player));
    }
    const auto total = static_cast<int32_t>(room.members.size());
    JoinedRoom joined{room.name,       room.lobby,          c.actor, room.master, room.cleanup,
                      room.maxPlayers, std::move(parts[0]), 0};
    joined.morePlayers = total - static_cast<int32_t>(joined.players.size());
    Send(c, joined);
    for (size_t i = 1; i < parts.size(); ++i) Send(c, RoomPlayers{std::move(parts[i])});
    // The cache as it is now, in order, to the joiner alone, as fast as it reads: events erased
    // meanwhile are skipped, events cached later reach it live.
    const uint64_t end = room.nextEvent;
    SendStream(c, kReplay, [&room, next = uint64_t{0}, end]() mutable {
        auto it = room.cache.lower_bound(next);
        if (it == room.cache.end() || it->first >= end) return PacketRef();
        next = it->first + 1;
        return it->second.packet;
    });
}

void RoomServer::LeaveCurrentRoom(Client& c, bool tellClient) {
    Room* room = c.room;
    if (!room) return;
    const int32_t actor = c.actor;
    room->members.erase(actor);
    CancelStream(c, kReplay);
    DropPendingPositions(c);
    c.room = nullptr;
    c.actor = 0;
    if (tellClient) Send(c, LeftRoom{});

    if (room->members.empty()) {
        CloseRoom(*room);
        return;
    }
    PlayerLeft left{actor, room->master, {}};
    if (room->master == actor) room->master = room->members.begin()->first;
    left.master = room->master;
    if (room->cleanup) {
        // The leaver's objects go with it, with every cached event about them. Calls it made to
        // objects that stay are kept: they changed those objects for everyone.
        for (auto it = room->objects.begin(); it != room->objects.end();) {
            if (it->second.owner == actor) {
                left.removedObjects.push_back(it->first);
                room->EraseCached(it->first, true);
                it = room->EraseObject(it);
            } else {
                ++it;
            }
        }
        std::sort(left.removedObjects.begin(), left.removedObjects.end());
    }
    Broadcast(*room, Encode(left), kReliableChannel, 0);
}

double RoomServer::OwnedRate(const Session& session) const {
    const auto& c = static_cast<const Client&>(session);
    if (!c.room) return 0;
    const ServerLimits& limits = Config().limits;
    return std::min(limits.ownedMessagesMax,
                    limits.ownedMessagesPerObject * c.room->Controlled(c.actor));
}

bool RoomServer::IsAboutOwnedState(const Session& session, const Message& message) const {
    const auto& c = static_cast<const Client&>(session);
    if (!c.room) return false;
    const int32_t object = std::visit(
        [](const auto& m) -> int32_t {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, Position> || std::is_same_v<T, Rpc> ||
                          std::is_same_v<T, CleanBuffer> || std::is_same_v<T, ClaimDestroy>)
                return m.object;
            else
                return 0;
        },
        message);
    return object != 0 && IsControlledBy(*c.room, object, c.actor);
}

bool RoomServer::IsControlledBy(const Room& room, int32_t object, int32_t actor) const {
    if (object < kFirstRuntimeObject) return object > 0 && room.master == actor;  // scene objects
    auto it = room.objects.find(object);
    if (it == room.objects.end()) return false;
    return it->second.owner == actor || (it->second.owner == 0 && room.master == actor);
}

bool RoomServer::CacheEvent(Client& sender, Room& room, CachedEvent event) {
    if (room.cache.size() >= Config().limits.bufferedEventsPerRoom ||
        room.cacheBytes + event.packet.Size() > Config().limits.bufferedBytesPerRoom) {
        if (!room.warnedCacheFull) {
            Log("room " + Quote(room.name) + ": event cache full at " +
                std::to_string(room.cache.size()) +
                " events; new buffered events are relayed but not kept");
            room.warnedCacheFull = true;
        }
        SendError(sender, ErrorCode::CacheFull,
                  "the room's event cache is full; not kept for late joiners");
        return false;
    }
    room.warnedCacheFull = false;
    const int32_t object = event.object;
    const uint64_t number = room.nextEvent++;
    room.cacheBytes += event.packet.Size();
    room.cache.emplace(number, std::move(event));
    room.cacheByObject[object].push_back(number);
    return true;
}

void RoomServer::HandleInstantiate(Client& c, Instantiate& m) {
    Room* room = c.room;
    if (!room) {
        SendError(c, ErrorCode::NotInRoom, "networked creation outside a room");
        return;
    }
    if (!NameOk(c, m.resource, "resource name")) return;
    const int32_t rangeOwner = m.object / kObjectsPerActor;
    std::string refusal;
    if (m.object < kFirstRuntimeObject)
        refusal = "object number " + std::to_string(m.object) + " is reserved for scene objects";
    else if (m.roomOwned && room->master != c.actor)
        refusal = "room-owned creation only from the master client";
    else if (rangeOwner != (m.roomOwned ? 0 : c.actor))
        refusal = "object number " + std::to_string(m.object) + " is not in the sender's range";
    else if (room->objects.contains(m.object))
        refusal = "object number " + std::to_string(m.object) + " is taken";
    if (!refusal.empty()) {
        SendError(c, ErrorCode::CreationRefused,
                  "creation of \"" + m.resource + "\" refused: " + refusal);
        return;
    }
    const int32_t owner = m.roomOwned ? 0 : c.actor;
    room->AddObject(m.object, owner);
    auto packet = Broadcast(
        *room, Encode(Instantiated{c.actor, m.object, m.resource, m.position, m.rotation, owner}),
        kReliableChannel, c.actor);
    CacheEvent(c, *room, CachedEvent{m.object, c.actor, true, std::move(packet)});
}

void RoomServer::HandleRpc(Client& c, Rpc& m) {
    Room* room = c.room;
    if (!room) {
        SendError(c, ErrorCode::NotInRoom, "remote call outside a room");
        return;
    }
    if (!NameOk(c, m.method, "method name")) return;
    const auto& admin = Config().adminMethods;
    if (!c.admin && std::find(admin.begin(), admin.end(), m.method) != admin.end()) {
        Log("dropped " + Quote(m.method) + " from " + Quote(c.user) + " (actor " +
            std::to_string(c.actor) + "): administrators only");
        return;
    }
    if (m.object <= 0 || (m.object >= kFirstRuntimeObject && !room->objects.contains(m.object))) {
        SendError(c, ErrorCode::BadRequest,
                  "remote call \"" + m.method + "\" to unknown object " + std::to_string(m.object));
        return;
    }
    const bool removal =
        m.buffered && !Config().destroyMethod.empty() && m.method == Config().destroyMethod;
    auto packet =
        Broadcast(*room, Encode(RpcEvent{c.actor, m.object, m.method, std::move(m.params)}),
                  kReliableChannel, c.actor);
    if (removal && !CompactRemoved(*room, m.object)) return;
    if (m.buffered) CacheEvent(c, *room, CachedEvent{m.object, c.actor, false, std::move(packet)});
}

bool RoomServer::CompactRemoved(Room& room, int32_t object) {
    // Everything cached about the object before its removal is undone by it for a later joiner,
    // so it goes, and its budget in the cache with it.
    room.EraseCached(object, true);
    if (object < kFirstRuntimeObject) return true;  // a scene object: the removal is its reset
    // A run-time object is gone on every client: a joiner that never hears of it ends the same
    // as one that makes and removes it. Its number is free, and later calls to it or positions
    // of it are refused like those of any unknown object, so nothing about it is cached again.
    if (auto it = room.objects.find(object); it != room.objects.end()) room.EraseObject(it);
    return false;
}

void RoomServer::HandleCleanBuffer(Client& c, CleanBuffer& m) {
    if (!c.room) {
        SendError(c, ErrorCode::NotInRoom, "buffer cleaning outside a room");
        return;
    }
    c.room->EraseCached(m.object, false);
}

void RoomServer::HandleSetProperties(Client& c, SetProperties& m) {
    PropertyTable merged = c.properties;
    MergeProperties(merged, m.changes);
    if (merged.size() > Config().limits.maxPropertyKeys) {
        SendError(
            c, ErrorCode::TooManyProperties,
            "more than " + std::to_string(Config().limits.maxPropertyKeys) + " player properties");
        return;
    }
    // A player's state travels whole in a join's part, so it is bounded by that too.
    const size_t maxBytes = std::min(Config().limits.maxPropertyBytes, PartBytes());
    if (Encode(SetProperties{merged}).size() > maxBytes) {
        SendError(c, ErrorCode::TooManyProperties,
                  "player properties over " + std::to_string(maxBytes) + " bytes");
        return;
    }
    c.properties = std::move(merged);
    if (c.room)
        Broadcast(*c.room, Encode(PropertiesChanged{c.actor, std::move(m.changes)}),
                  kReliableChannel, c.actor);
}

void RoomServer::HandlePosition(Client& c, Position& m) {
    Room* room = c.room;
    // Positions of objects the sender does not control are dropped without a word: they are
    // frequent, and a stale one after an ownership change is normal.
    if (!room || !IsControlledBy(*room, m.object, c.actor)) return;
    const auto offset = static_cast<uint32_t>(m_positionBytes.size());
    AppendPositionEntry({c.actor, m.object, m.position, m.rotation}, m_positionBytes);
    const auto length = static_cast<uint32_t>(m_positionBytes.size() - offset);
    for (auto& [actor, member] : room->members) {
        if (actor == c.actor || member->Closing()) continue;
        member->pendingPositions.emplace_back(offset, length);
        if (!member->inPendingPositions) {
            member->inPendingPositions = true;
            m_pendingPositions.push_back(member);
        }
    }
}

void RoomServer::CloseRoom(Room& room) {
    const std::string name = room.name;
    if (m_directory) m_directory->Release(name);
    m_rooms.erase(name);
}

void RoomServer::BeatDirectory() {
    const ClusterSettings& cluster = Config().cluster;
    if (!cluster.Enabled() || Port() == 0) return;
    if (!m_directory) {
        // This process's id is its address as clients reach it; a port of 0 is the one bound.
        HostPort self = cluster.publicAddress.value_or(Config().listen);
        if (!cluster.publicAddress || self.port == 0) self.port = Port();
        m_directory = std::make_unique<cluster::RoomDirectory>(
            cluster, self.host + ":" + std::to_string(self.port),
            [this](const std::string& line) { Log(line); });
        Log("room directory in Redis at " + cluster.redis->host + ":" +
            std::to_string(cluster.redis->port) + " as " + m_directory->Self());
    }
    if (!m_directory->BeatDue()) return;
    std::vector<cluster::HostedRoom> hosted;
    hosted.reserve(m_rooms.size());
    for (const auto& [name, room] : m_rooms)
        hosted.push_back(
            {name, room->lobby, static_cast<int32_t>(room->members.size()), room->maxPlayers});
    m_directory->Beat(static_cast<int64_t>(SessionCount()), hosted);
}

void RoomServer::AfterService() {
    BeatDirectory();
    // One datagram per receiver per pass (more when many arrived), made of entries encoded once.
    for (Client* c : m_pendingPositions) {
        const auto& slices = c->pendingPositions;
        for (size_t start = 0; start < slices.size(); start += kEntriesPerPacket) {
            const size_t end = std::min(slices.size(), start + kEntriesPerPacket);
            const auto& prefix = m_positionPrefixes[end - start];
            size_t size = prefix.size();
            for (size_t i = start; i < end; ++i) size += slices[i].second;
            PacketRef packet(enet_packet_create(nullptr, size, 0));
            if (!packet) break;
            uint8_t* out = packet.Get()->data;
            std::memcpy(out, prefix.data(), prefix.size());
            out += prefix.size();
            for (size_t i = start; i < end; ++i) {
                std::memcpy(out, m_positionBytes.data() + slices[i].first, slices[i].second);
                out += slices[i].second;
            }
            SendPacket(*c, packet, kPositionChannel);
        }
        c->pendingPositions.clear();
        c->inPendingPositions = false;
    }
    m_pendingPositions.clear();
    m_positionBytes.clear();
}

void RoomServer::HandleRoomList(Client& c, RoomListRequest& m) {
    RoomList list{m.lobby, {}};
    constexpr size_t kMaxListed = 200;
    // This process's rooms as they are now, then those of the other processes of the cluster
    // as of the directory's last heartbeat.
    std::vector<cluster::HostedRoom> remote;
    if (m_directory) remote = m_directory->RemoteRooms(m.lobby);
    if (!m.name.empty()) {
        auto it = m_rooms.find(m.name);
        if (it != m_rooms.end() && it->second->lobby == m.lobby) {
            list.rooms.push_back({it->second->name,
                                  static_cast<int32_t>(it->second->members.size()),
                                  it->second->maxPlayers});
        } else {
            for (const auto& room : remote)
                if (room.name == m.name) {
                    list.rooms.push_back({room.name, room.players, room.maxPlayers});
                    break;
                }
        }
    } else {
        // At most kMaxListed, and no more than one message holds.
        size_t bytes = 64 + m.lobby.size();
        auto add = [&](const std::string& name, int32_t players, int32_t maxPlayers) {
            bytes += name.size() + 16;
            if (list.rooms.size() >= kMaxListed || bytes > PartBytes()) return false;
            list.rooms.push_back({name, players, maxPlayers});
            return true;
        };
        bool roomLeft = true;
        for (const auto& [name, room] : m_rooms) {
            if (room->lobby != m.lobby) continue;
            if (!(roomLeft =
                      add(name, static_cast<int32_t>(room->members.size()), room->maxPlayers)))
                break;
        }
        for (size_t i = 0; roomLeft && i < remote.size(); ++i)
            if (!m_rooms.contains(remote[i].name))
                roomLeft = add(remote[i].name, remote[i].players, remote[i].maxPlayers);
    }
    Send(c, list);
}

PacketRef RoomServer::Broadcast(Room& room, const std::vector<uint8_t>& bytes, uint8_t channel,
                                int32_t except) {
    PacketRef packet = MakePacket(bytes, channel);
    for (auto& [actor, member] : room.members)
        if (actor != except) SendPacket(*member, packet, channel);
    return packet;
}

void RoomServer::OnSessionEnd(Session& session) {
    auto& c = static_cast<Client&>(session);
    LeaveCurrentRoom(c, false);
    LeaveLobbyOf(c);
    DropPendingPositions(c);
}

void RoomServer::DropPendingPositions(Client& c) {
    if (c.inPendingPositions) std::erase(m_pendingPositions, &c);
    c.inPendingPositions = false;
    c.pendingPositions.clear();
}

// One removal per object: the first claim of a live run-time object wins. The object goes at
// once with its creation and every cached event about it (a later joiner never sees it), and
// the other members receive the removal call from the winner, as if it had sent it. Every
// claimant hears whether it won; a later claim, or one for an object already gone, loses.
void RoomServer::HandleClaimDestroy(Client& c, ClaimDestroy& m) {
    Room* room = c.room;
    if (!room) {
        SendError(c, ErrorCode::NotInRoom, "removal claim outside a room");
        return;
    }
    auto it = m.object >= kFirstRuntimeObject ? room->objects.find(m.object) : room->objects.end();
    const bool won = it != room->objects.end();
    if (won) {
        room->EraseObject(it);
        room->EraseCached(m.object, true);
        Broadcast(*room, Encode(RpcEvent{c.actor, m.object, kRemovalMethod, {}}), kReliableChannel,
                  c.actor);
    }
    Send(c, ClaimResult{m.object, won});
}

}  // namespace spire::rooms
