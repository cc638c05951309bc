/*
 * Runs an area effect that hangs under its caster and is paid for pulse by pulse. Update turns the
 * picture on every client, but only the owner's copy counts down and starts Froze, which spends
 * mana and opens the trigger circle briefly. Touches go through HitWithCasterEffect, shared with
 * the sword spin. Froze finds the caster among the parents, so SetParent has to run before the
 * owner's first Update; otherwise that first pulse closes the effect.
 */
#include "player/skill_blizzard.h"

#include <cmath>

#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "player/player_controller.h"
#include "player/skill_sword_spin.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"

namespace spire {
namespace {

constexpr float kRadius = 2.5f;

// A pale frost disc with six snowflakes around its rim.
SpritePtr FrostDisc() {
    constexpr int kSize = 96;
    PixelCanvas canvas(kSize, kSize);
    const float c = kSize / 2.f;
    canvas.FillCircle(c, c, c - 1, Rgba8::Hex(0x9fd8ff, 60));
    canvas.FillCircle(c, c, c - 8, Rgba8::Hex(0xc8ecff, 45));
    for (int flake = 0; flake < 6; ++flake) {
        // Steps of 60 degrees, 34 pixels from the centre (48 - 14); the arms add 5 and stay inside
        // the disc's 47.
        const float a = static_cast<float>(flake) * 3.14159265f / 3;
        const int x = static_cast<int>(c + std::cos(a) * (c - 14));
        const int y = static_cast<int>(c + std::sin(a) * (c - 14));
        const Rgba8 ice = Rgba8::Hex(0xf4fbff);
        canvas.Line(x - 5, y, x + 5, y, ice);
        canvas.Line(x, y - 5, x, y + 5, ice);
        canvas.Line(x - 3, y - 3, x + 3, y + 3, ice);
        canvas.Line(x - 3, y + 3, x + 3, y - 3, ice);
    }
    // 96 pixels over 5 units gives 19.2 pixels per unit, so the picture spans the same diameter as
    // the trigger circle.
    return Sprite::Whole(canvas.ToImage("Mage_Skill_2"), kSize / (2 * kRadius), "Mage_Skill_2");
}

// False also when there is no identity, so such a copy neither pulses nor hits.
bool Mine(const Component& c) {
    const auto* identity = c.GetComponent<rooms::NetworkIdentity>();
    return identity && identity->IsMine();
}

}  // namespace

void Blizzard::Awake() {
    if (auto* identity = GetComponent<rooms::NetworkIdentity>()) {
        identity->RegisterRpc("SetParent", this, &Blizzard::SetParent);
        identity->RegisterRpc("RPCDestroy", this, &Blizzard::RPCDestroy);
    }
}

void Blizzard::Start() {
    // Only the caster's copy hits; the circle of every other copy stays off for good.
    if (!Mine(*this))
        if (auto* circle = GetComponent<CircleCollider2D>()) circle->SetEnabled(false);
}

void Blizzard::Update() {
    if (GameObject* go = GetGameObject()->FindChild("GO")) {
        Transform* t = go->GetTransform();
        t->SetLocalRotation(t->LocalRotation() + spinSpeed * 360 * Time::DeltaTime());
    }
    if (!Mine(*this)) return;
    // The timer starts at 0, so the first pulse comes with the owner's first Update.
    frozeTimer -= Time::DeltaTime();
    if (frozeTimer <= 0) StartRoutine(Froze());
}

Routine Blizzard::Froze() {
    Debug::Log("Froze 1");
    // Reset before the wait below, so the 0.1 s the circle stays on is part of the second between
    // pulses and not added to it.
    frozeTimer = 1;
    PlayerController* caster = GetGameObject()->GetComponentInParent<PlayerController>();
    auto* circle = GetComponent<CircleCollider2D>();
    // Exactly 70 is still enough. With 150 mana and no other change, two pulses leave 80 and then
    // 10, and the third attempt closes the effect.
    if (caster && caster->PlayerCurrentMana >= kPulseMana) {
        Debug::Log("Froze 2");
        caster->PlayerCurrentMana -= kPulseMana;
        caster->RefreshMana();
        // Switching the circle on afresh lets monsters that never left it be hit again at each
        // pulse.
        if (circle) circle->SetEnabled(true);
        co_await WaitSeconds(0.1);
        if (circle) circle->SetEnabled(false);
        Debug::Log("Froze 3");
    } else if (auto* identity = GetComponent<rooms::NetworkIdentity>()) {
        // Reached when the mana is short and also when no player is found above this object.
        identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
    }
    Debug::Log("Froze 4");
}

void Blizzard::OnTriggerEnter2D(Collider2D* other) {
    HitWithCasterEffect(*this, other, damageMultiplier);
}

void Blizzard::SetParent(int32_t viewID) {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    rooms::NetworkIdentity* caster = client ? client->Find(viewID) : nullptr;
    // A caster not found on this client leaves the blizzard where it is, without a parent.
    if (!caster) return;
    GetGameObject()->GetTransform()->SetParent(caster->GetGameObject()->GetTransform());
}

void Blizzard::RPCDestroy() {
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

void RegisterBlizzardPrefab() {
    Resources::RegisterPrefab("Mage_Skill_2", [] {
        GameObject* root = GameObject::Create("Mage_Skill_2");
        root->AddComponent<rooms::NetworkIdentity>();
        auto* circle = root->AddComponent<CircleCollider2D>();
        circle->SetRadius(kRadius);
        circle->SetTrigger(true);
        circle->SetEnabled(false);  // on only for a moment at each pulse
        GameObject* go = GameObject::Create("GO", root->GetTransform());
        go->AddComponent<SpriteRenderer>(FrostDisc())->sortingOrder = 30;
        // The scaler the skill description states: 90 %.
        root->AddComponent<Blizzard>()->damageMultiplier = 0.9f;
        return root;
    });
}

}  // namespace spire
