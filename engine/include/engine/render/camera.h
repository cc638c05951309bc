#pragma once
// Orthographic 2D camera. Its object's position is the world point at the canvas centre;
// `orthographicSize` is half the visible height in world units. The camera on the object tagged
// "MainCamera" (the first found) is the one that draws the world and converts pointer positions.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire {

class Camera : public Component {
  public:
    SPIRE_COMPONENT(Camera)

    float orthographicSize = 5;
    Color backgroundColor = Color::FromRgb(0x203040);

    // The drawing camera, or nullptr when the scene has none.
    static Camera* Main();

    // Canvas pixels (top-left origin, y down, the logical screen) to world and back; depth 0.
    Vector3 ScreenToWorldPoint(Vector2 canvas) const;
    Vector2 WorldToScreenPoint(Vector3 world) const;
    float PixelsPerUnit() const;
};

}  // namespace spire
