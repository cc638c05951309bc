/*
 * Paints the rig's pictures in small art pixels and keeps them for later calls. A function such as
 * Armour looks up its key; on a miss a painter fills a PixelCanvas, and Finish enlarges it and
 * turns it into an image. PaintBody, PaintArmour and GripPoint all take their limbs from FigureOf,
 * which applies a Pose to fixed proportions, so clothes and grip follow the body when a pose
 * changes. Within a painter the order of calls is the depth order: later shapes cover earlier
 * ones.
 */
#include "rig/rig_art.h"

#include <array>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "engine/render/pixel_art.h"

namespace spire::detail::rig_art {
namespace {

// Palette shared by every character.
constexpr Rgba8 kOutline = Rgba8::Hex(0x2b1d2e);
constexpr Rgba8 kSkin = Rgba8::Hex(0xf2c29b);
constexpr Rgba8 kSkinShade = Rgba8::Hex(0xd9987a);
constexpr Rgba8 kHair = Rgba8::Hex(0x6b3f2a);
constexpr Rgba8 kHairLight = Rgba8::Hex(0x94603e);
constexpr Rgba8 kEye = Rgba8::Hex(0x2b1d2e);
constexpr Rgba8 kEyeShine = Rgba8::Hex(0xffffff);
constexpr Rgba8 kBlush = Rgba8::Hex(0xf0998a);
constexpr Rgba8 kMouth = Rgba8::Hex(0xb86b5a);
constexpr Rgba8 kShirt = Rgba8::Hex(0xcfc3a8);
constexpr Rgba8 kPants = Rgba8::Hex(0x5b4a3c);
constexpr Rgba8 kBoot = Rgba8::Hex(0x3d2b24);
constexpr Rgba8 kBootLight = Rgba8::Hex(0x634637);

int ViewIndex(View v) {
    return static_cast<int>(v);
}

// Painters work and outline in art pixels first; enlarging comes last, so a 24×32 cell becomes a
// 96×128 image.
ImagePtr Finish(PixelCanvas& canvas, const std::string& name) {
    return canvas.Upscaled(kUpscale).ToImage(name);
}

// --- figure geometry shared by the body and the armours ---

struct Arm {
    int sx, sy;  // shoulder, top-left pixel of the 2-wide arm
    int hx, hy;  // hand, top-left pixel of the 2×2 hand
};

struct Leg {
    int hipX, footX;  // left column of the 3-wide leg at the hip and at the ankle
    int lift;
    bool back;  // the far leg in the side view
};

struct Figure {
    int torsoX, torsoW;
    int top;                  // first torso row
    std::array<Arm, 2> arms;  // [0] drawn first (far arm in the side view)
    std::array<Leg, 2> legs;  // [0] drawn first
};

// Rows for a figure without bob: torso 15 to 21, hips 21 and 22, legs 22 to 27, with the boots on
// the three rows after the ankle.
constexpr int kTorsoTop = 15;
constexpr int kTorsoBottom = 21;
constexpr int kHipTop = 21;
constexpr int kLegTop = 22;
constexpr int kAnkle = 27;

// Places the limbs for one frame. Bob moves only the torso and arms; hips and legs keep their
// rows, so the feet stay on the ground. With bob -1 the torso covers rows 14 to 20 and still meets
// the hips at 21.
Figure FigureOf(View view, int frame) {
    const Pose& p = PoseOf(frame);
    const int top = kTorsoTop + p.bob;
    Figure f{};
    f.top = top;
    if (view == View::Side) {
        // Lean shifts torso, shoulders and hands together while the hips stay put. Stride moves
        // the feet in opposite directions: in kRun0 it is 3, so the far foot lands at 10 - 3 = 7
        // and the near one at 11 + 3 = 14.
        f.torsoX = 9 + p.lean;
        f.torsoW = 6;
        f.arms[0] = {10 + p.lean, top, 10 + p.lean - p.armL, top + 5};
        f.arms[1] = {11 + p.lean, top, 11 + p.lean + p.armR, top + 5};
        f.legs[0] = {10, 10 - p.stride, p.liftL, true};
        f.legs[1] = {11, 11 + p.stride, p.liftR, false};
    } else {
        // Here the arm values change the height of the hand instead of swinging it. Spread moves
        // hip and foot alike, so the legs stay vertical: spread 1 puts them at columns 7 and 14.
        // Stride and lean are not read.
        f.torsoX = 8;
        f.torsoW = 8;
        f.arms[0] = {6, top, 6, top + 5 + p.armL};
        f.arms[1] = {16, top, 16, top + 5 + p.armR};
        f.legs[0] = {8 - p.spread, 8 - p.spread, p.liftL, false};
        f.legs[1] = {13 + p.spread, 13 + p.spread, p.liftR, false};
    }
    return f;
}

void PaintArm(PixelCanvas& c, const Arm& a, Rgba8 color, int rows) {
    // The first `rows` rows of the arm from the shoulder; a huge number paints it all.
    const int len = std::max(1, a.hy - a.sy);
    // Each row moves along the line from shoulder to hand. i may reach len itself, so a full arm
    // ends on the hand's first row: shoulder 15 and hand 20 give six rows. With rows = 2 only the
    // shoulder rows are painted, which makes a short sleeve. len is at least 1, so the division
    // also holds for a hand level with the shoulder.
    for (int i = 0; i <= std::min(rows - 1, len); ++i) {
        const int x = a.sx + static_cast<int>(std::lround(float(a.hx - a.sx) * i / len));
        c.FillRect(x, a.sy + i, 2, 1, color);
    }
}

void PaintLeg(PixelCanvas& c, const Leg& leg, Rgba8 pants, Rgba8 boot, bool withBoot) {
    // A lifted foot shortens the leg and leaves the hip in place. The lift must stay under 5, or
    // bottom - kLegTop becomes 0 and t has no value; the largest lift in PoseOf is 2, which gives
    // bottom 25.
    const int bottom = kAnkle - leg.lift;
    for (int y = kLegTop; y <= bottom; ++y) {
        const float t = float(y - kLegTop) / float(bottom - kLegTop);
        const int x = leg.hipX + static_cast<int>(std::lround((leg.footX - leg.hipX) * t));
        c.FillRect(x, y, 3, 1, pants);
    }
    if (!withBoot) return;
    // Boots point the way the figure faces (right in the side view).
    const bool side = leg.hipX != leg.footX || leg.back;
    const int bx = leg.footX;
    // Without lift the boot takes rows 28 to 30, leaving row 31, the last of the cell, free for
    // the outline.
    c.FillRect(bx, bottom + 1, side ? 4 : 3, 3, boot);
    c.FillRect(bx, bottom + 1, side ? 4 : 3, 1, kBootLight);
}

// --- body ---

PixelCanvas PaintBody(View view, int frame) {
    PixelCanvas c(kCellW, kCellH);
    const Figure f = FigureOf(view, frame);
    const bool side = view == View::Side;
    // Legs and hips.
    for (const Leg& leg : f.legs) {
        const Rgba8 pants = leg.back ? kPants.Shaded(-0.3f) : kPants;
        PaintLeg(c, leg, pants, leg.back ? kBoot.Shaded(-0.3f) : kBoot, true);
    }
    // Painted over the leg tops to join them: in the front view the legs stand at columns 8 to 10
    // and 13 to 15, and the hips close the gap between.
    c.FillRect(side ? 9 : 8, kHipTop, side ? 6 : 8, 2, kPants);
    // Far arm behind the torso in the side view.
    if (side) {
        // The whole arm goes on in shaded skin, then its two top rows are recoloured as the
        // sleeve. The torso comes next and hides whatever does not swing past it.
        PaintArm(c, f.arms[0], kSkinShade, 99);
        PaintArm(c, f.arms[0], kShirt.Shaded(-0.3f), 2);
    }
    // Torso.
    c.FillRect(f.torsoX, f.top, f.torsoW, kTorsoBottom - kTorsoTop + 1, kShirt);
    // Done before the near arms go on, so their pixels play no part in the torso's shading.
    c.ShadeEdges(kShirt, ColorRamp::From(kShirt, 0.25f));
    // Arms in front.
    for (size_t i = side ? 1 : 0; i < f.arms.size(); ++i) {
        const Arm& a = f.arms[i];
        PaintArm(c, a, kSkin, 99);
        PaintArm(c, a, kShirt.Shaded(-0.1f), 2);
        // The arm already ends on the hand's first row; this adds the second and completes the 2×2
        // hand that GripPoint measures from.
        c.FillRect(a.hx, a.hy, 2, 2, kSkin);
        c.Set(a.hx + 1, a.hy + 1, kSkinShade);
    }
    c.Outline(kOutline);
    return c;
}

// --- head ---

void PaintFaceShape(PixelCanvas& c, Rgba8 color) {
    // Two crossing rectangles round off the corners: columns 7 to 16 on rows 4 to 14, and columns
    // 6 to 17 on rows 5 to 13, so a corner such as (6, 4) stays empty.
    c.FillRect(7, 4, 10, 11, color);
    c.FillRect(6, 5, 12, 9, color);
}

// The head takes no frame: it sits at one place in the cell, down to row 14, just above the torso
// of a figure without bob. Skin goes on first, then the hair and features of the view.
PixelCanvas PaintHead(View view, bool eyesClosed) {
    PixelCanvas c(kCellW, kCellH);
    PaintFaceShape(c, kSkin);
    c.FillRect(7, 13, 10, 1, kSkinShade);  // chin shadow
    if (view == View::Back) {
        // Hair over the whole face shape hides the skin and the chin shadow; the nape below brings
        // a little skin colour back.
        PaintFaceShape(c, kHair);
        c.FillRect(8, 3, 8, 1, kHair);
        c.FillRect(9, 5, 6, 1, kHairLight);  // shine on the crown
        c.Set(8, 6, kHairLight);
        c.Set(15, 6, kHairLight);
        for (int x : {9, 12, 15}) c.Line(x, 8, x, 12, kHair.Shaded(-0.3f));  // strands
        for (int x : {7, 11, 16}) c.Set(x, 14, {});                          // ragged ends
        c.FillRect(10, 14, 4, 1, kSkinShade);                                // nape
    } else if (view == View::Front) {
        // Hair: crown, fringe spikes and side locks.
        c.FillRect(8, 3, 8, 1, kHair);
        c.FillRect(7, 4, 10, 1, kHair);
        c.FillRect(6, 5, 12, 3, kHair);
        // Fringe tips, mirrored about the middle of the 24-wide cell: the columns pair up to 23,
        // such as 6 with 17 and 10 with 13.
        for (int x : {6, 7, 9, 10, 13, 14, 16, 17}) c.Set(x, 8, kHair);
        c.FillRect(6, 9, 1, 4, kHair);
        c.FillRect(17, 9, 1, 4, kHair);
        c.FillRect(9, 4, 4, 1, kHairLight);
        c.Set(8, 5, kHairLight);
        if (eyesClosed) {
            // Closed eyes keep the lower of the two rows that open eyes use, so a blink does not
            // move them.
            c.FillRect(8, 11, 2, 1, kEye);
            c.FillRect(14, 11, 2, 1, kEye);
        } else {
            c.FillRect(8, 10, 2, 2, kEye);
            c.FillRect(14, 10, 2, 2, kEye);
            // The shine takes the right column of both eyes, so unlike the rest of the face it is
            // not mirrored.
            c.Set(9, 10, kEyeShine);
            c.Set(15, 10, kEyeShine);
            c.Set(8, 12, kBlush);
            c.Set(15, 12, kBlush);
        }
        c.FillRect(11, 13, 2, 1, kMouth);
    } else {
        // Side view, facing right: hair at the back, one eye, a nose.
        c.FillRect(8, 3, 8, 1, kHair);
        c.FillRect(7, 4, 10, 1, kHair);
        c.FillRect(6, 5, 12, 2, kHair);
        c.FillRect(6, 7, 6, 6, kHair);
        c.FillRect(15, 7, 2, 1, kHair);
        c.Set(6, 13, kHair);
        c.FillRect(9, 4, 4, 1, kHairLight);
        c.Line(7, 8, 7, 11, kHairLight);
        // Column 18 is one past the face's right edge, so the nose breaks the silhouette and must
        // be set before the outline is drawn.
        c.Set(18, 11, kSkin);  // nose
        if (eyesClosed) {
            c.FillRect(14, 11, 2, 1, kEye);
        } else {
            c.FillRect(14, 10, 2, 2, kEye);
            c.Set(15, 10, kEyeShine);
            c.Set(14, 12, kBlush);
        }
        c.Set(16, 13, kMouth);
    }
    c.Outline(kOutline);
    return c;
}

PixelCanvas PaintEars(View view) {
    PixelCanvas c(kCellW, kCellH);
    if (view == View::Side) {
        // A leaf-shaped ear over the hair, its tip up and back.
        c.FillRect(10, 9, 2, 3, kSkin);
        c.Set(9, 8, kSkin);
        c.Set(10, 8, kSkin);
        c.Set(9, 7, kSkin);
        c.Set(11, 11, kSkinShade);
    } else {
        for (auto [x, y] :
             {std::pair{3, 7}, {4, 8}, {4, 9}, {5, 9}, {4, 10}, {5, 10}, {5, 11}, {5, 8}})
            c.Set(x, y, kSkin);
        // Only the left ear is listed above. The flipped copy puts the right one at column 23 - x,
        // so 4 becomes 19, where the second shade pixel goes.
        PixelCanvas mirrored = c.FlippedX();
        c.Blit(mirrored, 0, 0);
        c.Set(4, 9, kSkinShade);
        c.Set(19, 9, kSkinShade);
    }
    c.Outline(kOutline);
    return c;
}

// --- armour ---

PixelCanvas PaintArmour(const ArmourStyle& s, View view, int frame, const PixelCanvas& body) {
    PixelCanvas c(kCellW, kCellH);
    // The same figure as the body's puts the clothes on its limbs. `body` must show the same view
    // and frame in art pixels, because the outline pass below compares the two canvases pixel by
    // pixel.
    const Figure f = FigureOf(view, frame);
    const bool side = view == View::Side;
    const Rgba8 main = Rgba8::Hex(s.main), trim = Rgba8::Hex(s.trim);
    const Rgba8 belt = Rgba8::Hex(s.belt), pants = Rgba8::Hex(s.pants);
    const int torsoRows = kTorsoBottom - kTorsoTop + 1;

    // Trousers over the legs (boots stay visible).
    for (const Leg& leg : f.legs)
        PaintLeg(c, leg, leg.back ? pants.Shaded(-0.3f) : pants, {}, false);
    c.FillRect(side ? 9 : 8, kHipTop, side ? 6 : 8, 2, pants);
    if (side) PaintArm(c, f.arms[0], main.Shaded(-0.3f), s.longSleeves ? 5 : 2);

    // Robe or tunic skirt below the torso.
    if (s.robe) {
        const int bottom = kAnkle - 1;
        for (int y = f.top + torsoRows - 1; y <= bottom; ++y) {
            // The robe gains one column every two rows: without bob, rows 21 and 22 have grow 0,
            // 23 and 24 have 1, 25 and 26 have 2. The left edge moves by grow / 2, so the first
            // extra column falls on the right and the second on the left.
            const int grow = (y - f.top - torsoRows + 1) / 2;
            c.FillRect(f.torsoX - 1 - grow / 2, y, f.torsoW + 2 + grow, 1, main);
        }
        // Dividing by 4 matches the loop's two halvings, so the hem starts at the robe's own left
        // edge. Without bob, (26 - 15 - 7 + 1) / 4 is 1: the hem starts at torsoX - 2.
        c.FillRect(f.torsoX - 1 - (bottom - f.top - torsoRows + 1) / 4, bottom, f.torsoW + 4, 1,
                   trim);
    } else if (s.skirt) {
        c.FillRect(f.torsoX - 1, f.top + torsoRows - 1, f.torsoW + 2, 3, main);
        // Recolours the last of the skirt's three rows.
        c.FillRect(f.torsoX - 1, f.top + torsoRows + 1, f.torsoW + 2, 1, trim);
    }
    c.FillRect(f.torsoX, f.top, f.torsoW, torsoRows, main);
    c.ShadeEdges(main, ColorRamp::From(main, 0.3f));

    // Chest details.
    if (view == View::Front) {
        c.FillRect(f.torsoX + 3, f.top, 2, 5, trim);
        c.Set(f.torsoX + 3, f.top + 1, main.Shaded(0.3f));
    } else if (view == View::Side) {
        c.FillRect(f.torsoX + f.torsoW - 2, f.top, 1, 5, trim);
    }
    c.FillRect(f.torsoX, f.top + 5, f.torsoW, 1, belt);
    if (view == View::Front) c.FillRect(f.torsoX + 3, f.top + 5, 2, 1, Rgba8::Hex(0xe8c35a));
    if (s.scarf) {
        const Rgba8 scarf = Rgba8::Hex(s.scarfColor);
        c.FillRect(f.torsoX, f.top, f.torsoW, 1, scarf);
        if (view == View::Back) c.FillRect(f.torsoX + 2, f.top + 1, 2, 3, scarf);
        if (side) c.FillRect(f.torsoX - 1, f.top + 1, 2, 3, scarf);
    }

    // Sleeves and shoulder pads on the arms in front.
    for (size_t i = side ? 1 : 0; i < f.arms.size(); ++i) {
        const Arm& a = f.arms[i];
        PaintArm(c, a, main.Shaded(-0.1f), s.longSleeves ? 5 : 2);
        // With the hand five rows below the shoulder, the long sleeve ends at hy - 1, and the cuff
        // recolours that row: shoulder 15 and hand 20 give a sleeve on rows 15 to 19 and a bare
        // hand from 20.
        if (s.longSleeves) c.FillRect(a.hx, a.hy - 1, 2, 1, trim);
        if (s.pads) {
            c.FillRect(a.sx - (side ? 0 : 1), a.sy - 1, 3, 2, trim);
            c.Set(a.sx - (side ? 0 : 1), a.sy - 1, trim.Shaded(0.4f));
        }
    }

    // Outline only where the armour stands out of the body, so hands and faces keep their
    // pixels.
    PixelCanvas outlined = c;
    outlined.Outline(kOutline);
    // The outline is worked out on a copy, so the pixels set in this loop cannot make it grow
    // further.
    for (int y = 0; y < kCellH; ++y)
        for (int x = 0; x < kCellW; ++x)
            if (c.At(x, y).IsTransparent() && !outlined.At(x, y).IsTransparent()) {
                const Rgba8 under = body.At(x, y);
                // Where the body shows skin or cloth, the outline pixel is dropped, as below the
                // end of a short sleeve on a bare arm.
                if (under.IsTransparent() || under == kOutline) c.Set(x, y, kOutline);
            }
    return c;
}

// --- weapons (drawn pointing up, grip centre at the picture's centre) ---

constexpr int kGripX = kWeaponW / 2;  // grip columns kGripX-1 and kGripX
// With a 16×32 picture the grip covers columns 7 and 8 and rows 14 to 17, evenly around the centre
// point (8, 16).
constexpr int kGripY = kWeaponH / 2;  // grip rows kGripY-2 .. kGripY+1

PixelCanvas PaintSword(const WeaponStyle& w) {
    PixelCanvas c(kWeaponW, kWeaponH);
    const Rgba8 blade = Rgba8::Hex(w.primary), edge = Rgba8::Hex(w.secondary);
    const Rgba8 guard = Rgba8::Hex(w.accent), grip = Rgba8::Hex(w.grip);
    // The blade fills rows 2 to 12 and the guard rows 12 and 13; the shared row leaves no gap
    // between them.
    c.FillRect(kGripX - 1, 2, 2, kGripY - 5, blade);
    c.FillRect(kGripX - 1, 2, 1, kGripY - 5, edge);
    c.Set(kGripX - 1, 1, edge);
    // Rust or nicks along the blade.
    c.Set(kGripX, 6, blade.Shaded(-0.35f));
    c.Set(kGripX - 1, 9, blade.Shaded(-0.25f));
    c.FillRect(kGripX - 4, kGripY - 4, 8, 2, guard);
    c.FillRect(kGripX - 4, kGripY - 4, 8, 1, guard.Shaded(0.35f));
    c.FillRect(kGripX - 1, kGripY - 2, 2, 4, grip);
    c.FillRect(kGripX - 1, kGripY + 2, 2, 2, guard);
    c.Outline(kOutline);
    return c;
}

PixelCanvas PaintWand(const WeaponStyle& w) {
    PixelCanvas c(kWeaponW, kWeaponH);
    const Rgba8 wood = Rgba8::Hex(w.primary), gem = Rgba8::Hex(w.accent);
    const Rgba8 band = Rgba8::Hex(w.secondary), grip = Rgba8::Hex(w.grip);
    c.FillRect(kGripX - 1, 4, 2, kGripY + 6 - 4, wood);
    c.FillRect(kGripX - 1, 4, 1, kGripY + 6 - 4, wood.Shaded(0.3f));
    c.FillRect(kGripX - 1, kGripY - 2, 2, 4, grip);
    // Claws holding the gem.
    c.Set(kGripX - 3, 2, wood);
    c.Set(kGripX - 2, 3, wood);
    c.Set(kGripX + 2, 2, wood);
    c.Set(kGripX + 1, 3, wood);
    // Painted after the claws, so the gem covers them wherever they overlap.
    c.FillCircle(kGripX, 2.5f, 2.2f, gem);
    c.Set(kGripX - 1, 1, gem.Shaded(0.7f));
    c.FillRect(kGripX - 1, 6, 2, 1, band);
    c.Outline(kOutline);
    return c;
}

PixelCanvas PaintBow(const WeaponStyle& w, bool drawn) {
    PixelCanvas c(kWeaponW, kWeaponH);
    const Rgba8 wood = Rgba8::Hex(w.primary), string = Rgba8::Hex(w.secondary);
    const Rgba8 grip = Rgba8::Hex(w.grip), tips = Rgba8::Hex(w.accent);
    // Limbs bulge forward (right); the grip sits at the picture's centre.
    const int top = 7, bottom = kWeaponH - 7;
    // A parabola: t is 0 at the grip and -1 or 1 at the tips, rows 7 and 25, so the limb runs from
    // column 8 in the middle to 8 - 3 = 5 at both ends. The two tips must stay equally far from
    // kGripY, or the ends would no longer match.
    auto limbX = [&](int y) {
        const float t = float(y - kGripY) / float(kGripY - top);
        return kGripX - static_cast<int>(std::lround(3.f * t * t));
    };
    const int stringRest = limbX(top) - 1;
    if (drawn) {
        const int pulled = 1;
        // The string bends from (4, 7) back to (1, 16) and on to (4, 25). String and arrow go on
        // before the limbs, so wood and grip cover the arrow where they cross it.
        c.Line(stringRest, top, pulled, kGripY, string);
        c.Line(pulled, kGripY, stringRest, bottom, string);
        // Arrow on the string.
        c.Line(pulled, kGripY, kWeaponW - 3, kGripY, Rgba8::Hex(0x9b7a52));
        c.Set(kWeaponW - 2, kGripY, Rgba8::Hex(0xc9d1d9));
        c.Set(kWeaponW - 3, kGripY - 1, Rgba8::Hex(0xc9d1d9));
        c.Set(kWeaponW - 3, kGripY + 1, Rgba8::Hex(0xc9d1d9));
        c.Set(pulled + 1, kGripY - 1, Rgba8::Hex(0xe04848));
        c.Set(pulled + 1, kGripY + 1, Rgba8::Hex(0xe04848));
    } else {
        c.Line(stringRest, top, stringRest, bottom, string);
    }
    for (int y = top; y <= bottom; ++y) c.FillRect(limbX(y) - 1, y, 2, 1, wood);
    for (int y = top; y <= bottom; ++y) c.Set(limbX(y), y, wood.Shaded(0.3f));
    // Takes columns 6 and 7, which leaves the highlight in column 8 visible.
    c.FillRect(kGripX - 2, kGripY - 2, 2, 4, grip);
    c.FillRect(limbX(top) - 1, top, 2, 1, tips);
    c.FillRect(limbX(bottom) - 1, bottom, 2, 1, tips);
    c.Outline(kOutline);
    return c;
}

// Get calls `make` only on a miss. If it throws, nothing is stored and the next call tries again.
// Entries are never dropped. The key must hold everything the picture depends on, or two different
// pictures would share one entry.
template <class Key>
struct Cache {
    std::map<Key, ImagePtr> images;
    template <class Make>
    ImagePtr Get(const Key& key, Make make) {
        auto it = images.find(key);
        if (it != images.end()) return it->second;
        return images.emplace(key, make()).first->second;
    }
};

}  // namespace

// Members that a row does not name stay 0, so kStand is the figure at rest. at() throws
// std::out_of_range for a frame outside the table; a negative one becomes a huge size_t and throws
// too.
const Pose& PoseOf(int frame) {
    static const std::array<Pose, kFrameCount> poses = [] {
        std::array<Pose, kFrameCount> p{};
        p[kStand] = {};
        p[kReady] = {.bob = 1, .armL = -1, .armR = -1, .spread = 1, .lean = 1};
        p[kReady].stride = 1;
        // Walk: contact, passing (body up), other contact, passing.
        p[kWalk0] = {.liftL = 1, .stride = 2, .armL = 1, .armR = -1};
        p[kWalk1] = {.bob = -1, .liftL = 1};
        // Stride, arms and lifted foot swap sides against kWalk0: in the side view stride -2 puts
        // the far foot at column 12 and the near one at 9.
        p[kWalk2] = {.liftR = 1, .stride = -2, .armL = -1, .armR = 1};
        p[kWalk3] = {.bob = -1, .liftR = 1};
        // Run: longer strides, higher feet, arms pumping, leaning in.
        p[kRun0] = {.liftL = 2, .stride = 3, .armL = 2, .armR = -2, .lean = 1};
        p[kRun1] = {.bob = -1, .liftL = 2, .liftR = 1, .lean = 1};
        p[kRun2] = {.liftR = 2, .stride = -3, .armL = -2, .armR = 2, .lean = 1};
        p[kRun3] = {.bob = -1, .liftL = 1, .liftR = 2, .lean = 1};
        return p;
    }();
    return poses.at(static_cast<size_t>(frame));
}

Vector2 GripPoint(View view, int frame) {
    const Figure f = FigureOf(view, frame);
    // Front: the character's right hand is on the viewer's left; back and side: arms[1].
    const Arm& a = view == View::Front ? f.arms[0] : f.arms[1];
    // hx and hy name the hand's top-left pixel, so adding 1 gives the corner where its four pixels
    // meet. In kStand that is (7, 21) from the front, (17, 21) from the back and (12, 21) from the
    // side.
    return {static_cast<float>(a.hx + 1), static_cast<float>(a.hy + 1)};
}

ImagePtr Body(View view, int frame) {
    static Cache<std::pair<int, int>> cache;
    return cache.Get({ViewIndex(view), frame}, [&] {
        PixelCanvas c = PaintBody(view, frame);
        // Every view and frame gets this same name; only the cache key tells the pictures apart.
        return Finish(c, "rig/body");
    });
}

ImagePtr Head(View view, bool eyesClosed) {
    static Cache<std::pair<int, bool>> cache;
    return cache.Get({ViewIndex(view), eyesClosed}, [&] {
        PixelCanvas c = PaintHead(view, eyesClosed);
        return Finish(c, "rig/head");
    });
}

ImagePtr Ears(View view) {
    static Cache<int> cache;
    return cache.Get(ViewIndex(view), [&] {
        PixelCanvas c = PaintEars(view);
        return Finish(c, "rig/ears");
    });
}

ImagePtr Armour(const ArmourStyle& style, View view, int frame) {
    static Cache<std::tuple<ArmourStyle, int, int>> cache;
    return cache.Get({style, ViewIndex(view), frame}, [&] {
        // The body is painted afresh because the image from Body is already enlarged, while the
        // outline test needs single art pixels.
        PixelCanvas c = PaintArmour(style, view, frame, PaintBody(view, frame));
        return Finish(c, "rig/" + style.name);
    });
}

ImagePtr Weapon(const WeaponStyle& style, bool drawn) {
    static Cache<std::pair<WeaponStyle, bool>> cache;
    return cache.Get({style, drawn}, [&] {
        // Any kind other than Bow and Wand is painted as a sword. Only PaintBow reads `drawn`.
        PixelCanvas c = style.kind == WeaponKind::Bow    ? PaintBow(style, drawn)
                        : style.kind == WeaponKind::Wand ? PaintWand(style)
                                                         : PaintSword(style);
        return Finish(c, "rig/" + style.name);
    });
}

ImagePtr Shadow() {
    static ImagePtr image = [] {
        PixelCanvas c(kShadowW, kShadowH);
        c.FillEllipse(kShadowW / 2.f, kShadowH / 2.f, kShadowW / 2.f, kShadowH / 2.f,
                      Rgba8::Hex(0x000000, 70));
        // A smaller ellipse, with radii 6 and 2 inside 8 and 3, has the higher alpha and makes the
        // middle of the shadow darker than its rim.
        c.FillEllipse(kShadowW / 2.f, kShadowH / 2.f, kShadowW / 2.f - 2, kShadowH / 2.f - 1,
                      Rgba8::Hex(0x000000, 100));
        return Finish(c, "rig/shadow");
    }();
    return image;
}

}  // namespace spire::detail::rig_art
