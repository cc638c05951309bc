// How the scripted driver acts on widgets: the same calls a pointer or the keyboard would make.
#include "engine/automation/script_driver.h"
#include "engine/core/game_object.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_controls.h"
#include "engine/ui/ui_graphics.h"

namespace spire::script_targets {

namespace {

// The target's input field, or that of a frame object around one: its only child with a field.
ui::InputField* FieldOf(GameObject& target) {
    if (auto* own = target.GetComponent<ui::InputField>()) return own;
    ui::InputField* found = nullptr;
    for (Transform* child : target.GetTransform()->Children()) {
        auto* field = child->GetGameObject()->GetComponent<ui::InputField>();
        if (!field) continue;
        if (found) return nullptr;
        found = field;
    }
    return found;
}

}  // namespace

bool Click(GameObject* target, std::string& reason) {
    if (!target) {
        reason = "there is no such object";
        return false;
    }
    if (!target->ActiveInHierarchy()) {
        reason = "\"" + target->Name() + "\" is inactive";
        return false;
    }
    ui::Selectable* handler = ui::EventSystem::HandlerFor(target);
    // A disabled widget on the target itself: say so rather than "nothing to click".
    if (!handler) handler = target->GetComponent<ui::Selectable>();
    if (!handler || dynamic_cast<ui::Slider*>(handler)) {
        reason = "\"" + target->Name() + "\" has no button, toggle or input field to click";
        return false;
    }
    return ui::EventSystem::Click(handler, reason);
}

bool Type(GameObject* target, const std::string& text, std::string& reason) {
    ui::InputField* field = target ? FieldOf(*target) : nullptr;
    if (!field) {
        reason =
            target ? "\"" + target->Name() + "\" has no input field" : "there is no such object";
        return false;
    }
    if (!field->IsInteractable()) {
        reason = "the input field \"" + target->Name() + "\" is " +
                 (!target->ActiveInHierarchy() ? "inactive"
                  : !field->Enabled()          ? "disabled"
                                               : "not interactable");
        return false;
    }
    // Focus, replace the text, end the edit: what a person selecting, retyping and leaving does.
    ui::EventSystem* events = ui::EventSystem::Current();
    if (!events) {
        reason = "there is no engine to type into";
        return false;
    }
    events->SetFocus(field);
    field->SetText(text);
    field->EndEdit();
    return true;
}

bool Slide(GameObject* target, double value, std::string& reason) {
    auto* slider = target ? target->GetComponent<ui::Slider>() : nullptr;
    if (!slider) {
        reason = target ? "\"" + target->Name() + "\" has no slider" : "there is no such object";
        return false;
    }
    if (!slider->IsInteractable()) {
        reason = "the slider \"" + target->Name() + "\" is not interactable";
        return false;
    }
    slider->SetValue(static_cast<float>(value));
    return true;
}

std::optional<std::string> ReadText(GameObject* target) {
    if (!target) return std::nullopt;
    if (auto* label = target->GetComponent<ui::Text>()) return label->text;
    if (auto* field = target->GetComponent<ui::InputField>()) return field->DisplayText();
    if (auto* button = target->GetComponent<ui::Button>())
        if (ui::Text* caption = button->Caption()) return caption->text;
    if (auto* toggle = target->GetComponent<ui::Toggle>())
        if (ui::Text* caption = toggle->Caption()) return caption->text;
    return std::nullopt;
}

}  // namespace spire::script_targets
