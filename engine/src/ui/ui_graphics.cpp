/*
 * Turns text and images into draw commands appended to the context's list. Both multiply their
 * colour by the context's tint and add nothing when the result is fully transparent. An image with
 * a sprite becomes one DrawImage that carries the fill method, while one without is drawn as a
 * cut-down rectangle, or through a white pixel when the fill is radial.
 */
#include "engine/ui/ui_graphics.h"

#include <algorithm>
#include <cmath>

#include "engine/render/render_pass.h"

namespace spire::ui {

namespace {

// A white pixel, so plain-colour images can use the backend's radial fill.
ImagePtr WhitePixel() {
    static const ImagePtr pixel = std::make_shared<const spire::Image>(
        1, 1, std::vector<uint8_t>{255, 255, 255, 255}, "white");
    return pixel;
}

}  // namespace

Text::Text() {
    // Labels let the pointer through by default, so a raycast finds what lies beneath the text.
    raycastTarget = false;
}
Text::Text(std::string initialText) : text(std::move(initialText)) {
    raycastTarget = false;
}

Vector2 Text::PreferredSize() const {
    return MeasureText(text, fontSize, bold);
}

void Text::DrawUi(UiDrawContext& context, const Rect& screenRect) {
    const Color c = color * context.tint;
    if (text.empty() || c.a <= 0) return;
    context.List().commands.push_back(
        DrawText{text, screenRect, fontSize * context.UnitScale(), c, alignment, bold, wrap});
}

float Image::EffectiveFill() const {
    if (!(fillAmount >= 0)) return 0;  // negative or NaN
    return std::min(fillAmount, 1.f);
}

void Image::DrawUi(UiDrawContext& context, const Rect& screenRect) {
    const Color c = color * context.tint;
    if (c.a <= 0) return;
    // Without a fill method the fill amount is ignored, so an image with amount 0 is still drawn
    // whole.
    const float fill = fillMethod == FillMethod::None ? 1 : EffectiveFill();
    if (fill <= 0) return;
    auto& commands = context.List().commands;
    if (sprite && sprite->image) {
        commands.push_back(DrawImage{sprite->image, sprite->srcX, sprite->srcY, sprite->srcW,
                                     sprite->srcH, screenRect, 0, c, false, fillMethod, fill});
        return;
    }
    switch (fillMethod) {
        case FillMethod::None:
            commands.push_back(DrawRect{screenRect, c});
            break;
        case FillMethod::Horizontal:
            commands.push_back(
                DrawRect{{screenRect.x, screenRect.y, screenRect.w * fill, screenRect.h}, c});
            break;
        case FillMethod::Vertical:
            // Shifts the start so that the edge at y + h stays fixed: with y 0, h 100 and fill
            // 0.25 the rectangle starts at 75 and is 25 high.
            commands.push_back(DrawRect{{screenRect.x, screenRect.y + screenRect.h * (1 - fill),
                                         screenRect.w, screenRect.h * fill},
                                        c});
            break;
        case FillMethod::Radial360:
            commands.push_back(
                DrawImage{WhitePixel(), 0, 0, 0, 0, screenRect, 0, c, false, fillMethod, fill});
            break;
    }
}

}  // namespace spire::ui
