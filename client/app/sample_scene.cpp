/*
 * Builds a small meadow with a hero and a greeting panel, and runs the component behind each.
 * SampleWalker turns a mouse press into a world position and moves the hero there over the
 * following frames. SampleGreeter counts presses of the Greet button and shows and logs the
 * result. The two share no state, but the walker ignores presses over the UI, so using the panel
 * does not send the hero walking.
 */
#include "app/sample_scene.h"

#include <cmath>

#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/numbers.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/drawn_rig.h"
#include "engine/ui/ui.h"
#include "rig/character_looks.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with
namespace {

constexpr int kArtScale = 4;             // pixel art is upscaled so filtered drawing stays crisp
constexpr float kArtPixelsPerUnit = 16;  // art pixels per world unit before upscaling

// Image size and pixels per unit are both multiplied by kArtScale, so the size in the world stays
// that of the art: 32 art pixels become 128 at 64 per unit, still 2 units. A pivotY of 0 puts the
// object's position at the base of the picture, 0.5 at its middle.
SpritePtr ToSprite(const PixelCanvas& art, const std::string& name, float pivotY) {
    auto sprite = std::make_shared<Sprite>(
        *Sprite::Whole(art.Upscaled(kArtScale).ToImage(name), kArtPixelsPerUnit * kArtScale, name));
    sprite->pivotY = pivotY;
    return sprite;
}

SpritePtr GrassTile() {
    PixelCanvas art(32, 32);
    art.Clear(Rgba8::Hex(0x5d9c45));
    // Tufts and flowers at fixed places, so the meadow looks the same in every run.
    const int tufts[][2] = {{3, 5},   {12, 2},  {22, 8}, {28, 20}, {7, 18},
                            {16, 26}, {25, 29}, {2, 28}, {18, 14}};
    // Each tuft is two strokes rising from its base, since canvas y grows downwards: {3, 5} gives
    // a light one from (3, 5) to (4, 3) and a dark one from (5, 5) to (5, 2).
    for (const auto& t : tufts) {
        art.Line(t[0], t[1], t[0] + 1, t[1] - 2, Rgba8::Hex(0x7fbf5a));
        art.Line(t[0] + 2, t[1], t[0] + 2, t[1] - 3, Rgba8::Hex(0x4a8338));
    }
    art.Set(9, 10, Rgba8::Hex(0xf2e27a));
    art.Set(27, 4, Rgba8::Hex(0xf7f3f0));
    art.Set(14, 21, Rgba8::Hex(0xe58fb0));
    return ToSprite(art, "Sample/Grass", 0.5f);
}

SpritePtr Tree() {
    PixelCanvas art(24, 32);
    // Painted back to front: the crown reaches down to row 22 and so hides the top of the trunk,
    // which starts at row 20. The outline comes last, to go round the finished shape.
    art.FillRect(10, 20, 4, 11, Rgba8::Hex(0x6b4423));
    art.FillRect(10, 20, 1, 11, Rgba8::Hex(0x8a5a30));
    art.FillCircle(12, 12, 10, Rgba8::Hex(0x2f7a3a));
    art.FillCircle(9, 9, 5, Rgba8::Hex(0x3f9a48));
    art.FillCircle(7.5f, 7.5f, 2, Rgba8::Hex(0x6cc46a));
    art.Outline(Rgba8::Hex(0x16331c));
    return ToSprite(art, "Sample/Tree", 0);
}

SpritePtr Stone() {
    PixelCanvas art(14, 10);
    art.FillEllipse(7, 5.5f, 6, 4, Rgba8::Hex(0x8d8f99));
    art.FillEllipse(5.5f, 4, 3, 2, Rgba8::Hex(0xb4b6bf));
    art.Outline(Rgba8::Hex(0x3a3b42));
    return ToSprite(art, "Sample/Stone", 0);
}

GameObject* Place(const std::string& name, SpritePtr sprite, Vector3 at, int sortingOrder = 0) {
    GameObject* object = GameObject::Create(name);
    object->GetTransform()->SetPosition(at);
    auto* renderer = object->AddComponent<SpriteRenderer>(std::move(sprite));
    renderer->sortingOrder = sortingOrder;
    return object;
}

void BuildWorld() {
    GameObject* camera = GameObject::Create("MainCamera");
    camera->SetTag("MainCamera");
    auto* view = camera->AddComponent<Camera>();
    view->orthographicSize = 5;
    view->backgroundColor = Color::FromRgb(0x3d6b33);

    GameObject* ground = GameObject::Create("Ground");
    // One sprite is shared by all 91 tiles, 13 columns by 7 rows.
    SpritePtr grass = GrassTile();
    for (int y = -3; y <= 3; ++y)
        for (int x = -6; x <= 6; ++x) {
            // A tile is 32 / 16 = 2 units wide, hence the spacing of 2. The meadow covers 26 by 14
            // units, more than the 10 units of height the camera shows. Order -10 keeps it behind
            // the trees and stones at 0.
            GameObject* tile = Place("Grass", grass, {x * 2.f, y * 2.f, 0}, -10);
            tile->GetTransform()->SetParent(ground->GetTransform());
        }

    SpritePtr tree = Tree();
    const Vector3 trees[] = {
        {-8, 1.5f, 0}, {-6.5f, -3, 0}, {7, 2, 0}, {8.5f, -2.5f, 0}, {-9.3f, -4, 0}};
    for (const Vector3& at : trees) Place("Tree", tree, at);
    SpritePtr stone = Stone();
    const Vector3 stones[] = {{-4, -1, 0}, {3.5f, -3.5f, 0}, {5, 3.5f, 0}};
    for (const Vector3& at : stones) Place("Stone", stone, at);

    GameObject* hero = GameObject::Create("Hero");
    auto* rig = hero->AddComponent<DrawnRig>(CharacterLooks());
    rig->Equip(RigSlot::Armour, "ThiefClothes");
    hero->AddComponent<SampleWalker>();
}

void BuildPanel() {
    GameObject* canvas = MakeCanvas("Canvas");
    MakeLabel(canvas, "Title", "Spire", {{0.5f, 1}, {0, -90}, {1200, 140}}, 110)->bold = true;
    MakeLabel(canvas, "Hint", "Tap the meadow to walk there", {{0.5f, 1}, {0, -190}, {1400, 70}},
              46);

    GameObject* panel = MakePanel(canvas, "Panel", {{0, 0}, {60, 60}, {980, 420}});
    auto* greeter = panel->AddComponent<SampleGreeter>();
    greeter->Counter = MakeLabel(panel, "Counter", "", {{0.5f, 1}, {0, -70}, {900, 80}}, 46);
    greeter->Name = MakeInputField(panel, "Name", "Your name", {{0.5f, 0.5f}, {0, 10}, {860, 110}});
    ui::Button* greet = MakeButton(panel, "Greet", "Greet", {{0.5f, 0}, {0, 30}, {420, 120}}, 56);
    greet->onClick.AddListener([greeter] { greeter->Greet(); });
    Bind("Sample.Greet", greet);
}

}  // namespace

void BuildSampleScene(Scene&) {
    BuildWorld();
    BuildPanel();
}

// Counter must already be set, which BuildPanel does right after adding the component.
void SampleGreeter::Start() {
    Bind("Sample.Counter", Counter);
    Bind("Sample.Name", Name);
    Counter->text = "Not greeted yet";
}

void SampleGreeter::Greet() {
    ++m_count;
    // A missing Name field counts as an empty name, whereas Counter is required.
    Counter->text = GreetingText(m_count, Name ? Name->GetText() : std::string());
    Debug::Log(Counter->text);
}

// A count of 1 with the name "Hero" gives "Greeted 1 time, Hero". A count of 2 with a name of
// blanks gives "Greeted 2 times", because the name is tested after trimming.
std::string SampleGreeter::GreetingText(int count, const std::string& name) {
    std::string text = "Greeted " + std::to_string(count) + (count == 1 ? " time" : " times");
    const std::string who(Trim(name));
    if (!who.empty()) text += ", " + who;
    return text;
}

// Starts with the hero's own position as the target, so it holds a sensible place before the first
// press.
void SampleWalker::Start() {
    const Vector3 at = GetGameObject()->GetTransform()->Position();
    m_target = {at.x, at.y};
}

void SampleWalker::Update() {
    Transform* transform = GetGameObject()->GetTransform();
    Rig4D* rig = Rig4D::On(GetGameObject());
    const Vector3 at = transform->Position();
    Camera* camera = Camera::Main();
    // Without a main camera a press cannot be placed in the world and is ignored, but a walk
    // already begun goes on. A press during a walk replaces the target.
    if (camera && Input::GetMouseButtonDown(0) && !ui::EventSystem::IsPointerOverUI()) {
        const Vector3 world = camera->ScreenToWorldPoint(Input::MousePosition());
        m_target = {world.x, world.y};
        m_walking = true;
        if (rig) {
            // The facing is the offset from hero to target, not a unit vector: from (1, 1) a press
            // at (4, 1) gives (3, 0).
            rig->SetFacing(m_target - Vector2{at.x, at.y});
            rig->SetState(static_cast<int>(RigState::Walk));
        }
        Debug::Log("walking to (" + FormatNumber(m_target.x) + ", " + FormatNumber(m_target.y) +
                   ")");
    }
    if (!m_walking) return;
    // Scaling by the frame time keeps the pace independent of the frame rate. MoveTowards does not
    // overshoot: with 0.1 units left and a step of 0.2 it returns the target itself, so the exact
    // comparison below detects arrival.
    const Vector2 next = Vector2::MoveTowards({at.x, at.y}, m_target, speed * Time::DeltaTime());
    // The walk is in x and y only; z is carried over unchanged.
    transform->SetPosition({next.x, next.y, at.z});
    if (next == m_target) {
        m_walking = false;
        if (rig) rig->SetState(static_cast<int>(RigState::Idle));
    }
}

}  // namespace spire::app
