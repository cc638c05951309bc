// The room client's handling of what the room service sends: state changes, players, and the
// object and call events that are held back while a level loads.
#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "event_hold.h"
#include "rooms/client/network_transform.h"
#include "rooms/client/room_client.h"

namespace spire::rooms {

void RoomClient::HandleDisconnected(const ClientEndpoint::Disconnected& d) {
    DisconnectCause cause;
    if (m_disconnectRequested)
        cause = DisconnectCause::DisconnectByClientLogic;
    else if ((m_state == ClientState::ConnectingToMaster || m_redirecting) &&
             !m_endpoint->IsConnected() && d.timedOut && !m_welcomed && m_closeMessage.empty())
        cause = DisconnectCause::ExceptionOnConnect;
    else {
        switch (static_cast<CloseReason>(d.data)) {
            case CloseReason::None:
                cause = DisconnectCause::ClientTimeout;
                break;
            case CloseReason::AuthenticationFailed:
                cause = DisconnectCause::InvalidAuthentication;
                break;
            case CloseReason::MessageTooLarge:
                cause = DisconnectCause::MessageTooLarge;
                break;
            case CloseReason::RateLimited:
                cause = DisconnectCause::RateLimited;
                break;
            case CloseReason::IdleTimeout:
                cause = DisconnectCause::IdleTimeout;
                break;
            case CloseReason::ServerFull:
                cause = DisconnectCause::ServerFull;
                break;
            case CloseReason::ServerShutdown:
                cause = DisconnectCause::ServerShutdown;
                break;
            default:
                cause = DisconnectCause::DisconnectByServerLogic;
                break;
        }
    }
    if (!m_closeMessage.empty())
        Debug::LogWarning("room service closed the connection: " + m_closeMessage);
    m_endpoint.reset();
    m_welcomed = false;
    m_redirecting = false;
    // A process that cannot be reached or was lost: the next connect tries the next address.
    if (cause == DisconnectCause::ExceptionOnConnect || cause == DisconnectCause::ClientTimeout)
        ++m_entry;
    const bool wasInRoom = m_room.has_value();
    SetState(ClientState::Disconnected);
    m_lobby.clear();
    Notify([&](RoomCallbacks& c) { c.OnDisconnected(cause); });
    if (wasInRoom) ClearRoom(true);
}

void RoomClient::ClearRoom(bool destroyObjects) {
    if (destroyObjects) {
        // Objects of networked creation go with the room; scene objects stay with their scene.
        for (auto& [id, ref] : m_objects) {
            NetworkIdentity* identity = ref.Get();
            if (identity && !identity->IsSceneObject() && identity->GetGameObject())
                GameObject::Destroy(identity->GetGameObject());
        }
        std::erase_if(m_objects, [](const auto& kv) {
            NetworkIdentity* identity = kv.second.Get();
            return !identity || !identity->IsSceneObject();
        });
    }
    m_room.reset();
    m_players.clear();
    m_playersToCome = 0;
    m_actor = 0;
    m_master = 0;
    m_hold->Clear();
    m_holding = false;
    m_rejoining = false;
    m_bufferedSinceClean.clear();
    m_claims.clear();
    m_nextOwnObject = 1;
    m_maxRoomObject = 999;
}

void RoomClient::Handle(Message& message) {
    std::visit([this](auto& m) { On(m); }, message);
}

template <class T>
void RoomClient::On(T& m) {
    Debug::LogWarning(std::string("room service: unexpected ") + MessageName(Message(m)));
}

void RoomClient::On(Welcome& m) {
    m_welcomed = true;
    m_nickName = m.user;
    if (m_redirecting) {
        // Signed in on the process the join was sent on to: the join goes on there, and the
        // game, which saw no disconnect, sees no new connection either.
        m_redirecting = false;
        if (!m_localProperties.empty()) Send(SetProperties{m_localProperties});
        rooms::JoinOrCreateRoom again = m_joinRequest;
        again.redirected = true;
        Send(again);
        return;
    }
    if (m_state == ClientState::ConnectingToMaster) SetState(ClientState::ConnectedToMaster);
    if (!m_localProperties.empty()) Send(SetProperties{m_localProperties});
    Notify([](RoomCallbacks& c) { c.OnConnectedToMaster(); });
}

void RoomClient::On(Error& m) {
    if (m.code == ErrorCode::Closing) {
        m_closeMessage = m.message;
        return;
    }
    Debug::LogWarning("room service: " + m.message);
    Notify([&](RoomCallbacks& c) { c.OnServerError(static_cast<int32_t>(m.code), m.message); });
    if (m_state == ClientState::JoiningLobby)
        SetState(m_lobby.empty() ? ClientState::ConnectedToMaster : ClientState::JoinedLobby);
}

void RoomClient::On(JoinedLobby& m) {
    m_lobby = m.lobby;
    SetState(ClientState::JoinedLobby);
    Notify([](RoomCallbacks& c) { c.OnJoinedLobby(); });
}

void RoomClient::On(LeftLobby&) {
    m_lobby.clear();
    if (m_state == ClientState::JoinedLobby) SetState(ClientState::ConnectedToMaster);
    Notify([](RoomCallbacks& c) { c.OnLeftLobby(); });
}

void RoomClient::On(JoinedRoom& m) {
    // Joining a room leaves the lobby.
    m_lobby.clear();
    m_redirects = 0;
    m_room = RoomInfo{m.room, m.lobby, m.maxPlayers, m.cleanupCacheOnLeave};
    m_actor = m.actor;
    m_master = m.master;
    m_players.clear();
    for (auto& p : m.players)
        m_players[p.actor] = Player{p.actor, p.user, std::move(p.properties), p.actor == m.actor};
    m_nextOwnObject = 1;
    m_maxRoomObject = 999;
    // Held until the level is loaded through LoadLevel, which may have been asked for already
    // (while joining, or before the room was joined again).
    if (!m_holding || m_levelScene.empty()) {
        m_levelScene.clear();
        m_levelFrame = UINT64_MAX;
    }
    m_holding = true;
    // A big room's players follow in parts; the join is complete with the last.
    m_playersToCome = std::max(0, m.morePlayers);
    if (m_playersToCome > 0) return;
    SetState(ClientState::Joined);
    Notify([](RoomCallbacks& c) { c.OnJoinedRoom(); });
}

void RoomClient::On(RoomPlayers& m) {
    if (!m_room || m_playersToCome <= 0) return;
    for (auto& p : m.players)
        m_players[p.actor] = Player{p.actor, p.user, std::move(p.properties), p.actor == m_actor};
    m_playersToCome -= static_cast<int32_t>(m.players.size());
    if (m_playersToCome > 0 || m_state != ClientState::Joining) return;
    SetState(ClientState::Joined);
    Notify([](RoomCallbacks& c) { c.OnJoinedRoom(); });
}

void RoomClient::On(Redirect& m) {
    if (m_state != ClientState::Joining || m.room != m_joinRequest.room) {
        Debug::LogWarning("room service: a redirect for room \"" + m.room +
                          "\" that is not being joined; ignored");
        return;
    }
    auto address = ParseHostPort(m.address);
    if (!address || ++m_redirects > m_settings.maxRedirects) {
        JoinFailed failed{ErrorCode::BadRequest,
                          address ? "room \"" + m.room + "\": too many redirects"
                                  : "room \"" + m.room + "\": a redirect to a bad address"};
        On(failed);
        return;
    }
    // Leave this process and sign in on the one that hosts the room, with the same ticket.
    m_endpoint->Flush();
    m_endpoint->DisconnectNow();
    auto next = std::make_unique<ClientEndpoint>();
    if (!next->Connect(*address, m_settings.connectTimeoutMs)) {
        Debug::LogError("room service: cannot connect to " + m.address);
        m_localDisconnectPending = true;  // reported at the next frame, as a lost connection
        m_endpoint = std::move(next);
        return;
    }
    m_endpoint = std::move(next);
    m_welcomed = false;
    m_redirecting = true;
    m_lobby.clear();
}

void RoomClient::On(JoinFailed& m) {
    m_holding = false;  // no room: nothing to hold for a level asked for while joining
    SetState(m_lobby.empty() ? ClientState::ConnectedToMaster : ClientState::JoinedLobby);
    Notify([&](RoomCallbacks& c) { c.OnJoinRoomFailed(static_cast<int32_t>(m.code), m.message); });
}

void RoomClient::On(LeftRoom&) {
    struct Rejoin {
        std::string room, lobby;
        RoomOptions options;
        bool levelAsked;
        std::string scene;
        uint64_t frame;
    };
    std::optional<Rejoin> rejoin;
    if (m_rejoining && m_room)
        rejoin = Rejoin{m_room->name,
                        m_room->lobby,
                        RoomOptions{m_room->cleanupCacheOnLeave, m_room->maxPlayers},
                        m_holding && !m_levelScene.empty(),
                        m_levelScene,
                        m_levelFrame};
    ClearRoom(true);
    SetState(ClientState::ConnectedToMaster);
    Notify([](RoomCallbacks& c) { c.OnLeftRoom(); });
    // Join again unless a callback chose something else.
    if (!rejoin || m_state != ClientState::ConnectedToMaster) return;
    if (!JoinOrCreateRoom(rejoin->room, rejoin->options, rejoin->lobby)) {
        Debug::LogError("room service: cannot join room \"" + rejoin->room + "\" again");
        return;
    }
    if (rejoin->levelAsked) {
        // The level asked for before takes the fresh copy once it is loaded.
        m_holding = true;
        m_levelScene = rejoin->scene;
        m_levelFrame = rejoin->frame;
    }
}

void RoomClient::On(PlayerJoined& m) {
    if (!m_room) return;
    Player& p = m_players[m.player.actor];
    p = Player{m.player.actor, m.player.user, std::move(m.player.properties), false};
    Notify([&](RoomCallbacks& c) { c.OnPlayerEnteredRoom(p); });
}

void RoomClient::On(PlayerLeft& m) {
    if (!m_room) return;
    auto it = m_players.find(m.actor);
    Player gone = it != m_players.end() ? it->second : Player{m.actor, "", {}, false};
    if (it != m_players.end()) m_players.erase(it);
    const bool masterChanged = m.master != m_master;
    m_master = m.master;
    if (!m.removedObjects.empty()) {
        PlayerLeft removal{m.actor, m.master, m.removedObjects};
        if (!Hold(removal)) RemoveObjects(removal.removedObjects);
    }
    Notify([&](RoomCallbacks& c) { c.OnPlayerLeftRoom(gone); });
    if (masterChanged) {
        if (const Player* master = MasterClient())
            Notify([&](RoomCallbacks& c) { c.OnMasterClientSwitched(*master); });
    }
}

void RoomClient::On(PropertiesChanged& m) {
    auto it = m_players.find(m.actor);
    if (it == m_players.end()) return;
    MergeProperties(it->second.customProperties, m.changes);
    Notify([&](RoomCallbacks& c) { c.OnPlayerPropertiesUpdate(it->second, m.changes); });
}

void RoomClient::On(Instantiated& m) {
    if (m.owner == 0) m_maxRoomObject = std::max(m_maxRoomObject, m.object);
    if (!Hold(m)) ApplyInstantiated(m);
}

void RoomClient::On(RpcEvent& m) {
    if (!Hold(m)) ApplyRpc(m);
}

void RoomClient::On(Positions& m) {
    if (m_holding)
        m_hold->Add(m, [this](int32_t id) { return IsHere(id); });
    else
        ApplyPositions(m);
}

void RoomClient::On(RoomList& m) {
    Notify([&](RoomCallbacks& c) { c.OnRoomListUpdate(m.rooms); });
}

void RoomClient::On(Pong&) {}

// ---- the hold while a level loads -----------------------------------------------------------

bool RoomClient::IsHere(int32_t object) const {
    // Scene objects come with the level.
    return object < kFirstRuntimeObject || Find(object) != nullptr;
}

bool RoomClient::Hold(Instantiated& m) {
    if (!m_holding) return false;
    if (m_state == ClientState::Leaving) return true;  // the room's objects go with it
    if (m_hold->Add(std::move(m)) == EventHold::Outcome::Full) RejoinForHeldEvents();
    return true;
}

bool RoomClient::Hold(RpcEvent& m) {
    if (!m_holding) return false;
    if (m_state == ClientState::Leaving) return true;
    const bool here = IsHere(m.object);
    if (m_hold->Add(std::move(m), here) == EventHold::Outcome::Full) RejoinForHeldEvents();
    return true;
}

bool RoomClient::Hold(PlayerLeft& m) {
    if (!m_holding) return false;
    if (m_state == ClientState::Leaving) return true;
    const auto here = [this](int32_t id) { return Find(id) != nullptr; };
    if (m_hold->Add(std::move(m), here) == EventHold::Outcome::Full) RejoinForHeldEvents();
    return true;
}

void RoomClient::RejoinForHeldEvents() {
    const HeldEventStats& held = m_hold->Stats();
    const std::string figures = std::to_string(held.events) + " events (" +
                                std::to_string(held.bytes / 1024) +
                                " KiB) held back while the level loads, at the limit of " +
                                std::to_string(m_settings.maxHeldEvents) + " events or " +
                                std::to_string(m_settings.maxHeldBytes / 1024) + " KiB";
    m_hold->Clear();
    // Past the bound nothing is dropped: the room's state is fetched again whole. When that
    // happened a short while ago, the room's state itself does not fit: leave it.
    const auto now = std::chrono::steady_clock::now();
    const bool recent =
        m_lastRejoin &&
        now - *m_lastRejoin < std::chrono::duration<double>(m_settings.heldRejoinSpacingSeconds);
    const std::string room = m_room ? m_room->name : "";
    if (!recent && LeaveRoom()) {
        m_rejoining = true;
        m_lastRejoin = now;
        ++m_hold->MutableStats().rejoins;
        Debug::LogWarning("room service: " + figures + "; joining room \"" + room +
                          "\" again for a fresh copy of its state");
        return;
    }
    Debug::LogError("room service: " + figures +
                    (recent ? ", again soon after joining the room again" : "") +
                    "; leaving room \"" + room + "\"");
    LeaveRoom();
}

void RoomClient::ReleaseHeld() {
    m_holding = false;
    m_lastRejoin.reset();  // the hold did its work: a later one may join again at once
    // In order; a creation takes its object's newest position. A callback that loads another
    // level holds the rest again.
    while (!m_holding) {
        std::optional<EventHold::Event> next = m_hold->PopFront();
        if (!next) break;
        if (auto* i = std::get_if<Instantiated>(&*next))
            ApplyInstantiated(*i, m_hold->TakePosition(i->object));
        else if (auto* r = std::get_if<RpcEvent>(&*next))
            ApplyRpc(*r);
        else
            RemoveObjects(std::get<PlayerLeft>(*next).removedObjects);
    }
    if (m_holding) return;
    // Positions of the objects that were here before: scene objects and earlier creations.
    ApplyPositions(Positions{m_hold->TakePositions()});
    if (size_t dropped = m_hold->TakeDroppedCalls())
        Debug::Log(std::to_string(dropped) +
                   " remote calls for objects that were gone were dropped while the level loaded");
}

void RoomClient::ApplyInstantiated(const Instantiated& m,
                                   const std::optional<PositionEntry>& latest) {
    if (m_objects.contains(m.object) && Find(m.object)) {
        Debug::LogWarning("networked creation of \"" + m.resource + "\": object " +
                          std::to_string(m.object) + " exists already; ignored");
        return;
    }
    // Where the object stands now, when its controller sent that while the level loaded.
    Vec3 position = m.position;
    float rotation = m.rotation;
    const int32_t controller = m.owner == 0 ? m_master : m.owner;
    if (latest && latest->sender == controller) {
        position = latest->position;
        rotation = latest->rotation;
    }
    Create(m.resource, {position.x, position.y, position.z}, rotation, m.object, m.owner, m.sender);
}

void RoomClient::ApplyRpc(const RpcEvent& m) {
    NetworkIdentity* identity = Find(m.object);
    if (!identity) {
        Debug::Log("remote call " + m.method + " for object " + std::to_string(m.object) +
                   ", which does not exist here; dropped");
        return;
    }
    identity->InvokeRpc(m.method, m.params);
}

void RoomClient::ApplyPositions(const Positions& m) {
    const double now = Time::TimeSinceStart();
    for (const auto& e : m.entries) {
        NetworkIdentity* identity = Find(e.object);
        if (!identity || identity->IsMine()) continue;
        // Only the controller's positions count (a stale one after a master change is dropped).
        const int32_t controller =
            identity->OwnerActorNr() == 0 ? m_master : identity->OwnerActorNr();
        if (e.sender != controller) continue;
        if (auto* sync = identity->GetComponent<NetworkTransform>())
            sync->AddSnapshot(now, {e.position.x, e.position.y, e.position.z}, e.rotation);
    }
}

void RoomClient::RemoveObjects(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) {
        if (NetworkIdentity* identity = Find(id)) GameObject::Destroy(identity->GetGameObject());
        m_objects.erase(id);
    }
}

}  // namespace spire::rooms
