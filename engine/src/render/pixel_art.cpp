/*
 * Draws pixel art in memory on an RGBA canvas and turns the result into an image. Shapes end in
 * Set, which overwrites and ignores points off the canvas, so callers may draw partly outside;
 * Blend is the path that mixes with what lies below. Outline and ShadeEdges work on pixels already
 * drawn, so they come after the shapes they treat. The colour helpers supply the matching dark and
 * light tones.
 */
#include "engine/render/pixel_art.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace spire {
namespace {
constexpr int kMaxSide = 4096;
constexpr Rgba8 kShadowTone = Rgba8::Hex(0x1c1436);  // cool purple shadows
constexpr Rgba8 kLightTone = Rgba8::Hex(0xfff2d0);   // warm highlights

// The difference is computed as int and may be negative. t must lie in 0 to 1 for the result to
// fit a byte; Mix clamps it first.
uint8_t Lerp(uint8_t a, uint8_t b, float t) {
    return static_cast<uint8_t>(std::lround(a + (b - a) * t));
}
}  // namespace

Rgba8 Rgba8::Mix(Rgba8 a, Rgba8 b, float t) {
    t = std::clamp(t, 0.f, 1.f);
    return {Lerp(a.r, b.r, t), Lerp(a.g, b.g, t), Lerp(a.b, b.b, t), Lerp(a.a, b.a, t)};
}

// Negative amounts go towards the shadow tone, positive ones towards the highlight: -0.3 mixes in
// 30 percent shadow. Copying the alpha into the target keeps the opacity unchanged.
Rgba8 Rgba8::Shaded(float amount) const {
    amount = std::clamp(amount, -1.f, 1.f);
    Rgba8 toward = amount < 0 ? kShadowTone : kLightTone;
    toward.a = a;
    return Mix(*this, toward, std::fabs(amount));
}

// The light step is weaker than the dark one: depth 0.5 goes 0.5 of the way to the shadow tone but
// 0.35 of the way to the highlight.
ColorRamp ColorRamp::From(Rgba8 base, float depth) {
    return {base.Shaded(-depth), base, base.Shaded(depth * 0.7f)};
}

// The size is checked before anything is allocated, which caps the buffer at 4096 x 4096 x 4
// bytes. Zero filling makes a new canvas fully transparent.
PixelCanvas::PixelCanvas(int width, int height) : m_width(width), m_height(height) {
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide)
        throw std::invalid_argument("pixel canvas size out of range: " + std::to_string(width) +
                                    "x" + std::to_string(height));
    m_pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
}

// Points outside yield a default colour, so neighbour lookups need no bounds check. Pixels are
// stored row by row: on a canvas 8 wide, (2, 1) starts at byte (1 * 8 + 2) * 4 = 40.
Rgba8 PixelCanvas::At(int x, int y) const {
    if (!Contains(x, y)) return {};
    const uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void PixelCanvas::Set(int x, int y, Rgba8 color) {
    if (!Contains(x, y)) return;
    uint8_t* p = &m_pixels[(static_cast<size_t>(y) * m_width + x) * 4];
    p[0] = color.r;
    p[1] = color.g;
    p[2] = color.b;
    p[3] = color.a;
}

// Source-over blending with colours not premultiplied by alpha. Dividing by the resulting alpha
// keeps the colour true: over a fully transparent pixel the source colour comes out unchanged, not
// darkened.
void PixelCanvas::Blend(int x, int y, Rgba8 color) {
    if (!Contains(x, y) || color.a == 0) return;
    const Rgba8 under = At(x, y);
    const float sa = color.a / 255.f;
    const float da = under.a / 255.f;
    const float outA = sa + da * (1 - sa);
    if (outA <= 0) return;
    auto channel = [&](uint8_t s, uint8_t d) {
        return static_cast<uint8_t>(std::lround((s * sa + d * da * (1 - sa)) / outA));
    };
    Set(x, y,
        {channel(color.r, under.r), channel(color.g, under.g), channel(color.b, under.b),
         static_cast<uint8_t>(std::lround(outA * 255))});
}

void PixelCanvas::Clear(Rgba8 color) {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) Set(x, y, color);
}

// Clipping before the loop means an oversized rectangle costs no more than its visible part: x =
// -2 with w = 5 fills columns 0 to 2. Zero or negative sizes fill nothing.
void PixelCanvas::FillRect(int x, int y, int w, int h, Rgba8 color) {
    const int x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int x1 = std::min(x + w, m_width), y1 = std::min(y + h, m_height);
    for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) Set(xx, yy, color);
}

// The border lies inside the rectangle, with its last column at x + w - 1. Corners are written
// twice, which is harmless because Set overwrites.
void PixelCanvas::StrokeRect(int x, int y, int w, int h, Rgba8 color) {
    if (w < 1 || h < 1) return;
    FillRect(x, y, w, 1, color);
    FillRect(x, y + h - 1, w, 1, color);
    FillRect(x, y, 1, h, color);
    FillRect(x + w - 1, y, 1, h, color);
}

void PixelCanvas::FillCircle(float cx, float cy, float radius, Rgba8 color) {
    FillEllipse(cx, cy, radius, radius, color);
}

void PixelCanvas::FillEllipse(float cx, float cy, float rx, float ry, Rgba8 color) {
    if (rx <= 0 || ry <= 0) return;
    // A pixel belongs to the shape when its centre lies inside.
    const int x0 = static_cast<int>(std::floor(cx - rx)), x1 = static_cast<int>(std::ceil(cx + rx));
    // Bounds are rounded outwards, so the box may hold pixels outside the shape; the test below
    // rejects them.
    const int y0 = static_cast<int>(std::floor(cy - ry)), y1 = static_cast<int>(std::ceil(cy + ry));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // Scales the offset so the ellipse becomes a unit circle. With centre (2, 2) and both
            // radii 1, the pixel centres at 1.5 and 2.5 pass, which fills a 2 by 2 block.
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / ry;
            if (dx * dx + dy * dy <= 1.f) Set(x, y, color);
        }
}

// Bresenham's line, both end points included. Keeping dy negative lets one error term serve all
// directions. From (0, 0) to (3, 1) it sets (0, 0), (1, 0), (2, 1) and (3, 1).
void PixelCanvas::Line(int x0, int y0, int x1, int y1, Rgba8 color) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Set(x0, y0, color);
        if (x0 == x1 && y0 == y1) break;
        // Both tests must use this one value taken before err changes, so that a single step can
        // move in x and y together.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void PixelCanvas::ThickLine(int x0, int y0, int x1, int y1, int thickness, Rgba8 color) {
    if (thickness < 1) return;
    // Widen across the main direction of the line.
    const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
    // Centres the strands on the line: thickness 3 gives offsets -1 to 1. An even thickness has
    // its extra strand on the positive side, so 4 gives -1 to 2.
    const int first = -(thickness - 1) / 2;
    for (int i = first; i < first + thickness; ++i) {
        if (steep)
            Line(x0 + i, y0, x1 + i, y1, color);
        else
            Line(x0, y0 + i, x1, y1 + i, color);
    }
}

void PixelCanvas::Outline(Rgba8 color, Diagonals diagonals) {
    // Neighbours are read from this snapshot. Reading the canvas being drawn would count fresh
    // outline pixels as shape and let the outline spread.
    const PixelCanvas before = *this;
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if (!before.At(x, y).IsTransparent()) continue;
            bool touches =
                !before.At(x - 1, y).IsTransparent() || !before.At(x + 1, y).IsTransparent() ||
                !before.At(x, y - 1).IsTransparent() || !before.At(x, y + 1).IsTransparent();
            if (!touches && diagonals == Diagonals::Yes)
                touches = !before.At(x - 1, y - 1).IsTransparent() ||
                          !before.At(x + 1, y - 1).IsTransparent() ||
                          !before.At(x - 1, y + 1).IsTransparent() ||
                          !before.At(x + 1, y + 1).IsTransparent();
            if (touches) Set(x, y, color);
        }
}

// Recolours the pixels that equal region: dark on right and bottom edges, light on left and top
// ones, base inside. In a 3 by 3 block that makes five dark, three light and one base pixel.
void PixelCanvas::ShadeEdges(Rgba8 region, const ColorRamp& ramp) {
    // Without the copy, a recoloured pixel would no longer equal region and its neighbours would
    // be taken for edges.
    const PixelCanvas before = *this;
    auto inside = [&](int x, int y) { return before.Contains(x, y) && before.At(x, y) == region; };
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) {
            if (!inside(x, y)) continue;
            // Dark is tested first, so it wins where a pixel is an edge on both sides, as in a
            // line one pixel wide.
            if (!inside(x + 1, y) || !inside(x, y + 1))
                Set(x, y, ramp.dark);
            else if (!inside(x - 1, y) || !inside(x, y - 1))
                Set(x, y, ramp.light);
            else
                Set(x, y, ramp.base);
        }
}

void PixelCanvas::Replace(Rgba8 from, Rgba8 to) {
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x)
            if (At(x, y) == from) Set(x, y, to);
}

// Opaque pixels overwrite and skip the blending arithmetic, translucent ones are blended, and
// fully transparent ones leave the target alone. x and y may be negative.
void PixelCanvas::Blit(const PixelCanvas& source, int x, int y) {
    for (int sy = 0; sy < source.m_height; ++sy)
        for (int sx = 0; sx < source.m_width; ++sx) {
            const Rgba8 c = source.At(sx, sy);
            if (c.a == 255)
                Set(x + sx, y + sy, c);
            else if (c.a > 0)
                Blend(x + sx, y + sy, c);
        }
}

PixelCanvas PixelCanvas::FlippedX() const {
    PixelCanvas out(m_width, m_height);
    for (int y = 0; y < m_height; ++y)
        for (int x = 0; x < m_width; ++x) out.Set(m_width - 1 - x, y, At(x, y));
    return out;
}

PixelCanvas PixelCanvas::Upscaled(int factor) const {
    // The factor is limited before the multiplications are evaluated, so with sides of at most
    // 4096 the products cannot overflow.
    if (factor < 1 || factor > 64 || m_width * factor > kMaxSide || m_height * factor > kMaxSide)
        throw std::invalid_argument("pixel canvas upscale factor out of range: " +
                                    std::to_string(factor));
    PixelCanvas out(m_width * factor, m_height * factor);
    // Integer division repeats each source pixel as a square: at factor 3, output columns 3 to 5
    // read source column 1.
    for (int y = 0; y < out.m_height; ++y)
        for (int x = 0; x < out.m_width; ++x) out.Set(x, y, At(x / factor, y / factor));
    return out;
}

// The image gets its own copy of the pixels, so drawing on the canvas afterwards does not change
// it.
ImagePtr PixelCanvas::ToImage(std::string name) const {
    return std::make_shared<const Image>(m_width, m_height, m_pixels, std::move(name));
}

}  // namespace spire
