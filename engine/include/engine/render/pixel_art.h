#pragma once
// Drawing small pictures in code: a canvas of RGBA pixels with the primitives pixel art needs
// (rectangles, circles, ellipses, lines, outlines, edge shading with a colour ramp, mirroring,
// nearest-neighbour upscaling), turned into an engine Image when done. The character rig, item
// icons, monsters and UI frames are painted with it, so the game ships no downloaded art.
//
// Coordinates are integer pixels, origin top-left, y down. Drawing outside the canvas is clipped.
// A canvas is a plain value; not synchronised.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/image.h"

namespace spire {

struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;

    static constexpr Rgba8 Hex(uint32_t rgb, uint8_t alpha = 255) {
        return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                static_cast<uint8_t>(rgb), alpha};
    }
    bool operator==(const Rgba8&) const = default;
    bool IsTransparent() const { return a == 0; }

    // `t` of the way from `a` to `b` (0..1), alpha included.
    static Rgba8 Mix(Rgba8 a, Rgba8 b, float t);
    // Darker (amount < 0, towards a cool shadow) or lighter (amount > 0, towards a warm light);
    // amount is -1..1. Hue-shifted the way pixel artists shade, alpha kept.
    Rgba8 Shaded(float amount) const;
};

// Three tones of one material: shadow, base and light.
struct ColorRamp {
    Rgba8 dark, base, light;
    static ColorRamp From(Rgba8 base, float depth = 0.35f);
};

class PixelCanvas {
  public:
    // A transparent canvas. Throws std::invalid_argument unless both sizes are 1..4096.
    PixelCanvas(int width, int height);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // Transparent outside the canvas.
    Rgba8 At(int x, int y) const;
    void Set(int x, int y, Rgba8 color);
    // Alpha-blends `color` over the pixel (for soft shadows and glows).
    void Blend(int x, int y, Rgba8 color);
    void Clear(Rgba8 color = {});

    // Shapes; widths and heights below 1 draw nothing. Circles and ellipses take their centre
    // in pixel units, so a centre of 3.5 gives an even-sized shape.
    void FillRect(int x, int y, int w, int h, Rgba8 color);
    void StrokeRect(int x, int y, int w, int h, Rgba8 color);
    void FillCircle(float cx, float cy, float radius, Rgba8 color);
    void FillEllipse(float cx, float cy, float rx, float ry, Rgba8 color);
    // Both end points included (Bresenham).
    void Line(int x0, int y0, int x1, int y1, Rgba8 color);
    // A line `thickness` pixels wide, widened sideways.
    void ThickLine(int x0, int y0, int x1, int y1, int thickness, Rgba8 color);

    // Every transparent pixel that touches an opaque one (by an edge; with `diagonals`, by a
    // corner too) becomes `color`. Decided on the picture before the call.
    enum class Diagonals { No, Yes };
    void Outline(Rgba8 color, Diagonals diagonals = Diagonals::No);
    // Pixels of exactly `region` colour on its top or left border become `ramp.light`, on its
    // bottom or right border `ramp.dark` (dark wins); inner pixels become `ramp.base`.
    void ShadeEdges(Rgba8 region, const ColorRamp& ramp);
    void Replace(Rgba8 from, Rgba8 to);

    // `source` drawn over this canvas with its top-left at (x, y); transparent pixels skipped,
    // translucent ones blended.
    void Blit(const PixelCanvas& source, int x, int y);
    PixelCanvas FlippedX() const;
    // Every pixel becomes a `factor` × `factor` block (1..64), so filtered scaling stays crisp.
    PixelCanvas Upscaled(int factor) const;

    const std::vector<uint8_t>& Pixels() const { return m_pixels; }
    ImagePtr ToImage(std::string name = {}) const;

  private:
    int m_width;
    int m_height;
    std::vector<uint8_t> m_pixels;
};

}  // namespace spire
