#include "world/dungeon_door.h"

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "net/room_names.h"
#include "rooms/client/network_identity.h"
#include "world/scene_object.h"

namespace spire::world {
namespace {

rooms::NetworkIdentity* IdentityOf(const Component& c) {
    return c.GetComponent<rooms::NetworkIdentity>();
}

bool IsFree(const GameObject& door) {
    const Vector3 at = door.GetTransform()->Position();
    return at.x == 0 && at.y == 0;
}

}  // namespace

bool DungeonDoor::Create(Vector3 position, std::string _Creator, int32_t _Level, int32_t _Type,
                         int32_t _Randomizer) {
    for (GameObject* door : GameObject::FindGameObjectsWithTag("DungeonDoor")) {
        if (!IsFree(*door)) continue;
        rooms::NetworkIdentity* identity = door->GetComponent<rooms::NetworkIdentity>();
        if (!identity) continue;
        identity->RPC("Setup", rooms::RpcTarget::AllBuffered, _Creator, _Level, _Type, _Randomizer,
                      position, kClaimSeconds);
        return true;
    }
    return false;
}

std::string DungeonDoor::DungeonField() const {
    return net::DungeonField(Creator, Level, Type, Randomizer);
}

void DungeonDoor::Awake() {
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (!identity) return;
    if (const auto* placed = GetComponent<SceneObject>())
        identity->SetSceneObjectNumber(placed->objectNumber);
    identity->RegisterRpc("Setup", this, &DungeonDoor::Setup);
    identity->RegisterRpc("onStart", this, &DungeonDoor::onStart);
    identity->RegisterRpc("RPCDestroy", this, &DungeonDoor::RPCDestroy);
}

void DungeonDoor::Start() {
    // A late joiner asks the owner for the door as it stands now.
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (identity && !identity->IsMine()) identity->RPC("onStart", rooms::RpcTarget::AllBuffered);
}

void DungeonDoor::Update() {
    lifetime -= Time::DeltaTime();
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (identity && identity->IsMine() && lifetime < 0 && !Creator.empty())
        identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
}

void DungeonDoor::Setup(std::string _Creator, int32_t _Level, int32_t _Type, int32_t _Randomizer,
                        Vector3 position, float life) {
    lifetime = life;
    Creator = std::move(_Creator);
    Level = _Level;
    Type = _Type;
    Randomizer = _Randomizer;
    GetGameObject()->GetTransform()->SetPosition(position);
}

void DungeonDoor::onStart() {
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (!identity || !identity->IsMine()) return;
    identity->RPC("Setup", rooms::RpcTarget::AllBuffered, Creator, Level, Type, Randomizer,
                  GetGameObject()->GetTransform()->Position(), lifetime);
}

void DungeonDoor::RPCDestroy() {
    Creator.clear();
    Level = Type = Randomizer = 1;
    // Every copy parks the door, so every client finds it free at (0, 0) again.
    Transform* t = GetGameObject()->GetTransform();
    t->SetPosition({0, 0, t->Position().z});
}

}  // namespace spire::world
