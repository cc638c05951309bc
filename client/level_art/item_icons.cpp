/*
 * Draws the icon of an item from its template code, with shapes and colours set in code instead of
 * image files. StyleOf maps the code to a family, a material and a grade; PaintItemIcon looks up
 * the material's colours, lets the family's painter draw on a clear canvas and outlines the
 * result. ItemIconSprite wraps that canvas in a named sprite, and RegisterItemSprites lets the
 * resource system ask for one by name. Painters work in layers, so the order of their calls
 * decides what covers what.
 */
#include "level_art/item_icons.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "engine/assets/resources.h"

namespace spire::world {
namespace {

// Most painters use fixed pixel coordinates, up to about 30, so another value here would resize
// the canvas but not the drawings.
constexpr int N = kItemIconPixels;

// Painters pass alpha 0 to cut pixels back out of a shape, which relies on the canvas storing a
// colour as given, not blending it.
Rgba8 C(uint32_t rgb, uint8_t alpha = 255) {
    return Rgba8::Hex(rgb, alpha);
}

// What an item is made of: the main material, a second one (grips, straps, trim) and an accent
// (gems, glows, runes).
struct Material {
    uint32_t main, second, accent;
};

// The order is part of the data: each value is a row of kMaterials, and StyleOf computes materials
// by adding to kCloth and kSteel. A new material needs its row at the same position, and must not
// split kSteel to kMythic or kCloth to kDragon.
enum Mat {
    kWood,
    kRust,
    kIron,
    kSteel,
    kKnight,
    kRoyal,
    kMythic,
    kElder,
    kRune,
    kCloth,
    kLeather,
    kChain,
    kPlate,
    kDragon
};

constexpr Material kMaterials[] = {
    {0xa8794a, 0x6b4423, 0xd8b878},  // wood
    {0xa8684a, 0x5a3a24, 0xc9884a},  // rust
    {0xa8b2bc, 0x6b4a2e, 0xd0d8e0},  // iron
    {0xd0dae4, 0x3b3346, 0x8fd0ff},  // steel
    {0xe0e6ee, 0x3b2a5e, 0xe0c05a},  // knight
    {0xf0c85a, 0x8a2a2a, 0xff5a5a},  // royal
    {0xb89af0, 0x2e2056, 0x7af0ff},  // mythic
    {0x8ac8a0, 0x3a5a3a, 0xe8f0a0},  // elder
    {0x5a6a8a, 0x22283a, 0x5ad8ff},  // rune
    {0xd8ccb0, 0x8a6a4a, 0xb04a4a},  // cloth
    {0x9a6a3e, 0x5e3b20, 0xd8b060},  // leather
    {0x9aa3ad, 0x4a3a2a, 0xc8d0d8},  // chain
    {0xc8d0da, 0x5d6670, 0xe0c05a},  // plate
    {0xc04a3a, 0x3a2230, 0xf0c05a},  // dragon
};

enum class Emblem { None, Sword, Arrow, Star, Shield };

// The defaults make an empty Style valid: Unknown as the family, and kIron as a material that can
// still be looked up.
struct Style {
    ItemFamily family = ItemFamily::Unknown;
    Mat mat = kIron;
    // For a wand, rank 1 instead selects the plain one without a gem (see PaintItemIcon).
    int rank = 0;  // 0..4: a potion's size, a charm's or token's grade
    bool winged = false;
    Emblem emblem = Emblem::None;
};

// The item templates of the game service, by family and material.
Style StyleOf(int32_t code) {
    using F = ItemFamily;
    // Single codes come first and return at once, so they win over the ranges below. That matters
    // for 72, the broken token, which lies inside the range 70 to 75.
    switch (code) {
        case 1:
            return {F::HealthPotion, kIron, 0};
        case 46:
            return {F::HealthPotion, kIron, 1};
        case 48:
            return {F::HealthPotion, kIron, 2};
        case 2:
            return {F::ManaPotion, kIron, 0};
        case 47:
            return {F::ManaPotion, kIron, 1};
        case 49:
            return {F::ManaPotion, kIron, 2};
        case 3:
            return {F::Sword, kIron};
        case 4:
            return {F::Bow, kIron};
        case 5:
            return {F::Wand, kWood};
        case 6:
            return {F::Sword, kWood};
        case 7:
            return {F::Bow, kWood};
        case 8:
            return {F::Wand, kWood, 1};
        case 96:
            return {F::Sword, kElder};
        case 97:
            return {F::Bow, kElder};
        case 98:
            return {F::Wand, kElder};
        case 99:
            return {F::Axe, kElder};
        case 100:
            return {F::Staff, kElder};
        case 101:
            return {F::Sword, kRune};
        case 102:
            return {F::Bow, kRune};
        case 103:
            return {F::Wand, kRune};
        case 104:
            return {F::Axe, kRune};
        case 105:
            return {F::Crossbow, kRune};
        case 106:
            return {F::Sword, kRust};
        case 107:
            return {F::Bow, kRust};
        case 108:
            return {F::Wand, kRust};
        case 109:
            return {F::SoulBag, kLeather};
        case 110:
            return {F::GoldBag, kLeather};
        case 111:
            return {F::RubyBag, kLeather};
        case 112:
            return {F::DungeonKey, kKnight};
        case 72:
            return {F::BrokenToken, kRust};
        default:
            break;
    }
    if (code >= 9 && code <= 33) {
        // Five pieces per material, in this order, and five materials from cloth to dragon. Code
        // 22 is 13 past the start: 13 % 5 = 3 gives Boots, and 13 / 5 = 2 gives kCloth + 2,
        // kChain.
        static constexpr F kPieces[] = {F::Chestplate, F::Gloves, F::Pants, F::Boots, F::Hat};
        return {kPieces[(code - 9) % 5], static_cast<Mat>(kCloth + (code - 9) / 5)};
    }
    if (code >= 34 && code <= 45) {
        // Three weapons per material, from steel to mythic. Code 41 is 7 past the start: 7 % 3 = 1
        // gives Bow, and 7 / 3 = 2 gives kSteel + 2, kRoyal.
        static constexpr F kKinds[] = {F::Sword, F::Bow, F::Wand};
        return {kKinds[(code - 34) % 3], static_cast<Mat>(kSteel + (code - 34) / 3)};
    }
    if (code >= 50 && code <= 54) return {F::Charm, kRoyal, code - 50};
    if (code >= 55 && code <= 59) return {F::Charm, kSteel, code - 55};
    if (code >= 60 && code <= 64) return {F::Boots, kLeather, code - 60, true};
    if (code >= 65 && code <= 69) return {F::Charm, kElder, code - 65};
    // Code 72 has already returned, so the codes after it move down by one to keep the grades
    // unbroken: 70 and 71 are 0 and 1, and 73, 74 and 75 are 2, 3 and 4.
    if (code >= 70 && code <= 75)
        return {F::Token, kRust, (code - 70) - (code > 72), false, Emblem::Sword};
    if (code >= 76 && code <= 80) return {F::Token, kIron, code - 76, false, Emblem::Arrow};
    if (code >= 81 && code <= 85) return {F::Token, kMythic, code - 81, false, Emblem::Star};
    if (code >= 86 && code <= 90) return {F::Token, kSteel, code - 86, false, Emblem::Shield};
    if (code >= 91 && code <= 95) {
        static constexpr Mat kShields[] = {kWood, kIron, kKnight, kRoyal, kMythic};
        return {F::Shield, kShields[code - 91]};
    }
    // Reached by codes below 1 or above 112, which get the Unknown family and its placeholder
    // picture.
    return {};
}

// Each family's painter draws on a clear canvas; Finish outlines and turns it into a sprite.

void PaintPotion(PixelCanvas& a, const Style& s, uint32_t liquid) {
    // The radius is 7, 8.5 or 10 for ranks 0 to 2. The centre rises by as much as the radius
    // grows, so each size stands on the same line, y = 29. At rank 2 the neck starts at row 3 and
    // the cork at row 0, so a larger rank would push the cork off the canvas.
    const float r = 7.0f + static_cast<float>(s.rank) * 1.5f;
    const float cy = 31 - r - 2;
    const int neckTop = static_cast<int>(cy - r) - 6;
    const Rgba8 glass = C(0xdfe9f2, 160), fill = C(liquid);
    a.FillRect(13, neckTop, 6, 7, glass);
    a.FillRect(12, neckTop - 3, 8, 4, C(0x8a5a34));
    a.FillRect(12, neckTop - 3, 8, 1, C(0xb07a48));
    a.FillCircle(16, cy, r, glass);
    a.FillCircle(16, cy + 1, r - 1.5f, fill);
    // The liquid's surface, with the glass above it.
    const int surface = static_cast<int>(cy - r * 0.35f);
    // Finds the liquid by its exact colour, so only those pixels above the surface turn back to
    // glass. The shaded details come afterwards because they have colours of their own.
    for (int y = 0; y < surface; ++y)
        for (int x = 0; x < N; ++x)
            if (a.At(x, y) == fill) a.Set(x, y, glass);
    a.FillRect(8, surface, 16, 1, fill.Shaded(0.35f));
    a.FillCircle(16 + r * 0.35f, cy + r * 0.3f, r * 0.35f, fill.Shaded(-0.3f));
    a.FillRect(static_cast<int>(16 - r * 0.55f), static_cast<int>(cy - r * 0.5f), 2, 3,
               C(0xffffff, 220));
}

void PaintSword(PixelCanvas& a, const Material& m) {
    const Rgba8 blade = C(m.main), edge = blade.Shaded(0.5f), grip = C(m.second);
    a.ThickLine(10, 21, 26, 5, 4, blade);
    a.Line(11, 20, 26, 5, edge);
    a.Set(27, 4, edge);
    // Runs at a right angle to the blade and is painted over its lower end; the grip and the
    // pommel then follow the blade's line down to the corner.
    a.ThickLine(6, 17, 14, 25, 3, C(m.accent));  // the guard
    a.ThickLine(9, 22, 4, 27, 3, grip);
    a.FillCircle(3.5f, 28.5f, 2.5f, C(m.accent));
}

void PaintAxe(PixelCanvas& a, const Material& m) {
    a.ThickLine(6, 28, 22, 6, 3, C(m.second));
    a.FillEllipse(21, 10, 8, 6, C(m.main));
    a.FillEllipse(25, 12, 4, 5, C(m.main).Shaded(0.35f));
    // Bites a notch out of the head's upper left, so it has to follow the ellipses that form the
    // head.
    a.FillCircle(15, 5, 3, C(0, 0));
    a.ThickLine(16, 13, 24, 5, 1, C(m.accent));
}

void PaintBowArc(PixelCanvas& a, const Material& m, float cx, float cy, float radius, float span) {
    const Rgba8 wood = C(m.main), string = C(0xf0ece0);
    int lastX = 0, lastY = 0;
    // Joins 25 points on a circle around (cx, cy) with 24 short strokes, from angle -span to span;
    // the first point only sets the start. The bow thus bulges to the right, furthest at cx +
    // radius.
    for (int i = 0; i <= 24; ++i) {
        const float t = -span + 2 * span * static_cast<float>(i) / 24;
        const int x = static_cast<int>(std::lround(cx + radius * std::cos(t)));
        const int y = static_cast<int>(std::lround(cy + radius * std::sin(t)));
        if (i > 0) a.ThickLine(lastX, lastY, x, y, 3, wood);
        lastX = x;
        lastY = y;
    }
    // The string is upright because both tips share this x. For PaintBow (centre 8, 16, radius 16,
    // span 1.1) it stands at x = 15 and runs from y = 2 to y = 30.
    const int tx = static_cast<int>(std::lround(cx + radius * std::cos(span)));
    const int ty = static_cast<int>(std::lround(cy - radius * std::sin(span)));
    a.Line(tx, ty, tx, static_cast<int>(std::lround(cy + radius * std::sin(span))), string);
    a.FillRect(static_cast<int>(cx + radius) - 1, static_cast<int>(cy) - 2, 3, 5, C(m.second));
    a.Set(static_cast<int>(cx + radius), static_cast<int>(cy), C(m.accent));
}

void PaintBow(PixelCanvas& a, const Material& m) {
    PaintBowArc(a, m, 8, 16, 16, 1.1f);
    a.Line(9, 16, 28, 16, C(0xc8b89a));  // an arrow on the string
    a.FillRect(26, 15, 3, 3, C(m.accent));
    a.Line(9, 15, 11, 15, C(0xe8e0d0));
    a.Line(9, 17, 11, 17, C(0xe8e0d0));
}

void PaintCrossbow(PixelCanvas& a, const Material& m) {
    a.ThickLine(4, 26, 26, 8, 4, C(m.second));
    PaintBowArc(a, m, 10, 12, 10, 1.2f);
    a.FillCircle(26, 8, 2, C(m.accent));
}

void PaintWand(PixelCanvas& a, const Material& m, bool plain) {
    a.ThickLine(6, 27, 21, 12, 3, C(m.second));
    a.Line(6, 26, 20, 12, C(m.second).Shaded(0.3f));
    a.FillRect(19, 11, 4, 4, C(m.main));
    // A plain wand ends here, with its shaft and tip but no gem or sparks.
    if (plain) return;
    const Rgba8 gem = C(m.accent);
    a.FillCircle(24, 8, 4, gem);
    a.FillCircle(23, 7, 1.5f, gem.Shaded(0.6f));
    // The first element names std::pair so that the type of the list can be deduced; the bare
    // braces after it could not supply one.
    for (const auto& [x, y] : {std::pair{28, 3}, {18, 4}, {29, 12}}) a.Set(x, y, gem.Shaded(0.4f));
}

void PaintStaff(PixelCanvas& a, const Material& m) {
    a.ThickLine(8, 30, 21, 8, 3, C(m.second));
    a.ThickLine(18, 9, 17, 3, 2, C(m.main));
    a.ThickLine(24, 9, 27, 3, 2, C(m.main));
    // Painted after the two prongs, so the gem sits in front of them.
    a.FillCircle(22, 6, 4, C(m.accent));
    a.FillCircle(21, 5, 1.5f, C(m.accent).Shaded(0.6f));
}

void PaintChestplate(PixelCanvas& a, const Material& m) {
    const Rgba8 body = C(m.main), trim = C(m.second);
    a.FillEllipse(8, 10, 5, 4, body.Shaded(0.15f));
    a.FillEllipse(24, 10, 5, 4, body.Shaded(0.15f));
    a.FillRect(8, 8, 16, 19, body);
    a.FillRect(10, 26, 12, 3, body.Shaded(-0.2f));
    // The circle cuts a curve into the top of the body, which begins at row 8, and the loop clears
    // what the shoulder ellipses left between them above that row. Both must follow the body and
    // precede the trim, which starts at row 11.
    a.FillCircle(16, 7, 3.5f, C(0, 0));  // the neck
    for (int y = 3; y < 8; ++y)
        for (int x = 12; x < 21; ++x) a.Set(x, y, C(0, 0));
    a.FillRect(15, 11, 2, 14, trim);
    a.FillRect(8, 21, 16, 2, trim);
    a.FillRect(11, 14, 3, 2, C(m.accent));
}

void PaintGloves(PixelCanvas& a, const Material& m) {
    const Rgba8 body = C(m.main);
    a.FillRect(9, 12, 13, 11, body);
    // The fingers start at x = 9, 12, 16 and 19: the extra pixel from the third on leaves column
    // 15 open between the two pairs. The outer two begin at row 7 instead of 6, and all reach into
    // the palm, which begins at row 12.
    for (int f = 0; f < 4; ++f) a.FillRect(9 + f * 3 + (f > 1), 6 + (f % 3 == 0), 3, 8, body);
    a.ThickLine(8, 16, 4, 12, 3, body);  // the thumb
    a.FillRect(8, 22, 15, 6, C(m.second));
    a.FillRect(8, 24, 15, 1, C(m.accent));
}

void PaintPants(PixelCanvas& a, const Material& m) {
    const Rgba8 body = C(m.main);
    a.FillRect(8, 4, 16, 6, body);
    a.FillRect(8, 9, 7, 20, body);
    a.FillRect(17, 9, 7, 20, body);
    // Bridges the two-pixel gap between the legs, columns 15 and 16, just below the waist.
    a.FillRect(14, 9, 4, 5, body.Shaded(-0.2f));
    a.FillRect(8, 4, 16, 2, C(m.second));
    a.FillRect(15, 4, 2, 2, C(m.accent));
}

void PaintBoots(PixelCanvas& a, const Material& m, bool winged, int rank) {
    const Rgba8 body = C(m.main);
    a.FillRect(10, 5, 9, 16, body);
    a.FillRect(10, 19, 15, 8, body);
    a.FillEllipse(24, 23, 4, 4, body);
    a.FillRect(9, 27, 18, 2, C(m.second));
    a.FillRect(10, 5, 9, 2, C(m.second));
    // The grade shows only on winged boots. Its pips sit on every second row from 7, below the
    // trim, so grade 4 ends at row 15, still on the shaft.
    if (winged) {
        const Rgba8 wing = C(0xf0f4ff);
        for (int i = 0; i < 3; ++i) a.ThickLine(10, 10 + i * 3, 3, 5 + i * 4, 2, wing);
        // One pip per grade down the shaft.
        for (int i = 0; i <= rank; ++i) a.Set(16, 7 + i * 2, C(m.accent));
    } else {
        a.FillRect(12, 12, 5, 1, C(m.accent));
    }
}

void PaintHat(PixelCanvas& a, const Material& m, Mat mat) {
    const Rgba8 body = C(m.main);
    if (mat == kCloth) {  // a pointed cap
        for (int y = 4; y < 24; ++y) {
            // Widens by integer steps from the tip to the brim: half is 1 at row 4 and 19 * 9 / 20
            // + 1 = 9 at row 23, a strip 18 pixels wide.
            const int half = (y - 4) * 9 / 20 + 1;
            a.FillRect(16 - half, y, half * 2, 1, body);
        }
        a.FillRect(5, 23, 22, 4, C(m.second));
        a.FillCircle(16, 4, 2, C(m.accent));
        return;
    }
    // The other materials share a dome: a full ellipse whose rows below 25 are cleared, so that it
    // ends flat at the brim painted next.
    a.FillEllipse(16, 17, 11, 11, body);
    for (int y = 17; y < N; ++y)
        for (int x = 0; x < N; ++x)
            if (y > 25) a.Set(x, y, C(0, 0));
    a.FillRect(5, 22, 22, 4, body.Shaded(-0.15f));
    // Leather stays an open cap without a slit, and only the dragon helmet gets horns, further
    // down.
    if (mat != kLeather) a.FillRect(10, 16, 12, 3, C(0x1c1a24));  // the visor slit
    a.FillRect(15, 6, 2, 10, C(m.second));
    if (mat == kDragon) {
        a.ThickLine(7, 10, 3, 2, 2, C(m.accent));
        a.ThickLine(25, 10, 29, 2, 2, C(m.accent));
    }
}

void PaintCharm(PixelCanvas& a, const Style& s, const Material& m) {
    const Rgba8 chain = C(0xe0c05a);
    a.Line(5, 3, 16, 15, chain);
    a.Line(27, 3, 16, 15, chain);
    a.FillCircle(16, 21, 7.5f, chain);
    const Rgba8 gem = C(m.accent);
    a.FillCircle(16, 21, 5.5f, gem);
    // The pips that follow are two pixels apart and centred on x = 16: grade 0 puts one at 16,
    // grade 4 puts five at 12, 14, 16, 18 and 20.
    a.FillCircle(14.5f, 19.5f, 1.5f, gem.Shaded(0.6f));
    // One pip per grade under the gem.
    for (int i = 0; i <= s.rank; ++i) a.Set(16 - s.rank + i * 2, 30, chain.Shaded(0.3f));
}

void PaintToken(PixelCanvas& a, const Style& s, const Material& m, bool broken) {
    // A broken token is grey whatever its material.
    const Rgba8 face = broken ? C(0x8a8a8a) : C(m.main), rim = face.Shaded(-0.35f);
    a.FillCircle(16, 16, 13, rim);
    a.FillCircle(16, 16, 11, face);
    const Rgba8 mark = broken ? C(0x5a5a5a) : C(m.accent);
    switch (s.emblem) {
        case Emblem::Sword:
            a.ThickLine(16, 7, 16, 22, 2, mark);
            a.FillRect(12, 19, 9, 2, mark);
            break;
        case Emblem::Arrow:
            a.Line(8, 24, 23, 9, mark);
            a.FillRect(21, 8, 4, 4, mark);
            a.Line(8, 21, 11, 24, mark);
            break;
        case Emblem::Star:
            a.ThickLine(16, 7, 16, 25, 2, mark);
            a.ThickLine(7, 16, 25, 16, 2, mark);
            a.Line(10, 10, 22, 22, mark);
            a.Line(22, 10, 10, 22, mark);
            break;
        case Emblem::Shield:
            a.FillRect(11, 9, 10, 8, mark);
            for (int y = 17; y < 24; ++y) a.FillRect(11 + (y - 17), y, 10 - 2 * (y - 17), 1, mark);
            break;
        case Emblem::None:
            break;
    }
    // The crack is cut through rim and face as three joined strokes of clear pixels. Returning
    // here leaves out the grade pips.
    if (broken) {
        a.Line(18, 3, 13, 14, C(0, 0));
        a.Line(13, 14, 19, 20, C(0, 0));
        a.Line(19, 20, 15, 29, C(0, 0));
        return;
    }
    for (int i = 0; i <= s.rank; ++i) a.Set(16 - s.rank + i * 2, 27, C(0xffffff));
}

void PaintShield(PixelCanvas& a, const Material& m) {
    const Rgba8 face = C(m.main), rim = C(m.second);
    for (int y = 3; y < 30; ++y) {
        // The sides are straight down to row 18, then lose a pixel on each side per row, from 12
        // to 1 at row 29.
        const int half = y < 18 ? 12 : 12 - (y - 18);
        a.FillRect(16 - half, y, half * 2, 1, rim);
        // The face is inset by two pixels on each side, so rows where half is 2 or less stay all
        // rim and form the solid point. On row 3 the strip goes to row 5 instead, which leaves the
        // top edge as rim; row 5 is painted again in its own turn.
        if (half > 2) a.FillRect(16 - half + 2, y + (y == 3 ? 2 : 0), half * 2 - 4, 1, face);
    }
    a.FillRect(14, 6, 4, 20, C(m.accent));
    a.FillRect(8, 12, 16, 4, C(m.accent));
    a.FillCircle(16, 14, 2.5f, rim);
}

void PaintBag(PixelCanvas& a, const Material& m, ItemFamily family) {
    const Rgba8 sack = C(m.main);
    a.FillEllipse(16, 20, 12, 10, sack);
    a.FillRect(12, 6, 8, 6, sack.Shaded(0.1f));
    a.FillEllipse(16, 6, 6, 3, sack.Shaded(0.2f));
    a.FillRect(11, 10, 10, 2, C(m.second));  // the cord
    switch (family) {
        case ItemFamily::GoldBag:
            a.FillCircle(16, 21, 5, C(0xf0c040));
            a.FillCircle(16, 21, 3, C(0xd8a020));
            a.FillRect(15, 19, 2, 4, C(0xfff0a0));
            break;
        case ItemFamily::RubyBag:
            for (int y = 0; y < 10; ++y) {
                // Half the gem's width per row: 3, 4, 5 at the top, then 5, 5, 4, 3, 3, 2, 1 down
                // to the point, as the integer division rounds the slope.
                const int half = y < 3 ? 3 + y : 5 - (y - 3) * 5 / 7;
                a.FillRect(16 - half, 16 + y, half * 2, 1, C(0xe0304a));
            }
            a.FillRect(13, 17, 3, 2, C(0xff9aa8));
            break;
        default:  // a soul's wisp
            a.FillCircle(16, 22, 4.5f, C(0x9a6af0));
            a.ThickLine(16, 18, 19, 13, 2, C(0x9a6af0));
            a.FillCircle(15, 21, 1.5f, C(0xe8dcff));
            break;
    }
}

void PaintKey(PixelCanvas& a, const Material& m) {
    // The key takes the accent colour, not the main one, so with the knight material it comes out
    // golden.
    const Rgba8 metal = C(m.accent);
    a.FillCircle(9, 9, 6.5f, metal);
    a.FillCircle(9, 9, 3, C(0, 0));
    a.ThickLine(13, 13, 27, 27, 3, metal);
    a.ThickLine(21, 21, 18, 24, 2, metal);
    a.ThickLine(25, 25, 22, 28, 2, metal);
    a.FillCircle(6.5f, 6.5f, 1, metal.Shaded(0.6f));
    a.Set(9, 14, C(0x7a4ae0));
}

// A box with a question mark, drawn in fixed colours since an unlisted code has no material of its
// own.
void PaintUnknown(PixelCanvas& a) {
    a.FillRect(5, 7, 22, 20, C(0x8a6a4a));
    a.StrokeRect(5, 7, 22, 20, C(0x5a4030));
    a.FillRect(13, 11, 6, 2, C(0xf0e0b0));
    a.FillRect(17, 13, 2, 4, C(0xf0e0b0));
    a.FillRect(14, 16, 4, 2, C(0xf0e0b0));
    a.FillRect(14, 20, 3, 3, C(0xf0e0b0));
}

}  // namespace

// Uses the same table as the icons, so family and picture cannot disagree. An unlisted code gives
// Unknown, not an error.
ItemFamily ItemFamilyOf(int32_t templateCode) {
    return StyleOf(templateCode).family;
}

PixelCanvas PaintItemIcon(int32_t templateCode) {
    PixelCanvas a(N, N);
    const Style s = StyleOf(templateCode);
    const Material& m = kMaterials[s.mat];
    using F = ItemFamily;
    // There is no default case: a family added without one here would leave the canvas blank.
    switch (s.family) {
        case F::HealthPotion:
            PaintPotion(a, s, 0xd83a3a);
            break;
        case F::ManaPotion:
            PaintPotion(a, s, 0x3a6ae0);
            break;
        case F::Sword:
            PaintSword(a, m);
            break;
        case F::Axe:
            PaintAxe(a, m);
            break;
        case F::Bow:
            PaintBow(a, m);
            break;
        case F::Crossbow:
            PaintCrossbow(a, m);
            break;
        case F::Wand:
            // Only template 8 has this rank among the wands.
            PaintWand(a, m, s.rank == 1);
            break;
        case F::Staff:
            PaintStaff(a, m);
            break;
        case F::Chestplate:
            PaintChestplate(a, m);
            break;
        case F::Gloves:
            PaintGloves(a, m);
            break;
        case F::Pants:
            PaintPants(a, m);
            break;
        case F::Boots:
            PaintBoots(a, m, s.winged, s.rank);
            break;
        case F::Hat:
            PaintHat(a, m, s.mat);
            break;
        case F::Charm:
            PaintCharm(a, s, m);
            break;
        case F::Token:
            PaintToken(a, s, m, false);
            break;
        case F::BrokenToken:
            PaintToken(a, s, m, true);
            break;
        case F::Shield:
            PaintShield(a, m);
            break;
        case F::SoulBag:
        case F::GoldBag:
        case F::RubyBag:
            PaintBag(a, m, s.family);
            break;
        case F::DungeonKey:
            PaintKey(a, m);
            break;
        case F::Unknown:
            PaintUnknown(a);
            break;
    }
    // Comes after all painting and cutting, so that it follows the final shape and no painter
    // draws over it.
    a.Outline(C(0x1c1a24));
    return a;
}

// Paints afresh on every call and keeps no cache. The name is built from the number, so a request
// for "007" yields the sprite named for 7.
SpritePtr ItemIconSprite(int32_t templateCode) {
    const std::string name = std::string(kItemSpriteFamily) + std::to_string(templateCode);
    return Sprite::Whole(PaintItemIcon(templateCode).ToImage(name), N, name);
}

void RegisterItemSprites() {
    Resources::RegisterSpriteFamily(
        std::string(kItemSpriteFamily), [](std::string_view name) -> SpritePtr {
            // The whole name must be a decimal number that fits int32_t. "12" works; an empty
            // name, "12a", "+5" or a number too large gives nullptr. "-3" does parse, and gets the
            // Unknown picture.
            int32_t code = 0;
            const char* end = name.data() + name.size();
            const auto [at, error] = std::from_chars(name.data(), end, code);
            if (error != std::errc() || at != end) return nullptr;
            return ItemIconSprite(code);
        });
}

}  // namespace spire::world
