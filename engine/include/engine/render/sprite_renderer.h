#pragma once
// Draws a sprite in the world at its object's transform: position, rotation and lossy scale.
// The sprite's pivot (0..1 of its region, y up: (0.5, 0) is the bottom centre) stands on the
// object's position; its size is the region's pixels divided by its pixelsPerUnit, in world
// units. Main thread only.
#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"

namespace spire {

class SpriteRenderer : public Renderer {
  public:
    SPIRE_COMPONENT(SpriteRenderer)

    SpriteRenderer() = default;
    explicit SpriteRenderer(SpritePtr initialSprite) : sprite(std::move(initialSprite)) {}

    SpritePtr sprite;  // none: nothing is drawn
    Color color = Color::White();
    bool flipX = false;  // mirrored about the pivot

    void Draw(WorldDrawContext& context) override;
};

}  // namespace spire
