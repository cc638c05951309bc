/*
 * Paints small pixel-art monsters in code and draws them as animated bodies. MobBodyArt paints two
 * frames for three views plus a shadow, and caches the set by body and colours, so many monsters
 * share one set of images. DrawnMobBody keeps the changing part: facing, state, a running clock
 * and three short effect timers. Calls from outside set these, Update moves the clocks on, and
 * Draw derives the frame, offset and tint from them without changing them.
 */
#include "world/mob_body.h"

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/render/pixel_art.h"
#include "engine/rig/animator.h"
#include "world/mob_templates.h"

namespace spire::world {
namespace {

constexpr int kSize = 24;            // art pixels of a frame, both ways
constexpr float kGroundRow = 22.5f;  // where the body touches the ground
// Affects the detail of the stored image, not its size on screen: a 24-pixel frame becomes 96
// pixels wide, but Draw sizes it from the art width of 24.
constexpr int kUpscale = 4;
constexpr float kLungeArtPixels = 3, kHopArtPixels = 3, kFloatArtPixels = 3;
constexpr Color kFlashTint{1.f, 0.5f, 0.5f, 1.f};
// The values index the outer array of MobBodyFrames::frames, so their order must stay front, back,
// side.
enum View { kFront = 0, kBack = 1, kSide = 2 };

// What a body painter needs for one frame. It refers to PaintFrame's canvas and must not outlive
// it.
struct Paint {
    PixelCanvas& c;
    Rgba8 main, accent, dark, light;
    int frame;  // 0 or 1
    View view;
};

// Frame 1 flattens the body while its base stays near the ground row: the radii go from 9 by 6 to
// 10 by 5 and the centre from 16.5 to 17, so the bottom moves from 22.5 to 22 and the top sinks
// from 10.5 to 12.
void Slime(Paint& p) {
    const float squash = p.frame ? 1.f : 0.f;
    p.c.FillEllipse(12, 16.5f + squash * 0.5f, 9 + squash, 6 - squash, p.main);
    p.c.FillCircle(15, 19, 1.5f, p.accent);
    p.c.FillCircle(8, 18, 1, p.accent);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    // The highlight and the eyes follow ShadeEdges so that they lie on top of the shaded body. The
    // other painters add their faces late for the same reason.
    p.c.FillEllipse(8.5f, 13, 2, 1.2f, p.light);
    if (p.view == kFront) {
        p.c.FillRect(8, 15, 2, 2, p.dark);
        p.c.FillRect(14, 15, 2, 2, p.dark);
    } else if (p.view == kSide) {
        p.c.FillRect(16, 15, 2, 2, p.dark);
    }
}

void Beast(Paint& p) {
    const int step = p.frame ? 1 : -1;
    if (p.view == kSide) {
        p.c.ThickLine(5, 13, 2, 10, 2, p.accent);  // tail
        // The two legs of a pair swing in opposite directions. For x = 7 the feet stand at 6 and
        // 10 in frame 1 and meet at 8 in frame 0.
        for (int x : {7, 15}) {
            p.c.ThickLine(x, 16, x - step, 22, 2, p.main);
            p.c.ThickLine(x + 2, 16, x + 2 + step, 22, 2, p.main);
        }
        p.c.FillEllipse(11.5f, 14, 7, 4, p.main);
        p.c.FillCircle(19, 10.5f, 3.5f, p.main);
        p.c.ThickLine(18, 8, 17, 5, 2, p.main);  // ear
        p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
        p.c.FillEllipse(11.5f, 16.5f, 5, 1.2f, p.accent);  // belly
        p.c.FillEllipse(21.5f, 11.5f, 1.5f, 1, p.accent);  // snout
        p.c.FillRect(19, 9, 2, 2, p.dark);
        // The side view is complete here. What follows is shared by the front and back views,
        // which differ just in the details after the shading.
        return;
    }
    p.c.FillRect(8, 18 + (p.frame ? 1 : 0), 3, 4 - (p.frame ? 1 : 0), p.main);
    p.c.FillRect(13, 18 + (p.frame ? 0 : 1), 3, 4 - (p.frame ? 0 : 1), p.main);
    p.c.FillEllipse(12, 15, 5.5f, 5, p.main);
    p.c.FillCircle(12, 9.5f, 4, p.main);
    p.c.ThickLine(9, 7, 8, 3, 2, p.main);
    p.c.ThickLine(15, 7, 16, 3, 2, p.main);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    if (p.view == kFront) {
        p.c.FillEllipse(12, 17, 3, 2.5f, p.accent);
        p.c.FillEllipse(12, 11.5f, 2, 1.3f, p.accent);
        p.c.FillRect(9, 8, 2, 2, p.dark);
        p.c.FillRect(14, 8, 2, 2, p.dark);
    } else {
        p.c.ThickLine(12, 17, 12, 21, 2, p.accent);  // tail
    }
}

void Crawler(Paint& p) {
    const int step = p.frame ? 1 : -1;
    if (p.view == kSide) {
        // The middle leg swings against the outer two: the feet are at 8, 9 and 14 in frame 0 and
        // at 6, 11 and 12 in frame 1.
        for (int i = 0; i < 3; ++i) {
            const int x = 8 + i * 3;
            p.c.Line(x, 18, x - 1 + (i % 2 ? step : -step), 22, p.dark);
        }
        p.c.ThickLine(6, 17, 3, 11, 2, p.accent);  // the tail over the back
        p.c.ThickLine(3, 11, 7, 7, 2, p.accent);
        p.c.FillCircle(8, 7, 1.5f, p.light);
        p.c.FillEllipse(11, 17, 6, 2.5f, p.main);
        p.c.FillCircle(17.5f, 17, 2.5f, p.main);
        p.c.ThickLine(19, 18, 22, 16 + step, 2, p.accent);  // pincer
        p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
        p.c.FillRect(18, 16, 1, 1, p.dark);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        // Left and right feet move oppositely, and the middle pair is out of step with its
        // neighbours. For i = 0 in frame 1, lift is -1, so the left foot ends at row 18 and the
        // right one at row 20.
        const int y = 16 + i * 2, lift = (i % 2 ? step : -step);
        p.c.Line(7, y, 2, y + 3 + lift, p.dark);
        p.c.Line(17, y, 22, y + 3 - lift, p.dark);
    }
    p.c.ThickLine(12, 15, 12, 8, 2, p.accent);
    p.c.FillCircle(12, 7.5f, 1.8f, p.light);
    p.c.FillEllipse(12, 17.5f, 6, 3.5f, p.main);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    if (p.view == kFront) {
        p.c.FillCircle(6, 15 + step * 0.5f, 2, p.accent);
        p.c.FillCircle(18, 15 - step * 0.5f, 2, p.accent);
        p.c.FillRect(10, 16, 1, 1, p.dark);
        p.c.FillRect(13, 16, 1, 1, p.dark);
    }
}

// The walk is a swap of one art pixel between the two sides: the legs are 5 and 4 rows long in
// frame 0 and 4 and 5 in frame 1. In the front and back views the arms trade heights the same way.
void Golem(Paint& p) {
    const int up = p.frame ? 1 : 0;
    if (p.view == kSide) {
        p.c.FillRect(9, 18, 3, 5 - up, p.main);
        p.c.FillRect(13, 18, 3, 4 + up, p.main);
        p.c.FillRect(8, 8, 9, 10, p.main);
        p.c.FillRect(12, 3, 6, 5, p.main);
        p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
        p.c.FillRect(11, 9 + up, 4, 10, p.accent);  // the arm in front
        p.c.FillRect(16, 5, 2, 1, p.light);
        return;
    }
    p.c.FillRect(7, 18, 4, 5 - up, p.main);
    p.c.FillRect(13, 18, 4, 4 + up, p.main);
    p.c.FillRect(6, 8, 12, 10, p.main);
    p.c.FillRect(9, 3, 6, 5, p.main);
    p.c.FillRect(2, 9 + up, 4, 9, p.main);
    p.c.FillRect(18, 10 - up, 4, 9, p.main);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    p.c.Line(9, 10, 12, 14, p.accent);  // cracks
    p.c.Line(15, 9, 13, 16, p.accent);
    if (p.view == kFront) {
        p.c.FillRect(10, 5, 2, 1, p.light);
        p.c.FillRect(13, 5, 2, 1, p.light);
    }
}

void Wisp(Paint& p) {
    // A soft glow around the core.
    Rgba8 glow = p.accent;
    glow.a = 70;
    // The limit 81 is a radius of 9 squared, so the glow covers columns 3 to 21 and rows 2 to 20
    // around (12, 11), inside the loop bounds. It is blended first because the core and tail are
    // painted over it.
    for (int y = 1; y < 22; ++y)
        for (int x = 2; x < 23; ++x)
            if ((x - 12) * (x - 12) + (y - 11) * (y - 11) <= 81) p.c.Blend(x, y, glow);
    p.c.FillEllipse(12, 18 + p.frame, 2 + p.frame * 0.5f, 3, p.accent);
    p.c.FillCircle(12, 11, 6, p.main);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    p.c.FillCircle(10, 9, 2, p.light);
    if (p.view == kFront) {
        p.c.FillRect(9, 11, 2, 2, p.dark);
        p.c.FillRect(13, 11, 2, 2, p.dark);
    } else if (p.view == kSide) {
        p.c.FillRect(14, 11, 2, 2, p.dark);
    }
}

void Winged(Paint& p) {
    const float wingY = p.frame ? 13.f : 9.f;
    const bool back = p.view == kBack;
    // Kept as a lambda because the order depends on the view: from behind, the wings go over the
    // finished body, otherwise the body is painted over them.
    auto wings = [&] {
        if (p.view == kSide) {
            p.c.FillEllipse(8, wingY, 5, 3, p.accent);
        } else {
            p.c.FillEllipse(5, wingY, 4.5f, 3, p.accent);
            p.c.FillEllipse(19, wingY, 4.5f, 3, p.accent);
        }
    };
    if (!back) wings();
    const float headX = p.view == kSide ? 15.f : 12.f;
    p.c.FillEllipse(12, 13.5f, 4, 5, p.main);
    p.c.FillCircle(headX, 7, 3.5f, p.main);
    p.c.Line(10, 18, 10, 21, p.dark);
    p.c.Line(14, 18, 14, 21, p.dark);
    p.c.ShadeEdges(p.main, ColorRamp::From(p.main));
    p.c.Line(static_cast<int>(headX) - 2, 4, static_cast<int>(headX) - 3, 1, p.light);  // horns
    if (p.view != kSide) p.c.Line(14, 4, 15, 1, p.light);
    if (back) wings();
    if (p.view == kFront) {
        p.c.FillRect(10, 7, 1, 1, p.dark);
        p.c.FillRect(13, 7, 1, 1, p.dark);
    } else if (p.view == kSide) {
        p.c.FillRect(16, 7, 1, 1, p.dark);
    }
}

// Runs one painter on a fresh canvas, outlines the result and then enlarges it. The outline comes
// before the enlarging, so it is made in art pixels like the rest of the picture.
ImagePtr PaintFrame(MobBody body, View view, int frame, uint32_t colour, uint32_t accent) {
    PixelCanvas c(kSize, kSize);
    const Rgba8 main = Rgba8::Hex(colour);
    Paint p{c, main, Rgba8::Hex(accent), Rgba8::Hex(0x1a1420), main.Shaded(0.6f), frame, view};
    switch (body) {
        case MobBody::Slime:
            Slime(p);
            break;
        case MobBody::Beast:
            Beast(p);
            break;
        case MobBody::Crawler:
            Crawler(p);
            break;
        case MobBody::Golem:
            Golem(p);
            break;
        case MobBody::Wisp:
            Wisp(p);
            break;
        // Rig has no painter of its own here, so asking for its art gives the winged body.
        case MobBody::Winged:
        case MobBody::Rig:
            Winged(p);
            break;
    }
    c.Outline(Rgba8::Hex(0x1a1420));
    return c.Upscaled(kUpscale).ToImage();
}

// The canvas is 6 art pixels high, and Draw uses the same 6 for the shadow's height, so the two
// must change together.
ImagePtr Shadow() {
    PixelCanvas c(kSize, 6);
    c.FillEllipse(12, 3, 8, 2.5f, Rgba8::Hex(0x000000, 90));
    return c.Upscaled(kUpscale).ToImage("mob-shadow");
}

}  // namespace

std::shared_ptr<const MobBodyFrames> MobBodyArt(MobBody body, uint32_t colour, uint32_t accent) {
    static std::map<std::tuple<MobBody, uint32_t, uint32_t>, std::shared_ptr<const MobBodyFrames>>
        painted;
    // A new key gets an empty slot, which counts as not painted yet. The slot is filled once the
    // whole set is ready, so if painting throws, the next call tries again. Entries stay in the
    // map for the rest of the program.
    auto& slot = painted[{body, colour, accent}];
    if (slot) return slot;
    auto art = std::make_shared<MobBodyFrames>();
    for (View view : {kFront, kBack, kSide})
        for (int frame = 0; frame < 2; ++frame)
            art->frames[view][static_cast<size_t>(frame)] =
                PaintFrame(body, view, frame, colour, accent);
    art->shadow = Shadow();
    art->width = art->height = kSize;
    slot = art;
    return slot;
}

// The height is in world units and spans the full 24-row frame at scale 1, including any empty
// rows above the body.
DrawnMobBody::DrawnMobBody(std::shared_ptr<const MobBodyFrames> art, float height, bool floats)
    : m_art(std::move(art)), m_height(height), m_floats(floats) {}

void DrawnMobBody::SetFacing(Vector2 direction) {
    m_facing = FacingFromVector(direction, m_facing);
}

// An unknown number returns false and leaves the current state as it was.
bool DrawnMobBody::SetState(int number) {
    const std::optional<RigState> state = RigStateFromNumber(number);
    if (!state) return false;
    m_state = *state;
    return true;
}

// Passes the trigger to an Animator if the object has one, then starts the drawn effect for the
// two names known here. The hop is not started here: it comes from MarkAction, which the monster's
// controller calls right after this.
void DrawnMobBody::FireTrigger(std::string_view trigger) {
    if (Animator* animator = GetComponent<Animator>()) animator->SetTrigger(trigger);
    if (trigger == "Hit") m_flashTime = 0;
    if (trigger == "Attack") m_attackTime = 0;
}

void DrawnMobBody::Advance(float seconds) {
    // Written as a negated test so that NaN is refused together with zero and negative steps.
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    // Wrapping keeps the float small enough for fine steps. The walk frames continue smoothly
    // across the wrap, because 3600 seconds at 5 frames a second is an even number of frames.
    m_clock = std::fmod(m_clock + seconds, 3600.f);
    // A timer below 0 is idle and stays so; one at 0 or more counts up and returns to -1 at its
    // length. With steps of 0.125 s the attack timer reads 0.125, then 0.25, then passes 0.3 and
    // is reset.
    auto run = [seconds](float& clock, float length) {
        if (clock < 0) return;
        clock += seconds;
        if (clock >= length) clock = -1;
    };
    run(m_attackTime, kAttackSeconds);
    run(m_actionTime, kActionSeconds);
    run(m_flashTime, kFlashSeconds);
}

void DrawnMobBody::Update() {
    Advance(Time::DeltaTime());
}

void DrawnMobBody::Draw(WorldDrawContext& context) {
    if (!m_art) return;
    const Transform* transform = GetTransform();
    const Vector3 scale = transform->LossyScale();
    // Canvas pixels per art pixel. A height of 1.5 units at 64 pixels per unit gives 1.5 / 24 * 64
    // = 4.
    const float artPixel = m_height / static_cast<float>(m_art->height) * context.PixelsPerUnit();
    // The sign of the scale is dropped because mirroring is decided by the facing. A zero or
    // non-finite size draws nothing.
    const float px = artPixel * std::fabs(scale.x), py = artPixel * std::fabs(scale.y);
    if (!(px > 0) || !(py > 0) || !std::isfinite(px) || !std::isfinite(py)) return;
    const Vector2 feet = context.WorldToCanvas(transform->Position());
    const bool dead = m_state == RigState::Death;
    const View view = m_facing == RigFacing::Down ? kFront
                      : m_facing == RigFacing::Up ? kBack
                                                  : kSide;
    const bool moving = m_state == RigState::Walk || m_state == RigState::Run;
    // The frame changes every 0.2 s: a clock of 0.1 gives frame 0, 0.3 gives frame 1 and 0.5 gives
    // frame 0 again. Floating bodies keep moving while idle, but a dead body holds frame 0.
    const int frame = (moving || (m_floats && !dead)) ? static_cast<int>(m_clock * 5) % 2 : 0;

    // Lifts and shifts in art pixels: a hover, a hop, a lunge towards the facing.
    float dx = 0, dy = 0;
    // Negative dy is up. The sine makes the hover swing between 2 and 4 art pixels above the
    // ground.
    if (m_floats && !dead) dy -= kFloatArtPixels + std::sin(m_clock * 3) * 1.f;
    const float pi = std::numbers::pi_v<float>;
    // Half a sine wave starts and ends on the ground, with the peak of 3 art pixels halfway
    // through, at 0.125 s.
    if (m_actionTime >= 0 && !dead)
        dy -= std::sin(pi * m_actionTime / kActionSeconds) * kHopArtPixels;
    if (m_attackTime >= 0 && !dead) {
        // The same half wave pushes the body out and back, reaching 3 art pixels at 0.15 s; facing
        // down, it moves half as far.
        const float lunge = std::sin(pi * m_attackTime / kAttackSeconds) * kLungeArtPixels;
        if (m_facing == RigFacing::Right) dx += lunge;
        if (m_facing == RigFacing::Left) dx -= lunge;
        if (m_facing == RigFacing::Up) dy -= lunge;
        if (m_facing == RigFacing::Down) dy += lunge * 0.5f;
    }
    auto& commands = context.List().commands;
    {
        // The shadow enters the command list before the body and leaves out dx and dy, so it stays
        // at the feet while the body hovers, hops or lunges.
        DrawImage d;
        d.image = m_art->shadow;
        const float w = static_cast<float>(m_art->width) * px, h = 6 * py;
        d.dest = {feet.x - w / 2, feet.y - h / 2, w, h};
        d.tint = Color::White();
        commands.push_back(std::move(d));
    }
    DrawImage d;
    d.image = m_art->frames[view][static_cast<size_t>(frame)];
    const float w = static_cast<float>(m_art->width) * px,
                h = static_cast<float>(m_art->height) * py;
    // Places the ground row, not the bottom edge of the image, on the object's position. With 4
    // pixels per art pixel the top is 90 pixels above the feet and the 96-pixel frame reaches 6
    // below them.
    d.dest = {feet.x - w / 2 + dx * px, feet.y - kGroundRow * py + dy * py, w, h};
    // The side view is painted looking right, so one set of images serves both directions.
    d.flipX = m_facing == RigFacing::Left;
    d.tint = m_flashTime >= 0 ? kFlashTint : Color::White();
    if (dead) {
        // Flat on its back, lowered to the ground.
        d.rotationDegrees = 180;
        d.dest.y += 6 * py;
        // Multiplied into the tint instead of replacing it, so the red flash of a killing hit
        // still shows on the darkened body.
        d.tint = d.tint * Color{0.7f, 0.7f, 0.7f, 1};
    }
    commands.push_back(std::move(d));
}

}  // namespace spire::world
