/*
 * Draws, registers and flies the shots of ranged attacks. RegisterAutoAttackPrefabs gives
 * Resources one builder per entry of kLooks; a builder draws its picture on first use, keeps the
 * sprite for later shots and assembles the networked object with its controller. Awake connects
 * the remote call, Start begins the timer and turns an owned shot, and Update moves it until it is
 * near the target. The target has to be set before Start runs, because the rotation is worked out
 * only there.
 */
#include "player/auto_attack_sprite_controller.h"

#include <cmath>

#include "engine/assets/resources.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/network_transform.h"

namespace spire {
namespace {

constexpr float kDepth = -1;
constexpr float kArrivalDistance = 0.5f;
constexpr float kLifeSeconds = 3;
constexpr float kRadiansToDegrees = 57.29578f;
constexpr float kPixelsPerUnit = 32;
constexpr int kSortingOrder = 40;  // above characters, below overhead labels

// Every picture points along +x, the direction of rotation 0.

// An arrow: shaft, head and fletching.
PixelCanvas Arrow(Rgba8 shaft, Rgba8 head, Rgba8 feather, Rgba8 glow) {
    PixelCanvas c(34, 11);
    c.FillRect(5, 5, 21, 1, shaft);
    c.FillRect(5, 4, 21, 1, shaft.Shaded(0.3f));
    // Columns 26 to 30 are 9, 7, 5, 3 and 1 pixels high around row 5, which makes a triangle
    // pointing along +x.
    for (int i = 0; i < 5; ++i) c.FillRect(26 + i, 5 - (4 - i), 1, 2 * (4 - i) + 1, head);
    c.Set(31, 5, head.Shaded(0.4f));
    // The two feather edges start at rows 2 and 8 by the tail and close in to rows 4 and 6.
    for (int i = 0; i < 5; ++i) {
        c.Set(2 + i, 2 + i / 2, feather);
        c.Set(2 + i, 8 - i / 2, feather);
        c.Set(3 + i, 3 + i / 2, feather.Shaded(-0.3f));
        c.Set(3 + i, 7 - i / 2, feather.Shaded(-0.3f));
    }
    c.Outline(Rgba8::Hex(0x1a1410, 200));
    if (glow.IsTransparent()) return c;
    // A soft halo under the arrow.
    PixelCanvas halo(34, 11);
    // Painted from back to front: the wide faint ellipse, the smaller full one, then the finished
    // arrow.
    halo.FillEllipse(17, 5.5f, 16.5f, 5.5f, Rgba8::Mix({}, glow, 0.5f));
    halo.FillEllipse(18, 5.5f, 13, 3.5f, glow);
    halo.Blit(c, 0, 0);
    return halo;
}

// A magic orb: a bright core in a soft halo, with a short trail behind.
PixelCanvas Orb(Rgba8 core, Rgba8 halo) {
    PixelCanvas c(26, 18);
    // Towards the orb the trail circles grow from radius 1.2 to 2.95 and the halo's share rises
    // from 0.15 to 0.5.
    for (int i = 0; i < 8; ++i)
        c.FillCircle(3.5f + i, 8.5f, 1.2f + i * 0.25f, Rgba8::Mix({}, halo, 0.15f + i * 0.05f));
    c.FillCircle(17.5f, 8.5f, 8, Rgba8::Mix({}, halo, 0.45f));
    c.FillCircle(17.5f, 8.5f, 5.5f, halo);
    c.FillCircle(17.5f, 8.5f, 3.5f, core);
    c.FillCircle(16, 7, 1.2f, Rgba8::Hex(0xffffff));
    return c;
}

// The meteor: a burning rock with a flame tail.
PixelCanvas Fireball() {
    PixelCanvas c(48, 24);
    const Rgba8 tail[] = {Rgba8::Hex(0x7a1a08, 120), Rgba8::Hex(0xc2410c, 170),
                          Rgba8::Hex(0xf97316, 210), Rgba8::Hex(0xfbbf24, 240)};
    // Each ellipse lies 6 pixels further right and is smaller and brighter than the one before, so
    // the flame narrows towards the rock.
    for (int i = 0; i < 4; ++i)
        c.FillEllipse(14 + i * 6, 11.5f, 14 - i * 2.5f, 6 - i * 0.8f, tail[i]);
    c.FillCircle(36.5f, 11.5f, 8.5f, Rgba8::Hex(0xfde68a));
    c.FillCircle(37.5f, 11.5f, 6, Rgba8::Hex(0x57534e));
    c.ShadeEdges(Rgba8::Hex(0x57534e), ColorRamp::From(Rgba8::Hex(0x57534e)));
    c.FillCircle(36, 10, 1.5f, Rgba8::Hex(0xf97316));
    c.FillCircle(39, 13, 1.2f, Rgba8::Hex(0xf97316));
    return c;
}

// One shot: its resource name, which is also the key of the sprite cache, and the function that
// draws it.
struct Look {
    const char* name;
    PixelCanvas (*draw)();
};

const Look kLooks[] = {
    // Plain wooden arrow.
    {"Dist_AutoAttack_1",
     [] { return Arrow(Rgba8::Hex(0x8b5a2b), Rgba8::Hex(0xb8c0c8), Rgba8::Hex(0xe8e8e8), {}); }},
    // Gilded arrow with blue feathers.
    {"Dist_AutoAttack_4",
     [] { return Arrow(Rgba8::Hex(0xd4a017), Rgba8::Hex(0xfff1a8), Rgba8::Hex(0x3b82f6), {}); }},
    // Spectral arrow in a violet glow.
    {"Dist_AutoAttack_5",
     [] {
         return Arrow(Rgba8::Hex(0xc084fc), Rgba8::Hex(0xf5d0fe), Rgba8::Hex(0xe879f9),
                      Rgba8::Hex(0xa855f7, 110));
     }},
    {"Mage_AutoAttack_1", [] { return Orb(Rgba8::Hex(0xe0f2fe), Rgba8::Hex(0x38bdf8)); }},
    {"Mage_AutoAttack_2", [] { return Orb(Rgba8::Hex(0xf5d0fe), Rgba8::Hex(0xa855f7)); }},
    {"Mage_AutoAttack_5", [] { return Orb(Rgba8::Hex(0xfffbeb), Rgba8::Hex(0xf59e0b)); }},
    {"Mage_Skill_1", [] { return Fireball(); }},
};

GameObject* BuildShot(const Look& look) {
    // Lives as long as the program, so each look is drawn once. The names are compared as
    // pointers, which works because they always come from the same kLooks entry.
    static std::vector<std::pair<const char*, SpritePtr>> sprites;
    SpritePtr sprite;
    for (const auto& [name, drawn] : sprites)
        if (name == look.name) sprite = drawn;
    if (!sprite) {
        sprite = Sprite::Whole(look.draw().ToImage(look.name), kPixelsPerUnit, look.name);
        sprites.emplace_back(look.name, sprite);
    }
    GameObject* shot = GameObject::Create(look.name);
    // Added before the controller, whose Awake looks the identity up.
    shot->AddComponent<rooms::NetworkIdentity>();
    shot->AddComponent<rooms::NetworkTransform>();
    auto* renderer = shot->AddComponent<SpriteRenderer>(sprite);
    renderer->sortingOrder = kSortingOrder;
    shot->AddComponent<AutoAttackSpriteController>();
    return shot;
}

}  // namespace

bool AutoAttackSpriteController::Owned() const {
    // Without an identity the shot counts as not owned, so it is neither turned nor moved here.
    return pv && pv->IsMine();
}

void AutoAttackSpriteController::Awake() {
    pv = GetComponent<rooms::NetworkIdentity>();
    if (pv) pv->RegisterRpc("RPCDestroy", this, &AutoAttackSpriteController::RPCDestroy);
}

void AutoAttackSpriteController::Start() {
    // Comes before the ownership test so that copies owned by another client run the timer too.
    StartRoutine(WaitAndDestroy(kLifeSeconds));
    if (!Owned()) return;
    Transform* transform = GetGameObject()->GetTransform();
    const Vector3 at = transform->Position();
    // The angle is measured from +x, the way the pictures point: a target 3 right and 3 up gives
    // 45 degrees.
    transform->SetRotation(std::atan2(target.y - at.y, target.x - at.x) * kRadiansToDegrees);
    step = WalkSpeed * Time::DeltaTime() / 100;
}

void AutoAttackSpriteController::Update() {
    if (!Owned()) return;
    // A steady speed per second, whatever the frame rate.
    step = WalkSpeed * Time::DeltaTime() / 100;
    Transform* transform = GetGameObject()->GetTransform();
    const Vector3 at = transform->Position();
    const Vector2 next = Vector2::MoveTowards({at.x, at.y}, {target.x, target.y}, step);
    // Flight is flat: the target's z is ignored, both here and in the arrival test, and the shot
    // stays at kDepth.
    transform->SetPosition({next.x, next.y, kDepth});
    if ((Vector2{target.x, target.y} - next).Magnitude() < kArrivalDistance && pv)
        pv->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
}

Routine AutoAttackSpriteController::WaitAndDestroy(float waitTime) {
    co_await WaitSeconds(waitTime);
    if (pv) pv->RPC("RPCDestroy", rooms::RpcTarget::AllBuffered);
}

void AutoAttackSpriteController::RPCDestroy() {
    // Hides the shot at once, whenever the destruction itself takes effect.
    GetGameObject()->SetActive(false);
    GameObject::Destroy(GetGameObject());
}

const std::vector<std::string>& AutoAttackPrefabNames() {
    // Filled on the first call; the returned reference stays valid afterwards.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const Look& look : kLooks) out.emplace_back(look.name);
        return out;
    }();
    return names;
}

void RegisterAutoAttackPrefabs() {
    // The builders keep a reference to their entry, which is valid after this returns because
    // kLooks is static.
    for (const Look& look : kLooks)
        Resources::RegisterPrefab(look.name, [&look] { return BuildShot(look); });
}

}  // namespace spire
