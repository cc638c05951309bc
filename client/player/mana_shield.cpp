/*
 * Draws the bubble picture once and builds a networked object around it that other clients can
 * attach and remove. BuildManaShield adds the network identity before the ManaShield component,
 * because Awake looks the identity up to register its two remote calls. SetParent then hangs the
 * object on the caster's transform, and RPCDestroy ends it on the client that receives the call.
 * One sprite is shared by the shields of this process.
 */
#include "player/mana_shield.h"

#include <cmath>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"

namespace spire {
namespace {

constexpr int kBubblePixels = 64;
constexpr float kPixelsPerUnit = 36;  // a bubble of about 1.8 units, over the whole character
constexpr int kSortingOrder = 60;     // over the characters

// A translucent blue bubble with a bright rim and a highlight, drawn once.
SpritePtr BubbleSprite() {
    static const SpritePtr sprite = [] {
        PixelCanvas canvas(kBubblePixels, kBubblePixels);
        const float c = kBubblePixels / 2.f;
        // The radius is 32 - 2 = 30 pixels, which leaves a two-pixel margin inside the canvas.
        const float r = c - 2;
        for (int y = 0; y < kBubblePixels; ++y)
            for (int x = 0; x < kBubblePixels; ++x) {
                const float dx = static_cast<float>(x) + 0.5f - c;
                const float dy = static_cast<float>(y) + 0.5f - c;
                const float d = std::sqrt(dx * dx + dy * dy) / r;
                // Distances are in units of the radius, so pixels beyond 1 lie outside the circle
                // and stay unpainted.
                if (d > 1) continue;
                // Clear in the middle, denser towards the rim, as a bubble looks.
                const auto alpha = static_cast<uint8_t>(40 + 120 * d * d * d);
                // The cubic term keeps the middle clear: alpha is 40 at the centre, 55 halfway out
                // and 160 at the rim.
                canvas.Set(x, y, Rgba8::Hex(0x5aa8ff, alpha));
            }
        canvas.Outline(Rgba8::Hex(0xbfe3ff, 220));
        canvas.FillEllipse(c - r * 0.45f, c - r * 0.5f, r * 0.22f, r * 0.12f,
                           Rgba8::Hex(0xffffff, 150));
        return Sprite::Whole(canvas.ToImage("ManaShield"), kPixelsPerUnit, "ManaShield");
    }();
    return sprite;
}

}  // namespace

void ManaShield::Awake() {
    if (auto* identity = GetComponent<rooms::NetworkIdentity>()) {
        identity->RegisterRpc("SetParent", this, &ManaShield::SetParent);
        identity->RegisterRpc("RPCDestroy", this, &ManaShield::RPCDestroy);
    }
}

void ManaShield::SetParent(int32_t viewID) {
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    rooms::NetworkIdentity* caster = client ? client->Find(viewID) : nullptr;
    if (!caster) return;
    Transform* transform = GetGameObject()->GetTransform();
    // The world position is not kept, since the local position set next decides where the bubble
    // sits.
    transform->SetParent(caster->GetGameObject()->GetTransform(), Transform::KeepWorld::No);
    // Centred on the character's body, which stands on the object's position.
    transform->SetLocalPosition({0, 0.6f, 0});
}

void ManaShield::RPCDestroy() {
    // Hidden first, so the bubble is gone from view whenever the removal itself takes effect.
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

GameObject* BuildManaShield() {
    GameObject* shield = GameObject::Create(kManaShieldPrefabName);
    shield->AddComponent<rooms::NetworkIdentity>();
    auto* renderer = shield->AddComponent<SpriteRenderer>(BubbleSprite());
    renderer->sortingOrder = kSortingOrder;
    shield->AddComponent<ManaShield>();
    return shield;
}

void RegisterManaShieldPrefab() {
    Resources::RegisterPrefab(kManaShieldPrefabName, [] { return BuildManaShield(); });
}

}  // namespace spire
