// Pointer input of the local player: the press that chooses a target or opens a service panel,
// and the press that sets a walking goal.
#include <exception>
#include <string>
#include <string_view>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/routine.h"
#include "engine/physics/collider2d.h"
#include "engine/physics/physics2d.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "player/player_controller.h"

namespace spire {
namespace {

constexpr const char* kMarkerPath = "Canvas/Targetting";
constexpr const char* kMenuPath = "MainCamera/CanvasPriv/Menu";

// The collider under a world point, as a zero-length ray finds it.
Collider2D* ColliderAt(Vector2 point) {
    return Physics2D::Raycast(point, {0, 0}, 0).collider;
}

void ShowMarker(GameObject* object, bool shown) {
    if (!object) return;
    if (GameObject* marker = object->FindChild(kMarkerPath)) marker->SetActive(shown);
}

bool Shown(const GameObject* panel) {
    return panel && panel->ActiveSelf();
}

Vector2 Flat(const GameObject* object) {
    const Vector3 at = object->GetTransform()->Position();
    return {at.x, at.y};
}

// Shows a panel from the next frame on. The press that opens it reaches the screen's buttons
// after this frame's step, so a panel shown at once would take the same press on whatever
// button lies under the finger (a tap on the tower keeper chose a floor).
Routine ShowAfterThisPress(Ref<GameObject> panel) {
    co_await WaitNextFrame();
    if (GameObject* shown = panel.Get()) shown->SetActive(true);
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

bool PlayerController::PressedOnWorld() const {
    return Input::GetMouseButtonDown(0) && !ui::EventSystem::IsPointerOverUI();
}

Vector2 PlayerController::PointerWorldPoint() const {
    Camera* camera = myCamera ? myCamera->GetComponent<Camera>() : nullptr;
    if (!camera) camera = GetGameObject()->FindChild<Camera>("MainCamera");
    if (!camera) camera = Camera::Main();
    if (!camera) return {};
    const Vector3 world = camera->ScreenToWorldPoint(Input::MousePosition());
    return {world.x, world.y};
}

void PlayerController::SetTarget(GameObject* newTarget) {
    target = newTarget ? newTarget->SelfRef() : Ref<GameObject>();
    ShowMarker(newTarget, true);
}

void PlayerController::ClearTarget() {
    ShowMarker(target.Get(), false);
    target.Reset();
}

void PlayerController::ClickTarget(GameObject* candidate) {
    GameObject* self = GetGameObject();
    if (GameObject* current = target.Get()) {
        if (current == candidate) {
            ClearTarget();
            return;
        }
        ClearTarget();
        if (candidate != self) SetTarget(candidate);
        return;
    }
    if (candidate == self) return;
    // A candidate without a marker cannot be shown as the target, so it does not become one.
    if (!candidate->FindChild(kMarkerPath)) return;
    SetTarget(candidate);
}

void PlayerController::InteractionClick(Vector2 point) {
    try {
        Collider2D* hit = ColliderAt(point);
        if (!hit) return;
        GameObject* object = hit->GetGameObject();
        const std::string tag = object->Tag();
        Debug::Log(tag);

        if (tag == "Player") {
            Transform* parent = object->GetTransform()->Parent();
            GameObject* clicked = parent ? parent->GetGameObject() : nullptr;
            auto* other = clicked ? clicked->GetComponent<PlayerController>() : nullptr;
            if (!other) return;
            if (!isPkMode) {
                Debug::Log("Pk off");
                if (PersonalShopMenu) {
                    RefreshInventoryOnPersonalShop(PersonalShopMenu, other->Username);
                    PersonalShopMenu->SetActive(true);
                }
                return;
            }
            if (other->isInSafe) {
                StartRoutine(Warning("Target is in safe zone"));
                return;
            }
            if (PlayerSoul < BaseLevel) {
                StartRoutine(
                    Warning("You need " + std::to_string(BaseLevel) + " souls to kill a player."));
                return;
            }
            ClickTarget(clicked);
            return;
        }
        if (tag == "Mob") {
            ClickTarget(object);
            return;
        }

        // Service characters, only while their own panel and the main menu are closed.
        if (Shown(GetGameObject()->FindChild(kMenuPath))) return;
        const bool inReach = (Flat(object) - Flat(GetGameObject())).Magnitude() < kServiceReach;
        if (tag == "Blacksmith" && inReach && BlacksmithMenu && !Shown(BlacksmithMenu)) {
            BlacksmithMenu->SetActive(true);
            RefreshInventoryOnBlacksmith(BlacksmithMenu);
        } else if (tag == "TowerManager" && inReach && TowerMenu && !Shown(TowerMenu)) {
            StartRoutine(ShowAfterThisPress(TowerMenu->SelfRef()));
        } else if (tag == "GearMerchant" && inReach && GearMerchantMenu &&
                   !Shown(GearMerchantMenu)) {
            RefreshInventoryOnGearMerchant(GearMerchantMenu);
            GearMerchantMenu->SetActive(true);
        } else if (tag == "SuppliesMerchant" && inReach && SuppliesMerchantMenu &&
                   !Shown(SuppliesMerchantMenu)) {
            SuppliesMerchantMenu->SetActive(true);
            RefreshSuppliesMerchant(SuppliesMerchantMenu);
        } else if (tag == "Zeus" && ZeusMenu && !Shown(ZeusMenu)) {
            ZeusMenu->SetActive(true);
        }
    } catch (const std::exception& error) {
        // An object gone meanwhile or a missing part ends this press quietly.
        Debug::Log(std::string("interaction ended: ") + error.what());
    }
}

void PlayerController::MovementClick(Vector2 point) {
    const Vector2 here = Flat(GetGameObject());
    for (const RaycastHit2D& hit : Physics2D::LinecastAll(here, point))
        if (hit.collider->GetGameObject()->CompareTag("Wall")) return;

    Collider2D* under = ColliderAt(point);
    if (!under) {
        // A melee player drops its target by tapping empty ground.
        if (target && selectedClass == "Melee") ClearTarget();
    } else {
        const std::string& tag = under->GetGameObject()->Tag();
        const bool walkedOnto =
            tag == "Teleporter" || tag == "Gold" || tag == "Item" || tag == "DroppedItem";
        if (!walkedOnto && !Contains(tag, "Field") && !Contains(tag, "Town")) return;
    }
    lastClickPos = point;
    moving = true;
}

}  // namespace spire
