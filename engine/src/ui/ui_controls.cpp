/*
 * Implements the shared widget state of Selectable and the behaviour of buttons, toggles and
 * sliders built on it. The notifying setters of toggle and slider ignore a value equal to the
 * current one; otherwise they store it, update the visuals and only then raise the event, so
 * listeners find the widget up to date. The WithoutNotify setters change the state and visuals
 * without the event.
 */
#include "engine/ui/ui_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"

namespace spire::ui {

// --- Selectable ---

Selectable::Selectable() {
    // Called for its side effect: it installs the event system if the current engine has none, so
    // that input can reach the widget.
    EventSystem::Current();
}
// The pressed state is left out of the copy, since the pointer is holding the original.
Selectable::Selectable(const Selectable& other)
    : UiBehaviour(other), interactable(other.interactable) {
    EventSystem::Current();
}

bool Selectable::IsInteractable() const {
    return interactable && IsActiveAndEnabled();
}

Color Selectable::Tint() const {
    if (!interactable) return {0.78f, 0.78f, 0.78f, 0.5f};
    if (m_pressed) return {0.78f, 0.78f, 0.78f, 1};
    return Color::White();
}

// Builds the label passed along with events by putting each ancestor's name in front, as in
// "Button Canvas/Menu/Play".
std::string Selectable::Describe(const char* kind) const {
    std::string path;
    for (const Transform* t = GetTransform(); t; t = t->Parent())
        path = t->GetGameObject()->Name() + (path.empty() ? "" : "/") + path;
    return std::string(kind) + " " + path;
}

// --- Button ---

Text* Button::Caption() const {
    return GetGameObject() ? GetGameObject()->GetComponentInChildren<Text>() : nullptr;
}

bool Button::Press() {
    if (!IsInteractable()) return false;
    onClick.InvokeAs(Describe("Button"));
    return true;
}

// --- Toggle ---

void Toggle::SetIsOn(bool on) {
    if (on == m_isOn) return;
    SetIsOnWithoutNotify(on);
    onValueChanged.InvokeAs(Describe("Toggle"), on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    m_isOn = on;
    ShowGraphic();
}

Text* Toggle::Caption() const {
    return GetGameObject() ? GetGameObject()->GetComponentInChildren<Text>() : nullptr;
}

void Toggle::OnClick() {
    if (IsInteractable()) SetIsOn(!m_isOn);
}

void Toggle::ShowGraphic() {
    if (Graphic* mark = graphic.Get()) mark->SetEnabled(m_isOn);
}

// --- Slider ---

float Slider::Constrain(float value) const {
    // The bounds are put in order because std::clamp requires lo <= hi and a slider may run
    // backwards. Clamping follows rounding so that the range wins: 2.6 in 0 to 2.5 rounds to 3 and
    // ends as 2.5, even with whole numbers on.
    const float lo = std::min(m_minValue, m_maxValue), hi = std::max(m_minValue, m_maxValue);
    if (m_wholeNumbers) value = static_cast<float>(RoundHalfEvenF(value));
    return std::clamp(value, lo, hi);
}

void Slider::Set(float value, bool notify) {
    // NaN would pass through the clamp and compare unequal to everything, so it would be stored as
    // the value.
    if (std::isnan(value)) return;
    const float constrained = Constrain(value);
    if (constrained == m_value) return;
    m_value = constrained;
    UpdateVisuals();
    if (notify) onValueChanged.InvokeAs(Describe("Slider"), m_value);
}

void Slider::SetValue(float value) {
    Set(value, true);
}
void Slider::SetValueWithoutNotify(float value) {
    Set(value, false);
}

void Slider::SetMinValue(float value) {
    if (std::isnan(value)) return;
    m_minValue = value;
    Set(m_value, true);
    // Needed because Set returns early when the value still fits. With value 5 in 0 to 10, raising
    // the minimum to 5 leaves the value alone but moves its normalized position from 0.5 to 0.
    UpdateVisuals();
}

void Slider::SetMaxValue(float value) {
    if (std::isnan(value)) return;
    m_maxValue = value;
    Set(m_value, true);
    UpdateVisuals();
}

void Slider::SetWholeNumbers(bool whole) {
    m_wholeNumbers = whole;
    Set(m_value, true);
}

float Slider::NormalizedValue() const {
    if (m_maxValue == m_minValue) return 0;
    // Also holds for a reversed range: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
    return std::clamp((m_value - m_minValue) / (m_maxValue - m_minValue), 0.f, 1.f);
}

void Slider::SetNormalizedValue(float t) {
    if (std::isnan(t)) return;
    t = std::clamp(t, 0.f, 1.f);
    SetValue(m_minValue + (m_maxValue - m_minValue) * t);
}

void Slider::OnDrag(Vector2 screenPoint) {
    auto rect = RectTransform::ScreenRect(GetGameObject());
    if (!rect || rect->w <= 0) return;
    // A rect at x 100 with width 200 and the pointer at 150 gives 0.25. Points beyond either end
    // are clamped, so a drag may leave the slider.
    SetNormalizedValue((screenPoint.x - rect->x) / rect->w);
}

void Slider::UpdateVisuals() {
    const float t = NormalizedValue();
    if (GameObject* fill = fillRect.Get()) {
        RectTransform* rt = fill->GetComponent<RectTransform>();
        if (!rt) {  // a bare fill object spans the slider's height
            rt = fill->AddComponent<RectTransform>();
            rt->SetStretch();
        }
        // The fill stretches from the start to t, while the handle below has both anchors at t and
        // so moves without stretching.
        rt->anchorMin.x = 0;
        rt->anchorMax.x = t;
    }
    if (GameObject* handle = handleRect.Get()) {
        RectTransform* rt = RectTransform::Of(handle);
        rt->anchorMin.x = rt->anchorMax.x = t;
    }
}

}  // namespace spire::ui
