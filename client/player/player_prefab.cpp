#include "player/player_prefab.h"

#include "engine/assets/resources.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/rigidbody2d.h"
#include "engine/render/camera.h"
#include "engine/rig/animator.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "player/auto_attack_sprite_controller.h"
#include "player/damage_popup.h"
#include "player/inventory_screen.h"
#include "player/player_controller.h"
#include "player/player_drop_collision_detector.h"
#include "player/player_icons.h"
#include "player/player_screen.h"
#include "player/skill_blizzard.h"
#include "player/skill_sword_spin.h"
#include "player/status_labels.h"
#include "rig/character_looks.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/network_transform.h"

namespace spire {
namespace {

constexpr float kBodyRadius = 0.3f;

GameObject* Child(GameObject* parent, const char* name) {
    return GameObject::Create(name, parent->GetTransform());
}

// A framed bar: the frame object `name` with a child "Bar" that fills from the left.
GameObject* Bar(GameObject* parent, const char* name, Vector2 position, Vector2 size, Color back,
                Color fill) {
    GameObject* frame = Child(parent, name);
    ui::RectTransform::Of(frame)->SetPoint({0.5f, 0.5f}, position, size);
    frame->AddComponent<ui::Image>()->color = back;
    GameObject* bar = Child(frame, "Bar");
    // The fill grows from the left edge: its horizontal scale is the share it shows.
    auto* rect = ui::RectTransform::Of(bar);
    rect->SetStretch({4, 4}, {-4, -4});
    rect->pivot = {0, 0.5f};
    rect->anchoredPosition = {4, 0};
    auto* image = bar->AddComponent<ui::Image>();
    image->color = fill;
    image->fillMethod = FillMethod::Horizontal;
    image->raycastTarget = false;
    return frame;
}

ui::Text* Label(GameObject* parent, const char* name, Vector2 anchor, Vector2 position,
                Vector2 size, float fontSize, TextAnchor alignment) {
    GameObject* object = Child(parent, name);
    ui::RectTransform::Of(object)->SetPoint(anchor, position, size);
    auto* text = object->AddComponent<ui::Text>();
    text->fontSize = fontSize;
    text->alignment = alignment;
    text->raycastTarget = false;
    return text;
}

// The own status bar in the upper left (name, level, health, mana, experience) and the ping and
// room labels in the upper right.
void BuildStatusBar(GameObject* cameraObject) {
    GameObject* canvasObject = Child(cameraObject, "CanvasBar");
    canvasObject->AddComponent<ui::Canvas>()->sortingOrder = 5;
    GameObject* panel = Child(canvasObject, "StatusBar");
    ui::RectTransform::Of(panel)->SetPoint({0, 1}, {30, -30}, {760, 250});
    panel->AddComponent<ui::Image>()->color = Color{0, 0, 0, 0.45f};
    Label(panel, "BarNameText", {0, 1}, {24, -10}, {500, 56}, 44, TextAnchor::MiddleLeft)->bold =
        true;
    Label(panel, "BarLevelText", {1, 1}, {-24, -10}, {200, 56}, 40, TextAnchor::MiddleRight)
        ->color = Color::FromRgb(0xf0c05a);
    Bar(panel, "Main_HealthBar", {0, -5}, {712, 54}, Color{0, 0, 0, 0.6f},
        Color::FromRgb(0x08d900));
    Label(panel, "HealthText", {0.5f, 0.5f}, {0, -5}, {700, 50}, 34, TextAnchor::MiddleCenter);
    Bar(panel, "Main_ManaBar", {0, -62}, {712, 44}, Color{0, 0, 0, 0.6f}, Color::FromRgb(0x2f6fe0));
    Label(panel, "ManaText", {0.5f, 0.5f}, {0, -62}, {700, 40}, 30, TextAnchor::MiddleCenter);
    Bar(panel, "ExpBar", {0, -104}, {712, 20}, Color{0, 0, 0, 0.6f}, Color::FromRgb(0xe8c440));
    // Under the row of buttons at the top right (menu, bag, player killing).
    Label(canvasObject, "msText", {1, 1}, {-40, -190}, {300, 50}, 36, TextAnchor::MiddleRight);
    // The frame rate beside the ping; the settings show or hide each.
    ui::Text* fps = Label(canvasObject, "fpsText", {1, 1}, {-220, -190}, {260, 50}, 36,
                          TextAnchor::MiddleRight);
    auto* labels = canvasObject->AddComponent<StatusLabels>();
    labels->ping = canvasObject->FindChild<ui::Text>("msText");
    labels->frameRate = fps;
    Label(canvasObject, "serverName", {1, 1}, {-40, -240}, {700, 50}, 32, TextAnchor::MiddleRight);
}

void BuildCamera(GameObject* player) {
    GameObject* cameraObject = Child(player, "MainCamera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = 5;
    camera->backgroundColor = Color::FromRgb(0x2e4a2a);

    // The death screen; BuildPlayerScreen fills it with the revival choices and their
    // countdown bars.
    GameObject* dead = Child(cameraObject, "CanvasDead");
    dead->AddComponent<ui::Canvas>()->sortingOrder = 20;
    dead->SetActive(false);

    // The player's own screen: the main menu lives here.
    GameObject* priv = Child(cameraObject, "CanvasPriv");
    priv->AddComponent<ui::Canvas>()->sortingOrder = 10;
    GameObject* menu = Child(priv, "Menu");
    ui::RectTransform::Of(menu)->SetPoint({0.5f, 0.5f}, {}, {1600, 1000});
    menu->AddComponent<ui::Image>()->color = Color{0.11f, 0.15f, 0.2f, 0.95f};
    menu->SetActive(false);

    BuildStatusBar(cameraObject);
    cameraObject->SetActive(false);
}

void BuildOverhead(GameObject* player) {
    // Name, then level and health bar on one row, just over the head.
    GameObject* canvasObject = Child(player, "Canvas");
    canvasObject->GetTransform()->SetLocalPosition({0, 1.6f, 0});
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::WorldSpace;
    canvas->size = {300, 80};
    canvas->worldScale = 0.01f;
    canvas->sortingOrder = 50;

    GameObject* nameObject = Child(canvasObject, "NameText");
    ui::RectTransform::Of(nameObject)->SetPoint({0.5f, 1}, {0, 0}, {300, 42});
    auto* name = nameObject->AddComponent<ui::Text>();
    name->fontSize = 32;
    name->bold = true;
    name->raycastTarget = false;
    GameObject* levelObject = Child(canvasObject, "LevelText");
    ui::RectTransform::Of(levelObject)->SetPoint({0, 0}, {0, 4}, {80, 30});
    auto* level = levelObject->AddComponent<ui::Text>();
    level->fontSize = 24;
    level->alignment = TextAnchor::MiddleRight;
    level->color = Color::FromRgb(0xf0c05a);
    level->raycastTarget = false;
    // The bar and the marker over the head are pictures: a press on them goes to the world (a
    // drop or the ground behind them).
    Bar(canvasObject, "HealthBar", {40, -21}, {180, 16}, Color{0, 0, 0, 0.6f},
        Color::FromRgb(0xd04a3a))
        ->GetComponent<ui::Image>()
        ->raycastTarget = false;

    // The marker over the local player's current target.
    GameObject* marker = Child(canvasObject, "Targetting");
    ui::RectTransform::Of(marker)->SetPoint({0.5f, 1}, {0, 30}, {40, 24});
    auto* mark = marker->AddComponent<ui::Image>();
    mark->color = Color::FromRgb(0xff5040);
    mark->raycastTarget = false;
    marker->SetActive(false);
}

// The widgets the controller draws on, found by their paths in the template.
void AssignWidgets(GameObject* player, PlayerController* c) {
    c->myCamera = player->FindChild("MainCamera");
    c->NameText = player->FindChild<ui::Text>("Canvas/NameText");
    c->LevelText = player->FindChild<ui::Text>("Canvas/LevelText");
    c->HealthBar = player->FindChild<ui::Image>("Canvas/HealthBar/Bar");
    const std::string bar = "MainCamera/CanvasBar/StatusBar/";
    c->BarNameText = player->FindChild<ui::Text>(bar + "BarNameText");
    c->BarLevelText = player->FindChild<ui::Text>(bar + "BarLevelText");
    c->Main_HealthBar = player->FindChild<ui::Image>(bar + "Main_HealthBar/Bar");
    c->Main_ManaBar = player->FindChild<ui::Image>(bar + "Main_ManaBar/Bar");
    c->ExpBar = player->FindChild<ui::Image>(bar + "ExpBar/Bar");
    c->HealthText = player->FindChild<ui::Text>(bar + "HealthText");
    c->ManaText = player->FindChild<ui::Text>(bar + "ManaText");
    c->msText = player->FindChild<ui::Text>("MainCamera/CanvasBar/msText");
    c->serverName = player->FindChild<ui::Text>("MainCamera/CanvasBar/serverName");
}

}  // namespace

GameObject* BuildPlayer4D() {
    GameObject* player = GameObject::Create(kPlayerPrefabName);
    auto* body = player->AddComponent<Rigidbody2D>();
    body->SetBodyType(RigidbodyType2D::Dynamic);
    body->SetFreezeRotation(true);
    player->AddComponent<CircleCollider2D>()->SetRadius(kBodyRadius);
    player->AddComponent<AudioSource>();
    player->AddComponent<rooms::NetworkIdentity>();
    player->AddComponent<rooms::NetworkTransform>();
    player->AddComponent<DrawnRig>(CharacterLooks());

    GameObject* bodyObject = Child(player, "Body");
    bodyObject->AddComponent<Animator>();
    Child(bodyObject, "Sword1")->AddComponent<Animator>();

    // Clicks and triggers that hit this collider act on the player object.
    GameObject* hitbox = Child(player, "Hitbox");
    hitbox->SetTag("Player");
    auto* hitCollider = hitbox->AddComponent<CircleCollider2D>();
    hitCollider->SetRadius(0.45f);
    hitCollider->SetOffset({0, 0.5f});
    hitCollider->SetTrigger(true);

    // The pickup trigger: item drops (and dungeon doors) the feet walk over.
    GameObject* pickup = Child(player, kDropCollisionDetectorName);
    auto* pickupCollider = pickup->AddComponent<CircleCollider2D>();
    pickupCollider->SetRadius(0.4f);
    pickupCollider->SetTrigger(true);
    pickup->AddComponent<PlayerDropCollisionDetector>();

    BuildCamera(player);
    BuildOverhead(player);

    auto* controller = player->AddComponent<PlayerController>();
    AssignWidgets(player, controller);
    controller->BuildCombatParts();
    BuildPlayerScreen(player);
    BuildInventoryScreen(player);
    return player;
}

void RegisterPlayerPrefab() {
    Resources::RegisterPrefab(kPlayerPrefabName, [] { return BuildPlayer4D(); });
    // The pictures its skill buttons load by name.
    RegisterSkillSprites();
    RegisterAutoAttackPrefabs();
    RegisterMobDamagePopups();
    RegisterSwordSpinPrefabs();
    RegisterBlizzardPrefab();
}

}  // namespace spire
