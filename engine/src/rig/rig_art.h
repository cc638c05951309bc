#pragma once
// The pixel art of DrawnRig, painted in code: body, head, ears, and the armours, weapons and
// bows of a catalogue's styles, for the front, back and side (facing right) views and every pose
// frame. Every picture is made once, on first use, and shared by all rigs. Main thread only.
//
// Layout: a character cell is kCellW × kCellH art pixels; the feet stand on row kFeetLine and the
// figure is kFigureRows tall. Weapon pictures are kWeaponW × kWeaponH with the grip at their
// centre, so rotating the picture about its centre swings it about the hand. Images are
// upscaled by kUpscale so filtered drawing stays crisp.
#include "engine/core/math.h"
#include "engine/render/image.h"
#include "engine/rig/rig_catalogue.h"

namespace spire::detail::rig_art {

constexpr int kCellW = 24;
constexpr int kCellH = 32;
constexpr int kFeetLine = 31;
constexpr int kFigureRows = 28;
constexpr int kWeaponW = 16;
constexpr int kWeaponH = 32;
constexpr int kShadowW = 16;
constexpr int kShadowH = 6;
constexpr int kUpscale = 4;

enum class View { Front, Back, Side };

enum Frame : int {
    kStand,
    kReady,
    kWalk0,
    kWalk1,
    kWalk2,
    kWalk3,
    kRun0,
    kRun1,
    kRun2,
    kRun3,
    kFrameCount,
};

// How a frame bends the figure, in art pixels.
struct Pose {
    int bob = 0;     // upper body down (+) or up (-)
    int liftL = 0;   // left/back foot raised
    int liftR = 0;   // right/front foot raised
    int stride = 0;  // side view: front foot forward, back foot back
    int armL = 0;    // front view: hand raised (-); side view: back arm swing
    int armR = 0;    // front view: hand raised (-); side view: front arm swing
    int spread = 0;  // front view: feet apart
    int lean = 0;    // side view: upper body forward
};
const Pose& PoseOf(int frame);

// Centre of the weapon hand's grip in cell art pixels (y down): the character's right hand in
// the front and back views, the near hand in the side view (figure facing right).
Vector2 GripPoint(View view, int frame);

ImagePtr Body(View view, int frame);
ImagePtr Head(View view, bool eyesClosed);
// Pointed ears, shown by armours that ask for them.
ImagePtr Ears(View view);
// Armour and weapon pictures are cached by style, so rigs handed the same catalogue share them.
ImagePtr Armour(const ArmourStyle& style, View view, int frame);
// `drawn`: a bow with its string pulled and an arrow nocked.
ImagePtr Weapon(const WeaponStyle& style, bool drawn);
ImagePtr Shadow();

}  // namespace spire::detail::rig_art
