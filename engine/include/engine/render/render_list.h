#pragma once
// The frame's picture as a list of draw commands in canvas pixels (origin top-left, y down, the
// canvas being the logical screen size). The engine fills it from the scene; a backend draws it,
// onto a window or into an off-screen surface, so both show the same picture.
#include <string>
#include <variant>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/image.h"

namespace spire {

// How an image is cut by its fill amount (health bars, cooldown overlays).
enum class FillMethod { None, Horizontal, Vertical, Radial360 };

// Textured quad: `dest` is the unrotated destination rectangle, rotated by `rotationDegrees`
// (counter-clockwise on screen) about its centre. `fill` in 0..1 keeps that share of the image,
// from the left (Horizontal), the bottom (Vertical) or clockwise from the top (Radial360).
struct DrawImage {
    ImagePtr image;
    int srcX = 0, srcY = 0, srcW = 0, srcH = 0;  // 0 width: the whole image
    Rect dest;
    float rotationDegrees = 0;
    Color tint;
    bool flipX = false;
    FillMethod fillMethod = FillMethod::None;
    float fill = 1;
};

// Solid or outlined rectangle, rotated about its centre like DrawImage.
struct DrawRect {
    Rect dest;
    Color color;
    bool filled = true;
    float rotationDegrees = 0;
    float outlineWidth = 1;
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// Text laid out inside `dest`: UTF-8, "\n" breaks lines, words wrap at the rectangle's width
// when `wrap` is set. `fontSize` is the line height in canvas pixels.
struct DrawText {
    std::string text;
    Rect dest;
    float fontSize = 32;
    Color color = Color::Black();
    TextAnchor anchor = TextAnchor::MiddleCenter;
    bool bold = false;
    bool wrap = true;
};

// Restricts the following commands to a rectangle until the next ClipPop (nested clips
// intersect). Used by input fields and scroll views.
struct ClipPush {
    Rect rect;
};
struct ClipPop {};

using DrawCommand = std::variant<DrawImage, DrawRect, DrawText, ClipPush, ClipPop>;

struct RenderList {
    int canvasWidth = 2960;
    int canvasHeight = 1440;
    Color clearColor = Color::FromRgb(0x203040);
    std::vector<DrawCommand> commands;

    void Clear() { commands.clear(); }
};

// Measures laid-out text, so widgets can size themselves; filled by the backend's font engine.
// Without one the engine estimates (0.55 em per character).
class TextMeasurer {
  public:
    virtual ~TextMeasurer() = default;
    // Width and height in canvas pixels of `text` at `fontSize` on one line.
    virtual Vector2 Measure(const std::string& text, float fontSize, bool bold) = 0;
};

}  // namespace spire
