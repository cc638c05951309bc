/*
 * Gives a game object its network id, its owner and a table of remote-call handlers. Ownership
 * questions and sending go through the current RoomClient, which is looked up at each use and may
 * be null; Awake and OnDestroy tie the component to it. InvokeRpc finds the handlers by name and
 * runs those whose parameter kinds match exactly.
 */
#include "rooms/client/network_identity.h"

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "rooms/client/room_client.h"

namespace spire::rooms {

RoomClient* NetworkIdentity::Client() const {
    return RoomClient::Current();
}

// Owner 0 stands for whoever is master client at the moment, so the answer can change with the
// master.
bool NetworkIdentity::IsMine() const {
    RoomClient* client = Client();
    if (!client || !client->InRoom()) return false;
    if (m_owner == 0) return client->IsMasterClient();
    return m_owner == client->LocalActor();
}

const Player* NetworkIdentity::Owner() const {
    RoomClient* client = Client();
    if (!client) return nullptr;
    return m_owner == 0 ? client->MasterClient() : client->GetPlayer(m_owner);
}

void NetworkIdentity::Awake() {
    if (RoomClient* client = Client()) client->AdoptPending(*this);
}

void NetworkIdentity::OnDestroy() {
    if (RoomClient* client = Client()) client->Unregister(*this);
}

void NetworkIdentity::SetSceneObjectNumber(int32_t number) {
    if (number <= 0 || number >= 1000) {
        Debug::LogError("NetworkIdentity: scene object number " + std::to_string(number) +
                        " is outside 1..999");
        return;
    }
    // Set before registering, so the client is handed an object that already has its new id.
    m_viewId = number;
    m_owner = 0;
    m_creator = 0;
    if (RoomClient* client = Client()) client->RegisterSceneObject(*this);
}

void NetworkIdentity::SendRpc(const std::string& method, RpcTarget target,
                              std::vector<Value> params) {
    if (RoomClient* client = Client()) {
        client->SendRpc(*this, method, target, std::move(params));
    } else {
        // Without a client the call runs on this object at once, whatever the target.
        InvokeRpc(method, params);
    }
}

void NetworkIdentity::RefreshRpcHandlerCache() {
    for (auto it = m_handlers.begin(); it != m_handlers.end();) {
        // An empty weak pointer also reports expired, so the guarded test is what keeps handlers
        // without an owner.
        std::erase_if(it->second, [](const Handler& h) { return h.guarded && h.owner.expired(); });
        it = it->second.empty() ? m_handlers.erase(it) : std::next(it);
    }
}

bool NetworkIdentity::HasRpc(const std::string& method) const {
    return m_handlers.contains(method);
}

bool NetworkIdentity::InvokeRpc(const std::string& method, const std::vector<Value>& params) {
    // Built before any handler runs, since one may destroy the object whose name it needs.
    const std::string where = "remote call " + method + " on " +
                              (GetGameObject() ? GetGameObject()->Name() : std::string("?")) +
                              " (" + std::to_string(m_viewId) + ")";
    auto it = m_handlers.find(method);
    if (it == m_handlers.end()) {
        Debug::LogWarning(where + ": no handler; dropped");
        return false;
    }
    // Copy: a handler may register others or destroy its object.
    const std::vector<Handler> handlers = it->second;
    bool ran = false;
    for (const Handler& h : handlers) {
        // Locked per handler: an earlier one may have destroyed this owner, and the lock keeps it
        // alive during its own call.
        std::shared_ptr<Component> owner = h.owner.lock();
        if (h.guarded && !owner) continue;
        // Comparing the counts first keeps the index within both lists. Int32, Int32 against
        // Int32, Float fails at i = 1, and only this handler is skipped.
        bool match = h.kinds.size() == params.size();
        for (size_t i = 0; match && i < params.size(); ++i)
            match = params[i].GetKind() == h.kinds[i];
        if (!match) {
            std::string got;
            for (const auto& p : params)
                got += std::string(got.empty() ? "" : ", ") + KindName(p.GetKind());
            std::string want;
            for (auto k : h.kinds) want += std::string(want.empty() ? "" : ", ") + KindName(k);
            Debug::LogWarning(where + ": parameters (" + got + ") do not match (" + want +
                              "); dropped");
            continue;
        }
        RunGuarded(where, [&] { h.invoke(params); });
        ran = true;
    }
    return ran;
}

}  // namespace spire::rooms
