/*
 * Paints terrain atlases, props, portals and the dungeon door pixel by pixel, mostly in the
 * colours of a theme. PaintTileset walks the tile ids and hands each to PaintBase, for tiles that
 * fill their square, or to PaintOverlay, for pictures laid over other tiles. The sprite functions
 * draw on a canvas of their own size and pass it through Finish, which adds outline and foot
 * shadow and wraps it as a sprite. Variation comes from hashes of positions and the theme's name,
 * so equal input gives equal pixels. Pictures are painted anew on every call; a caller that wants
 * to reuse one must keep it.
 */
#include "level_art/level_art.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace spire::world {
namespace {

// The pattern numbers below are laid out for a side of 24: slabs of 11 plus a joint repeat every
// 12, cobbles every 6, and the ice gradient divides by 23. Another side would need those numbers
// reworked, or the patterns could stop meeting at the tile edges.
constexpr int T = kTilePixels;

Rgba8 C(uint32_t rgb, uint8_t alpha = 255) {
    return Rgba8::Hex(rgb, alpha);
}

// Fixed pseudo-random numbers, so every run paints the same pictures.
uint32_t Hash(int x, int y, uint32_t seed) {
    // The casts to unsigned make negative coordinates and overflow well defined: the products wrap
    // modulo 2^32 and give the same value on every platform, where a signed overflow would be
    // undefined.
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 seed * 2246822519u;
    // The shifts fold high bits into low ones. Callers reduce the result with small remainders,
    // and a remainder such as % 2 reads only the lowest bit, so those bits have to be well mixed.
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// This is the FNV-1a hash over the bytes of the text. Theme names are fed through it, so renaming
// a theme moves its speckles, stones and rubble even when its colours stay the same.
uint32_t Seed(std::string_view text) {
    uint32_t h = 2166136261u;
    // The cast to uint8_t keeps bytes above 127 from being sign-extended where char is signed,
    // which would make the hash differ between platforms.
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h;
}

// Draws into one tile of the atlas; coordinates wrap inside the tile, so patterns tile seamlessly.
class TilePainter {
  public:
    // The id becomes a pixel origin: the remainder picks the atlas column, the quotient the row.
    // The atlas is held by reference, so it must outlive the painter, and the id must lie inside
    // the atlas because only the coordinates within a tile are wrapped, not the origin.
    TilePainter(PixelCanvas& atlas, int tile) : m_atlas(atlas) {
        m_x0 = (tile % kAtlasColumns) * T;
        m_y0 = (tile / kAtlasColumns) * T;
    }
    void Set(int x, int y, Rgba8 c) { m_atlas.Set(m_x0 + Wrap(x), m_y0 + Wrap(y), c); }
    void Blend(int x, int y, Rgba8 c) { m_atlas.Blend(m_x0 + Wrap(x), m_y0 + Wrap(y), c); }
    Rgba8 At(int x, int y) const { return m_atlas.At(m_x0 + Wrap(x), m_y0 + Wrap(y)); }
    void Fill(Rgba8 c) { Rect(0, 0, T, T, c); }
    // Wrapping happens per pixel, so a rectangle may cross the tile's edge: with a side of 24, x
    // 18 and width 11 paint columns 18 to 23 and then 0 to 4. A width or height of zero or less
    // paints nothing.
    void Rect(int x, int y, int w, int h, Rgba8 c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Set(i, j, c);
    }
    // A pixel belongs to the disc when its centre, half a pixel in from its corner, lies within r.
    // The scan runs one pixel wider on each side because the casts cut towards zero. For cx 3 and
    // r 2.7 it looks at columns -1 to 6 and at most 0 to 5 pass the test.
    void Disc(float cx, float cy, float r, Rgba8 c) {
        for (int j = static_cast<int>(cy - r) - 1; j <= static_cast<int>(cy + r) + 1; ++j)
            for (int i = static_cast<int>(cx - r) - 1; i <= static_cast<int>(cx + r) + 1; ++i) {
                const float dx = i + 0.5f - cx, dy = j + 0.5f - cy;
                if (dx * dx + dy * dy <= r * r) Set(i, j, c);
            }
    }
    // Scatters `count` single pixels of `c` (and a darker or lighter twin beside some).
    void Speckle(uint32_t seed, int count, Rgba8 c) {
        // Positions come from the hash of n alone and may coincide, so count is an upper limit on
        // the pixels changed. Two calls that share a seed start with the same positions, and the
        // later colour would cover the earlier one; callers therefore offset the seed for each
        // layer.
        for (int n = 0; n < count; ++n) {
            const uint32_t h = Hash(n, 7, seed);
            Set(static_cast<int>(h % T), static_cast<int>((h >> 8) % T), c);
        }
    }

  private:
    // The remainder of a negative number is negative or zero in C++, so T is added before a second
    // remainder is taken. With a side of 24, -1 becomes 23 and 24 becomes 0.
    static int Wrap(int v) { return ((v % T) + T) % T; }
    PixelCanvas& m_atlas;
    int m_x0 = 0, m_y0 = 0;
};

// Overlays are drawn clipped to their tile instead of wrapping.
class OverlayPainter {
  public:
    OverlayPainter(PixelCanvas& atlas, int tile)
        : m_atlas(atlas), m_x0((tile % kAtlasColumns) * T), m_y0((tile / kAtlasColumns) * T) {}
    // Painting goes to this tile-sized canvas first and reaches the atlas only when Finish or
    // FinishPlain is called. A case that calls neither leaves its tile as it was.
    PixelCanvas& Scratch() { return m_scratch; }
    // Outlines the scratch picture and copies it into the tile.
    void Finish(Rgba8 outline) {
        // The outline is made on the scratch canvas before the copy. Run on the atlas itself, it
        // would treat the neighbouring tiles as part of the picture.
        m_scratch.Outline(outline);
        m_atlas.Blit(m_scratch, m_x0, m_y0);
    }
    void FinishPlain() { m_atlas.Blit(m_scratch, m_x0, m_y0); }

  private:
    PixelCanvas& m_atlas;
    int m_x0, m_y0;
    PixelCanvas m_scratch{T, T};
};

// Sets every pixel of the tile, so it also serves as the background fill. Painters that scatter
// details must call it first, or it would wipe them out.
void NoiseFill(TilePainter& p, Rgba8 base, uint32_t seed, float amount) {
    for (int y = 0; y < T; ++y)
        for (int x = 0; x < T; ++x) {
            // The hash is cut to 0 to 99: the ten values below 10 give a darker pixel, the seven
            // from 93 to 99 a lighter one, and the other 83 the plain base.
            const uint32_t h = Hash(x, y, seed) % 100;
            if (h < 10)
                p.Set(x, y, base.Shaded(-amount));
            else if (h > 92)
                p.Set(x, y, base.Shaded(amount));
            else
                p.Set(x, y, base);
        }
}

void Flagstones(TilePainter& p, Rgba8 base, Rgba8 mortar, uint32_t seed) {
    // Two rows of slabs, the second shifted by half a slab.
    p.Fill(mortar);
    // Each pair is the first pixel row and the height of a row of slabs. Rows 0 to 10 and 12 to 22
    // are slab, which leaves the mortar fill showing in rows 11 and 23.
    const int rows[2][2] = {{0, 11}, {12, 11}};
    for (int r = 0; r < 2; ++r) {
        const int shift = r == 0 ? 0 : 6;
        for (int s = 0; s < 2; ++s) {
            // In the shifted row the second slab starts at 6 + 12 = 18 and covers 18 to 28, so its
            // last five columns wrap round to 0 to 4 and the slab continues across the seam to the
            // next tile.
            const int x = shift + s * 12;
            // The hash gives 0 to 4, moved to -2 to 2 and scaled, so slabs differ by at most 0.12
            // either way. The cast to int has to come before the subtraction, since an unsigned 0
            // - 2 would wrap to a huge number.
            const Rgba8 slab = base.Shaded((static_cast<int>(Hash(r, s, seed) % 5) - 2) * 0.06f);
            p.Rect(x, rows[r][0], 11, rows[r][1], slab);
            for (int i = 0; i < 11; ++i) p.Set(x + i, rows[r][0], slab.Shaded(0.18f));
            for (int j = 0; j < 11; ++j) p.Set(x, rows[r][0] + j, slab.Shaded(0.1f));
            for (int i = 0; i < 11; ++i) p.Set(x + i, rows[r][0] + 10, slab.Shaded(-0.2f));
            // A separate seed keeps the chip independent of the slab's shade. About one slab in
            // three gets a chip, placed 2 to 8 pixels across and 3 to 7 down, so it stays clear of
            // the lit and shaded edges.
            const uint32_t h = Hash(r, s, seed + 1);
            if (h % 3 == 0)
                p.Set(x + 2 + static_cast<int>(h % 7), rows[r][0] + 3 + static_cast<int>(h % 5),
                      slab.Shaded(-0.25f));
        }
    }
}

void Cobbles(TilePainter& p, Rgba8 base, uint32_t seed) {
    // The dark fill is what remains visible between the stones and acts as the joint.
    p.Fill(base.Shaded(-0.45f));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            // Odd rows move half a stone to the right. The last stone of such a row is centred at
            // 3 * 6 + 3 + 3 = 24, right on the tile's edge, and relies on the painter's wrapping
            // to get its other half on the left.
            const float cx = i * 6 + (j % 2 ? 3.f : 0.f) + 3, cy = j * 6 + 3.f;
            const Rgba8 stone = base.Shaded((static_cast<int>(Hash(i, j, seed) % 5) - 2) * 0.07f);
            // Centres are 6 apart and the radius is just under 3, so neighbours in a row do not
            // merge.
            p.Disc(cx, cy, 2.7f, stone);
            p.Set(static_cast<int>(cx) - 1, static_cast<int>(cy) - 1, stone.Shaded(0.25f));
            p.Set(static_cast<int>(cx) + 1, static_cast<int>(cy) + 2, stone.Shaded(-0.2f));
        }
}

// Works in layers: the style's base, then for variants 1 to 3 the details of that style, and for
// variant 3 the accent on top. Variant is the tile id less kGround, so the four ground ids must
// stay consecutive and in that order.
void PaintGround(TilePainter& p, const TileTheme& th, int variant, uint32_t seed) {
    const Rgba8 base = C(th.groundBase), alt = C(th.groundAlt), detail = C(th.groundDetail);
    switch (th.ground) {
        case GroundStyle::Grass:
        case GroundStyle::Earth:
        case GroundStyle::Snow:
        case GroundStyle::Sand:
        case GroundStyle::Void:
            NoiseFill(p, base, seed, th.ground == GroundStyle::Void ? 0.1f : 0.12f);
            break;
        case GroundStyle::Flagstone:
            Flagstones(p, base, detail, seed);
            break;
        case GroundStyle::Tiles:
            // The detail colour is the grout. Each 11-pixel face starts one pixel in, so columns
            // and rows 0 and 12 keep the grout colour.
            p.Fill(detail);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 2; ++i) {
                    // The parity of i + j alternates the two colours like a chessboard. Two faces
                    // fit along each side, so the alternation carries on into the next tile.
                    const Rgba8 face = (i + j) % 2 ? base : alt;
                    p.Rect(i * 12 + 1, j * 12 + 1, 11, 11, face);
                    for (int k = 0; k < 11; ++k) {
                        p.Set(i * 12 + 1 + k, j * 12 + 1, face.Shaded(0.2f));
                        p.Set(i * 12 + 11, j * 12 + 1 + k, face.Shaded(-0.2f));
                    }
                }
            break;
    }
    // Variant 0 stays plain, so the switch below only ever sees variants above 0.
    if (variant == 0) return;
    switch (th.ground) {
        case GroundStyle::Grass:
            if (variant == 1) p.Speckle(seed, 14, alt);
            // This layer is shared by the speckled, tufted and accent variants. The seed is offset
            // by 3 so that its pixels do not land on the first ones of the layer above.
            if (variant >= 1) p.Speckle(seed + 3, 6, detail);
            if (variant == 2)
                for (int n = 0; n < 5; ++n) {
                    const uint32_t h = Hash(n, 3, seed);
                    // Roots lie in columns 0 to 21 and rows 3 to 22. A tuft reaches two pixels
                    // right and two up, so it ends inside a side of 24 and is not split by
                    // wrapping.
                    const int x = static_cast<int>(h % 22), y = static_cast<int>((h >> 8) % 20) + 3;
                    p.Set(x, y, alt);
                    p.Set(x, y - 1, alt);
                    p.Set(x + 1, y, detail);
                    p.Set(x + 2, y - 1, alt);
                    p.Set(x + 2, y - 2, alt.Shaded(0.2f));
                }
            break;
        case GroundStyle::Sand:
            if (variant == 1) p.Speckle(seed, 10, detail);
            if (variant == 2)
                for (int r = 0; r < 3; ++r)
                    for (int x = 0; x < T; ++x)
                        p.Set(x,
                              r * 8 + 3 +
                                  static_cast<int>(std::lround(std::sin(x * 0.5f + r) * 1.2f)),
                              alt);
            break;
        case GroundStyle::Snow:
            // Eight white pixels for variant 1, four for variants 2 and 3, which get a further
            // layer of their own.
            if (variant >= 1) p.Speckle(seed, variant == 1 ? 8 : 4, C(0xffffff));
            if (variant == 2) p.Speckle(seed + 5, 10, alt);
            break;
        case GroundStyle::Earth:
            if (variant >= 1) p.Speckle(seed, 10, alt);
            if (variant == 2)
                for (int n = 0; n < 4; ++n) {
                    const uint32_t h = Hash(n, 9, seed);
                    const int x = static_cast<int>(h % T), y = static_cast<int>((h >> 8) % T);
                    p.Set(x, y, detail);
                    p.Set(x + 1, y, detail);
                    p.Set(x, y - 1, detail.Shaded(0.3f));
                }
            break;
        case GroundStyle::Flagstone:
        case GroundStyle::Tiles:
            if (variant == 1) p.Speckle(seed, 6, alt);
            if (variant == 2) {
                // A crack across a slab.
                int x = 3, y = 4 + static_cast<int>(seed % 4);
                // The crack moves one column right at each step and drops a row on about half of
                // them. It starts in rows 4 to 7 and drops at most eight times before the ninth
                // pixel, so it stays above row 16.
                for (int n = 0; n < 9; ++n, ++x) {
                    p.Set(x, y, detail.Shaded(-0.2f));
                    if (Hash(n, 1, seed) % 2) ++y;
                }
            }
            break;
        case GroundStyle::Void:
            // The same pale dots appear in all three variants: five in variant 1, two in the
            // others, so that the larger star or the accent stands out.
            p.Speckle(seed, variant == 1 ? 5 : 2, C(0xfff6d0));
            if (variant == 2) {
                p.Set(11, 12, C(0xffffff));
                p.Set(10, 12, alt);
                p.Set(12, 12, alt);
                p.Set(11, 11, alt);
                p.Set(11, 13, alt);
            }
            break;
    }
    if (variant == 3) {
        // The theme's accent: flowers, shells, shards or embers scattered on the ground.
        const Rgba8 a = C(th.accent), b = C(th.accent2);
        for (int n = 0; n < 4; ++n) {
            const uint32_t h = Hash(n, 11, seed);
            // The centre stays within 2 to 21 on both axes, so the whole five-pixel cross fits
            // inside the tile.
            const int x = static_cast<int>(h % 20) + 2, y = static_cast<int>((h >> 8) % 20) + 2;
            const Rgba8 petal = n % 2 ? a : b;
            p.Set(x - 1, y, petal);
            p.Set(x + 1, y, petal);
            p.Set(x, y - 1, petal);
            p.Set(x, y + 1, petal);
            // The centre is set after the petals. Flowers are painted in order, so where two
            // overlap the later one covers part of the earlier.
            p.Set(x, y, C(0xf7e27a));
        }
    }
}

void PaintWallTop(TilePainter& p, const TileTheme& th, uint32_t seed) {
    const Rgba8 top = C(th.wallTop);
    switch (th.wall) {
        case WallStyle::Brick:
            p.Fill(top);
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < T; ++i)
                    if ((i + (j % 2) * 6) % 12 == 0) p.Rect(i, j * 6, 1, 6, top.Shaded(-0.2f));
            for (int j = 0; j < 4; ++j) p.Rect(0, j * 6 + 5, T, 1, top.Shaded(-0.2f));
            p.Speckle(seed, 8, top.Shaded(0.15f));
            break;
        case WallStyle::Rock:
            NoiseFill(p, top, seed, 0.15f);
            for (int n = 0; n < 3; ++n) {
                const uint32_t h = Hash(n, 2, seed);
                // The centre can be any pixel of the tile, and the part of the disc that leaves
                // one side comes in at the other. That keeps the rock seamless on wide wall tops.
                p.Disc(static_cast<float>(h % T), static_cast<float>((h >> 8) % T), 4,
                       top.Shaded(0.1f));
            }
            break;
        case WallStyle::Hedge:
            NoiseFill(p, top, seed, 0.2f);
            for (int n = 0; n < 10; ++n) {
                const uint32_t h = Hash(n, 4, seed);
                p.Disc(static_cast<float>(h % T), static_cast<float>((h >> 8) % T), 2.2f,
                       top.Shaded(0.18f));
            }
            break;
        case WallStyle::Ice:
            p.Fill(top);
            // The line drops two rows per column. Over 24 columns that is 48 rows, exactly two
            // turns of the tile, so it leaves the right edge at the height where it enters on the
            // left.
            for (int i = 0; i < T; ++i) p.Set(i, (i * 2 + 5) % T, top.Shaded(0.3f));
            p.Speckle(seed, 6, C(0xffffff));
            break;
    }
}

// The style paints the whole tile and the foot is laid over it last. Anything a style puts in the
// bottom three rows is covered, including discs near the top edge that wrap round to the bottom.
void PaintWallFace(TilePainter& p, const TileTheme& th, uint32_t seed) {
    const Rgba8 face = C(th.wallFace);
    switch (th.wall) {
        case WallStyle::Brick:
            p.Fill(face.Shaded(-0.35f));
            for (int j = 0; j < 4; ++j)
                for (int i = 0; i < 3; ++i) {
                    // Bricks are 7 by 4 on a grid of 8 by 5, which leaves one pixel of the dark
                    // fill between them. The four courses cover rows 1 to 4, 6 to 9, 11 to 14 and
                    // 16 to 19, just above the foot. In odd courses the third brick starts at 20
                    // and wraps.
                    const int x = i * 8 + (j % 2) * 4, y = j * 5 + 1;
                    const Rgba8 brick =
                        face.Shaded((static_cast<int>(Hash(i, j, seed) % 5) - 2) * 0.05f);
                    p.Rect(x, y, 7, 4, brick);
                    p.Rect(x, y, 7, 1, brick.Shaded(0.2f));
                }
            break;
        case WallStyle::Rock:
            NoiseFill(p, face, seed, 0.15f);
            for (int n = 0; n < 4; ++n) {
                const uint32_t h = Hash(n, 5, seed);
                const float cx = static_cast<float>(h % T),
                            cy = 4.f + static_cast<float>((h >> 8) % 14);
                p.Disc(cx, cy, 3.5f, face.Shaded(0.12f));
                p.Disc(cx + 1, cy + 1.5f, 2, face.Shaded(-0.15f));
            }
            break;
        case WallStyle::Hedge:
            NoiseFill(p, face, seed, 0.25f);
            for (int n = 0; n < 8; ++n) {
                const uint32_t h = Hash(n, 6, seed);
                p.Disc(static_cast<float>(h % T), static_cast<float>((h >> 8) % 18), 2,
                       face.Shaded(0.15f));
            }
            break;
        case WallStyle::Ice:
            for (int y = 0; y < T; ++y)
                p.Rect(0, y, T, 1, Rgba8::Mix(face.Shaded(0.25f), face.Shaded(-0.2f), y / 23.f));
            for (int n = 0; n < 4; ++n) {
                const int x = 3 + n * 6;
                // The remainder and product bind before the sum, so the streaks end below 14 and
                // 18 in turn: 12 pixels long for even n, 16 for odd n.
                for (int y = 2; y < 14 + n % 2 * 4; ++y) p.Set(x, y, C(0xffffff, 140));
            }
            break;
    }
    // The foot of the wall: a dark line where it meets the ground.
    p.Rect(0, T - 3, T, 3, face.Shaded(-0.5f));
    // The last of the three foot rows is darkened again, so the edge deepens towards the ground.
    p.Rect(0, T - 1, T, 1, face.Shaded(-0.75f));
}

// How a case ends decides its finish. One that breaks out of the switch gets the dark outline, one
// that returns after FinishPlain is copied without it, and an id with no case returns at once and
// leaves its tile untouched.
void PaintOverlay(PixelCanvas& atlas, int tile, const TileTheme& th) {
    OverlayPainter o(atlas, tile);
    PixelCanvas& s = o.Scratch();
    const Rgba8 outline = C(0x1c1a24);
    switch (tile) {
        case kWallShadow:
            for (int y = 0; y < 9; ++y)
                s.FillRect(0, y, T, 1, C(0x0a0814, static_cast<uint8_t>(120 - y * 13)));
            o.FinishPlain();
            return;
        case kRubble:
            for (int n = 0; n < 6; ++n) {
                // Seeded from the theme's name alone, so the stones lie differently in each theme
                // but stay put from one painting to the next.
                const uint32_t h = Hash(n, 13, Seed(th.name));
                s.FillEllipse(3.f + static_cast<float>(h % 18),
                              6.f + static_cast<float>((h >> 8) % 14),
                              2.f + static_cast<float>(h % 2), 1.5f,
                              C(th.wallFace).Shaded(n % 2 ? 0.1f : -0.1f));
            }
            break;
        case kRock:
            s.FillEllipse(12, 15, 8, 5.5f, C(0x8b8d97));
            s.FillEllipse(10, 13, 4, 2.5f, C(0xb0b3bd));
            s.FillRect(5, 18, 14, 1, C(0x5c5e68));
            break;
        case kBush: {
            const Rgba8 leaf = th.ground == GroundStyle::Snow ? C(0x3f6f5a) : C(0x3f8a3e);
            s.FillCircle(8, 14, 5.5f, leaf);
            s.FillCircle(15, 13, 6, leaf);
            s.FillCircle(12, 10, 5.5f, leaf.Shaded(0.15f));
            s.FillCircle(10, 8.5f, 2, leaf.Shaded(0.4f));
            // Snow themes get a white cap over the top circle, the others two accent berries. The
            // choice follows the ground style, not the theme's name.
            if (th.ground == GroundStyle::Snow)
                s.FillEllipse(12, 6.5f, 5, 2, C(0xf4f8ff));
            else {
                s.Set(7, 13, C(th.accent));
                s.Set(16, 11, C(th.accent));
            }
            break;
        }
        case kFlowers:
            for (int n = 0; n < 5; ++n) {
                // The seed is a constant here, so the flowers stand in the same places in every
                // theme and only the petal colours change. The heads fall in rows 8 to 17, and a
                // stem ends four rows lower, by row 21.
                const int x = 4 + n * 4, y = 8 + static_cast<int>(Hash(n, 1, 9) % 10);
                s.Line(x, y + 1, x, y + 4, C(0x3d7a35));
                const Rgba8 petal = n % 2 ? C(th.accent) : C(th.accent2);
                s.FillCircle(x + 0.5f, y + 0.5f, 1.6f, petal);
                s.Set(x, y, C(0xfff1a0));
            }
            o.FinishPlain();
            return;
        case kMushrooms:
            for (int n = 0; n < 3; ++n) {
                const int x = 5 + n * 6, y = 12 + (n % 2) * 4;
                s.FillRect(x, y, 2, 4, C(0xeadfc8));
                s.FillEllipse(x + 1, y, 3.5f, 2.2f, C(0xc8423a));
                s.Set(x, y - 1, C(0xffffff));
            }
            break;
        case kBones:
            s.ThickLine(4, 16, 18, 12, 2, C(0xe8e2cf));
            s.FillCircle(4, 16, 1.8f, C(0xe8e2cf));
            s.FillCircle(18, 12, 1.8f, C(0xe8e2cf));
            s.ThickLine(8, 8, 15, 19, 2, C(0xd8d0b8));
            break;
        case kCrystal: {
            const Rgba8 a = C(th.accent);
            s.FillRect(9, 6, 4, 14, a);
            s.FillRect(14, 11, 3, 9, a.Shaded(-0.15f));
            s.FillRect(6, 12, 3, 8, a.Shaded(-0.1f));
            // The light stripe comes after the three shards because it lies on the tallest one,
            // whose fill would hide it.
            s.FillRect(10, 6, 1, 12, a.Shaded(0.5f));
            s.Set(10, 5, a.Shaded(0.4f));
            s.Set(11, 5, a.Shaded(0.4f));
            break;
        }
        case kSkull:
            s.FillCircle(12, 12, 5, C(0xe8e2cf));
            s.FillRect(9, 15, 6, 4, C(0xe8e2cf));
            s.FillRect(9, 11, 2, 2, C(0x2a2230));
            s.FillRect(13, 11, 2, 2, C(0x2a2230));
            s.Set(12, 14, C(0x2a2230));
            break;
        case kHouseDoor:
            s.FillRect(7, 7, 10, 17, C(0x5a3a22));
            s.FillRect(8, 8, 8, 16, C(0x8a5a30));
            s.FillRect(11, 8, 2, 16, C(0x6b4423));
            s.FillRect(14, 15, 1, 2, C(0xe0c05a));
            o.FinishPlain();
            return;
        case kWindow:
            s.FillRect(7, 6, 10, 9, C(0x4a3020));
            s.FillRect(8, 7, 8, 7, C(0xf2d27a));
            s.FillRect(11, 7, 2, 7, C(0x4a3020));
            s.FillRect(8, 10, 8, 1, C(0x4a3020));
            s.FillRect(6, 15, 12, 2, C(0x6b4423));
            o.FinishPlain();
            return;
        case kPuddle:
            // The water has an alpha of 210, so the picture is not fully opaque and the ground
            // laid under it can tint the puddle.
            s.FillEllipse(12, 14, 8, 4, C(th.water, 210));
            s.FillEllipse(10, 13, 3, 1, C(0xffffff, 120));
            o.FinishPlain();
            return;
        default:
            return;
    }
    o.Finish(outline);
}

void PaintBase(PixelCanvas& atlas, int tile, const TileTheme& th) {
    TilePainter p(atlas, tile);
    // The id is mixed in so that tiles of one theme do not share a pattern. The step of 97 leaves
    // room for the small offsets, such as seed + 1 and seed + 2, without running into the seed of
    // the next id.
    const uint32_t seed = Seed(th.name) + static_cast<uint32_t>(tile) * 97u;
    switch (tile) {
        case kGround:
        case kGroundSpeckle:
        case kGroundTuft:
        case kGroundAccent:
            // The first argument after the theme is the variant, 0 for kGround. The seed steps by
            // one per id here, so the base noise differs between the four variants too.
            PaintGround(p, th, tile - kGround, Seed(th.name) + static_cast<uint32_t>(tile));
            break;
        case kPath:
        case kPathWorn: {
            const Rgba8 path = C(th.pathBase);
            NoiseFill(p, path, seed, 0.12f);
            // The worn path is the same painting with twice as many dark specks.
            p.Speckle(seed + 1, tile == kPath ? 8 : 16, path.Shaded(-0.25f));
            p.Speckle(seed + 2, 5, path.Shaded(0.25f));
            break;
        }
        case kPaving:
            Cobbles(p, C(th.pavingBase), seed);
            break;
        case kPavingRune: {
            Cobbles(p, C(th.pavingBase), seed);
            const Rgba8 rune = C(th.accent);
            for (int a = 0; a < 48; ++a) {
                const float t = a / 48.f * 6.2831853f;
                // Walks 48 points round a circle of radius 9 about pixel 12, so the ring spans 3
                // to 21 and stays inside the tile. Rounding rather than cutting keeps it even on
                // all sides.
                p.Set(12 + static_cast<int>(std::lround(std::cos(t) * 9)),
                      12 + static_cast<int>(std::lround(std::sin(t) * 9)), rune);
            }
            p.Rect(11, 6, 2, 12, rune);
            p.Rect(6, 11, 12, 2, rune);
            break;
        }
        case kWallTop:
            PaintWallTop(p, th, seed);
            break;
        case kWallFace:
            PaintWallFace(p, th, seed);
            break;
        case kWater: {
            const Rgba8 water = C(th.water);
            p.Fill(water);
            for (int n = 0; n < 4; ++n) {
                // The long ripples lie in rows 2, 8, 14 and 20 and each has a short one three rows
                // below, half a tile across. The start column can be any, since the wrapping
                // carries a ripple over the edge.
                const int y = n * 6 + 2, x = static_cast<int>(Hash(n, 3, seed) % T);
                p.Rect(x, y, 4, 1, water.Shaded(0.35f));
                p.Rect(x + 12, y + 3, 3, 1, water.Shaded(0.2f));
            }
            break;
        }
        case kCarpet: {
            const Rgba8 carpet = C(th.accent2);
            p.Fill(carpet);
            p.Rect(0, 0, 3, T, C(0xd9b04a));
            p.Rect(21, 0, 3, T, C(0xd9b04a));
            p.Rect(1, 0, 1, T, carpet.Shaded(-0.3f));
            p.Rect(22, 0, 1, T, carpet.Shaded(-0.3f));
            // The squares repeat every 8 rows, which divides 24, so a strip of carpet tiles shows
            // them evenly spaced. The gold borders run the full height for the same reason and
            // have no end caps.
            for (int y = 0; y < T; y += 8) p.Rect(10, y + 2, 4, 4, carpet.Shaded(0.25f));
            break;
        }
        case kStairs: {
            const Rgba8 stone = C(th.wallTop);
            for (int s = 0; s < 4; ++s) {
                // Each step is 0.1 darker than the one above, and its lit edge and shadow line
                // darken along with it, so the flight seems to go down into the dark.
                p.Rect(0, s * 6, T, 6, stone.Shaded(-0.1f * s));
                p.Rect(0, s * 6, T, 1, stone.Shaded(0.25f - 0.1f * s));
                p.Rect(0, s * 6 + 5, T, 1, stone.Shaded(-0.35f - 0.05f * s));
            }
            break;
        }
        case kRoof: {
            // Clay shingles in offset rows, light on top of each row.
            const Rgba8 roof = C(0xa8483a);
            for (int row = 0; row < 4; ++row) {
                p.Rect(0, row * 6, T, 6, roof.Shaded(-0.05f * row));
                p.Rect(0, row * 6, T, 1, roof.Shaded(0.3f));
                p.Rect(0, row * 6 + 5, T, 1, roof.Shaded(-0.4f));
                // Joints stand every 6 pixels and move by 3 in odd rows. They cover rows 1 to 4 of
                // a course, leaving its light first row and dark last row unbroken.
                for (int x = (row % 2) * 3; x < T; x += 6)
                    p.Rect(x, row * 6 + 1, 1, 4, roof.Shaded(-0.3f));
            }
            break;
        }
        case kGrate:
            p.Fill(C(0x15131c));
            for (int i = 1; i < T; i += 5) {
                // Bars start at 1, 6, 11, 16 and 21. Both directions are drawn in the same step,
                // so an upright bar covers the level bars of earlier steps and is covered by those
                // of its own and later steps, which makes the grid look woven.
                p.Rect(i, 0, 2, T, C(0x4a4a56));
                p.Rect(0, i, T, 2, C(0x5a5a66));
            }
            break;
        default:
            break;
    }
}

PixelCanvas Canvas(int w, int h) {
    return PixelCanvas(w, h);
}

// A soft shadow under a prop's feet, drawn before the prop.
void FootShadow(PixelCanvas& art, float cx, float cy, float rx) {
    for (int y = static_cast<int>(cy - 3); y <= static_cast<int>(cy + 3); ++y)
        for (int x = static_cast<int>(cx - rx); x <= static_cast<int>(cx + rx); ++x) {
            const float dx = (x + 0.5f - cx) / rx, dy = (y + 0.5f - cy) / 2.5f;
            // The distance test comes first, so rows and columns outside the ellipse are not read,
            // among them the row just below the canvas that the loop also visits. Painted pixels
            // are skipped, so the shadow seems to lie behind the prop.
            if (dx * dx + dy * dy <= 1 && art.At(x, y).IsTransparent())
                art.Set(x, y, C(0x000000, 70));
        }
}

// The common last step for props, portals and the door. It changes the canvas it is given, so the
// art should be complete by then and must not be passed through twice.
SpritePtr Finish(PixelCanvas& art, std::string name, float pivotY = 0) {
    art.Outline(C(0x1c1a24));
    // The shadow follows the outline because it fills only what is still transparent. The other
    // way round, the outline would be worked out on a picture that already has a shadow in it.
    FootShadow(art, art.Width() / 2.f, art.Height() - 2.5f, art.Width() * 0.42f);
    auto sprite = std::make_shared<Sprite>(
        *Sprite::Whole(art.Upscaled(kArtUpscale).ToImage(name), kTilePixels * kArtUpscale, name));
    // The sprite was copied into one owned here, so the pivot can be set before it is handed out.
    // A pivotY of 0 is the default and the callers in this code keep it.
    sprite->pivotY = pivotY;
    return sprite;
}

// Tests the name against each prop and paints the one that matches. Fills are laid from back to
// front, so changing their order changes which part hides which. A new prop needs a branch here
// and an entry in PropNames, since PropSprite refuses names that are not listed.
PixelCanvas PaintProp(std::string_view name, const TileTheme& th) {
    const Rgba8 stone = C(th.wallTop), accent = C(th.accent), accent2 = C(th.accent2);
    if (name == "Tree") {
        PixelCanvas a = Canvas(34, 46);
        a.FillRect(15, 28, 5, 16, C(0x6b4423));
        a.FillRect(15, 28, 1, 16, C(0x8a5a30));
        a.FillCircle(17, 17, 13, C(0x2f7a3a));
        a.FillCircle(11, 21, 8, C(0x2a6c34));
        a.FillCircle(24, 21, 8, C(0x2a6c34));
        a.FillCircle(14, 12, 7, C(0x3f9a48));
        a.FillCircle(11.5f, 9.5f, 3, C(0x6cc46a));
        a.Set(21, 14, accent);
        a.Set(9, 20, accent);
        return a;
    }
    if (name == "Pine") {
        PixelCanvas a = Canvas(28, 46);
        a.FillRect(12, 36, 4, 9, C(0x5a3a22));
        for (int tier = 0; tier < 3; ++tier) {
            const int top = 4 + tier * 9, h = 16;
            for (int y = 0; y < h; ++y) {
                // Whole-number arithmetic widens each tier in steps from a half width of 2. In the
                // last row, y 15, the top tier reaches 2 + 90 / 16 = 7 and the lowest 2 + 150 / 16
                // = 11. Tiers start 9 rows apart but are 16 high, so each covers the lower part of
                // the one above.
                const int half = 2 + y * (6 + tier * 2) / h;
                a.FillRect(14 - half, top + y, half * 2, 1, C(0x2a5e3e).Shaded(y < 3 ? 0.2f : 0));
            }
        }
        if (th.ground == GroundStyle::Snow)
            for (int tier = 0; tier < 3; ++tier)
                a.FillRect(10 - tier, 6 + tier * 9, 8 + tier * 2, 2, C(0xf4f8ff));
        return a;
    }
    if (name == "DeadTree") {
        PixelCanvas a = Canvas(30, 42);
        // The void themes get a violet bark in place of the brown one.
        const Rgba8 bark = th.ground == GroundStyle::Void ? C(0x3a3350) : C(0x5e4a3c);
        a.ThickLine(15, 41, 15, 12, 4, bark);
        a.ThickLine(15, 22, 6, 10, 2, bark);
        a.ThickLine(15, 18, 25, 6, 2, bark);
        a.Line(6, 10, 3, 5, bark);
        a.Line(25, 6, 28, 3, bark);
        a.Line(15, 12, 13, 3, bark);
        a.FillRect(14, 14, 1, 26, bark.Shaded(0.25f));
        return a;
    }
    if (name == "Boulder") {
        PixelCanvas a = Canvas(28, 22);
        const Rgba8 rock = stone.Shaded(-0.1f);
        a.FillEllipse(14, 13, 12, 8, rock);
        a.FillEllipse(11, 10, 6, 4, rock.Shaded(0.25f));
        a.FillEllipse(18, 17, 7, 3, rock.Shaded(-0.25f));
        return a;
    }
    if (name == "CrystalCluster") {
        PixelCanvas a = Canvas(26, 34);
        const int shards[][4] = {{11, 2, 5, 30}, {5, 12, 4, 20}, {17, 9, 4, 23}, {20, 18, 3, 14}};
        for (const auto& s : shards) {
            a.FillRect(s[0], s[1], s[2], s[3] - s[1] + 2, accent.Shaded(-0.1f));
            a.FillRect(s[0], s[1], 1, s[3] - s[1], accent.Shaded(0.45f));
            a.Set(s[0] + s[2] / 2, s[1] - 1, accent.Shaded(0.3f));
        }
        a.FillEllipse(13, 32, 10, 2, accent.Shaded(-0.4f));
        return a;
    }
    if (name == "Pillar") {
        PixelCanvas a = Canvas(18, 48);
        a.FillRect(2, 0, 14, 5, stone.Shaded(0.15f));
        a.FillRect(4, 5, 10, 37, stone);
        for (int x = 5; x < 14; x += 3) a.FillRect(x, 6, 1, 35, stone.Shaded(-0.2f));
        a.FillRect(4, 5, 1, 37, stone.Shaded(0.3f));
        a.FillRect(1, 42, 16, 6, stone.Shaded(-0.1f));
        a.FillRect(1, 42, 16, 1, stone.Shaded(0.2f));
        return a;
    }
    if (name == "Brazier" || name == "Torch") {
        const bool torch = name == "Torch";
        PixelCanvas a = Canvas(16, torch ? 30 : 26);
        // The row of the bowl. The flame is placed relative to it, so the torch and the brazier
        // share the drawing below and differ only in stand and height.
        const int base = torch ? 8 : 14;
        if (torch)
            a.FillRect(7, base, 3, 21, C(0x5a3a22));
        else {
            a.FillRect(6, base, 4, 10, C(0x3a3440));
            a.FillRect(3, 23, 10, 3, C(0x3a3440));
        }
        a.FillEllipse(8, base, 6, 2.5f, C(0x4a4450));
        const Rgba8 flame = C(0xff9a2a);
        a.FillEllipse(8, base - 4, 4, 5, flame);
        a.FillEllipse(8, base - 3, 2.5f, 3.5f, C(0xffd45a));
        // Three ellipses, each smaller and paler than the last, make the flame; the palest must be
        // drawn last to stay visible.
        a.FillEllipse(8, base - 2, 1, 2, C(0xfff6c0));
        return a;
    }
    if (name == "Fountain") {
        PixelCanvas a = Canvas(66, 50);
        a.FillEllipse(33, 36, 30, 12, C(0xb8b2a6));
        a.FillEllipse(33, 34, 27, 10, C(0x8f897e));
        a.FillEllipse(33, 34, 24, 8.5f, C(th.water));
        a.FillEllipse(26, 32, 6, 2, C(th.water).Shaded(0.35f));
        // The column is drawn after the basin and its water so that it stands in front of them,
        // and the jet comes after the upper bowl for the same reason.
        a.FillRect(29, 14, 8, 20, C(0xc9c3b6));
        a.FillRect(29, 14, 2, 20, C(0xe2ddd2));
        a.FillEllipse(33, 14, 9, 3.5f, C(0xb8b2a6));
        a.FillEllipse(33, 8, 3, 6, C(th.water).Shaded(0.45f));
        a.FillEllipse(33, 5, 2, 3, C(0xeaf6ff));
        return a;
    }
    if (name == "Stall" || name == "StallBlue" || name == "StallGreen") {
        // The three stalls share all their shapes and differ only in the cloth, so a further
        // colour needs a name in the condition above, one here and one in PropNames.
        const Rgba8 cloth = name == "Stall"       ? C(0xc8423a)
                            : name == "StallBlue" ? C(0x3a6fc8)
                                                  : C(0x3f9a48);
        PixelCanvas a = Canvas(50, 46);
        a.FillRect(5, 16, 3, 28, C(0x6b4423));
        a.FillRect(42, 16, 3, 28, C(0x6b4423));
        a.FillRect(3, 28, 44, 14, C(0x8a5a30));
        a.FillRect(3, 28, 44, 2, C(0xa8743e));
        for (int i = 0; i < 4; ++i) a.FillRect(8 + i * 9, 24, 6, 4, i % 2 ? accent : C(0xe8c15a));
        for (int i = 0; i < 6; ++i) a.FillRect(1 + i * 8, 6, 8, 12, i % 2 ? C(0xf3efe6) : cloth);
        // Each rounded end is centred under its own stripe and uses the same parity test, so the
        // colours line up. Stripe 1 covers columns 9 to 16 and its circle is centred on 13.
        for (int i = 0; i < 6; ++i) a.FillCircle(5 + i * 8, 18, 4, i % 2 ? C(0xf3efe6) : cloth);
        return a;
    }
    if (name == "Anvil") {
        PixelCanvas a = Canvas(24, 18);
        a.FillRect(3, 3, 18, 5, C(0x4a4e58));
        a.FillRect(0, 3, 4, 3, C(0x4a4e58));
        a.FillRect(3, 3, 18, 1, C(0x8a909c));
        a.FillRect(8, 8, 8, 5, C(0x3a3e48));
        a.FillRect(5, 13, 14, 4, C(0x6b4423));
        return a;
    }
    if (name == "Crate") {
        PixelCanvas a = Canvas(20, 20);
        a.FillRect(1, 2, 18, 17, C(0xa8743e));
        a.StrokeRect(1, 2, 18, 17, C(0x6b4423));
        a.Line(2, 3, 17, 17, C(0x6b4423));
        a.FillRect(1, 2, 18, 1, C(0xc9945a));
        return a;
    }
    if (name == "Barrel") {
        PixelCanvas a = Canvas(18, 22);
        a.FillEllipse(9, 12, 7.5f, 9, C(0x8a5a30));
        a.FillRect(2, 6, 14, 2, C(0x4a4e58));
        a.FillRect(2, 16, 14, 2, C(0x4a4e58));
        a.FillEllipse(9, 4, 6, 2, C(0xa8743e));
        a.FillRect(5, 8, 1, 8, C(0xa8743e));
        return a;
    }
    if (name == "Lamp") {
        PixelCanvas a = Canvas(12, 42);
        a.FillRect(5, 10, 2, 30, C(0x3a3440));
        a.FillRect(3, 39, 6, 3, C(0x3a3440));
        a.FillRect(2, 2, 8, 9, C(0x3a3440));
        a.FillRect(3, 3, 6, 7, C(0xffd45a));
        a.FillRect(4, 4, 2, 4, C(0xfff6c0));
        a.FillRect(1, 1, 10, 2, C(0x2a2430));
        return a;
    }
    if (name == "Statue") {
        PixelCanvas a = Canvas(26, 50);
        const Rgba8 marble = C(0xd8d4cc);
        a.FillRect(2, 38, 22, 12, stone);
        a.FillRect(2, 38, 22, 2, stone.Shaded(0.25f));
        a.FillRect(9, 14, 8, 24, marble);
        a.FillCircle(13, 9, 5, marble);
        a.ThickLine(10, 16, 4, 6, 2, marble);
        a.ThickLine(4, 6, 4, 1, 1, accent);
        a.FillRect(9, 14, 2, 24, marble.Shaded(0.2f));
        return a;
    }
    if (name == "Banner") {
        PixelCanvas a = Canvas(16, 44);
        a.FillRect(2, 0, 2, 44, C(0x5a3a22));
        a.FillRect(4, 3, 11, 20, accent2);
        a.FillRect(4, 3, 11, 2, C(0xd9b04a));
        a.FillRect(7, 9, 5, 5, C(0xd9b04a));
        a.Set(4, 23, accent2);
        a.Set(14, 23, accent2);
        a.FillRect(6, 23, 7, 2, accent2);
        return a;
    }
    if (name == "Well") {
        PixelCanvas a = Canvas(34, 38);
        a.FillRect(4, 2, 2, 22, C(0x6b4423));
        a.FillRect(28, 2, 2, 22, C(0x6b4423));
        a.FillRect(2, 0, 30, 4, C(0x8a3a2a));
        a.FillEllipse(17, 26, 14, 8, stone);
        a.FillEllipse(17, 24, 11, 5, C(0x1a2a40));
        a.Line(17, 3, 17, 20, C(0xcfc3a8));
        return a;
    }
    if (name == "Cactus") {
        PixelCanvas a = Canvas(20, 30);
        const Rgba8 green = C(0x4f8a3a);
        a.FillRect(8, 4, 5, 26, green);
        a.FillRect(3, 10, 3, 9, green);
        a.FillRect(3, 17, 6, 3, green);
        a.FillRect(15, 7, 3, 8, green);
        a.FillRect(12, 13, 6, 3, green);
        a.FillRect(9, 5, 1, 24, green.Shaded(0.3f));
        a.Set(10, 3, accent);
        return a;
    }
    if (name == "Gravestone") {
        PixelCanvas a = Canvas(16, 22);
        a.FillRect(2, 6, 12, 15, stone);
        a.FillCircle(8, 7, 6, stone);
        a.FillRect(7, 6, 2, 9, stone.Shaded(-0.35f));
        a.FillRect(5, 8, 6, 2, stone.Shaded(-0.35f));
        a.FillRect(1, 19, 14, 3, C(0x4a5a3a));
        return a;
    }
    if (name == "SpawnerMark") {
        PixelCanvas a = Canvas(24, 12);
        a.FillEllipse(12, 6, 10, 4, accent.Shaded(-0.3f));
        // The transparent ellipse cuts the middle out of the ring. The loop after it looks for
        // pixels with alpha 0 in row 6 and lays a faint dark line there, leaving the ring itself
        // alone.
        a.FillEllipse(12, 6, 7, 2.5f, C(0x000000, 0));
        for (int x = 4; x < 21; ++x)
            if (a.At(x, 6).a == 0) a.Blend(x, 6, C(0x000000, 40));
        return a;
    }
    // An unknown name gives an empty one-pixel canvas rather than an error. PropSprite checks the
    // name first, so this is reached through it only if a listed name has no branch above.
    return PixelCanvas(1, 1);
}

}  // namespace

const std::vector<TileTheme>& TileThemes() {
    // Built once, on the first call, and constant afterwards, so references and pointers to its
    // themes stay valid. The values are matched to the fields by position: a field added to
    // TileTheme or moved there has to be followed in every row.
    static const std::vector<TileTheme> themes = {
        // name, ground, wall, groundBase, groundAlt, groundDetail, path, paving, wallTop, wallFace,
        // water, accent, accent2, background
        {"terrain-town", GroundStyle::Grass, WallStyle::Brick, 0x5d9c45, 0x7fbf5a, 0x457a35,
         0xc9a66b, 0xb3aa9a, 0xb8a68a, 0x9a7f62, 0x3f8fd0, 0xf2e27a, 0xe58fb0, 0x2e4a28},
        {"terrain-meadow", GroundStyle::Grass, WallStyle::Hedge, 0x6fae4a, 0x94cc62, 0x4f8a38,
         0xd2b27a, 0xb8b0a0, 0x3f7a34, 0x2f6428, 0x4a9ad8, 0xffffff, 0xf2c84a, 0x31502a},
        {"terrain-forest", GroundStyle::Grass, WallStyle::Rock, 0x3f7a3a, 0x579448, 0x2c5a2a,
         0x8a6a44, 0x8a8a7a, 0x6f7a64, 0x4f5a48, 0x3a7a8a, 0xc8423a, 0xe8d070, 0x1c3320},
        {"terrain-desert", GroundStyle::Sand, WallStyle::Brick, 0xe0c07a, 0xcfa862, 0xb48a4e,
         0xc8a070, 0xd2b48a, 0xd8b27a, 0xb48a5a, 0x3fa8c8, 0xe8663a, 0x8ac85a, 0x6a5030},
        {"terrain-snow", GroundStyle::Snow, WallStyle::Ice, 0xdfeaf5, 0xbdd2e6, 0x9fb8d0, 0xb8c8d8,
         0xaab8c8, 0xbfe0f5, 0x7fb0d8, 0x5a8ac0, 0x7ad0ff, 0x9a8ae0, 0x3a4a60},
        {"terrain-swamp", GroundStyle::Earth, WallStyle::Hedge, 0x5a6a3a, 0x6f7f44, 0x3f4a2a,
         0x6a5a3a, 0x7a7a62, 0x3a4a2a, 0x2a361e, 0x4a5a3a, 0xb0d050, 0x9a5ac8, 0x1e2616},
        {"terrain-volcano", GroundStyle::Earth, WallStyle::Rock, 0x3a3236, 0x4a4044, 0xff7a2a,
         0x5a4440, 0x5a5058, 0x4a4048, 0x2e282e, 0xff6a1a, 0xff9a2a, 0xffd45a, 0x1a1014},
        {"terrain-crystal", GroundStyle::Tiles, WallStyle::Rock, 0x4a3a6a, 0x564478, 0x2a2040,
         0x6a5a8a, 0x7a6a9a, 0x6a5a8a, 0x4a3a66, 0x6a4ac8, 0xc07aff, 0x7adcff, 0x140e24},
        {"terrain-ruins", GroundStyle::Flagstone, WallStyle::Brick, 0xa8a49a, 0xbab6ac, 0x6a665e,
         0x9a8a6a, 0xc2bcae, 0xcfc8b6, 0xa49c88, 0x3f8fa0, 0xe0c05a, 0x8a3a3a, 0x2a2a2e},
        {"terrain-sky", GroundStyle::Void, WallStyle::Brick, 0x2a2450, 0x6a5ac8, 0x1a1638, 0xd9c27a,
         0xe8e0c8, 0xf0e8d0, 0xc8b890, 0x4a6ad8, 0xffe27a, 0x7ad0ff, 0x0c0a1e},
        {"terrain-crypt", GroundStyle::Flagstone, WallStyle::Brick, 0x6a6a72, 0x7a7a82, 0x3a3a42,
         0x5a5a62, 0x7a7a80, 0x7a7884, 0x4e4c58, 0x3a5a4a, 0x7ae0a0, 0x6a2a3a, 0x121016},
        {"terrain-cave", GroundStyle::Earth, WallStyle::Rock, 0x7a5e44, 0x8a6e52, 0x5a4430,
         0x6a5038, 0x8a7a6a, 0x8a6a50, 0x5e4634, 0x3a6a8a, 0xe8c05a, 0xc87a3a, 0x1a120c},
        {"terrain-frost", GroundStyle::Tiles, WallStyle::Ice, 0x6a8ab0, 0x7a9ac0, 0x3a5070,
         0x8aa8c8, 0x9ab4d0, 0x9ad0f0, 0x5a8ab8, 0x2a4a80, 0x9ae8ff, 0xffffff, 0x0e1628},
        {"terrain-fire", GroundStyle::Tiles, WallStyle::Brick, 0x7a3a2a, 0x8a4634, 0x3a1a14,
         0x5e3428, 0x8a5a4a, 0xc0705a, 0x5a2018, 0xff6a1a, 0xffb03a, 0xc8a030, 0x1a0806},
        {"terrain-abyss", GroundStyle::Void, WallStyle::Rock, 0x1e2a24, 0x2a3a30, 0x0e1612,
         0x27332d, 0x3a4a44, 0x5a4a78, 0x2e2440, 0x3aa060, 0x7aff8a, 0xc07aff, 0x060a08},
    };
    return themes;
}

// Compares whole names in table order and returns a pointer into the static table, which the
// caller must not free. The result is null for a name that is not listed, so it has to be tested
// before use.
const TileTheme* FindTheme(std::string_view tilesetName) {
    for (const TileTheme& theme : TileThemes())
        if (theme.name == tilesetName) return &theme;
    return nullptr;
}

const char* TileName(int tileId) {
    // The index is the tile id, so the order here must follow the tile constants. Ids 27 to 31 are
    // spare and all answer "unused", so that name does not identify a tile.
    static const char* const names[kAtlasTiles] = {
        "ground",  "ground-speckle", "ground-tuft", "ground-accent", "path",        "path-worn",
        "paving",  "paving-rune",    "wall-top",    "wall-face",     "wall-shadow", "water",
        "carpet",  "stairs",         "grate",       "rubble",        "rock",        "bush",
        "flowers", "mushrooms",      "bones",       "crystal",       "skull",       "puddle",
        "roof",    "house-door",     "window",      "unused",        "unused",      "unused",
        "unused",  "unused"};
    // Ids below 0 or past the end give an empty text rather than null, so the result can be used
    // as a string without a test.
    return tileId >= 0 && tileId < kAtlasTiles ? names[tileId] : "";
}

PixelCanvas PaintTileset(const TileTheme& theme) {
    // Division rounded up, so a last row that is only partly filled still gets its space. With 8
    // columns, 32 tiles would need (32 + 7) / 8 = 4 rows and 33 tiles 5.
    const int rows = (kAtlasTiles + kAtlasColumns - 1) / kAtlasColumns;
    PixelCanvas atlas(kAtlasColumns * T, rows * T);
    for (int tile = 0; tile < kAtlasTiles; ++tile) {
        // Some full tiles have ids beyond kFirstOverlay and are listed by name. The list must
        // agree with the cases of PaintBase: a full tile missing from it would go to PaintOverlay,
        // find no case there and stay blank.
        const bool base = tile < kFirstOverlay || tile == kWater || tile == kCarpet ||
                          tile == kStairs || tile == kGrate || tile == kRoof;
        if (!base)
            PaintOverlay(atlas, tile, theme);
        else
            PaintBase(atlas, tile, theme);
    }
    return atlas;
}

const std::vector<std::string>& PropNames() {
    static const std::vector<std::string> names = {
        "Tree",    "Pine",   "DeadTree",   "Boulder",    "CrystalCluster", "Pillar",
        "Brazier", "Torch",  "Fountain",   "Stall",      "StallBlue",      "StallGreen",
        "Anvil",   "Crate",  "Barrel",     "Lamp",       "Statue",         "Banner",
        "Well",    "Cactus", "Gravestone", "SpawnerMark"};
    return names;
}

SpritePtr PropSprite(std::string_view name, const TileTheme& theme) {
    const auto& names = PropNames();
    // Names are matched exactly, with case. The test also keeps the empty one-pixel canvas of
    // PaintProp from becoming a sprite for a mistyped name, which gives null instead.
    if (std::find(names.begin(), names.end(), name) == names.end()) return nullptr;
    PixelCanvas art = PaintProp(name, theme);
    // The theme is not part of the sprite's name, so the same prop painted for two themes carries
    // one name; a store keyed by that name alone could not tell them apart.
    return Finish(art, "Prop/" + std::string(name));
}

SpritePtr PortalSprite(PortalKind kind, const TileTheme& theme) {
    static const uint32_t glow[] = {0xb07aff, 0x5ab8ff, 0x6ae07a, 0xffa03a};
    // The kind is used as an index without a range check, so its values have to stay within 0 to
    // 3. A new kind needs its own glow colour in the table.
    const Rgba8 light = C(glow[static_cast<int>(kind)]);
    const Rgba8 stone = C(theme.wallTop);
    PixelCanvas a(38, 46);
    // The glowing pad and the arch around it.
    a.FillEllipse(19, 40, 15, 4.5f, light.Shaded(-0.35f));
    a.FillEllipse(19, 40, 11, 3, light);
    a.FillRect(4, 10, 6, 32, stone);
    a.FillRect(28, 10, 6, 32, stone);
    a.FillEllipse(19, 11, 15, 9, stone);
    // These two transparent fills cut the opening out of the stone, first the round top and then
    // the straight part. They must come after the stone and before the glow, which goes only where
    // the alpha is 0.
    a.FillEllipse(19, 14, 9, 8, C(0, 0));
    a.FillRect(10, 14, 18, 26, C(0, 0));
    for (int y = 8; y < 40; ++y)
        for (int x = 10; x < 28; ++x)
            if (a.At(x, y).a == 0) {
                // A fixed seed gives each pixel its own value from 0 to 0.99, so the shimmer has
                // the same grain in every portal. The row adds to it, from 0 at y 8 to 31 / 64,
                // about 0.48, at y 39, which makes the glow lighter towards the bottom.
                const float t = static_cast<float>(Hash(x, y, 5) % 100) / 100.f;
                a.Set(x, y,
                      Rgba8::Mix(light.Shaded(-0.2f), light.Shaded(0.35f),
                                 t * 0.6f + (y - 8) / 64.f));
            }
    a.FillRect(4, 10, 1, 32, stone.Shaded(0.3f));
    a.FillRect(28, 10, 1, 32, stone.Shaded(0.3f));
    a.FillRect(9, 10, 1, 32, stone.Shaded(-0.3f));
    a.FillRect(33, 10, 1, 32, stone.Shaded(-0.3f));
    a.FillRect(17, 1, 4, 4, light.Shaded(0.3f));
    return Finish(a, "Portal/" + std::to_string(static_cast<int>(kind)));
}

// Takes no theme, so the door looks the same in every level. The layers go from back to front:
// stone arch, wooden leaves, the seam between them, iron bands, then the handles.
SpritePtr DungeonDoorSprite() {
    PixelCanvas a(34, 42);
    a.FillRect(2, 6, 30, 35, C(0x5a5866));
    a.FillEllipse(17, 8, 15, 7, C(0x5a5866));
    a.FillRect(6, 10, 22, 31, C(0x6b4423));
    a.FillEllipse(17, 11, 11, 5, C(0x6b4423));
    a.FillRect(16, 8, 2, 33, C(0x4a2e18));
    // Bands fall at rows 14, 22, 30 and 38, each two high, and cross the seam because they are
    // drawn after it. The handles start at row 24, right below the second band.
    for (int y = 14; y < 40; y += 8) a.FillRect(6, y, 22, 2, C(0x3a3e48));
    a.FillRect(12, 24, 2, 3, C(0xd9b04a));
    a.FillRect(20, 24, 2, 3, C(0xd9b04a));
    // Five marks on the arch at columns 4, 10, 16, 22 and 28, alternating between rows 4 and 5.
    for (int i = 0; i < 5; ++i) a.Set(4 + i * 6, 4 + (i % 2), C(0xc07aff));
    a.FillRect(2, 6, 1, 35, C(0x7a7886));
    return Finish(a, "DungeonDoor");
}

}  // namespace spire::world
