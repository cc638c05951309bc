#include "player/player_icons.h"

#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>

#include "engine/assets/resources.h"
#include "engine/render/pixel_art.h"

namespace spire {
namespace {

// Icons are painted on a 32×32 grid and scaled up four times, so they stay crisp on buttons of
// any size.
constexpr int kGrid = 32;
constexpr int kScale = 4;

// The tones of the icons' backgrounds: one per combat class, one for the skills of every class.
constexpr uint32_t kMeleeTone = 0x8a2d22;
constexpr uint32_t kDistanceTone = 0x2f6b35;
constexpr uint32_t kMagicTone = 0x4b2a7a;
constexpr uint32_t kAllTone = 0x8a6a1d;

constexpr Rgba8 kInk = Rgba8::Hex(0x120e16);  // the outline round every emblem
constexpr Rgba8 kSteel = Rgba8::Hex(0xdfe6ee);
constexpr Rgba8 kSteelDark = Rgba8::Hex(0x8e9bab);
constexpr Rgba8 kGold = Rgba8::Hex(0xf0c05a);
constexpr Rgba8 kWood = Rgba8::Hex(0x9a6a3a);
constexpr Rgba8 kWhite = Rgba8::Hex(0xffffff);

int Round(float v) {
    return static_cast<int>(std::lround(v));
}

// A framed tile with rounded corners, lighter at the top.
void Backdrop(PixelCanvas& c, uint32_t tone) {
    const Rgba8 base = Rgba8::Hex(tone);
    const Rgba8 top = base.Shaded(0.35f), bottom = base.Shaded(-0.45f);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) c.Set(x, y, Rgba8::Mix(top, bottom, y / (kGrid - 1.f)));
    const Rgba8 edge = base.Shaded(-0.8f);
    c.StrokeRect(0, 0, kGrid, kGrid, edge);
    c.StrokeRect(1, 1, kGrid - 2, kGrid - 2, base.Shaded(0.15f));
    for (auto [x, y] : {std::pair{0, 0}, {kGrid - 1, 0}, {0, kGrid - 1}, {kGrid - 1, kGrid - 1}})
        c.Set(x, y, {});
    for (auto [x, y] : {std::pair{1, 1}, {kGrid - 2, 1}, {1, kGrid - 2}, {kGrid - 2, kGrid - 2}})
        c.Set(x, y, edge);
}

// Pixels between radii r0 and r1 of (cx, cy), from angle a0 to a1 (degrees, 0 to the right,
// counted clockwise on screen as y grows downwards).
void Ring(PixelCanvas& c, float cx, float cy, float r0, float r1, Rgba8 color, float a0 = 0,
          float a1 = 360) {
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < r0 || d > r1) continue;
            float a = std::atan2(dy, dx) * 180 / std::numbers::pi_v<float>;
            while (a < a0) a += 360;
            if (a <= a1) c.Blend(x, y, color);
        }
}

// A sword from its hilt (hx, hy) to its tip (tx, ty): blade, cross-guard, grip and pommel.
void Sword(PixelCanvas& c, float hx, float hy, float tx, float ty) {
    const float len = std::hypot(tx - hx, ty - hy);
    const float ux = (tx - hx) / len, uy = (ty - hy) / len;  // along the blade
    const float px = -uy, py = ux;                           // across it
    c.ThickLine(Round(hx), Round(hy), Round(tx), Round(ty), 2, kSteel);
    c.Line(Round(hx + px), Round(hy + py), Round(tx - ux + px), Round(ty - uy + py), kSteelDark);
    c.ThickLine(Round(hx - 4 * px), Round(hy - 4 * py), Round(hx + 4 * px), Round(hy + 4 * py), 2,
                kGold);
    const float gx = hx - 5 * ux, gy = hy - 5 * uy;
    c.ThickLine(Round(hx - ux), Round(hy - uy), Round(gx), Round(gy), 2, kWood);
    c.FillCircle(gx - ux, gy - uy, 1.6f, kGold);
}

// An arrow from its tail (x0, y0) to its tip (x1, y1).
void Arrow(PixelCanvas& c, float x0, float y0, float x1, float y1, Rgba8 fletching) {
    const float len = std::hypot(x1 - x0, y1 - y0);
    const float ux = (x1 - x0) / len, uy = (y1 - y0) / len;
    const float px = -uy, py = ux;
    c.Line(Round(x0), Round(y0), Round(x1), Round(y1), kWood);
    for (int i = 0; i < 4; ++i) {  // the head: a triangle widening backwards from the tip
        const float bx = x1 - i * ux, by = y1 - i * uy, w = i * 0.75f;
        c.Line(Round(bx - w * px), Round(by - w * py), Round(bx + w * px), Round(by + w * py),
               kSteel);
    }
    for (int i = 0; i < 3; ++i) {  // the fletching at the tail
        const float bx = x0 + i * ux, by = y0 + i * uy;
        c.Set(Round(bx + 2 * px - ux), Round(by + 2 * py - uy), fletching);
        c.Set(Round(bx - 2 * px - ux), Round(by - 2 * py - uy), fletching);
        c.Set(Round(bx + px), Round(by + py), fletching);
        c.Set(Round(bx - px), Round(by - py), fletching);
    }
}

// A filled triangle, row by row.
void Triangle(PixelCanvas& c, float x0, float y0, float x1, float y1, float x2, float y2,
              Rgba8 color) {
    auto edge = [](float ax, float ay, float bx, float by, float x, float y) {
        return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    };
    const float area = edge(x0, y0, x1, y1, x2, y2);
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x) {
            const float fx = x + 0.5f, fy = y + 0.5f;
            const float e0 = edge(x0, y0, x1, y1, fx, fy) * area;
            const float e1 = edge(x1, y1, x2, y2, fx, fy) * area;
            const float e2 = edge(x2, y2, x0, y0, fx, fy) * area;
            if (e0 >= 0 && e1 >= 0 && e2 >= 0) c.Set(x, y, color);
        }
}

// Streaks of motion to the left of `x`: the skill moves the character.
void SpeedLines(PixelCanvas& c, int x, int y, Rgba8 color) {
    c.Line(x - 9, y, x - 2, y, color);
    c.Line(x - 7, y + 4, x, y + 4, Rgba8{color.r, color.g, color.b, 190});
    c.Line(x - 10, y + 8, x - 4, y + 8, Rgba8{color.r, color.g, color.b, 140});
}

// A heater shield centred at x, top at y0, bottom point at y1.
void Shield(PixelCanvas& c, float cx, float y0, float y1, float halfWidth, Rgba8 face) {
    const float shoulder = y0 + (y1 - y0) * 0.45f;
    c.FillRect(Round(cx - halfWidth), Round(y0), Round(2 * halfWidth), Round(shoulder - y0) + 1,
               face);
    Triangle(c, cx - halfWidth, shoulder, cx + halfWidth, shoulder, cx, y1, face);
    c.ShadeEdges(face, ColorRamp::From(face));
}

void PaintEmblem(int id, PixelCanvas& e) {
    const Rgba8 pale = Rgba8::Hex(0xcfe8ff);
    switch (id) {
        case 1:  // Sword Dash: a lunge towards the enemy
            SpeedLines(e, 14, 5, pale);
            Sword(e, 12, 22, 27, 7);
            break;
        case 2:  // Spinner: the sword turning round the wielder
            Ring(e, 16, 16, 11, 13, Rgba8::Hex(0xffd27a, 230), 200, 470);
            Triangle(e, 8.5f, 26, 13, 30.5f, 14, 24, Rgba8::Hex(0xffd27a));
            Sword(e, 11, 21, 22, 10);
            break;
        case 3:  // Shout Out Loud: rings spreading over a large area
            e.FillCircle(16, 16, 3.5f, kGold);
            Ring(e, 16, 16, 6.5f, 8, Rgba8::Hex(0xffe08a, 240));
            Ring(e, 16, 16, 10.5f, 12, Rgba8::Hex(0xffe08a, 180));
            Ring(e, 16, 16, 14, 15, Rgba8::Hex(0xffe08a, 120));
            break;
        case 4:  // Rapid Fire: three arrows in a row
            Arrow(e, 4, 9, 24, 9, Rgba8::Hex(0xe04a3a));
            Arrow(e, 7, 16, 28, 16, Rgba8::Hex(0xe04a3a));
            Arrow(e, 4, 23, 24, 23, Rgba8::Hex(0xe04a3a));
            break;
        case 5:  // Damage Buff: power rising
            Triangle(e, 16, 4, 26, 15, 6, 15, Rgba8::Hex(0xff7a3a));
            e.FillRect(12, 15, 8, 11, Rgba8::Hex(0xff7a3a));
            e.ShadeEdges(Rgba8::Hex(0xff7a3a), ColorRamp::From(Rgba8::Hex(0xff7a3a)));
            e.FillRect(24, 21, 5, 1, kWhite);
            e.FillRect(26, 19, 1, 5, kWhite);
            break;
        case 6:  // Can't Touch This: faster attacks and feet
            Triangle(e, 18, 3, 8, 17, 15, 17, Rgba8::Hex(0xffe14a));
            Triangle(e, 13, 15, 22, 15, 11, 29, Rgba8::Hex(0xffe14a));
            e.ThickLine(22, 10, 27, 15, 2, pale);
            e.ThickLine(27, 15, 22, 20, 2, pale);
            break;
        case 7:  // Aim God: a sight over three targets
            Ring(e, 16, 16, 9, 10.5f, Rgba8::Hex(0xe8f0e0));
            e.FillRect(15, 3, 2, 8, Rgba8::Hex(0xe8f0e0));
            e.FillRect(15, 21, 2, 8, Rgba8::Hex(0xe8f0e0));
            e.FillRect(3, 15, 8, 2, Rgba8::Hex(0xe8f0e0));
            e.FillRect(21, 15, 8, 2, Rgba8::Hex(0xe8f0e0));
            for (auto [x, y] : {std::pair{16.f, 12.f}, {12.5f, 19.f}, {19.5f, 19.f}})
                e.FillCircle(x, y, 1.6f, Rgba8::Hex(0xff4a3a));
            break;
        case 8:  // Kite: a shot forwards, a dash backwards
            Arrow(e, 12, 10, 29, 10, Rgba8::Hex(0xe04a3a));
            e.ThickLine(14, 17, 8, 22, 3, pale);
            e.ThickLine(8, 22, 14, 27, 3, pale);
            e.Line(17, 22, 27, 22, Rgba8{pale.r, pale.g, pale.b, 200});
            e.Line(19, 25, 26, 25, Rgba8{pale.r, pale.g, pale.b, 140});
            break;
        case 9:  // Meteor: a burning rock from far away
            for (int i = 0; i < 9; ++i) {
                const float t = i / 8.f;
                e.FillCircle(5 + 12 * t, 5 + 12 * t, 1.5f + 3 * t,
                             Rgba8::Mix(Rgba8::Hex(0xffe37a, 120), Rgba8::Hex(0xff6a2a), t));
            }
            e.FillCircle(20.5f, 20.5f, 6, Rgba8::Hex(0x7a4a32));
            e.ShadeEdges(Rgba8::Hex(0x7a4a32), ColorRamp::From(Rgba8::Hex(0x7a4a32)));
            e.FillCircle(19, 22, 1.2f, Rgba8::Hex(0x4a2a1e));
            e.FillCircle(23, 18.5f, 1, Rgba8::Hex(0x4a2a1e));
            break;
        case 10: {  // Blizzard: a snowflake in a storm
            const Rgba8 ice = Rgba8::Hex(0xd8f4ff);
            for (float a : {90.f, 30.f, -30.f}) {
                const float r = a * std::numbers::pi_v<float> / 180;
                const float dx = 11 * std::cos(r), dy = 11 * std::sin(r);
                e.ThickLine(Round(16 - dx), Round(16 - dy), Round(16 + dx), Round(16 + dy), 2, ice);
                for (float s : {1.f, -1.f}) {  // a pair of branches near each end
                    const float bx = 16 + s * 0.6f * dx, by = 16 + s * 0.6f * dy;
                    const float ex = s * 0.35f * dx, ey = s * 0.35f * dy;
                    e.Line(Round(bx), Round(by), Round(bx + ex - ey * 0.8f),
                           Round(by + ey + ex * 0.8f), ice);
                    e.Line(Round(bx), Round(by), Round(bx + ex + ey * 0.8f),
                           Round(by + ey - ex * 0.8f), ice);
                }
            }
            for (auto [x, y] : {std::pair{4, 5}, {27, 6}, {5, 27}, {27, 26}}) e.Set(x, y, ice);
            break;
        }
        case 11:  // Mana Shield: a shield that takes the blows on mana
            Shield(e, 16, 4, 29, 10, Rgba8::Hex(0x3a7ae0));
            e.FillCircle(16, 17.5f, 3.5f, Rgba8::Hex(0xbfe0ff));
            Triangle(e, 16, 10, 19.2f, 16.5f, 12.8f, 16.5f, Rgba8::Hex(0xbfe0ff));
            break;
        default:
            break;
    }
}

uint32_t ToneOf(int id) {
    switch (id) {
        case 1:
        case 2:
        case 3:
            return kMeleeTone;
        case 4:
        case 7:
        case 8:
            return kDistanceTone;
        case 5:
        case 6:
            return kAllTone;
        default:
            return kMagicTone;
    }
}

// A tile of `tone` with the emblem `paint` draws, outlined, as a sprite named `name`.
SpritePtr Tile(const std::string& name, uint32_t tone,
               const std::function<void(PixelCanvas&)>& paint) {
    PixelCanvas tile(kGrid, kGrid);
    Backdrop(tile, tone);
    PixelCanvas emblem(kGrid, kGrid);
    paint(emblem);
    emblem.Outline(kInk);
    tile.Blit(emblem, 0, 0);
    return Sprite::Whole(tile.Upscaled(kScale).ToImage(name), 100, name);
}

void CrossedSwords(PixelCanvas& e) {
    Sword(e, 9, 23, 26, 6);
    // The second sword mirrored: painted apart and flipped, so both blades read the same.
    PixelCanvas other(kGrid, kGrid);
    Sword(other, 9, 23, 26, 6);
    e.Blit(other.FlippedX(), 0, 0);
}

SpritePtr PaintFlask(bool health) {
    const Rgba8 liquid = Rgba8::Hex(health ? 0xe0403a : 0x3a6ae0);
    const std::string name = health ? "PotionFlask_HP" : "PotionFlask_MP";
    PixelCanvas art(kGrid, kGrid);
    art.FillEllipse(16, 20, 9, 8.5f, Rgba8::Hex(0xcfe3ea, 150));  // the glass
    art.FillEllipse(16, 21, 7.5f, 6.5f, liquid);
    art.FillRect(9, 19, 15, 2, liquid.Shaded(0.3f));       // the surface
    art.FillRect(13, 6, 6, 7, Rgba8::Hex(0xcfe3ea, 170));  // the neck
    art.FillRect(12, 3, 8, 4, kWood);                      // the cork
    art.FillRect(11, 16, 2, 3, kWhite);                    // a gleam
    art.Outline(kInk);
    return Sprite::Whole(art.Upscaled(kScale).ToImage(name), 100, name);
}

}  // namespace

SpritePtr PaintSkillIcon(int id) {
    if (id < 1 || id > kSkillCount) return nullptr;
    static std::array<SpritePtr, kSkillCount + 1> icons;
    SpritePtr& icon = icons[static_cast<size_t>(id)];
    if (!icon)
        icon = Tile(std::string(kSkillSpritePrefix) + std::to_string(id), ToneOf(id),
                    [id](PixelCanvas& e) { PaintEmblem(id, e); });
    return icon;
}

void RegisterSkillSprites() {
    Resources::RegisterSpriteFamily(
        std::string(kSkillSpritePrefix), [](std::string_view name) -> SpritePtr {
            int id = 0;
            const char* end = name.data() + name.size();
            auto [rest, error] = std::from_chars(name.data(), end, id);
            // Only the decimal ids the game writes: no sign, no
            // leading zero, nothing after the number.
            if (error != std::errc{} || rest != end || name.front() == '0') return nullptr;
            return PaintSkillIcon(id);
        });
}

PvpPictures PaintPvpPictures() {
    static const PvpPictures pictures = [] {
        PvpPictures p;
        p.protectedZone = Tile("PvpButtonSprite_Protected", 0x2f6b5a, [](PixelCanvas& e) {
            Shield(e, 16, 4, 29, 11, Rgba8::Hex(0x5fc08a));
            e.ThickLine(10, 16, 14, 20, 2, kWhite);  // a tick: nobody can attack here
            e.ThickLine(14, 20, 22, 11, 2, kWhite);
        });
        p.pkOn = Tile("PvpButtonSprite_PkOn", 0xa02a20, [](PixelCanvas& e) {
            Ring(e, 16, 15, 10, 14, Rgba8::Hex(0xffb04a, 110));
            CrossedSwords(e);
        });
        p.pkOff = Tile("PvpButtonSprite_PkOff", 0x3a4a5c, [](PixelCanvas& e) {
            CrossedSwords(e);
            // Greyed: player killing is available but switched off.
            for (int y = 0; y < kGrid; ++y)
                for (int x = 0; x < kGrid; ++x) {
                    const Rgba8 c = e.At(x, y);
                    if (c.IsTransparent()) continue;
                    const auto grey = static_cast<uint8_t>((c.r * 3 + c.g * 5 + c.b * 2) / 10);
                    e.Set(x, y, {grey, grey, grey, c.a});
                }
        });
        return p;
    }();
    return pictures;
}

SpritePtr PaintSlotFrame() {
    static const SpritePtr frame = [] {
        PixelCanvas art(kGrid, kGrid);
        const Rgba8 metal = Rgba8::Hex(0xd8d2c4);
        art.FillRect(1, 1, kGrid - 2, kGrid - 2, metal);
        art.ShadeEdges(metal, ColorRamp::From(metal, 0.5f));
        art.FillRect(4, 4, kGrid - 8, kGrid - 8, Rgba8::Hex(0x1a1f26));
        art.Outline(kInk);
        return Sprite::Whole(art.Upscaled(kScale).ToImage("SkillSlotFrame"), 100, "SkillSlotFrame");
    }();
    return frame;
}

SpritePtr PaintPotionFlask(bool health) {
    static const SpritePtr flasks[2] = {PaintFlask(false), PaintFlask(true)};
    return flasks[health ? 1 : 0];
}

}  // namespace spire
