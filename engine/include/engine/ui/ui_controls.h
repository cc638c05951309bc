#pragma once
// The widgets a player acts on: Button, Toggle, Slider and InputField. The event system (see
// event_system.h) routes the pointer to them; the scripted driver acts on them through the same
// calls. Listeners run inside the exception boundary. Main thread only.
#include <string>

#include "engine/core/ref.h"
#include "engine/ui/ui_event.h"
#include "engine/ui/ui_graphics.h"

namespace spire::ui {

// A widget that takes the pointer over its own rectangle (with or without a graphic) and can be
// made non-interactable: it then still blocks the pointer but does nothing. Its state tints the
// graphics of its object and of the children below it: darker while pressed, dimmed while not
// interactable.
class Selectable : public UiBehaviour {
  public:
    Selectable();
    Selectable(const Selectable& other);

    bool interactable = true;

    // Active in the hierarchy, enabled and interactable.
    bool IsInteractable() const;
    bool IsPressed() const { return m_pressed; }
    bool IsRaycastTarget() const override { return true; }

    // --- called by the event system ---
    virtual void OnPointerDown(Vector2 /*screenPoint*/) {}
    virtual void OnDrag(Vector2 /*screenPoint*/) {}
    // A press and a release over this same widget.
    virtual void OnClick() {}
    // Focus arrived (InputField) or left.
    virtual void OnSelect() {}
    virtual void OnDeselect() {}
    void SetPressed(bool pressed) { m_pressed = pressed; }

    // The colour multiplier for the graphics of this object.
    Color Tint() const;

    void OnDisable() override { m_pressed = false; }

  protected:
    // "Button Canvas/Panel/Ok": names the widget in listener error lines.
    std::string Describe(const char* kind) const;

  private:
    bool m_pressed = false;
};

class Button : public Selectable {
  public:
    SPIRE_COMPONENT(Button)

    UiEvent<> onClick;

    // The label of the button: the first active Text on its object or below; nullptr if none.
    Text* Caption() const;

    // Runs the click listeners when interactable; false (and nothing runs) otherwise.
    bool Press();
    void OnClick() override { Press(); }
};

class Toggle : public Selectable {
  public:
    SPIRE_COMPONENT(Toggle)

    UiEvent<bool> onValueChanged;
    // Shown exactly while the toggle is on (the check mark), when set.
    Ref<Graphic> graphic;

    bool IsOn() const { return m_isOn; }
    // Listeners run when the state changes.
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    Text* Caption() const;

    void Awake() override { ShowGraphic(); }
    // Keeps a mark assigned later in step, before it draws.
    void DrawUi(UiDrawContext& /*context*/, const Rect& /*screenRect*/) override { ShowGraphic(); }
    void OnClick() override;

  private:
    void ShowGraphic();
    bool m_isOn = false;
};

// A horizontal slider, minimum on the left. Dragging sets the value from the pointer's place
// across the slider's rectangle.
class Slider : public Selectable {
  public:
    SPIRE_COMPONENT(Slider)

    UiEvent<float> onValueChanged;
    // Optional parts the slider places: the fill stretches from the left to the value, the handle
    // stands at the value.
    Ref<GameObject> fillRect;
    Ref<GameObject> handleRect;

    float Value() const { return m_value; }
    float MinValue() const { return m_minValue; }
    float MaxValue() const { return m_maxValue; }
    bool WholeNumbers() const { return m_wholeNumbers; }
    // The value is kept in range and, with whole numbers, rounded (halves to even); listeners run
    // when it changes. A NaN is ignored. A range whose ends are swapped still works.
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    void SetMinValue(float value);
    void SetMaxValue(float value);
    void SetWholeNumbers(bool whole);
    // 0..1 across the range.
    float NormalizedValue() const;
    void SetNormalizedValue(float t);

    void Awake() override { UpdateVisuals(); }
    // Places the fill and handle (parts assigned later catch up here, before they draw).
    void DrawUi(UiDrawContext& /*context*/, const Rect& /*screenRect*/) override {
        UpdateVisuals();
    }
    void OnPointerDown(Vector2 screenPoint) override { OnDrag(screenPoint); }
    void OnDrag(Vector2 screenPoint) override;

  private:
    float Constrain(float value) const;
    void Set(float value, bool notify);
    void UpdateVisuals();

    float m_value = 0;
    float m_minValue = 0;
    float m_maxValue = 1;
    bool m_wholeNumbers = false;
};

enum class ContentType { Standard, Password, IntegerNumber };

// A one-line text field. A click focuses it; while focused it takes the text typed each frame
// (Input::InputString), Backspace removes the last character, Enter or Escape ends the edit. It
// draws its text (or the placeholder when empty) inside its rectangle, clipped, with a caret
// while focused; a background is an Image on the same object.
class InputField : public Selectable {
  public:
    SPIRE_COMPONENT(InputField)

    UiEvent<std::string> onValueChanged;
    // When an edit ends: Enter, Escape, focus moving elsewhere, or the driver's type command.
    UiEvent<std::string> onEndEdit;

    std::string placeholder;
    // Most characters (code points) the text may hold; 0 for no limit.
    int characterLimit = 0;
    ContentType contentType = ContentType::Standard;
    float fontSize = 32;
    Color textColor = Color::Black();
    Color placeholderColor{0.2f, 0.2f, 0.2f, 0.5f};
    TextAnchor alignment = TextAnchor::MiddleLeft;
    float padding = 10;  // canvas units between the rectangle's edges and the text

    const std::string& GetText() const { return m_text; }
    // Control characters are dropped, an integer field keeps only what reads as a whole number
    // ('-' first, then digits) and the limit cuts the rest. Listeners run when the text changes.
    void SetText(const std::string& text);
    void SetTextWithoutNotify(const std::string& text);
    // What the field shows: the text, or one '*' per character for a password.
    std::string DisplayText() const;
    // Whether the event system's focus is on this field.
    bool IsFocused() const;

    // Typing while focused (the event system calls these once a frame).
    void AppendTyped(const std::string& utf8);
    void Backspace();
    // Ends the edit: the field loses focus and the end-edit listeners run.
    void EndEdit();

    void OnPointerDown(Vector2 screenPoint) override;
    void OnDeselect() override;
    void DrawUi(UiDrawContext& context, const Rect& screenRect) override;

  private:
    std::string Filter(const std::string& text, bool appending) const;
    void Assign(std::string text, bool notify);

    std::string m_text;
};

}  // namespace spire::ui
