#include "player/skill_sword_spin.h"

#include <cmath>
#include <exception>

#include "engine/assets/resources.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/physics/collider2d.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/network_transform.h"

namespace spire {
namespace {

constexpr float kPi = 3.14159265f;

// Two curved blades around an open centre, with a pale trail behind each edge.
SpritePtr BladeRing(Rgba8 blade, Rgba8 trail, const char* name) {
    constexpr int kSize = 64;
    PixelCanvas canvas(kSize, kSize);
    const float c = kSize / 2.f;
    for (int arm = 0; arm < 2; ++arm) {
        for (int step = 0; step < 60; ++step) {
            const float a =
                static_cast<float>(arm) * kPi + static_cast<float>(step) / 60 * kPi * 0.8f;
            const float r = 18 + static_cast<float>(step) / 60 * 11;
            const int x = static_cast<int>(c + std::cos(a) * r),
                      y = static_cast<int>(c + std::sin(a) * r);
            canvas.FillCircle(static_cast<float>(x), static_cast<float>(y), step > 45 ? 2.5f : 1.5f,
                              blade);
            const float inner = r - 4;
            canvas.Blend(static_cast<int>(c + std::cos(a) * inner),
                         static_cast<int>(c + std::sin(a) * inner), trail);
        }
    }
    canvas.Outline(Rgba8::Hex(0x1c2430, 200), PixelCanvas::Diagonals::No);
    return Sprite::Whole(canvas.Upscaled(2).ToImage(name), 64, name);
}

GameObject* BuildSpin(const char* name, float multiplier, float radius, SpritePtr look) {
    GameObject* root = GameObject::Create(name);
    root->AddComponent<rooms::NetworkIdentity>();
    root->AddComponent<rooms::NetworkTransform>();
    auto* trigger = root->AddComponent<CircleCollider2D>();
    trigger->SetRadius(radius);
    trigger->SetTrigger(true);
    GameObject* go = GameObject::Create("GO", root->GetTransform());
    auto* renderer = go->AddComponent<SpriteRenderer>(std::move(look));
    renderer->sortingOrder = 30;
    root->AddComponent<SwordSpin>()->damageMultiplier = multiplier;
    return root;
}

}  // namespace

void HitWithCasterEffect(Component& effect, Collider2D* other, float multiplier) {
    if (!other) return;
    GameObject* touched = other->GetGameObject();
    Debug::Log("Çarpışma:" + touched->Tag());
    try {
        const auto* identity = effect.GetComponent<rooms::NetworkIdentity>();
        if (!identity || !identity->IsMine() || !touched->CompareTag("Mob")) return;
        PlayerController* caster = effect.GetGameObject()->GetComponentInParent<PlayerController>();
        if (!caster) return;
        const auto damage = static_cast<int32_t>(RoundHalfEvenF(caster->TrueDamage() * multiplier));
        caster->AttackWithDamege_Targetted(damage, caster->selectedClass, touched, false);
    } catch (const std::exception&) {
        // A touch that cannot be resolved changes nothing.
    }
}

void SwordSpin::Awake() {
    if (auto* identity = GetComponent<rooms::NetworkIdentity>())
        identity->RegisterRpc("RPCDestroy", this, &SwordSpin::RPCDestroy);
}

void SwordSpin::Start() {
    StartRoutine(WaitAndDestroy(1 / spinSpeed));
}

void SwordSpin::Update() {
    if (GameObject* go = GetGameObject()->FindChild("GO")) {
        Transform* t = go->GetTransform();
        t->SetLocalRotation(t->LocalRotation() + spinSpeed * 360 * Time::DeltaTime());
    }
}

void SwordSpin::OnTriggerEnter2D(Collider2D* other) {
    HitWithCasterEffect(*this, other, damageMultiplier);
}

Routine SwordSpin::WaitAndDestroy(float waitTime) {
    co_await WaitSeconds(waitTime);
    if (auto* identity = GetComponent<rooms::NetworkIdentity>())
        identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
}

void SwordSpin::RPCDestroy() {
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

void RegisterSwordSpinPrefabs() {
    // The scalers the skill descriptions state: 120 % for the spinner, 80 % for the shout.
    Resources::RegisterPrefab("Skill_2", [] {
        return BuildSpin("Skill_2", 1.2f, 1.4f,
                         BladeRing(Rgba8::Hex(0xdfe7ef), Rgba8::Hex(0xffffff, 110), "Skill_2"));
    });
    Resources::RegisterPrefab("Skill_3", [] {
        return BuildSpin("Skill_3", 0.8f, 2.2f,
                         BladeRing(Rgba8::Hex(0xf2b233), Rgba8::Hex(0xffe7a0, 120), "Skill_3"));
    });
}

}  // namespace spire
