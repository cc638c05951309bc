#include "world/gold_drop.h"

#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/ui/ui.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "world/drop_prefabs.h"

namespace spire::world {

namespace {
constexpr const char* kGoldAmountKey = "GoldAmount";

// "GoldAmount" of a property table as a number; 0 when absent or of another kind.
int32_t GoldAmountOf(const rooms::PropertyTable& properties) {
    auto it = properties.find(kGoldAmountKey);
    if (it == properties.end()) return 0;
    if (const auto* v = it->second.TryAs<int32_t>()) return *v;
    if (const auto* v = it->second.TryAs<int64_t>()) return static_cast<int32_t>(*v);
    return 0;
}
}  // namespace

GameObject* GoldDrop::Create(Vector3 position, int32_t PointsAmount, std::string objectName) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    GameObject* object = client ? client->Instantiate(objectName, position, 0) : nullptr;
    if (!object) return nullptr;
    if (auto* drop = object->GetComponent<GoldDrop>()) drop->Setup(PointsAmount);
    return object;
}

void GoldDrop::Awake() {
    pv = GetComponent<rooms::NetworkIdentity>();
    textmesh = GetGameObject()->FindChild<ui::Text>("Canvas/Amount");
    if (!pv) return;
    pv->RegisterRpc("SetupAmount", this, &GoldDrop::SetupAmount);
    pv->RegisterRpc("RPCDestroy", this, &GoldDrop::RPCDestroy);
}

void GoldDrop::Setup(int32_t PointAmount) {
    // The single property of the creating player, for clients that read it; the amount itself
    // travels with the drop, so every copy shows what was dropped even when this player drops
    // another pile before a copy starts.
    ViewData[kGoldAmountKey] = PointAmount;
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) {
        if (client->InRoom()) client->SetLocalPlayerProperties(ViewData);
    }
    if (pv)
        pv->RPC("SetupAmount", rooms::RpcTarget::AllBuffered, PointAmount);
    else
        SetupAmount(PointAmount);
}

void GoldDrop::SetupAmount(int32_t PointAmount) {
    ViewData[kGoldAmountKey] = PointAmount;
    m_amountKnown = true;
    if (textmesh) textmesh->text = std::to_string(PointAmount);
    if (Collider2D* toucher = m_waitingToucher.Get()) {
        m_waitingToucher = nullptr;
        OnTriggerEnter2D(toucher);
    }
}

void GoldDrop::Start() {
    BindLowestDrop(kGoldDropBinding, TypeName());
    // A copy whose amount has not come with the drop shows its owner's last published amount.
    if (m_amountKnown || !textmesh) return;
    const rooms::Player* owner = pv ? pv->Owner() : nullptr;
    textmesh->text = std::to_string(owner ? GoldAmountOf(owner->customProperties) : 0);
}

void GoldDrop::OnDisable() {
    BindLowestDrop(kGoldDropBinding, TypeName());
}

void GoldDrop::Update() {
    lifetime -= Time::DeltaTime();
    if (lifetime >= 0) return;
    if (pv) {
        pv->RefreshRpcHandlerCache();
        pv->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
    } else {
        RPCDestroy();
    }
}

void GoldDrop::OnTriggerEnter2D(Collider2D* other) {
    if (m_claimed || !other || !pv || !textmesh) return;
    GameObject* body = other->GetGameObject();
    auto* identity = body->GetComponent<rooms::NetworkIdentity>();
    auto* picker = body->GetComponent<GoldPicker>();
    auto* pickerComponent = dynamic_cast<Component*>(picker);
    if (!identity || !identity->IsMine() || !pickerComponent) return;
    if (!m_amountKnown) {
        // The amount comes with the drop's setup call, right behind its creation: a touch
        // before it waits for it, so the pickup credits what was dropped.
        m_waitingToucher = other->SelfRef<Collider2D>();
        return;
    }
    const std::optional<int64_t> amount = TryParseLong(textmesh->text);
    rooms::RoomClient* client = rooms::RoomClient::Current();
    if (!amount || !client) return;
    // Another player may reach the same pile before our removal reaches it: the room service
    // grants the pile to one of us, and only the winner takes the gold.
    m_claimed = true;
    pv->RefreshRpcHandlerCache();
    client->ClaimRemoval(pv,
                         [player = pickerComponent->SelfRef(), picker, gold = *amount](bool won) {
                             if (won && player.Get()) picker->TakePickedGold(gold);
                         });
}

void GoldDrop::RPCDestroy() {
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

}  // namespace spire::world
