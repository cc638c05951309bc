#include "world/dungeon_door.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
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

// A claim of this client waiting for the owner's answer. Creator and randomizer name it: the
// randomizer keeps two claims of one creator apart.
struct PendingClaim {
    std::string creator;
    int32_t level, type, randomizer;
    Vector3 position;
    int32_t door;  // the door the claim was sent through
    std::function<void(bool)> answered;
};

std::vector<PendingClaim>& PendingClaims() {
    static std::vector<PendingClaim> claims;
    return claims;
}

// Ends the claim named by creator and randomizer with `won`, if this client is waiting for it.
void Answer(const std::string& creator, int32_t randomizer, bool won) {
    auto& claims = PendingClaims();
    const auto it = std::find_if(claims.begin(), claims.end(), [&](const PendingClaim& c) {
        return c.creator == creator && c.randomizer == randomizer;
    });
    if (it == claims.end()) return;
    std::function<void(bool)> answered = std::move(it->answered);
    claims.erase(it);
    if (answered) answered(won);
}

void SendClaim(rooms::NetworkIdentity& door, const PendingClaim& claim) {
    door.RPC("ClaimDoor", rooms::RpcTarget::All, claim.creator, claim.level, claim.type,
             claim.randomizer, claim.position);
}

// The fields the scripted driver reads as DungeonDoor.<creator>.<field>.
void RegisterDriverFields() {
    using D = DungeonDoor;
    auto add = [](const char* field, auto get) { FieldReaders::Add<D>("DungeonDoor", field, get); };
    add("Creator", [](const D& d) { return d.Creator; });
    add("Level", [](const D& d) { return d.Level; });
    add("Type", [](const D& d) { return d.Type; });
    add("lifetime", [](const D& d) { return d.lifetime; });
    add("PositionX", [](const D& d) {
        return static_cast<int64_t>(std::lround(d.GetGameObject()->GetTransform()->Position().x));
    });
    add("PositionY", [](const D& d) {
        return static_cast<int64_t>(std::lround(d.GetGameObject()->GetTransform()->Position().y));
    });
}

void ShowCaption(DungeonDoor& door) {
    if (!door.caption) return;
    const std::string text = door.Caption();
    door.caption->text = text;
    if (Transform* canvas = door.caption->GetTransform()->Parent())
        if (GameObject* shadow = canvas->GetGameObject()->FindChild("Shadow"))
            if (auto* label = shadow->GetComponent<ui::Text>()) label->text = text;
}

}  // namespace

std::string DungeonDoor::Caption() const {
    if (Creator.empty()) return {};
    return Creator + "'s Dungeon Lv." + std::to_string(Level);
}

bool DungeonDoor::Create(Vector3 position, std::string _Creator, int32_t _Level, int32_t _Type,
                         int32_t _Randomizer, std::function<void(bool won)> answered) {
    for (GameObject* door : GameObject::FindGameObjectsWithTag("DungeonDoor")) {
        if (!IsFree(*door)) continue;
        rooms::NetworkIdentity* identity = door->GetComponent<rooms::NetworkIdentity>();
        if (!identity || !door->GetComponent<DungeonDoor>()) continue;
        // Waiting before asking: on the owner the answer comes inside the call.
        PendingClaims().push_back({std::move(_Creator), _Level, _Type, _Randomizer, position,
                                   identity->ViewID(), std::move(answered)});
        SendClaim(*identity, PendingClaims().back());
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
    identity->RegisterRpc("ClaimDoor", this, &DungeonDoor::ClaimDoor);
    identity->RegisterRpc("ClaimRefused", this, &DungeonDoor::ClaimRefused);
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->AddCallbackTarget(this);
}

void DungeonDoor::OnDestroy() {
    // The town is left: its claims can no longer be answered.
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (!identity) return;
    std::erase_if(PendingClaims(),
                  [&](const PendingClaim& c) { return c.door == identity->ViewID(); });
}

void DungeonDoor::OnMasterClientSwitched(const rooms::Player& /*newMaster*/) {
    // The owner that left answered, in the order it sent, before its leave reached us; what is
    // still waiting it never saw. The new owner sets up a claim it has placed already only once.
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (!identity) return;
    const std::vector<PendingClaim> claims = PendingClaims();
    for (const PendingClaim& claim : claims)
        if (claim.door == identity->ViewID()) SendClaim(*identity, claim);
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
    ShowCaption(*this);
    if (Creator.empty()) return;
    // For the scripted driver, under the name of the player whose dungeon it leads to.
    static const bool registered = (RegisterDriverFields(), true);
    (void)registered;
    Bind("DungeonDoor." + Creator, GetGameObject());
    Answer(Creator, Randomizer, true);
}

void DungeonDoor::ClaimDoor(std::string _Creator, int32_t _Level, int32_t _Type,
                            int32_t _Randomizer, Vector3 position) {
    rooms::NetworkIdentity* identity = IdentityOf(*this);
    if (!identity || !identity->IsMine() || _Creator.empty()) return;
    // Claims reach the owner one at a time, so its view decides: the door the claimant chose
    // when it is still free, else the first free one.
    DungeonDoor* chosen = IsFree(*GetGameObject()) ? this : nullptr;
    for (GameObject* door : GameObject::FindGameObjectsWithTag("DungeonDoor")) {
        auto* other = door->GetComponent<DungeonDoor>();
        if (!other) continue;
        // A claim sent again after a change of owner that this owner has placed already.
        if (other->Creator == _Creator && other->Randomizer == _Randomizer) return;
        if (!chosen && IsFree(*door) && IdentityOf(*other)) chosen = other;
    }
    if (!chosen) {
        identity->RPC("ClaimRefused", rooms::RpcTarget::All, _Creator, _Randomizer);
        return;
    }
    IdentityOf(*chosen)->RPC("Setup", rooms::RpcTarget::AllBuffered, _Creator, _Level, _Type,
                             _Randomizer, position, kClaimSeconds);
}

void DungeonDoor::ClaimRefused(std::string _Creator, int32_t _Randomizer) {
    Answer(_Creator, _Randomizer, false);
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
    ShowCaption(*this);
    // Every copy parks the door, so every client finds it free at (0, 0) again.
    Transform* t = GetGameObject()->GetTransform();
    t->SetPosition({0, 0, t->Position().z});
}

}  // namespace spire::world
