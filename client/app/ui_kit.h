#pragma once
// Builders for the client's screens: canvases, panels, labels, buttons and fields with one look,
// laid out on the 2960×1440 logical canvas. Positions are canvas units from the anchor point of
// the parent (y up), sizes in canvas units.
#include <string>

#include "engine/game_object.h"
#include "engine/ui.h"

namespace spire::app {

namespace palette {
inline const Color kPanel = Color::FromRgb(0x1d2733);
inline const Color kPanelEdge = Color::FromRgb(0x0e141b);
inline const Color kButton = Color::FromRgb(0xd9a441);
inline const Color kButtonEdge = Color::FromRgb(0x6b4a12);
inline const Color kButtonText = Color::FromRgb(0x2a1a05);
inline const Color kField = Color::FromRgb(0xf3efe6);
inline const Color kFieldEdge = Color::FromRgb(0x52483a);
inline const Color kText = Color::FromRgb(0xf5f1e8);
}  // namespace palette

// A placed rectangle: point anchor and pivot at `anchor` (0..1 of the parent), offset, size.
struct Place {
    Vector2 anchor{0.5f, 0.5f};
    Vector2 position;
    Vector2 size{400, 100};
};

// A screen-space canvas drawn over the world; higher orders draw on top.
GameObject* MakeCanvas(const std::string& name, int sortingOrder = 0);
// A framed panel: an edge colour with the face inset by `edge` units.
GameObject* MakePanel(GameObject* parent, const std::string& name, const Place& place,
                      Color face = palette::kPanel, Color edgeColor = palette::kPanelEdge, float edge = 6);
ui::Text* MakeLabel(GameObject* parent, const std::string& name, const std::string& text, const Place& place,
                    float fontSize = 48, TextAnchor alignment = TextAnchor::MiddleCenter,
                    Color color = palette::kText);
// A framed button with a centred bold caption.
ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption, const Place& place,
                       float fontSize = 48);
// A framed one-line field.
ui::InputField* MakeInputField(GameObject* parent, const std::string& name, const std::string& placeholder,
                               const Place& place, float fontSize = 44);

}  // namespace spire::app
