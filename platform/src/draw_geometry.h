#pragma once
// Pure geometry behind RenderListDrawer: fill cuts, rotation about a rectangle's centre and the
// radial fill's triangle fan. No SDL here, so it is tested on its own.
#include <array>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/render_list.h"

namespace spire::platform::detail {

// A point in canvas pixels with its texture coordinate (0..1 across the whole texture).
struct TexturedPoint {
    float x = 0, y = 0;
    float u = 0, v = 0;
};

// `p` rotated by `degrees` counter-clockwise on screen (y down) about `centre`.
Vector2 RotateOnScreen(Vector2 p, Vector2 centre, float degrees);

// The four corners of `dest` (top-left, top-right, bottom-right, bottom-left) rotated about its
// centre.
std::array<Vector2, 4> RotatedCorners(const Rect& dest, float degrees);

// Source region (texels) and destination (canvas pixels) of a Horizontal or Vertical fill cut,
// before rotation. The source keeps at least one texel so a 1-pixel image still draws.
struct FillCut {
    Rect src;
    Rect dest;
};
FillCut CutForFill(const Rect& src, const Rect& dest, FillMethod method, float fill, bool flipX);

// Triangles (three points each) of a Radial360 fill: the share `fill` of the quad, clockwise
// from the top, fanned from the centre; rotated about the centre of `dest`. The texture region
// `uv0`..`uv1` spans the quad, mirrored when `flipX`.
std::vector<TexturedPoint> RadialFillTriangles(const Rect& dest, float rotationDegrees, Vector2 uv0,
                                               Vector2 uv1, bool flipX, float fill);

// Intersection of two rectangles (y down); zero size when they do not overlap.
Rect Intersect(const Rect& a, const Rect& b);

}  // namespace spire::platform::detail
