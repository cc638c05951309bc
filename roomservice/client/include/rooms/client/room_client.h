#pragma once
// The client of the room service, installed as an engine system: connection and state, lobbies,
// rooms, networked creation, remote calls, buffer cleaning, player properties, ping, traffic
// statistics and position sync. Main thread only.
//
// Incoming events are dispatched once per frame (AfterUpdate), and callbacks run then. From
// joining a room until its level has been loaded through LoadLevel, object and call events are
// held back, so the level receives the room's cached objects and no other scene sees them. A
// player may wait as long as it likes: positions are held as the latest per object, the rest
// in order within NetworkSettings' bounds (see there for what happens past them).
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "rooms/client/network_identity.h"
#include "rooms/endpoint.h"
#include "rooms/messages.h"

namespace spire {
class GameObject;
}

namespace spire::rooms {

// What the client's TOML gives the library ([rooms] address, [chat] address, [chat] app_id).
struct NetworkSettings {
    // "host:port"; a room service of several processes may list several, separated by commas:
    // a connect goes to one, and after a connection that failed or was lost, to the next.
    std::string roomsAddress = "127.0.0.1:5055";
    std::string chatAddress = "127.0.0.1:5056";
    std::string chatAppId;
    uint32_t connectTimeoutMs = 5000;
    // A join the process asked sends on to the process that hosts the room (Redirect) is
    // followed this many times at most, then fails as OnJoinRoomFailed.
    int maxRedirects = 3;
    double keepAliveSeconds = 5;  // a ping when nothing else was sent
    float sendRate = 15;          // position updates a second per synced object
    // Held back while a level loads: creations, calls and leaves in order, positions one per
    // object (both count). An event past a bound is not dropped: the client joins the room again
    // for a fresh copy of its state (OnLeftRoom, then OnJoinedRoom, as after any leave and join)
    // and holds from there; a second time within heldRejoinSpacingSeconds it leaves the room.
    size_t maxHeldEvents = 100000;
    size_t maxHeldBytes = 32 << 20;  // their estimated memory
    double heldRejoinSpacingSeconds = 60;
};

// What the room client holds back while a level loads (RoomClient::HeldEvents).
struct HeldEventStats {
    size_t events = 0;      // held now: creations, calls, leaves, and positions (one per object)
    size_t positions = 0;   // of them, positions
    size_t bytes = 0;       // their estimated memory
    size_t peakEvents = 0;  // the most held at once, since the client was made
    size_t peakBytes = 0;
    uint64_t positionsReplaced = 0;  // position updates replaced by a newer one of their object
    uint64_t folded = 0;             // events gone with an object created and destroyed while held
    uint64_t droppedCalls = 0;       // calls for objects that were gone already
    uint64_t rejoins = 0;            // times the room was joined again because a bound was reached
};

enum class ClientState {
    Disconnected,
    ConnectingToMaster,
    ConnectedToMaster,
    JoiningLobby,
    JoinedLobby,
    Joining,
    Joined,
    Leaving,
    Disconnecting,
};
const char* ClientStateName(ClientState state);

enum class DisconnectCause {
    None,
    DisconnectByClientLogic,
    ExceptionOnConnect,       // the server could not be reached
    ClientTimeout,            // the connection was lost
    InvalidAuthentication,    // the ticket was refused
    DisconnectByServerLogic,  // closed by the server for another reason
    MessageTooLarge,
    RateLimited,
    IdleTimeout,
    ServerFull,
    ServerShutdown,
};
const char* DisconnectCauseName(DisconnectCause cause);

struct RoomOptions {
    bool cleanupCacheOnLeave = false;  // a leaving player's objects and their events go with it
    int32_t maxPlayers = 0;            // 0: the server's limit
};

struct Player {
    int32_t actorNumber = 0;
    std::string nickName;
    PropertyTable customProperties;
    bool isLocal = false;
};

struct RoomInfo {
    std::string name;
    std::string lobby;
    int32_t maxPlayers = 0;
    bool cleanupCacheOnLeave = false;
};

struct TrafficStats {
    uint64_t packetsSent = 0;
    uint64_t bytesSent = 0;
    uint64_t packetsReceived = 0;
    uint64_t bytesReceived = 0;
};

// Callbacks of the room client; every method does nothing by default.
class RoomCallbacks {
  public:
    virtual ~RoomCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnJoinedLobby() {}
    virtual void OnLeftLobby() {}
    virtual void OnJoinedRoom() {}
    virtual void OnLeftRoom() {}
    virtual void OnDisconnected(DisconnectCause /*cause*/) {}
    virtual void OnJoinRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnCreateRoomFailed(int32_t /*code*/, const std::string& /*message*/) {}
    virtual void OnPlayerEnteredRoom(const Player& /*player*/) {}
    virtual void OnPlayerLeftRoom(const Player& /*player*/) {}
    virtual void OnMasterClientSwitched(const Player& /*newMaster*/) {}
    virtual void OnPlayerPropertiesUpdate(const Player& /*player*/,
                                          const PropertyTable& /*changed*/) {}
    virtual void OnRoomListUpdate(const std::vector<RoomSummary>& /*rooms*/) {}
    // A request the server refused (creation refused, cache full, …), with its reason.
    virtual void OnServerError(int32_t /*code*/, const std::string& /*message*/) {}
};

// Makes the object of a networked creation from its resource name ("Player4D", "Gold", …);
// null when there is no such resource. The game fills it from its resources.
using PrefabFactory =
    std::function<GameObject*(const std::string& resource, Vector3 position, float rotation)>;

class NetworkTransform;
class EventHold;

class RoomClient : public EngineSystem {
  public:
    explicit RoomClient(NetworkSettings settings = {});
    ~RoomClient() override;

    // The room client installed in the current engine, or null.
    static RoomClient* Current();

    const NetworkSettings& Settings() const { return m_settings; }
    // The user name and the room ticket of the login reply; presented at every connect.
    void SetAuthValues(std::string user, std::string ticket);
    // The ticket presented at every connect; the chat service takes the same one.
    const std::string& AuthTicket() const { return m_ticket; }
    void SetPrefabFactory(PrefabFactory factory) { m_factory = std::move(factory); }

    // Connection.
    bool ConnectUsingSettings();
    bool Reconnect();
    void Disconnect();
    ClientState State() const { return m_state; }
    bool IsConnected() const {
        return m_state != ClientState::Disconnected && m_state != ClientState::ConnectingToMaster;
    }
    // Connected and not in the middle of an operation.
    bool IsConnectedAndReady() const;
    bool InLobby() const { return m_state == ClientState::JoinedLobby; }
    bool InRoom() const { return m_state == ClientState::Joined; }

    // Lobbies and rooms. Each returns whether the request could be sent.
    bool JoinLobby(const std::string& lobby);
    bool LeaveLobby();
    // The lobby joined; inside a room, the lobby the room belongs to.
    const std::string& CurrentLobby() const { return m_room ? m_room->lobby : m_lobby; }
    bool JoinOrCreateRoom(const std::string& room, const RoomOptions& options,
                          const std::string& lobby);
    bool LeaveRoom();
    const RoomInfo* CurrentRoom() const { return m_room ? &*m_room : nullptr; }
    // The rooms of `lobby` named exactly `name` (all when empty); the answer arrives as
    // OnRoomListUpdate.
    bool GetCustomRoomList(const std::string& lobby, const std::string& name);

    // Loads a scene and holds the room's object and call events back until it is loaded.
    void LoadLevel(const std::string& scene);
    bool IsLevelLoading() const { return m_holding; }
    const HeldEventStats& HeldEvents() const;
    // The newest position held for an object while the level loads; nothing when none is.
    std::optional<PositionEntry> HeldPosition(int32_t viewId) const;

    // Networked creation at `position`; owned by this client, or by the room (master only).
    // Null when not in a room, not master (room objects), or the resource is unknown.
    GameObject* Instantiate(const std::string& resource, Vector3 position, float rotation = 0);
    GameObject* InstantiateRoomObject(const std::string& resource, Vector3 position,
                                      float rotation = 0);
    // Drops the room's buffered calls of the object. Sent only when the object has buffered a
    // call since its last drop, so calling it every frame costs nothing.
    void RemoveBufferedRpcs(NetworkIdentity* identity);
    NetworkIdentity* Find(int32_t viewId) const;
    // Asks the room service to remove a run-time object for everyone; of several clients that
    // claim one object, the first to reach the service wins. `done` runs with the answer when
    // it arrives: on a win, after this copy's RPCDestroy handlers ran; everyone else receives
    // RPCDestroy from the winner. Outside a room, or for a scene object, `done(false)` runs at
    // once. Claims still unanswered when the room is left are forgotten (`done` never runs).
    void ClaimRemoval(NetworkIdentity* identity, std::function<void(bool won)> done);

    // Players.
    const std::string& NickName() const { return m_nickName; }
    // Kept for display; the server names every player by the verified user of its ticket.
    void SetNickName(std::string name) { m_nickName = std::move(name); }
    const Player* LocalPlayer() const;
    const Player* GetPlayer(int32_t actor) const;
    const Player* MasterClient() const;
    bool IsMasterClient() const;
    std::vector<const Player*> PlayerList() const;
    // Merges into the local player's properties at once and publishes them to the room.
    void SetLocalPlayerProperties(const PropertyTable& changes);

    // Ping (ENet's round-trip time) and traffic statistics.
    int GetPing() const;
    void SetTrafficStatsEnabled(bool enabled);
    bool TrafficStatsEnabled() const { return m_statsEnabled; }
    void ResetTrafficStats();
    TrafficStats GetTrafficStats() const;

    void AddCallbackTarget(RoomCallbacks* target);
    // Same, forgotten automatically when the component is destroyed.
    template <class T>
    void AddCallbackTarget(
        T* target) requires std::is_base_of_v<Component, T> && std::is_base_of_v<RoomCallbacks, T> {
        AddCallbackTargetGuarded(static_cast<RoomCallbacks*>(target),
                                 static_cast<Component*>(target));
    }
    void RemoveCallbackTarget(RoomCallbacks* target);

    // Engine hooks: dispatch once per frame, flush at its end.
    void AfterUpdate(float deltaSeconds) override;
    void EndOfFrame() override;

    // --- used by NetworkIdentity and NetworkTransform ---
    void SendRpc(NetworkIdentity& identity, const std::string& method, RpcTarget target,
                 std::vector<Value> params);
    void RegisterSceneObject(NetworkIdentity& identity);
    void Unregister(NetworkIdentity& identity);
    void AdoptPending(NetworkIdentity& identity);
    void SendPosition(int32_t viewId, Vector3 position, float rotation);
    int32_t LocalActor() const { return m_actor; }
    int32_t MasterActor() const { return m_master; }

  private:
    struct CallbackEntry {
        RoomCallbacks* target;
        std::weak_ptr<Component> guard;
        bool guarded;
    };
    struct Pending {
        int32_t viewId, owner, creator;
    };
    void AddCallbackTargetGuarded(RoomCallbacks* target, Component* guard);
    void Notify(const std::function<void(RoomCallbacks&)>& f);
    bool Send(const Message& m);
    // Dispatches what the room service sent to its handler, one per message.
    void Handle(Message& m);
    void On(Welcome& m);
    void On(Error& m);
    void On(JoinedLobby& m);
    void On(LeftLobby& m);
    void On(JoinedRoom& m);
    void On(RoomPlayers& m);
    void On(JoinFailed& m);
    void On(LeftRoom& m);
    void On(PlayerJoined& m);
    void On(PlayerLeft& m);
    void On(PropertiesChanged& m);
    void On(Instantiated& m);
    void On(RpcEvent& m);
    void On(Positions& m);
    void On(RoomList& m);
    void On(Pong& m);
    void On(ClaimResult& m);
    void On(Redirect& m);
    template <class T>
    void On(T& m);  // a message the room service does not send
    // Whether events about an object can find it once the level is loaded, outside the hold.
    bool IsHere(int32_t object) const;
    // While the level loads: false when the event is for the level (apply it now).
    bool Hold(Instantiated& m);
    bool Hold(RpcEvent& m);
    bool Hold(PlayerLeft& m);
    // A bound of the hold is reached: join the room again, or leave it when that did not help.
    void RejoinForHeldEvents();
    void ReleaseHeld();
    void HandleDisconnected(const ClientEndpoint::Disconnected& d);
    void ClearRoom(bool destroyObjects);
    GameObject* Create(const std::string& resource, Vector3 position, float rotation,
                       int32_t viewId, int32_t owner, int32_t creator);
    void ApplyInstantiated(const Instantiated& m, const std::optional<PositionEntry>& latest = {});
    void ApplyRpc(const RpcEvent& m);
    void ApplyPositions(const Positions& m);
    void RemoveObjects(const std::vector<int32_t>& ids);
    void SetState(ClientState state) { m_state = state; }

    NetworkSettings m_settings;
    std::string m_user, m_ticket;
    PrefabFactory m_factory;
    std::unique_ptr<ClientEndpoint> m_endpoint;
    std::vector<std::string> m_entries;  // the addresses of NetworkSettings::roomsAddress
    size_t m_entry = 0;                  // the one the next connect goes to
    // The join asked for last, repeated on the process a Redirect names; while `redirecting`
    // the client signs in there, and the game sees only a join in progress.
    rooms::JoinOrCreateRoom m_joinRequest;
    bool m_redirecting = false;
    int m_redirects = 0;  // followed for the join in progress
    ClientState m_state = ClientState::Disconnected;
    bool m_welcomed = false;
    bool m_disconnectRequested = false;
    bool m_localDisconnectPending = false;  // closed before the connection was up: no ENet event
    std::string m_closeMessage;
    std::string m_nickName;
    std::string m_lobby;
    std::optional<RoomInfo> m_room;
    int32_t m_actor = 0;
    int32_t m_master = 0;
    std::map<int32_t, Player> m_players;
    int32_t m_playersToCome = 0;  // of the join reply, in RoomPlayers parts
    PropertyTable m_localProperties;
    std::unordered_map<int32_t, Ref<NetworkIdentity>> m_objects;
    std::unordered_map<int32_t, bool> m_bufferedSinceClean;
    // Unanswered removal claims by object, oldest first (answers come in the order sent).
    std::unordered_map<int32_t, std::deque<std::function<void(bool)>>> m_claims;
    int32_t m_nextOwnObject = 1;
    int32_t m_maxRoomObject = 999;
    std::optional<Pending> m_pending;
    bool m_holding = false;
    std::string m_levelScene;
    uint64_t m_levelFrame = 0;
    std::unique_ptr<EventHold> m_hold;
    bool m_rejoining = false;  // left to join again for a fresh copy of the room's state
    std::optional<std::chrono::steady_clock::time_point> m_lastRejoin;
    std::vector<CallbackEntry> m_callbacks;
    std::chrono::steady_clock::time_point m_lastSend;
    bool m_statsEnabled = false;
    TrafficCounters m_statsBase;
    TrafficStats m_statsFrozen;
};

}  // namespace spire::rooms
