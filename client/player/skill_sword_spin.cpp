/*
 * Draws and registers two spinning attacks, and holds the hit rule that the blizzard uses too.
 * BuildSpin puts the network parts and the trigger on a root object and the picture on a child, so
 * Update can turn the picture alone. Start sets the lifetime to one full turn, after which
 * WaitAndDestroy sends the remote call that Awake registered. Damage comes from the player found
 * among the effect's parents, so a spin that is not attached to one hits nothing.
 */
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

// Two curved blades around an open centre, with a pale trail behind each edge, as wide as the
// spin's reach.
SpritePtr BladeRing(Rgba8 blade, Rgba8 trail, float radius, const char* name) {
    constexpr int kSize = 64;
    PixelCanvas canvas(kSize, kSize);
    const float c = kSize / 2.f;
    for (int arm = 0; arm < 2; ++arm) {
        for (int step = 0; step < 60; ++step) {
            // Each blade sweeps just under 144 degrees while its radius grows from 18 to almost
            // 29, and the second starts half a turn later. Step 30 of the first lies at 72
            // degrees, radius 23.5.
            const float a =
                static_cast<float>(arm) * kPi + static_cast<float>(step) / 60 * kPi * 0.8f;
            const float r = 18 + static_cast<float>(step) / 60 * 11;
            const int x = static_cast<int>(c + std::cos(a) * r),
                      y = static_cast<int>(c + std::sin(a) * r);
            // The last 14 steps use the wider brush, which makes the outer end heavier; 28.8 + 2.5
            // still fits the half width of 32.
            canvas.FillCircle(static_cast<float>(x), static_cast<float>(y), step > 45 ? 2.5f : 1.5f,
                              blade);
            const float inner = r - 4;
            canvas.Blend(static_cast<int>(c + std::cos(a) * inner),
                         static_cast<int>(c + std::sin(a) * inner), trail);
        }
    }
    canvas.Outline(Rgba8::Hex(0x1c2430, 200), PixelCanvas::Diagonals::No);
    // The canvas is doubled to 128 pixels, hence the 2 in front of kSize. For a radius of 1.4 that
    // is 128 / 2.8, about 45.7 pixels per unit, so the picture is 2.8 units wide.
    return Sprite::Whole(canvas.Upscaled(2).ToImage(name), 2 * kSize / (2 * radius), name);
}

// The shout: a shock wave as wide as its reach, three broken rings of sound around a faint disc
// with spikes between them, so it reads apart from the spinner's two blades.
SpritePtr ShoutRing(float radius) {
    constexpr int kSize = 96;
    PixelCanvas canvas(kSize, kSize);
    const float c = kSize / 2.f;
    struct Ring {
        float inner, outer;
        int arcs;
        float offset;
        Rgba8 color;
    } rings[] = {
        {43, 47, 8, 0.f, Rgba8::Hex(0xf2b233, 235)},
        {33, 36, 6, 0.3f, Rgba8::Hex(0xffd36b, 190)},
        {23, 25, 5, 0.6f, Rgba8::Hex(0xffe7a0, 140)},
    };
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // The half pixel measures from pixel centres, which keeps the rings symmetric around
            // the middle.
            const float dx = static_cast<float>(x) + 0.5f - c,
                        dy = static_cast<float>(y) + 0.5f - c;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d > 47) continue;
            // The faint disc goes down first, and the rings then replace it where they are
            // painted.
            canvas.Set(x, y, Rgba8::Hex(0xffcf5a, 28));
            // The angle as a fraction of a turn, 0 to 1.
            const float turn = (std::atan2(dy, dx) + kPi) / (2 * kPi);
            for (const Ring& ring : rings) {
                if (d < ring.inner || d > ring.outer) continue;
                const float arc = turn * static_cast<float>(ring.arcs) + ring.offset;
                // The whole part of `arc` numbers the arc and the fraction is the position in it:
                // the first 70 % is painted, the rest is a gap. At turn 0.25 the outer ring gets
                // 2.0, fraction 0, painted; the middle one gets 1.5 + 0.3 = 1.8, fraction 0.8, a
                // gap. The offsets shift the gaps of the rings against each other.
                if (arc - std::floor(arc) < 0.7f) canvas.Set(x, y, ring.color);
            }
        }
    for (int spike = 0; spike < 8; ++spike) {
        // The half step puts the spikes at 22.5, 67.5 degrees and so on. They run from radius 26
        // to 40, between the inner and outer rings, and are drawn over the middle one.
        const float a = (static_cast<float>(spike) + 0.5f) * kPi / 4;
        canvas.ThickLine(static_cast<int>(c + std::cos(a) * 26),
                         static_cast<int>(c + std::sin(a) * 26),
                         static_cast<int>(c + std::cos(a) * 40),
                         static_cast<int>(c + std::sin(a) * 40), 2, Rgba8::Hex(0xf97316, 220));
    }
    canvas.Outline(Rgba8::Hex(0x3a2408, 170), PixelCanvas::Diagonals::No);
    return Sprite::Whole(canvas.ToImage("Skill_3"), kSize / (2 * radius), "Skill_3");
}

GameObject* BuildSpin(const char* name, float multiplier, float radius, SpritePtr look) {
    GameObject* root = GameObject::Create(name);
    root->AddComponent<rooms::NetworkIdentity>();
    root->AddComponent<rooms::NetworkTransform>();
    auto* trigger = root->AddComponent<CircleCollider2D>();
    trigger->SetRadius(radius);
    trigger->SetTrigger(true);
    // Update looks this child up by the name "GO"; under another name the picture would stand
    // still.
    GameObject* go = GameObject::Create("GO", root->GetTransform());
    auto* renderer = go->AddComponent<SpriteRenderer>(std::move(look));
    renderer->sortingOrder = 30;
    root->AddComponent<SwordSpin>()->damageMultiplier = multiplier;
    return root;
}

}  // namespace

// Called on every client that sees a touch, but only the owner's copy gets past the checks, so one
// touch is not counted once per client. Things without the tag "Mob" are ignored.
void HitWithCasterEffect(Component& effect, Collider2D* other, float multiplier) {
    if (!other) return;
    GameObject* touched = other->GetGameObject();
    Debug::Log("Çarpışma:" + touched->Tag());
    try {
        const auto* identity = effect.GetComponent<rooms::NetworkIdentity>();
        if (!identity || !identity->IsMine() || !touched->CompareTag("Mob")) return;
        PlayerController* caster = effect.GetGameObject()->GetComponentInParent<PlayerController>();
        if (!caster) return;
        // Rounds to the nearest whole number, ties to the even one: 48 at 1.2 gives 57.6 and so
        // 58, while an exact 2.5 would give 2.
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
    // Update turns spinSpeed * 360 degrees a second, so 1 / spinSpeed seconds is one turn: at
    // speed 2, half a second. The speed must be above zero and set before Start; a later change
    // alters the turning but not the lifetime.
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
    // With no identity nothing is sent, and the effect stays until something else removes it.
    if (auto* identity = GetComponent<rooms::NetworkIdentity>())
        identity->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
}

void SwordSpin::RPCDestroy() {
    // Inactive first, so the effect stops showing and hitting even if its destruction is carried
    // out later.
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

void RegisterSwordSpinPrefabs() {
    // The scalers the skill descriptions state: 120 % for the spinner, 80 % for the shout.
    constexpr float kSpinnerReach = 1.4f, kShoutReach = 2.2f;
    // The same reach sizes the trigger and the picture, so both change together. The lambda can
    // use it without a capture because it is constexpr and passed by value; a value known only at
    // run time would have to be captured.
    Resources::RegisterPrefab("Skill_2", [] {
        return BuildSpin(
            "Skill_2", 1.2f, kSpinnerReach,
            BladeRing(Rgba8::Hex(0xdfe7ef), Rgba8::Hex(0xffffff, 110), kSpinnerReach, "Skill_2"));
    });
    Resources::RegisterPrefab(
        "Skill_3", [] { return BuildSpin("Skill_3", 0.8f, kShoutReach, ShoutRing(kShoutReach)); });
}

}  // namespace spire
