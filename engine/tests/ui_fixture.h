#pragma once
// A screen-space canvas on a 2960x1440 screen, helpers to place widgets on it and to press the
// pointer the way the backend does (down in one frame, up before the next).
#include <string>

#include "engine/core/input.h"
#include "engine/core/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"
#include "engine_fixture.h"

namespace spire::testing {

class UiTest : public EngineTest {
  protected:
    GameObject* root = nullptr;
    ui::Canvas* canvas = nullptr;

    void SetUp() override {
        Screen::SetResolution(2960, 1440, false);
        root = GameObject::Create("Canvas");
        canvas = root->AddComponent<ui::Canvas>();
    }

    // An object under `parent` with point anchors and pivot at `anchor`, at `position` with `size`.
    GameObject* Place(const std::string& name, GameObject* parent, Vector2 anchor, Vector2 position,
                      Vector2 size) {
        GameObject* object = GameObject::Create(name, parent->GetTransform());
        ui::RectTransform::Of(object)->SetPoint(anchor, position, size);
        return object;
    }
    // A button with a background image, `size` centred on the canvas point `centre` (y up).
    ui::Button* MakeButton(const std::string& name, Vector2 centre, Vector2 size = {200, 100},
                           GameObject* parent = nullptr) {
        GameObject* object = Place(name, parent ? parent : root, {0, 0}, centre - size / 2, size);
        object->AddComponent<ui::Image>();
        return object->AddComponent<ui::Button>();
    }

    // Canvas points are y up; the pointer is y down.
    static Vector2 ScreenPoint(Vector2 canvasPoint) {
        return {canvasPoint.x, static_cast<float>(Screen::Height()) - canvasPoint.y};
    }
    void PressAt(Vector2 canvasPoint) {
        Input::FeedPointerMove(ScreenPoint(canvasPoint));
        Input::FeedPointerDown(ScreenPoint(canvasPoint));
        Frame();
    }
    void DragTo(Vector2 canvasPoint) {
        Input::FeedPointerMove(ScreenPoint(canvasPoint));
        Frame();
    }
    void ReleaseAt(Vector2 canvasPoint) {
        Input::FeedPointerUp(ScreenPoint(canvasPoint));
        Frame();
    }
    void Tap(Vector2 canvasPoint) {
        PressAt(canvasPoint);
        ReleaseAt(canvasPoint);
    }
};

}  // namespace spire::testing
