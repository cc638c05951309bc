#pragma once
// Builds the frame's picture from the scene, after Engine::Tick:
//   1. the clear colour of the main camera (the list's default without one);
//   2. the world pass through the main camera: every active, enabled Renderer (sprites, rigs,
//      world-space canvases) ordered as renderer.h says;
//   3. the screen-space canvases over it, by sorting order, then creation order; widgets in
//      hierarchy order.
// Main thread only.
#include <string>

#include "engine/core/math.h"
#include "engine/render/render_list.h"

namespace spire {

// Replaces the list's commands with this frame's.
void BuildRenderList(RenderList& list);

// The backend's text measurer (not owned, must outlive its installation; nullptr removes it).
void SetTextMeasurer(TextMeasurer* measurer);
// Size of `text` on one line per "\n" at `fontSize`: the installed measurer's answer, or an
// estimate of 0.55 em per character and one font size per line.
Vector2 MeasureText(const std::string& text, float fontSize, bool bold = false);

}  // namespace spire
