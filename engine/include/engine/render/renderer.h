#pragma once
// Components that draw in the world (sprites, the character rig, world-space canvases). Every
// Renderer is known to the frame's draw pass from construction to destruction; the pass draws the
// active and enabled ones, ordered by sorting order, then depth (farther first), then height
// (higher on screen first, so lower objects stand in front). Main thread only.
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_list.h"

namespace spire {

class Camera;

// What a renderer needs to put itself on the canvas.
class WorldDrawContext {
  public:
    WorldDrawContext(RenderList& list, const Camera& camera) : m_list(list), m_camera(camera) {}
    RenderList& List() { return m_list; }
    const Camera& GetCamera() const { return m_camera; }
    // World point to canvas pixels (top-left origin, y down).
    Vector2 WorldToCanvas(Vector3 world) const;
    // Canvas pixels per world unit at the camera's zoom.
    float PixelsPerUnit() const;

  private:
    RenderList& m_list;
    const Camera& m_camera;
};

class Renderer : public Component {
  public:
    Renderer();
    Renderer(const Renderer& other);
    ~Renderer() override;

    int sortingOrder = 0;

    // Appends this renderer's draw commands. Called only while active and enabled.
    virtual void Draw(WorldDrawContext& context) = 0;

    // Every renderer alive, in creation order.
    static const std::vector<Renderer*>& All();
};

}  // namespace spire
