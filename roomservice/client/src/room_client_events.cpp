// The room client's handling of what the room service sends: state changes, players, and the
// object and call events that are held back while a level loads.
#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "rooms/client/network_transform.h"
#include "rooms/client/room_client.h"

namespace spire::rooms {

void RoomClient::HandleDisconnected(const ClientEndpoint::Disconnected& d) {
    DisconnectCause cause;
    if (m_disconnectRequested)
        cause = DisconnectCause::DisconnectByClientLogic;
    else if (m_state == ClientState::ConnectingToMaster && !m_endpoint->IsConnected() &&
             d.timedOut && !m_welcomed && m_closeMessage.empty())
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
    m_held.clear();
    m_holding = false;
    m_bufferedSinceClean.clear();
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
    m_room = RoomInfo{m.room, m.lobby, m.maxPlayers, m.cleanupCacheOnLeave};
    m_actor = m.actor;
    m_master = m.master;
    m_players.clear();
    for (auto& p : m.players)
        m_players[p.actor] = Player{p.actor, p.user, std::move(p.properties), p.actor == m.actor};
    m_nextOwnObject = 1;
    m_maxRoomObject = 999;
    m_holding = true;  // until the level is loaded through LoadLevel
    m_levelScene.clear();
    m_levelFrame = UINT64_MAX;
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

void RoomClient::On(JoinFailed& m) {
    SetState(m_lobby.empty() ? ClientState::ConnectedToMaster : ClientState::JoinedLobby);
    Notify([&](RoomCallbacks& c) { c.OnJoinRoomFailed(static_cast<int32_t>(m.code), m.message); });
}

void RoomClient::On(LeftRoom&) {
    ClearRoom(true);
    SetState(ClientState::ConnectedToMaster);
    Notify([](RoomCallbacks& c) { c.OnLeftRoom(); });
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
        if (m_holding)
            m_held.emplace_back(PlayerLeft{m.actor, m.master, m.removedObjects});
        else
            RemoveObjects(m.removedObjects);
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
    Message held(std::move(m));
    HandleHeld(held);
}

void RoomClient::On(RpcEvent& m) {
    Message held(std::move(m));
    HandleHeld(held);
}

void RoomClient::On(Positions& m) {
    if (!m_holding) ApplyPositions(m);  // positions are not worth holding: the next ones come soon
}

void RoomClient::On(RoomList& m) {
    Notify([&](RoomCallbacks& c) { c.OnRoomListUpdate(m.rooms); });
}

void RoomClient::On(Pong&) {}

void RoomClient::HandleHeld(Message& message) {
    if (m_holding) {
        if (m_held.size() >= m_settings.maxHeldEvents) {
            Debug::LogError("room service: more than " + std::to_string(m_settings.maxHeldEvents) +
                            " events held back while the level loads; leaving the room");
            m_held.clear();
            LeaveRoom();
            return;
        }
        m_held.push_back(std::move(message));
        return;
    }
    if (auto* i = std::get_if<Instantiated>(&message))
        ApplyInstantiated(*i);
    else if (auto* r = std::get_if<RpcEvent>(&message))
        ApplyRpc(*r);
    else if (auto* l = std::get_if<PlayerLeft>(&message))
        RemoveObjects(l->removedObjects);
}

void RoomClient::ApplyInstantiated(const Instantiated& m) {
    if (m_objects.contains(m.object) && Find(m.object)) {
        Debug::LogWarning("networked creation of \"" + m.resource + "\": object " +
                          std::to_string(m.object) + " exists already; ignored");
        return;
    }
    Create(m.resource, {m.position.x, m.position.y, m.position.z}, m.rotation, m.object, m.owner,
           m.sender);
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
