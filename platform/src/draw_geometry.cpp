/*
 * Turns a partly filled, rotated or mirrored image into the rectangles and triangles to draw. Each
 * function depends on its arguments alone and keeps no state. Straight fills shorten the source
 * and destination rectangles together, before rotation. The radial fill instead walks the border
 * of a unit square, then maps each point to the destination, rotates it and gives it a texture
 * coordinate. Fill amounts outside 0..1 are clamped.
 */
#include "draw_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace spire::platform::detail {

namespace {
constexpr float kDegToRad = std::numbers::pi_v<float> / 180.f;

// Point on the unit square's border (0..1, y down) in the direction `degrees` clockwise from
// the top, seen from the centre.
Vector2 SquareBorderPoint(float degrees) {
    float a = degrees * kDegToRad;
    float dx = std::sin(a), dy = -std::cos(a);
    // Stretches the direction until its larger component reaches 0.5, which is the border. At 45
    // degrees both are about 0.707, so t is about 0.707 and the point is (1, 0), the top right
    // corner. Sine and cosine are never both zero, so the division holds.
    float t = 0.5f / std::max(std::fabs(dx), std::fabs(dy));
    return {0.5f + dx * t, 0.5f + dy * t};
}
}  // namespace

Vector2 RotateOnScreen(Vector2 p, Vector2 centre, float degrees) {
    // An unrotated point is returned exactly, free of the rounding that the sums below would add.
    if (degrees == 0) return p;
    float a = degrees * kDegToRad;
    float c = std::cos(a), s = std::sin(a);
    float dx = p.x - centre.x, dy = p.y - centre.y;
    // Counter-clockwise on screen is clockwise in y-down coordinates.
    return {centre.x + dx * c + dy * s, centre.y - dx * s + dy * c};
}

std::array<Vector2, 4> RotatedCorners(const Rect& dest, float degrees) {
    Vector2 centre = dest.Center();
    return {RotateOnScreen({dest.x, dest.y}, centre, degrees),
            RotateOnScreen({dest.x + dest.w, dest.y}, centre, degrees),
            RotateOnScreen({dest.x + dest.w, dest.y + dest.h}, centre, degrees),
            RotateOnScreen({dest.x, dest.y + dest.h}, centre, degrees)};
}

// The destination is cut to the exact share, the source to whole texels. With a source 10 wide, a
// destination 100 wide and a fill of 0.25, the destination becomes 25 wide and the source
// round(2.5) = 3. Any other fill method returns both rectangles uncut.
FillCut CutForFill(const Rect& src, const Rect& dest, FillMethod method, float fill, bool flipX) {
    float f = std::clamp(fill, 0.f, 1.f);
    FillCut cut{src, dest};
    if (method == FillMethod::Horizontal) {
        // The left share of what is shown: the source's right share when mirrored.
        cut.dest.w = dest.w * f;
        float w = std::max(1.f, std::round(src.w * f));
        // The one-texel minimum must not reach past a source that is itself narrower than one
        // texel.
        cut.src.w = std::min(w, src.w);
        // Mirroring puts the source's right end at the left. In the example above a source
        // starting at x = 0 is read from x = 7.
        if (flipX) cut.src.x = src.x + src.w - cut.src.w;
    } else if (method == FillMethod::Vertical) {
        // The bottom share.
        cut.dest.h = dest.h * f;
        // Keeps the bottom edge in place: a destination at y = 10 and 40 high, filled to 0.25,
        // becomes 10 high at y = 40.
        cut.dest.y = dest.y + dest.h - cut.dest.h;
        float h = std::max(1.f, std::round(src.h * f));
        cut.src.h = std::min(h, src.h);
        cut.src.y = src.y + src.h - cut.src.h;
    }
    return cut;
}

// A fill of 0.5 ends at 180 degrees, giving spokes at 0, 45, 135 and 180 and so three triangles,
// nine points. A full fill gives five triangles. No fill gives an empty list.
std::vector<TexturedPoint> RadialFillTriangles(const Rect& dest, float rotationDegrees, Vector2 uv0,
                                               Vector2 uv1, bool flipX, float fill) {
    std::vector<TexturedPoint> out;
    float f = std::clamp(fill, 0.f, 1.f);
    if (f <= 0) return out;
    float end = 360.f * f;

    // Angles of the fan's spokes: the start, every corner passed, the end.
    std::vector<float> angles{0.f};
    // The corners lie at these angles whatever the shape of `dest`, since angles are measured in
    // the unit square and stretched afterwards. Without a spoke at each corner passed, a triangle
    // would cut that corner off.
    for (float corner : {45.f, 135.f, 225.f, 315.f}) {
        if (corner < end) angles.push_back(corner);
    }
    angles.push_back(end);

    Vector2 centre = dest.Center();
    auto toPoint = [&](Vector2 unit) {
        Vector2 p{dest.x + unit.x * dest.w, dest.y + unit.y * dest.h};
        p = RotateOnScreen(p, centre, rotationDegrees);
        // Only the texture is mirrored; the filled part still grows clockwise. The coordinates
        // come from the unrotated point, so the picture turns with the quad.
        float s = flipX ? 1.f - unit.x : unit.x;
        return TexturedPoint{p.x, p.y, uv0.x + s * (uv1.x - uv0.x),
                             uv0.y + unit.y * (uv1.y - uv0.y)};
    };
    TexturedPoint hub = toPoint({0.5f, 0.5f});
    for (size_t i = 0; i + 1 < angles.size(); ++i) {
        if (angles[i + 1] - angles[i] <= 0) continue;
        out.push_back(hub);
        out.push_back(toPoint(SquareBorderPoint(angles[i])));
        out.push_back(toPoint(SquareBorderPoint(angles[i + 1])));
    }
    return out;
}

Rect Intersect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    // Rectangles that merely share an edge count as not overlapping.
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace spire::platform::detail
