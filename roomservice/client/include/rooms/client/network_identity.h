#pragma once
// The network identity of a networked object: its room-wide object number, its owner, and the
// remote-call handlers its components registered by name. Main thread only.
//
// Objects made by networked creation get their identity from the RoomClient (already set in
// Awake). Objects placed in a scene (dungeon doors) call SetSceneObjectNumber with the number
// the scene data gives them (1 to 999); they belong to the room, so the master client owns them.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/component.h"
#include "rooms/client/rpc_values.h"
#include "rooms/value.h"

namespace spire::rooms {

class RoomClient;
struct Player;

enum class RpcTarget {
    All,          // every client, the sender's own copy at once, inside the call
    AllBuffered,  // the same, and kept by the room for clients that join later
};

class NetworkIdentity : public Component {
  public:
    const char* TypeName() const override { return "NetworkIdentity"; }
    // A copy (GameObject::Instantiate) gets a fresh identity: no number, no handlers.
    std::shared_ptr<Component> Clone() const override {
        return std::make_shared<NetworkIdentity>();
    }

    int32_t ViewID() const { return m_viewId; }
    // Actor number of the owner; 0 for objects owned by the room (run by the master client).
    int32_t OwnerActorNr() const { return m_owner; }
    int32_t CreatorActorNr() const { return m_creator; }
    bool IsRoomObject() const { return m_owner == 0; }
    bool IsSceneObject() const { return m_viewId > 0 && m_viewId < 1000; }
    // Whether this client controls the object: it owns it, or it is the master client and the
    // object belongs to the room.
    bool IsMine() const;
    // The owning player; for room objects the master client. Null outside a room.
    const Player* Owner() const;

    // For objects placed in a scene; registers the number with the room client.
    void SetSceneObjectNumber(int32_t number);

    // Sends a remote call by method name. With either target the handler runs on this copy at
    // once, before the call returns; the others run it when it arrives. Arguments must be of
    // the wire types (see rpc_values.h).
    template <class... Args>
    void RPC(const std::string& method, RpcTarget target, Args&&... args) {
        SendRpc(method, target, {ToRpcValue(std::forward<Args>(args))...});
    }
    void SendRpc(const std::string& method, RpcTarget target, std::vector<Value> params);

    // Registers `fn` of `component` as the handler of `method`, with the parameter types of
    // `fn`. The handler is forgotten when the component is destroyed. Several components may
    // handle the same name; each runs.
    template <class C, class... Args>
    void RegisterRpc(const std::string& method, C* component, void (C::*fn)(Args...)) {
        RegisterRpc<RpcType<Args>...>(
            method, component, [component, fn](RpcType<Args>... a) { (component->*fn)(a...); });
    }
    // The same with a callable; list the parameter types explicitly: RegisterRpc<int, int>(…).
    template <class... Args, class F>
    void RegisterRpc(const std::string& method, Component* owner, F fn) {
        Handler h;
        if (owner) h.owner = owner->weak_from_this();
        h.guarded = owner != nullptr;
        h.kinds = {RpcValue<Args>::kKind...};
        h.invoke = [fn = std::move(fn)](const std::vector<Value>& p) {
            Call<Args...>(fn, p, std::index_sequence_for<Args...>{});
        };
        m_handlers[method].push_back(std::move(h));
    }
    // Drops handlers whose components are gone.
    void RefreshRpcHandlerCache();
    bool HasRpc(const std::string& method) const;

    // Runs the handlers of `method` with `params`; logs and runs nothing when there is no
    // handler or the parameters do not match. Used for local and received calls alike.
    bool InvokeRpc(const std::string& method, const std::vector<Value>& params);

    void Awake() override;
    void OnDestroy() override;

  private:
    friend class RoomClient;
    struct Handler {
        std::weak_ptr<Component> owner;
        bool guarded = false;
        std::vector<Value::Kind> kinds;
        std::function<void(const std::vector<Value>&)> invoke;
    };
    template <class... Args, class F, size_t... I>
    static void Call(F& fn, const std::vector<Value>& p, std::index_sequence<I...>) {
        fn(RpcValue<Args>::From(p[I])...);
    }
    RoomClient* Client() const;

    int32_t m_viewId = 0;
    int32_t m_owner = 0;
    int32_t m_creator = 0;
    bool m_registered = false;
    std::unordered_map<std::string, std::vector<Handler>> m_handlers;
};

}  // namespace spire::rooms
