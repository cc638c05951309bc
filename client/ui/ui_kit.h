#pragma once
// Builders for the client's screens: canvases, panels, labels, buttons and fields with one look,
// shared by the flow scenes and the player's screen, laid out on the 2960×1440 logical canvas.
// Positions are canvas units from the anchor point of the parent (y up), sizes in canvas units.
#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace spire::kit {

namespace palette {
inline const Color kPanel = Color::FromRgb(0x1d2733);
inline const Color kPanelEdge = Color::FromRgb(0x0e141b);
inline const Color kButton = Color::FromRgb(0xd9a441);
inline const Color kButtonEdge = Color::FromRgb(0x6b4a12);
inline const Color kButtonText = Color::FromRgb(0x2a1a05);
inline const Color kField = Color::FromRgb(0xf3efe6);
inline const Color kFieldEdge = Color::FromRgb(0x52483a);
inline const Color kText = Color::FromRgb(0xf5f1e8);
inline const Color kTextDim = Color::FromRgb(0xa9b4c2);
inline const Color kAccent = Color::FromRgb(0xf0c05a);
inline const Color kGood = Color::FromRgb(0x7fd37a);
inline const Color kBad = Color::FromRgb(0xff8a70);
inline const Color kSecondary = Color::FromRgb(0x4f7fb8);
inline const Color kSecondaryEdge = Color::FromRgb(0x1c3552);
inline const Color kDanger = Color::FromRgb(0xc0533f);
inline const Color kDangerEdge = Color::FromRgb(0x4f1a10);
inline const Color kQuiet = Color::FromRgb(0x3a4a5c);
inline const Color kQuietEdge = Color::FromRgb(0x141c25);
// A page inside a panel, one shade lighter, and the tab that shows it.
inline const Color kPage = Color::FromRgb(0x26323f);
inline const Color kTabOn = Color::FromRgb(0x5b7391);
}  // namespace palette

// The colour set of a button: the gold call to action, a blue secondary one, a red one for
// leaving, and a quiet grey one for tools.
enum class ButtonStyle { Primary, Secondary, Danger, Quiet };

// A placed rectangle: point anchor and pivot at `anchor` (0..1 of the parent), offset, size.
struct Place {
    Vector2 anchor{0.5f, 0.5f};
    Vector2 position;
    Vector2 size{400, 100};
};

// An empty child object of `parent` (a root object without one).
GameObject* MakeChild(GameObject* parent, const std::string& name);
// An empty child at `place`, for the parts a screen puts together itself.
GameObject* MakePlaced(GameObject* parent, const std::string& name, const Place& place);
// A screen-space canvas drawn over the world; higher orders draw on top.
GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0);
// An inner object filling `parent` less `inset` on every side, in one colour, taking no pointer.
GameObject* MakeFace(GameObject* parent, Color color, float inset);
// A framed panel: an edge colour with the face inset by `edge` units.
GameObject* MakePanel(GameObject* parent, const std::string& name, const Place& place,
                      Color face = palette::kPanel, Color edgeColor = palette::kPanelEdge,
                      float edge = 6);
ui::Text* MakeLabel(GameObject* parent, const std::string& name, const std::string& text,
                    const Place& place, float fontSize = 48,
                    TextAnchor alignment = TextAnchor::MiddleCenter, Color color = palette::kText);
// A framed button with a centred bold caption.
ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                       const Place& place, float fontSize = 48,
                       ButtonStyle style = ButtonStyle::Primary);
// A framed one-line field.
ui::InputField* MakeInputField(GameObject* parent, const std::string& name,
                               const std::string& placeholder, const Place& place,
                               float fontSize = 44);
// A horizontal slider from `min` to `max` (whole numbers when `whole`) at `value`: a dark track,
// a gold fill up to the value and a light handle standing at it. Listeners are not called for
// the starting value.
ui::Slider* MakeSlider(GameObject* parent, const std::string& name, const Place& place, float min,
                       float max, float value, bool whole = true);
// A check box of the place's height with its caption to its right, filling the rest of the
// place; clicking either flips it.
ui::Toggle* MakeToggle(GameObject* parent, const std::string& name, const std::string& caption,
                       const Place& place, bool on, float fontSize = 44);

// The camera of a menu scene ("MainCamera", `orthographicSize` half the visible height in world
// units) with a backdrop behind everything: a vertical gradient from `top` to `bottom` with a
// soft glow near the bottom, drawn in the world so world objects (a preview character) stand in
// front of it and the canvases over it.
GameObject* MakeMenuCamera(Color top, Color bottom, float orthographicSize = 5);
// A panel with a heading strip across its top: the title in the accent colour over a rule.
GameObject* MakeTitledPanel(GameObject* parent, const std::string& name, const std::string& title,
                            const Place& place);
// The game's name as a logo: large bold letters with a drop shadow.
void MakeLogo(GameObject* parent, const Place& place, float fontSize = 180);

}  // namespace spire::kit
