/*
 * Runs a client's side of the room service: connecting, lobbies, rooms, players, networked objects
 * and remote calls. Requests check m_state, go out through Send and mostly set a waiting state;
 * the answers arrive in AfterUpdate, which passes each message to Handle and so to the On methods
 * that finish the step. m_objects maps object numbers to identities for local and received
 * creations alike. While a level loads, m_holding keeps room events in m_hold, and AfterUpdate
 * releases them once the scene is active. Callback targets hear of the results through Notify.
 */
#include "rooms/client/room_client.h"

#include <algorithm>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/time.h"
#include "event_hold.h"
#include "rooms/client/network_transform.h"

namespace spire::rooms {

const char* ClientStateName(ClientState state) {
    switch (state) {
        case ClientState::Disconnected:
            return "Disconnected";
        case ClientState::ConnectingToMaster:
            return "ConnectingToMaster";
        case ClientState::ConnectedToMaster:
            return "ConnectedToMaster";
        case ClientState::JoiningLobby:
            return "JoiningLobby";
        case ClientState::JoinedLobby:
            return "JoinedLobby";
        case ClientState::Joining:
            return "Joining";
        case ClientState::Joined:
            return "Joined";
        case ClientState::Leaving:
            return "Leaving";
        case ClientState::Disconnecting:
            return "Disconnecting";
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return "?";
}

const char* DisconnectCauseName(DisconnectCause cause) {
    switch (cause) {
        case DisconnectCause::None:
            return "None";
        case DisconnectCause::DisconnectByClientLogic:
            return "DisconnectByClientLogic";
        case DisconnectCause::ExceptionOnConnect:
            return "ExceptionOnConnect";
        case DisconnectCause::ClientTimeout:
            return "ClientTimeout";
        case DisconnectCause::InvalidAuthentication:
            return "InvalidAuthentication";
        case DisconnectCause::DisconnectByServerLogic:
            return "DisconnectByServerLogic";
        case DisconnectCause::MessageTooLarge:
            return "MessageTooLarge";
        case DisconnectCause::RateLimited:
            return "RateLimited";
        case DisconnectCause::IdleTimeout:
            return "IdleTimeout";
        case DisconnectCause::ServerFull:
            return "ServerFull";
        case DisconnectCause::ServerShutdown:
            return "ServerShutdown";
    }
    return "?";
}

RoomClient::RoomClient(NetworkSettings settings)
    : m_settings(std::move(settings)),
      m_hold(std::make_unique<EventHold>(m_settings.maxHeldEvents, m_settings.maxHeldBytes)) {
    // Splits the address list at its commas: "a:1,b:2" gives two entries. At the last entry comma
    // is npos, so the length is larger than the rest and substr stops at the end. Even an empty
    // setting gives one entry, so m_entries is not empty when ConnectUsingSettings takes a
    // remainder by its size.
    for (size_t start = 0;;) {
        const size_t comma = m_settings.roomsAddress.find(',', start);
        m_entries.push_back(m_settings.roomsAddress.substr(start, comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}
RoomClient::~RoomClient() {
    if (m_endpoint) m_endpoint->DisconnectNow();
}

RoomClient* RoomClient::Current() {
    return Engine::HasCurrent() ? Engine::Current().GetSystem<RoomClient>() : nullptr;
}

// The values are read when a connection comes up and Hello is sent, also after a redirect, so a
// change here does not touch a connection already signed in.
void RoomClient::SetAuthValues(std::string user, std::string ticket) {
    m_user = std::move(user);
    m_ticket = std::move(ticket);
}

// ---- connection -----------------------------------------------------------------------------

bool RoomClient::ConnectUsingSettings() {
    if (m_state != ClientState::Disconnected) return false;
    // HandleDisconnected raises m_entry when a process cannot be reached or is lost, and the
    // remainder wraps it round: with two addresses, an m_entry of 3 picks the second.
    const std::string& entry = m_entries[m_entry % m_entries.size()];
    auto address = ParseHostPort(entry);
    if (!address) {
        Debug::LogError("room service: address \"" + entry + "\" is not host:port");
        return false;
    }
    m_endpoint = std::make_unique<ClientEndpoint>();
    if (!m_endpoint->Connect(*address, m_settings.connectTimeoutMs)) {
        Debug::LogError("room service: cannot connect to " + entry);
        m_endpoint.reset();
        return false;
    }
    // What the last connection left behind must go first: m_welcomed would let Send through before
    // sign-in, and the other values would give HandleDisconnected a wrong cause.
    m_welcomed = false;
    m_redirecting = false;
    m_disconnectRequested = false;
    m_closeMessage.clear();
    SetState(ClientState::ConnectingToMaster);
    if (m_statsEnabled) m_statsBase = {};
    return true;
}

bool RoomClient::Reconnect() {
    if (m_state != ClientState::Disconnected) return false;
    return ConnectUsingSettings();
}

void RoomClient::Disconnect() {
    if (!m_endpoint || m_state == ClientState::Disconnected) return;
    // Makes HandleDisconnected report DisconnectByClientLogic, whatever reason comes with the
    // closing.
    m_disconnectRequested = true;
    if (!m_endpoint->IsConnected()) {
        // ENet drops a connection that is not up without telling; report it at the next frame.
        m_endpoint->DisconnectNow();
        m_localDisconnectPending = true;
        SetState(ClientState::Disconnecting);
        return;
    }
    // The state stays Disconnecting until the endpoint reports the end in AfterUpdate; only then
    // are the room cleared and the callbacks told.
    m_endpoint->Disconnect();
    m_endpoint->Flush();
    SetState(ClientState::Disconnecting);
}

// True in the states where no answer is awaited; while joining, leaving or connecting, a new
// request has to wait.
bool RoomClient::IsConnectedAndReady() const {
    switch (m_state) {
        case ClientState::ConnectedToMaster:
        case ClientState::JoinedLobby:
        case ClientState::Joined:
            return true;
        default:
            return false;
    }
}

bool RoomClient::Send(const Message& m) {
    // Nothing but Hello may go out before Welcome, and Hello is sent on the endpoint directly.
    // Callers therefore get false here during sign-in and during a redirect.
    if (!m_endpoint || !m_welcomed) return false;
    if (!m_endpoint->Send(m)) return false;
    // AfterUpdate measures the keep-alive pause from here, so a failed send must not move it.
    m_lastSend = std::chrono::steady_clock::now();
    return true;
}

// ---- lobbies and rooms ----------------------------------------------------------------------

bool RoomClient::JoinLobby(const std::string& lobby) {
    if (m_state != ClientState::ConnectedToMaster && m_state != ClientState::JoinedLobby)
        return false;
    // Inside the class the plain name JoinLobby is this method, so rooms:: is needed to reach the
    // message type. The state changes only after a successful send; otherwise the client would
    // wait for an answer that cannot come.
    if (!Send(rooms::JoinLobby{lobby})) return false;
    SetState(ClientState::JoiningLobby);
    return true;
}

bool RoomClient::LeaveLobby() {
    if (m_state != ClientState::JoinedLobby) return false;
    // The state remains JoinedLobby until LeftLobby arrives.
    return Send(rooms::LeaveLobby{});
}

bool RoomClient::JoinOrCreateRoom(const std::string& room, const RoomOptions& options,
                                  const std::string& lobby) {
    if (m_state != ClientState::ConnectedToMaster && m_state != ClientState::JoinedLobby)
        return false;
    // The lobby goes with the request, so a process it is sent on to files the room there too.
    rooms::JoinOrCreateRoom request{room, lobby.empty() ? m_lobby : lobby,
                                    options.cleanupCacheOnLeave, options.maxPlayers};
    if (!Send(request)) return false;
    // Kept for a redirect: its room name is compared with the one in the redirect, and On(Welcome)
    // sends the request again on the new process.
    m_joinRequest = std::move(request);
    m_redirects = 0;
    SetState(ClientState::Joining);
    return true;
}

bool RoomClient::LeaveRoom() {
    // Leaving is allowed during a join too. The room's objects and players stay until LeftRoom
    // arrives and ClearRoom runs.
    if (m_state != ClientState::Joined && m_state != ClientState::Joining) return false;
    if (!Send(rooms::LeaveRoom{})) return false;
    SetState(ClientState::Leaving);
    return true;
}

bool RoomClient::GetCustomRoomList(const std::string& lobby, const std::string& name) {
    if (!IsConnectedAndReady()) return false;
    return Send(RoomListRequest{lobby, name});
}

void RoomClient::LoadLevel(const std::string& scene) {
    if (!SceneManager::IsRegistered(scene)) {
        Debug::LogError("LoadLevel: no scene named \"" + scene + "\"");
        return;
    }
    SceneManager::LoadScene(scene);
    // From here room events are held, so they do not act on objects of the scene that is about to
    // go. Outside a room there is nothing to hold.
    if (m_state == ClientState::Joined || m_state == ClientState::Joining) {
        m_holding = true;
        m_levelScene = scene;
        // AfterUpdate releases only in a later frame than this one. Asked for in frame 100, the
        // release comes in frame 101 at the earliest, so loading the active scene again does not
        // release at once on the matching name.
        m_levelFrame = Time::FrameCount();
    }
}

const HeldEventStats& RoomClient::HeldEvents() const {
    return m_hold->Stats();
}

std::optional<PositionEntry> RoomClient::HeldPosition(int32_t viewId) const {
    // Only looks: the position stays in the hold for the release.
    return m_hold->PeekPosition(viewId);
}

// ---- players --------------------------------------------------------------------------------

const Player* RoomClient::LocalPlayer() const {
    auto it = m_players.find(m_actor);
    return it == m_players.end() ? nullptr : &it->second;
}
const Player* RoomClient::GetPlayer(int32_t actor) const {
    auto it = m_players.find(actor);
    return it == m_players.end() ? nullptr : &it->second;
}
const Player* RoomClient::MasterClient() const {
    return GetPlayer(m_master);
}
bool RoomClient::IsMasterClient() const {
    // Outside a room m_actor and m_master are both 0 and would compare equal, hence the test for
    // 0.
    return InRoom() && m_actor != 0 && m_actor == m_master;
}

std::vector<const Player*> RoomClient::PlayerList() const {
    std::vector<const Player*> out;
    // The pointers lead into m_players, so they must not be kept past a player's leaving or the
    // end of the room.
    for (const auto& [actor, p] : m_players) out.push_back(&p);
    return out;
}

void RoomClient::SetLocalPlayerProperties(const PropertyTable& changes) {
    // m_localProperties outlives rooms and connections, and On(Welcome) sends it whole. Changes
    // made before sign-in are therefore not lost, though the Send below refuses them.
    MergeProperties(m_localProperties, changes);
    auto it = m_players.find(m_actor);
    if (it != m_players.end()) MergeProperties(it->second.customProperties, changes);
    Send(SetProperties{changes});
}

// ---- objects --------------------------------------------------------------------------------

GameObject* RoomClient::Create(const std::string& resource, Vector3 position, float rotation,
                               int32_t viewId, int32_t owner, int32_t creator) {
    if (!m_factory) {
        Debug::LogError("networked creation of \"" + resource + "\": no prefab factory is set");
        return nullptr;
    }
    // Set while the factory runs, so that AdoptPending can give the new object's identity its
    // numbers before the factory returns.
    m_pending = Pending{viewId, owner, creator};
    GameObject* object = nullptr;
    RunGuarded("networked creation of " + resource,
               [&] { object = m_factory(resource, position, rotation); });
    // If no identity took the numbers, they must not be left for an unrelated one made later.
    m_pending.reset();
    if (!object) {
        Debug::LogError("networked creation: no resource named \"" + resource + "\"");
        return nullptr;
    }
    NetworkIdentity* identity = object->GetComponent<NetworkIdentity>();
    // A prefab without an identity gets one here. The numbers are written below in either case,
    // since this identity may not have gone through AdoptPending.
    if (!identity) identity = object->AddComponent<NetworkIdentity>();
    identity->m_viewId = viewId;
    identity->m_owner = owner;
    identity->m_creator = creator;
    identity->m_registered = true;
    // Replaces an entry under the same number, which may still lead to an object waiting for its
    // destruction; Unregister allows for that.
    m_objects[viewId] = identity->SelfRef<NetworkIdentity>();
    return object;
}

void RoomClient::AdoptPending(NetworkIdentity& identity) {
    if (!m_pending) return;
    identity.m_viewId = m_pending->viewId;
    identity.m_owner = m_pending->owner;
    identity.m_creator = m_pending->creator;
    m_pending.reset();  // the object's first identity only
}

GameObject* RoomClient::Instantiate(const std::string& resource, Vector3 position, float rotation) {
    if (!InRoom()) {
        Debug::LogError("Instantiate \"" + resource + "\": not in a room");
        return nullptr;
    }
    // Each actor has the numbers from its own multiple of kObjectsPerActor up to the next. Going
    // past the limit would run into the range of the next actor.
    if (m_nextOwnObject >= kObjectsPerActor) {
        Debug::LogError("Instantiate \"" + resource +
                        "\": this player has used all its object numbers");
        return nullptr;
    }
    // The count starts at 1 in each room, so actor 3's first object is 3 * kObjectsPerActor + 1.
    // Clients can number objects without asking the service.
    const int32_t viewId = m_actor * kObjectsPerActor + m_nextOwnObject;
    GameObject* object = Create(resource, position, rotation, viewId, m_actor, m_actor);
    if (!object) return nullptr;
    // Counted only after the creation worked, so a failed one uses up no number.
    ++m_nextOwnObject;
    Send(rooms::Instantiate{
        viewId, resource, {position.x, position.y, position.z}, rotation, false});
    return object;
}

GameObject* RoomClient::InstantiateRoomObject(const std::string& resource, Vector3 position,
                                              float rotation) {
    if (!IsMasterClient()) return nullptr;  // room objects are made by the master client only
    // Room objects must stay below kObjectsPerActor, where the numbers of actor 1 begin.
    if (m_maxRoomObject + 1 >= kObjectsPerActor) {
        Debug::LogError("InstantiateRoomObject \"" + resource +
                        "\": the room has used all its object numbers");
        return nullptr;
    }
    // The highest number starts at 999, so a room's first object is 1000. On(Instantiated) raises
    // it for room objects made elsewhere, so a new master client goes on after the numbers it has
    // seen.
    const int32_t viewId = m_maxRoomObject + 1;
    // Owner 0 marks a room object: its controller is whoever is master client at the time, while
    // the creator stays this actor.
    GameObject* object = Create(resource, position, rotation, viewId, 0, m_actor);
    if (!object) return nullptr;
    m_maxRoomObject = viewId;
    Send(
        rooms::Instantiate{viewId, resource, {position.x, position.y, position.z}, rotation, true});
    return object;
}

void RoomClient::RegisterSceneObject(NetworkIdentity& identity) {
    identity.m_registered = true;
    m_objects[identity.ViewID()] = identity.SelfRef<NetworkIdentity>();
}

void RoomClient::Unregister(NetworkIdentity& identity) {
    if (!identity.m_registered) return;
    auto it = m_objects.find(identity.ViewID());
    // The number may belong to a newer object by now; only an entry that still leads to this
    // identity is removed.
    if (it != m_objects.end() && it->second.Get() == &identity) m_objects.erase(it);
}

NetworkIdentity* RoomClient::Find(int32_t viewId) const {
    auto it = m_objects.find(viewId);
    if (it == m_objects.end()) return nullptr;
    NetworkIdentity* identity = it->second.Get();
    // An object whose destruction was asked for counts as gone, though its entry may still be
    // there. Received calls then skip it, and a new creation may take its number.
    if (!identity || !identity->GetGameObject() || identity->GetGameObject()->IsDestroyRequested())
        return nullptr;
    return identity;
}

void RoomClient::SendRpc(NetworkIdentity& identity, const std::string& method, RpcTarget target,
                         std::vector<Value> params) {
    // The target decides only whether the service is asked to buffer the call; sending and the
    // local run are the same for each target.
    const bool buffered = target == RpcTarget::AllBuffered;
    if (InRoom()) {
        if (identity.ViewID() == 0) {
            Debug::LogWarning("remote call " + method +
                              ": the object has no object number; run locally only");
        } else {
            Send(Rpc{identity.ViewID(), method, params, buffered});
            // Remembers that this client has sent buffered calls for the object, which
            // RemoveBufferedRpcs needs to know.
            if (buffered) m_bufferedSinceClean[identity.ViewID()] = true;
        }
    }
    // The sender's own copy runs the call at once.
    identity.InvokeRpc(method, params);
}

void RoomClient::RemoveBufferedRpcs(NetworkIdentity* identity) {
    if (!identity || !InRoom()) return;
    auto it = m_bufferedSinceClean.find(identity->ViewID());
    // Nothing buffered by this client since the last clean, so no message is needed: of two calls
    // in a row, only the first sends CleanBuffer.
    if (it == m_bufferedSinceClean.end()) return;
    m_bufferedSinceClean.erase(it);
    Send(CleanBuffer{identity->ViewID()});
}

void RoomClient::SendPosition(int32_t viewId, Vector3 position, float rotation) {
    // Outside a room the position is simply dropped; NetworkTransform sends the object's place
    // again later.
    if (InRoom()) Send(Position{viewId, {position.x, position.y, position.z}, rotation});
}

// ---- statistics -----------------------------------------------------------------------------

int RoomClient::GetPing() const {
    return m_endpoint ? static_cast<int>(m_endpoint->RoundTripMs()) : 0;
}

void RoomClient::SetTrafficStatsEnabled(bool enabled) {
    // Enabling twice must change nothing: a new base would be built on the old frozen figures and
    // lose what was counted since.
    if (enabled == m_statsEnabled) return;
    if (enabled) {
        // Count from now on, adding to what was counted before.
        TrafficCounters now = m_endpoint ? m_endpoint->Traffic() : TrafficCounters{};
        // The base is set back by the frozen amount. With 300 bytes frozen and the endpoint at
        // 1000, the base is 700; at 1200 the statistics show 500, the 300 from before and 200 new.
        m_statsBase = {now.packetsSent - m_statsFrozen.packetsSent,
                       now.bytesSent - m_statsFrozen.bytesSent,
                       now.packetsReceived - m_statsFrozen.packetsReceived,
                       now.bytesReceived - m_statsFrozen.bytesReceived};
    } else {
        // Must come before m_statsEnabled changes, as GetTrafficStats would otherwise return the
        // old frozen figures.
        m_statsFrozen = GetTrafficStats();
    }
    m_statsEnabled = enabled;
}

void RoomClient::ResetTrafficStats() {
    m_statsFrozen = {};
    m_statsBase = m_endpoint ? m_endpoint->Traffic() : TrafficCounters{};
}

TrafficStats RoomClient::GetTrafficStats() const {
    if (!m_statsEnabled) return m_statsFrozen;
    TrafficCounters now = m_endpoint ? m_endpoint->Traffic() : TrafficCounters{};
    return {now.packetsSent - m_statsBase.packetsSent, now.bytesSent - m_statsBase.bytesSent,
            now.packetsReceived - m_statsBase.packetsReceived,
            now.bytesReceived - m_statsBase.bytesReceived};
}

// ---- callbacks ------------------------------------------------------------------------------

void RoomClient::AddCallbackTarget(RoomCallbacks* target) {
    // Removing first keeps a target in the list once, so adding it again does not double its
    // callbacks.
    RemoveCallbackTarget(target);
    m_callbacks.push_back({target, {}, false});
}

void RoomClient::AddCallbackTargetGuarded(RoomCallbacks* target, Component* guard) {
    RemoveCallbackTarget(target);
    // Only a weak reference: the list does not keep the component alive, and Notify skips the
    // target once it is gone.
    m_callbacks.push_back({target, guard->weak_from_this(), true});
}

void RoomClient::RemoveCallbackTarget(RoomCallbacks* target) {
    std::erase_if(m_callbacks, [&](const CallbackEntry& e) { return e.target == target; });
}

void RoomClient::Notify(const std::function<void(RoomCallbacks&)>& f) {
    // Copy: callbacks may add or remove targets.
    const auto targets = m_callbacks;
    for (const auto& e : targets) {
        // Holds the component for the length of the callback, even if the callback drops its last
        // other owner. An unguarded entry gives null here as well, which is why the test below
        // looks at guarded too.
        std::shared_ptr<Component> alive = e.guard.lock();
        if (e.guarded && !alive) continue;
        if (std::none_of(m_callbacks.begin(), m_callbacks.end(),
                         [&](const CallbackEntry& c) { return c.target == e.target; }))
            continue;  // removed by an earlier callback
        RunGuarded("room service callback", [&] { f(*e.target); });
    }
    // Entries of components that are gone are cleared only now, after the round. Targets added
    // during the round are first called in the next one.
    std::erase_if(m_callbacks,
                  [](const CallbackEntry& e) { return e.guarded && e.guard.expired(); });
}

// ---- frame ----------------------------------------------------------------------------------

void RoomClient::AfterUpdate(float /*deltaSeconds*/) {
    // The level asked for is loaded (at the end of an earlier frame) and the room is joined:
    // release what was held.
    if (m_holding && m_state == ClientState::Joined && Time::FrameCount() > m_levelFrame &&
        SceneManager::ActiveSceneName() == m_levelScene)
        ReleaseHeld();
    // Set when a connection ended without an event from the endpoint. It is cleared before the
    // handling, since a callback in there may connect again.
    if (m_localDisconnectPending) {
        m_localDisconnectPending = false;
        HandleDisconnected(ClientEndpoint::Disconnected{0, false});
    }
    // HandleDisconnected above drops the endpoint, unless a callback has already made a new one.
    if (!m_endpoint) return;
    // Only compared, not followed: a handler below may destroy the endpoint it leads to.
    const ClientEndpoint* source = m_endpoint.get();
    for (auto& event : m_endpoint->Service(0)) {
        // Gone, or replaced by a redirect: the rest came from a connection that is closed.
        if (m_endpoint.get() != source) break;
        if (std::holds_alternative<ClientEndpoint::Connected>(event)) {
            m_endpoint->Send(Hello{m_user, m_ticket});  // before Welcome, so not through Send
            m_lastSend = std::chrono::steady_clock::now();
        } else if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
            Handle(r->message);
        } else if (auto* u = std::get_if<ClientEndpoint::Undecodable>(&event)) {
            Debug::LogWarning(std::string("room service: undecodable message dropped: ") +
                              u->error);
        } else if (auto* d = std::get_if<ClientEndpoint::Disconnected>(&event)) {
            HandleDisconnected(*d);
            // The endpoint that gave these events is gone now, so the rest of them must not be
            // handled.
            break;
        }
    }
    // Keep-alive, so the server's idle time-out only closes clients that are really gone.
    if (m_endpoint && m_welcomed &&
        std::chrono::steady_clock::now() - m_lastSend >
            std::chrono::duration<double>(m_settings.keepAliveSeconds))
        Send(Ping{static_cast<int64_t>(Time::TimeSinceStart() * 1000)});
}

void RoomClient::EndOfFrame() {
    // Sends out what the frame's calls have queued, without waiting for the next Service.
    if (m_endpoint) m_endpoint->Flush();
}

}  // namespace spire::rooms
