#pragma once
// Layout and traversal of UI trees, shared by the draw passes, the event system and the layout
// queries.
#include <functional>
#include <optional>

#include "engine/core/math.h"
#include "engine/render/render_list.h"
#include "engine/ui/canvas.h"

namespace spire {
class Camera;
class GameObject;
}  // namespace spire

namespace spire::ui::detail {

// Where a UI object lies: its rectangle in its own space (origin at its pivot) and the map from
// that space to canvas units (scale, then offset).
struct Placement {
    Vector2 offset;
    Vector2 scale{1, 1};
    Rect local;

    Rect InCanvas() const;
};

Placement RootPlacement(const Canvas& canvas);
Placement ChildPlacement(const Placement& parent, const GameObject& child);
// Walks up to the root canvas; nullopt when `object` is under none.
std::optional<Placement> PlacementOf(const GameObject* object);

CanvasToScreen WorldMapping(const Canvas& canvas, const Camera& camera);
CanvasToScreen ScreenSpaceMapping();

// Visits the active objects of the canvas tree in drawing order with their screen rectangles.
void VisitCanvas(const Canvas& canvas, const CanvasToScreen& mapping,
                 const std::function<void(GameObject&, const Rect& screenRect)>& visit);

// Draws a root canvas's widgets into `list`.
void DrawCanvas(const Canvas& canvas, RenderList& list, const CanvasToScreen& mapping);

}  // namespace spire::ui::detail
