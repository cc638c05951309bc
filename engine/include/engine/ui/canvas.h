#pragma once
// UI layout: canvases and the anchored rectangles of the objects under them.
//
// Canvas units: y up, origin at the canvas's lower-left corner. A screen-space canvas covers the
// logical screen (one unit is one canvas pixel) and is drawn over the world; a world-space canvas
// is a rectangle of `size` units centred on its object's world position, `worldScale` world
// units per canvas unit, drawn in the world pass (overhead names and bars follow their owner).
//
// Every object under a canvas is laid out inside its parent's rectangle by its RectTransform;
// an object without one fills its parent. The object's Transform local scale (x, y) scales its
// rectangle and its children about the pivot (a bar scaled to 0.3 in x shows 30%). The rest of
// the Transform (position, rotation) does not move UI objects. Main thread only.
#include <optional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/renderer.h"

namespace spire {
class GameObject;
}

namespace spire::ui {

class RectTransform : public Component {
  public:
    SPIRE_COMPONENT(RectTransform)

    // Corners of the anchor box as fractions of the parent's rectangle (0,0 lower-left).
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    // The point the object is placed by, as a fraction of its own rectangle.
    Vector2 pivot{0.5f, 0.5f};
    // Offset of the pivot from the anchor box's point at `pivot`, in canvas units.
    Vector2 anchoredPosition;
    // Size minus the anchor box's size: with point anchors this is the size itself.
    Vector2 sizeDelta{100, 100};

    // The object's RectTransform, added with the defaults above when it has none.
    static RectTransform* Of(GameObject* object);
    // Point anchors at `anchor` (pivot there too), placed at `position` with `size`.
    void SetPoint(Vector2 anchor, Vector2 position, Vector2 size);
    // Anchors at the parent's corners; the lower-left corner lies `offsetMin` from the parent's
    // lower-left, the upper-right `offsetMax` from its upper-right (a 10-unit inset on every side
    // is {10, 10}, {-10, -10}).
    void SetStretch(Vector2 offsetMin = {}, Vector2 offsetMax = {});

    // Rectangle of `object` in its root canvas's units (see above); nullopt when the object is not
    // under a canvas.
    static std::optional<Rect> CanvasRect(const GameObject* object);
    // The same rectangle in canvas pixels of the logical screen (top-left origin, y down), as the
    // render list and the pointer use them. A world-space canvas goes through the main camera;
    // nullopt when there is none or the object is not under a canvas.
    static std::optional<Rect> ScreenRect(const GameObject* object);
};

enum class RenderMode { ScreenSpace, WorldSpace };

// Maps canvas units to canvas pixels of the logical screen: x' = origin.x + x * scale.x,
// y' = origin.y - y * scale.y (the flip from y up to y down).
struct CanvasToScreen {
    Vector2 origin;
    Vector2 scale{1, 1};

    Vector2 Point(Vector2 canvasPoint) const {
        return {origin.x + canvasPoint.x * scale.x, origin.y - canvasPoint.y * scale.y};
    }
    Rect Apply(const Rect& canvasRect) const;
};

// Marks the root of a UI tree. A canvas under another canvas is laid out and drawn as part of
// the outer one. Screen-space canvases draw by `sortingOrder` (then creation order) over the
// world; world-space ones sort with the world's renderers by the same field.
class Canvas : public Renderer {
  public:
    SPIRE_COMPONENT(Canvas)

    Canvas();
    Canvas(const Canvas& other);
    ~Canvas() override;

    RenderMode renderMode = RenderMode::ScreenSpace;
    // World-space only: the canvas's size in canvas units and world units per canvas unit
    // (times the object's lossy scale).
    Vector2 size{100, 100};
    float worldScale = 0.01f;

    // The outermost canvas at or above `object`, or nullptr.
    static Canvas* RootOf(const GameObject* object);
    bool IsRoot() const;
    // The canvas's own rectangle in its units: (0, 0) to its width and height.
    Rect LocalRect() const;
    // Where the canvas lies on the logical screen; nullopt for a world-space canvas with no main
    // camera.
    std::optional<CanvasToScreen> ScreenMapping() const;

    // World pass: draws a root world-space canvas; a screen-space one is drawn by the screen pass.
    void Draw(WorldDrawContext& context) override;

    // Root canvases alive, in creation order.
    static std::vector<Canvas*> Roots();
    // Every canvas alive, root or not, in creation order.
    static const std::vector<Canvas*>& All();

    // Canvas pixels per unit of every screen-space canvas (the UI scale): at 2 a screen-space
    // canvas is half the screen's size in units, so its panels and texts show twice as large.
    // Kept within 0.25..4; a value outside or NaN is clamped (NaN gives 1).
    static void SetScreenScale(float scale);
    static float ScreenScale();
};

}  // namespace spire::ui
