/*
 * Finds the widget under the pointer and turns mouse and keyboard state into calls on it. A
 * raycast goes through the root canvases from the top one down, and HandlerFor then climbs from
 * the object hit to the Selectable that takes the input. A frame has two halves: BeforeUpdate
 * notes what a press landed on before the Updates can change the scene, and AfterUpdate delivers
 * typing first and pointer events second. The press target, the pressed widget and the focused
 * field are kept as Refs between frames, so each is fetched with Get() and tested before use.
 */
#include "engine/ui/event_system.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/core/time.h"
#include "engine/render/camera.h"
#include "engine/render/renderer.h"
#include "engine/ui/canvas.h"
#include "engine/ui/ui_controls.h"
#include "ui/ui_layout.h"

namespace spire::ui {

namespace {

// Root canvases from the one drawn last (on top) to the one drawn first.
std::vector<Canvas*> CanvasesTopFirst() {
    std::vector<Canvas*> screen, world;
    for (Canvas* canvas : Canvas::All()) {
        if (!canvas->IsActiveAndEnabled() || !canvas->IsRoot()) continue;
        (canvas->renderMode == RenderMode::ScreenSpace ? screen : world).push_back(canvas);
    }
    // Drawing sorts stably by sorting order, so among equals the later one is on top.
    auto topFirst = [](std::vector<Canvas*>& list) {
        // Reversing first lets the stable sort keep later canvases ahead among equals. With orders
        // A=1, B=0, C=0 the list becomes C, B, A and then sorts to A, C, B, so C is tried before
        // B.
        std::reverse(list.begin(), list.end());
        std::stable_sort(list.begin(), list.end(), [](const Canvas* a, const Canvas* b) {
            return a->sortingOrder > b->sortingOrder;
        });
    };
    topFirst(screen);
    topFirst(world);
    // Screen-space canvases come ahead of world canvases whatever their sorting orders, since the
    // two lists are sorted separately.
    screen.insert(screen.end(), world.begin(), world.end());
    return screen;
}

bool TakesPointer(const GameObject& object) {
    bool takes = false;
    object.ForEachComponent<UiBehaviour>([&](const UiBehaviour* widget) {
        takes = takes || (widget->Enabled() && widget->IsRaycastTarget());
    });
    return takes;
}

}  // namespace

// Creates the system on first use, and the engine owns it from then on. Returns null when there is
// no current engine, so callers have to test the result.
EventSystem* EventSystem::Current() {
    if (!Engine::HasCurrent()) return nullptr;
    Engine& engine = Engine::Current();
    if (auto* existing = engine.GetSystem<EventSystem>()) return existing;
    return engine.InstallSystem(std::make_unique<EventSystem>());
}

GameObject* EventSystem::RaycastAt(Vector2 screenPoint) {
    for (Canvas* canvas : CanvasesTopFirst()) {
        auto mapping = canvas->ScreenMapping();
        if (!mapping) continue;
        GameObject* hit = nullptr;
        // The visit follows drawing order, so each match overwrites the one before and the object
        // left in `hit` is the topmost. Stopping at the first match would return the one
        // underneath.
        detail::VisitCanvas(*canvas, *mapping, [&](GameObject& object, const Rect& rect) {
            if (rect.Contains(screenPoint) && TakesPointer(object)) hit = &object;
        });
        if (hit) return hit;
    }
    return nullptr;
}

bool EventSystem::IsPointerOverUI() {
    return RaycastAt(Input::MousePosition()) != nullptr;
}

// The nearest object with an enabled Selectable wins, up to and including the root canvas. Only
// Enabled() is tested, so a widget that is not interactable still catches the pointer and keeps it
// from the widgets above it in the tree.
Selectable* EventSystem::HandlerFor(GameObject* object) {
    Canvas* root = Canvas::RootOf(object);
    for (const Transform* t = object ? object->GetTransform() : nullptr; t; t = t->Parent()) {
        Selectable* found = nullptr;
        t->GetGameObject()->ForEachComponent<Selectable>([&](Selectable* selectable) {
            if (!found && selectable->Enabled()) found = selectable;
        });
        if (found) return found;
        if (root && t->GetGameObject() == root->GetGameObject()) break;
    }
    return nullptr;
}

bool EventSystem::Click(Selectable* target, std::string& reason) {
    if (!target || !target->GetGameObject()) {
        reason = "there is no widget to click";
        return false;
    }
    const std::string& name = target->GetGameObject()->Name();
    if (!target->GetGameObject()->ActiveInHierarchy())
        reason = "\"" + name + "\" is inactive";
    else if (!target->Enabled())
        reason = "the " + std::string(target->TypeName()) + " of \"" + name + "\" is disabled";
    else if (!target->interactable)
        reason =
            "the " + std::string(target->TypeName()) + " of \"" + name + "\" is not interactable";
    // The chain above only words the reason; this test alone decides whether the click goes
    // through.
    if (!target->IsInteractable()) return false;

    // What a press and a release over the widget do.
    EventSystem* events = Current();
    auto* field = dynamic_cast<InputField*>(target);
    // `field` is null unless the target is an InputField, so clicking another kind of widget ends
    // the current edit, as a real press would.
    if (events && events->Focused() != field) events->SetFocus(field);
    target->OnClick();
    return true;
}

InputField* EventSystem::Focused() const {
    return m_focused.Get();
}

void EventSystem::SetFocus(InputField* field) {
    InputField* old = Focused();
    if (old == field) return;
    // The new focus is stored before the callbacks run, so an onEndEdit listener already finds the
    // old field unfocused, and an EndEdit call from there does nothing.
    m_focused = field ? field->SelfRef<InputField>() : Ref<InputField>();
    if (old) old->OnDeselect();
    if (field) field->OnSelect();
}

void EventSystem::BeforeUpdate() {
    if (!Input::GetMouseButtonDown(0)) return;
    GameObject* hit = RaycastAt(Input::MousePosition());
    Selectable* handler = hit ? HandlerFor(hit) : nullptr;
    m_pressTarget = handler ? handler->SelfRef<Selectable>() : Ref<Selectable>();
    // The frame number marks the target as belonging to this press. It is stored for a press on
    // nothing too, so that HandlePointer takes the empty target as a miss instead of casting
    // again.
    m_pressFrame = Time::FrameCount();
}

void EventSystem::AfterUpdate(float /*deltaSeconds*/) {
    // Keys first: what was typed this frame belongs to the field focused as it was typed, even
    // when a press in the same frame moves the focus on.
    HandleKeyboard();
    HandlePointer();
}

void EventSystem::HandlePointer() {
    const Vector2 point = Input::MousePosition();
    if (Input::GetMouseButtonDown(0)) {
        // Taken before the Updates when this system already ran then (not in the frame that
        // installed it); a target destroyed or hidden since takes nothing.
        Selectable* handler = nullptr;
        if (m_pressFrame == Time::FrameCount()) {
            handler = m_pressTarget.Get();
            if (handler && !handler->GetGameObject()->ActiveInHierarchy()) handler = nullptr;
        } else if (GameObject* hit = RaycastAt(point)) {
            handler = HandlerFor(hit);
        }
        m_pressTarget.Reset();
        // A press anywhere but on the focused field ends its edit.
        if (Focused() && Focused() != handler) SetFocus(nullptr);
        if (Selectable* previous = m_pressed.Get()) previous->SetPressed(false);
        // Kept even when the widget is not interactable. Dragging and releasing test that again,
        // so a widget that becomes interactable while held can still be clicked.
        m_pressed = handler ? handler->SelfRef<Selectable>() : Ref<Selectable>();
        if (handler && handler->IsInteractable()) {
            handler->SetPressed(true);
            handler->OnPointerDown(point);
        }
    } else if (Input::GetMouseButton(0)) {
        if (Selectable* pressed = m_pressed.Get(); pressed && pressed->IsInteractable())
            pressed->OnDrag(point);
    }
    // Not an else branch, because a press and its release can fall in the same frame and must then
    // both be handled.
    if (Input::GetMouseButtonUp(0)) {
        Selectable* pressed = m_pressed.Get();
        m_pressed.Reset();
        if (!pressed) return;
        pressed->SetPressed(false);
        GameObject* hit = RaycastAt(point);
        // Handlers are compared rather than the objects hit, so pressing a button's edge and
        // releasing over a child of it still clicks, while releasing elsewhere cancels.
        if (hit && HandlerFor(hit) == pressed && pressed->IsInteractable()) pressed->OnClick();
    }
}

void EventSystem::HandleKeyboard() {
    InputField* field = Focused();
    if (!field) return;
    if (!field->IsInteractable()) {
        SetFocus(nullptr);
        return;
    }
    // The order matters when several keys arrive in one frame: with "ab" in the field, Backspace
    // and a typed "c" give "ac". Ending the edit comes last so that onEndEdit gets the text with
    // this frame's typing. Escape keeps the text just as Enter does.
    if (Input::GetKeyDown(Key::Backspace)) field->Backspace();
    if (!Input::InputString().empty()) field->AppendTyped(Input::InputString());
    if (Input::GetKeyDown(Key::Enter) || Input::GetKeyDown(Key::Escape)) field->EndEdit();
}

}  // namespace spire::ui
