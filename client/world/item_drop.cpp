/*
 * Creates item drops over the network and runs this client's copies of them. Either Create makes
 * the room object and sends one buffered remote call; on a copy that receives it, Setup or
 * SetupExisting fills in the template, scale and picture, then replays touches that came too
 * early. Awake has to run before those calls, since it finds the children and registers the
 * handlers. A copy counts its own lifetime down, and removal ends in RPCDestroy, sent to the room
 * when the drop has a network identity.
 */
#include "world/item_drop.h"

#include <array>

#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/render/sprite_renderer.h"
#include "engine/ui/ui.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "world/drop_prefabs.h"

namespace spire::world {

namespace {

// Both ends belong to the band: 60 to 90 covers 60 and 90. No two bands overlap, so their order
// has no effect; if an added one did overlap, the earlier entry would win.
struct ScaleBand {
    int32_t first, last;
    float scale;
};

// Templates drawn larger or smaller than the template object; every other one keeps its scale.
constexpr std::array kScaleBands = {
    ScaleBand{9, 9, 1.7f},    ScaleBand{13, 14, 1.7f},  ScaleBand{18, 19, 1.7f},
    ScaleBand{23, 24, 1.7f},  ScaleBand{28, 29, 1.7f},  ScaleBand{33, 34, 1.7f},
    ScaleBand{11, 12, 1},     ScaleBand{16, 17, 1},     ScaleBand{21, 22, 1},
    ScaleBand{26, 27, 1},     ScaleBand{31, 32, 1},     ScaleBand{10, 10, 0.5f},
    ScaleBand{15, 15, 0.5f},  ScaleBand{20, 20, 0.5f},  ScaleBand{25, 25, 0.5f},
    ScaleBand{30, 30, 0.5f},  ScaleBand{50, 54, 0.5f},  ScaleBand{60, 90, 0.5f},
    ScaleBand{96, 108, 0.5f}, ScaleBand{91, 95, 0.25f},
};

}  // namespace

// Code 92 lies in 91 to 95 and gives 0.25; code 40 lies in no band and gives nullopt. A band of
// scale 1 differs from no band: it sets 1 even when the template object has another scale.
std::optional<Vector3> ItemDrop::DisplayScale(int32_t itemTemplateCode) {
    for (const ScaleBand& band : kScaleBands)
        if (itemTemplateCode >= band.first && itemTemplateCode <= band.last)
            return Vector3{band.scale, band.scale, 1};
    return std::nullopt;
}

GameObject* ItemDrop::Create(Vector3 position, int32_t ItemTemplateCodee, std::string objectName,
                             int32_t count, int32_t MobLevel) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    GameObject* object = client ? client->Instantiate(objectName, position, 0) : nullptr;
    if (!object) return nullptr;
    // The handler is named by a string, so the arguments here must be kept in step by hand with
    // the parameters of Setup.
    if (auto* identity = object->GetComponent<rooms::NetworkIdentity>())
        identity->RPC("Setup", rooms::RpcTarget::AllBuffered, ItemTemplateCodee, count, MobLevel);
    return object;
}

GameObject* ItemDrop::Create(Vector3 position, int32_t ItemCode, int32_t ItemTemplateCodee) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    GameObject* object = client ? client->Instantiate(kItemDropResource, position, 0) : nullptr;
    if (!object) return nullptr;
    if (auto* identity = object->GetComponent<rooms::NetworkIdentity>())
        identity->RPC("SetupExisting", rooms::RpcTarget::AllBuffered, ItemCode, ItemTemplateCodee);
    return object;
}

void ItemDrop::Awake() {
    pv = GetComponent<rooms::NetworkIdentity>();
    amountText = GetGameObject()->FindChild<ui::Text>("Canvas/Amount");
    square = GetGameObject()->FindChild<SpriteRenderer>("Square");
    // Read before ApplyTemplate changes the scale, so that a template without a band still falls
    // back to the original size.
    m_templateScale = GetTransform()->LocalScale();
    if (!pv) return;
    // Registered before the creation's buffered calls can arrive.
    pv->RegisterRpc("Setup", this, &ItemDrop::Setup);
    pv->RegisterRpc("SetupExisting", this, &ItemDrop::SetupExisting);
    pv->RegisterRpc("RPCDestroy", this, &ItemDrop::RPCDestroy);
}

void ItemDrop::ApplyTemplate(int32_t itemTemplateCode) {
    ItemTemplateCode = itemTemplateCode;
    const Vector3 scale = DisplayScale(itemTemplateCode).value_or(m_templateScale);
    GetTransform()->SetLocalScale(scale);
    // The count keeps one size and one gap over pictures of every scale, so it stays readable.
    GameObject* canvas = GetGameObject()->FindChild("Canvas");
    // The canvas is a child, so it undoes its parent's scale. At scale 0.5 it gets local scale 2,
    // which is 1 in the world, and the gap of 0.12 / 0.5 = 0.24 local units shrinks back to 0.12.
    // The test keeps a zero scale out of the divisions.
    if (canvas && scale.x > 0 && scale.y > 0) {
        constexpr float kGap = 0.12f;  // world units between the picture and the count
        canvas->GetTransform()->SetLocalScale({1 / scale.x, 1 / scale.y, 1});
        canvas->GetTransform()->SetLocalPosition({0, kItemPictureSize / 2 + kGap / scale.y, 0});
    }
    ShowTemplateSprite();
}

void ItemDrop::ShowTemplateSprite() {
    // Before its setup call a copy has no template yet and keeps the template object's picture.
    if (square && ItemTemplateCode != 0) square->sprite = ItemDropSprite(ItemTemplateCode);
}

void ItemDrop::Setup(int32_t ItemTemplateCodee, int32_t count, int32_t MobLevel) {
    ApplyTemplate(ItemTemplateCodee);
    ItemLevel = MobLevel;
    if (amountText) amountText->text = std::to_string(count);
    // Comes last, so that the components called back find the template, level and count already
    // filled in.
    TouchAgain();
}

void ItemDrop::SetupExisting(int32_t itemCodee, int32_t ItemTemplateCodee) {
    ApplyTemplate(ItemTemplateCodee);
    ItemCode = itemCodee;
    isExisting = true;
    TouchAgain();
}

void ItemDrop::OnTriggerEnter2D(Collider2D* other) {
    if (other && ItemTemplateCode == 0 && !isExisting)
        m_touchedBeforeSetup.push_back(other->SelfRef<Collider2D>());
}

void ItemDrop::TouchAgain() {
    auto* own = GetComponent<Collider2D>();
    // The list moves to a local first, so a touch recorded during the callbacks cannot change the
    // one being walked.
    const std::vector<Ref<Collider2D>> touched = std::move(m_touchedBeforeSetup);
    m_touchedBeforeSetup.clear();
    if (!own) return;
    for (const Ref<Collider2D>& ref : touched) {
        Collider2D* other = ref.Get();
        // The collider may have been destroyed or switched off since it touched the drop.
        if (!other || !other->IsActiveAndEnabled()) continue;
        for (Component* c : other->GetGameObject()->GetComponents<Component>())
            if (c != other) c->OnTriggerEnter2D(own);
    }
}

int32_t ItemDrop::Count() const {
    if (!amountText) throw std::runtime_error("the item drop has no count label");
    return ParseInt(amountText->text);
}

void ItemDrop::RPCDestroy() {
    Debug::Log("destroyed");
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

void ItemDrop::Start() {
    Debug::Log("ItemDrop " + std::to_string(pv ? pv->ViewID() : 0));
    ShowTemplateSprite();
    BindLowestDrop(kItemDropBinding, TypeName());
}

void ItemDrop::OnDisable() {
    BindLowestDrop(kItemDropBinding, TypeName());
}

void ItemDrop::Update() {
    lifetime -= Time::DeltaTime();
    if (lifetime >= 0) return;
    // Without an identity there is no room to tell, so only this copy goes.
    if (pv)
        pv->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
    else
        RPCDestroy();
}

}  // namespace spire::world
