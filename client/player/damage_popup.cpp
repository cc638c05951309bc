/*
 * Shows amounts as short-lived floating numbers. BuildTemplate makes an inactive pattern object,
 * Create copies and activates it and writes the amount, and the copy then runs on its own: Start
 * picks its speeds, and Update counts the lifetime down, moves and scales it and finally destroys
 * it. RegisterMobDamagePopups hands Create to the monsters as a callback, so their damage takes
 * the same path.
 */
#include "player/damage_popup.h"

#include <string>

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "world/mob_controller.h"

namespace spire {
namespace {

constexpr const char* kLabelPath = "Canvas/Text";
constexpr const char* kOutlineName = "Outline";
constexpr float kRiseSpeed = 1.3f;
constexpr float kFallFrom = 0.3f;  // seconds left when the number turns to fall
constexpr float kGrowRate = 3;
constexpr float kShrinkRate = 1.5f;
constexpr float kFontSize = 30;
constexpr float kOutlineOffset = 2.5f;

}  // namespace

DamagePopUp* DamagePopUp::Create(Vector3 position, int32_t PointsAmount, const GameObject* obj) {
    if (!obj) return nullptr;
    GameObject* copy = GameObject::Instantiate(*obj, position, 0);
    auto* popup = copy->GetComponent<DamagePopUp>();
    if (!popup) popup = copy->AddComponent<DamagePopUp>();
    // The copy of an inactive template has to be switched on, or it would not be shown.
    copy->SetActive(true);
    // Looked up in the copy, so that Setup writes to this number's own label.
    popup->textmesh = copy->FindChild<ui::Text>(kLabelPath);
    popup->Setup(PointsAmount);
    return popup;
}

void DamagePopUp::Setup(int32_t PointAmount) {
    PointAmountt = PointAmount;
    ShowAmount();
}

void DamagePopUp::ShowAmount() {
    const std::string shown = std::to_string(PointAmountt);
    if (textmesh) textmesh->text = shown;
    // The outline copies share one name, so all children of the canvas are checked rather than the
    // first match taken.
    if (GameObject* canvas = GetGameObject()->FindChild("Canvas"))
        for (Transform* child : canvas->GetTransform()->Children())
            if (child->GetGameObject()->Name() == kOutlineName)
                if (auto* outline = child->GetGameObject()->GetComponent<ui::Text>())
                    outline->text = shown;
}

void DamagePopUp::Start() {
    // Writes the text again, so a PointAmountt changed since Create is shown as well.
    ShowAmount();
    moveYSpeedY = kRiseSpeed;
    moveYSpeedX = Random::Range(-0.5f, 0.5f);
}

void DamagePopUp::Update() {
    const float dt = Time::DeltaTime();
    lifetime -= dt;
    Transform* transform = GetGameObject()->GetTransform();
    if (lifetime < 0) {
        GameObject::Destroy(GetGameObject());
        return;
    }
    // A lifetime set above 1 makes the number stand still until its last second.
    if (lifetime >= 1) return;
    const bool falling = lifetime < kFallFrom;
    // Rising at 2 * 1.3 = 2.6 units a second for 0.7 seconds lifts it by about 1.8; the fall takes
    // back about 0.8.
    const float vertical = (falling ? -2 : 2) * moveYSpeedY;
    transform->Translate(Vector3{moveYSpeedX * 3, vertical, 0} * dt);
    // A copy that starts at scale 1 grows by 3 * 0.7 to about 3.1, then shrinks by 1.5 * 0.3 to
    // about 2.65.
    const float change = (falling ? -kShrinkRate : kGrowRate) * dt;
    const Vector3 scale = transform->LocalScale();
    transform->SetLocalScale({scale.x + change, scale.y + change, scale.z});
}

void RegisterMobDamagePopups() {
    world::MobController::damagePopupMaker = [](GameObject* popupTemplate, Vector3 position,
                                                int32_t amount) {
        DamagePopUp::Create(position, amount, popupTemplate);
    };
}

GameObject* DamagePopUp::BuildTemplate(const char* name, Color color, GameObject* parent) {
    GameObject* root = GameObject::Create(name, parent ? parent->GetTransform() : nullptr);
    root->AddComponent<DamagePopUp>();
    GameObject* canvasObject = GameObject::Create("Canvas", root->GetTransform());
    auto* canvas = canvasObject->AddComponent<ui::Canvas>();
    canvas->renderMode = ui::RenderMode::WorldSpace;
    canvas->size = {160, 48};
    canvas->worldScale = 0.01f;
    canvas->sortingOrder = 80;  // over the overhead names and bars

    auto label = [&](const char* labelName, Vector2 offset, Color labelColor) {
        GameObject* object = GameObject::Create(labelName, canvasObject->GetTransform());
        ui::RectTransform::Of(object)->SetPoint({0.5f, 0.5f}, offset, {160, 48});
        auto* text = object->AddComponent<ui::Text>();
        text->fontSize = kFontSize;
        text->bold = true;
        text->wrap = false;
        text->color = labelColor;
        text->raycastTarget = false;
        return text;
    };
    // A dark outline of four offset copies under the coloured number.
    const Color outline{0.05f, 0.05f, 0.08f, 0.9f};
    for (Vector2 offset : {Vector2{-kOutlineOffset, 0}, Vector2{kOutlineOffset, 0},
                           Vector2{0, -kOutlineOffset}, Vector2{0, kOutlineOffset}})
        label(kOutlineName, offset, outline);
    // Made after the outline so that it lies on top; its name and parent must match kLabelPath,
    // where Create looks for it.
    label("Text", {0, 0}, color);
    // Keeps the template itself from being shown and counting down its lifetime.
    root->SetActive(false);
    return root;
}

}  // namespace spire
