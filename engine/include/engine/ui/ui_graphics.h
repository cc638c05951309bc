#pragma once
// The drawn parts of the UI: the base of every widget, and the two graphics, Text (a label) and
// Image (a sprite or a plain colour, with a fill amount for bars and cooldowns). A widget draws
// only while its object is active and the component is enabled; widgets under a canvas draw in
// hierarchy order (parents before children, siblings in order, components in the order added).
// Main thread only.
#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/render/render_list.h"
#include "engine/ui/canvas.h"

namespace spire::ui {

// What a widget needs to draw itself: the list and where its canvas lies on the screen.
class UiDrawContext {
  public:
    UiDrawContext(RenderList& list, const CanvasToScreen& mapping)
        : m_list(list), m_mapping(mapping) {}
    RenderList& List() { return m_list; }
    const CanvasToScreen& Mapping() const { return m_mapping; }
    // Canvas pixels per canvas unit, for font sizes and outlines.
    float UnitScale() const {
        return m_mapping.scale.y < 0 ? -m_mapping.scale.y : m_mapping.scale.y;
    }
    // Colour multiplier of the selectable on the object being drawn (pressed, not interactable).
    Color tint = Color::White();

  private:
    RenderList& m_list;
    const CanvasToScreen& m_mapping;
};

// Base of every widget. A widget that draws overrides DrawUi; one that takes the pointer says so
// in IsRaycastTarget.
class UiBehaviour : public Component {
  public:
    // Appends draw commands for the object's rectangle `screenRect` (canvas pixels, y down).
    virtual void DrawUi(UiDrawContext& /*context*/, const Rect& /*screenRect*/) {}
    // Whether a pointer over the object's rectangle stops at this widget.
    virtual bool IsRaycastTarget() const { return false; }
};

// A widget with a colour that may block the pointer.
class Graphic : public UiBehaviour {
  public:
    Color color = Color::White();
    bool raycastTarget = true;

    bool IsRaycastTarget() const override { return raycastTarget; }
};

class Text : public Graphic {
  public:
    SPIRE_COMPONENT(Text)

    Text();
    explicit Text(std::string initialText);

    std::string text;
    float fontSize = 32;  // line height in canvas units
    TextAnchor alignment = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;

    // Width and height of the text on one line per "\n", in canvas units.
    Vector2 PreferredSize() const;

    void DrawUi(UiDrawContext& context, const Rect& screenRect) override;
};

class Image : public Graphic {
  public:
    SPIRE_COMPONENT(Image)

    // No sprite: a rectangle of plain `color`.
    SpritePtr sprite;
    // Share of the image shown, 0..1, cut as `fillMethod` says; with FillMethod::None the whole
    // image shows whatever the amount.
    float fillAmount = 1;
    FillMethod fillMethod = FillMethod::None;

    // The fill amount as drawn: clamped to 0..1, NaN as 0.
    float EffectiveFill() const;

    void DrawUi(UiDrawContext& context, const Rect& screenRect) override;
};

}  // namespace spire::ui
