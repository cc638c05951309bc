#pragma once
// The room service: lobbies by name, rooms joined or created by name, actor numbers and the
// master client, networked objects, remote calls with the event cache replayed to late joiners,
// player properties and position sync. Every message it relays carries the sending actor,
// taken from the connection, never from the message. Single-threaded (ServiceHost).
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "rooms/server/service_host.h"

namespace spire::rooms {

namespace cluster {
class RoomDirectory;
}

struct RoomStats {
    size_t rooms = 0;
    size_t players = 0;
    size_t cachedEvents = 0;
    size_t cachedBytes = 0;  // the encoded size of those events, as the cache limit counts it
    size_t objects = 0;      // run-time objects that exist
};

class RoomServer : public ServiceHost {
  public:
    explicit RoomServer(const ServerConfig& config);
    ~RoomServer() override;

    RoomStats Stats() const;
    // With [cluster] redis set: this process's entry in the shared room directory (null before
    // the first pass after Start, and without a cluster).
    cluster::RoomDirectory* Directory() { return m_directory.get(); }

  private:
    struct Client;
    struct Room;
    struct CachedEvent {
        int32_t object = 0;
        int32_t sender = 0;
        bool creation = false;
        PacketRef packet;  // the relayed message, encoded once and shared with every replay
    };
    struct ObjectInfo {
        int32_t owner = 0;  // actor, or 0 for the room
    };

    std::unique_ptr<Session> NewSession() override;
    void OnMessage(Session& session, Message& message) override;
    void OnSessionEnd(Session& session) override;
    void AfterService() override;
    double OwnedRate(const Session& session) const override;
    bool IsAboutOwnedState(const Session& session, const Message& message) const override;

    void HandleHello(Client& c, Hello& m);
    void HandleJoinLobby(Client& c, JoinLobby& m);
    void HandleJoinOrCreate(Client& c, JoinOrCreateRoom& m);
    void HandleInstantiate(Client& c, Instantiate& m);
    void HandleRpc(Client& c, Rpc& m);
    void HandleCleanBuffer(Client& c, CleanBuffer& m);
    void HandleSetProperties(Client& c, SetProperties& m);
    void HandlePosition(Client& c, Position& m);
    void HandleRoomList(Client& c, RoomListRequest& m);
    void HandleClaimDestroy(Client& c, ClaimDestroy& m);

    void LeaveCurrentRoom(Client& c, bool tellClient);
    void LeaveLobbyOf(Client& c);
    void DropPendingPositions(Client& c);
    // Sends one message to every member but `except` (0: everyone); the packet, for the cache.
    PacketRef Broadcast(Room& room, const std::vector<uint8_t>& bytes, uint8_t channel,
                        int32_t except);
    // The join reply in parts that each fit in a message, then the cache as a stream.
    void SendJoinState(Client& c, Room& room);
    bool CacheEvent(Client& sender, Room& room, CachedEvent event);
    // A buffered removal of `object` (the configured destroy method), already relayed: folds
    // the cache. Returns whether the call itself is still to be cached.
    bool CompactRemoved(Room& room, int32_t object);
    bool IsControlledBy(const Room& room, int32_t object, int32_t actor) const;
    bool NameOk(Client& c, const std::string& name, const char* what);
    // The room directory's heartbeat, when due.
    void BeatDirectory();
    void CloseRoom(Room& room);

    std::unordered_map<std::string, std::unique_ptr<Room>> m_rooms;  // by room name
    std::unordered_map<std::string, std::set<Client*>> m_lobbies;    // members by lobby
    std::vector<Client*> m_pendingPositions;  // receivers with positions this pass
    // Positions that arrived during this pass, each encoded once; receivers list their slices.
    std::vector<uint8_t> m_positionBytes;
    std::vector<std::vector<uint8_t>> m_positionPrefixes;  // by entry count
    std::unique_ptr<cluster::RoomDirectory> m_directory;
};

}  // namespace spire::rooms
