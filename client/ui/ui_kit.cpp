/*
 * Assembles the client's user interface from a few small builders that call each other. MakeChild
 * creates the object, Apply positions it, and the larger builders add images, labels and controls
 * on top. Framed parts are two layers: an outer object in the edge colour and an inset child named
 * "Face". Decorative layers give up the pointer so that presses reach the control's own image.
 * Most builders return the outer object or the control on it; MakeInputField returns a field that
 * sits inside its frame.
 */
#include "ui/ui_kit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/screen.h"
#include "engine/render/camera.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "ui/game_sounds.h"

namespace spire::kit {
namespace {

// The anchor is also the pivot, so the offset is measured between matching points. With anchor
// {0.5, 1} and position {0, -24}, the object's top edge lies 24 units below the parent's.
void Apply(GameObject* object, const Place& place) {
    ui::RectTransform::Of(object)->SetPoint(place.anchor, place.position, place.size);
}

}  // namespace

GameObject* MakeChild(GameObject* parent, const std::string& name) {
    return GameObject::Create(name, parent ? parent->GetTransform() : nullptr);
}

GameObject* MakePlaced(GameObject* parent, const std::string& name, const Place& place) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    return object;
}

// The inset is added at the lower corner and subtracted at the upper one. In a 400 by 100 parent
// an inset of 6 leaves a face of 388 by 88, and it follows the parent when that is resized.
GameObject* MakeFace(GameObject* parent, Color color, float inset) {
    GameObject* face = MakeChild(parent, "Face");
    ui::RectTransform::Of(face)->SetStretch({inset, inset}, {-inset, -inset});
    auto* image = face->AddComponent<ui::Image>();
    image->color = color;
    image->raycastTarget = false;
    return face;
}

GameObject* MakeCanvas(const std::string& name, int sortingOrder) {
    GameObject* object = GameObject::Create(name);
    object->AddComponent<ui::Canvas>()->sortingOrder = sortingOrder;
    return object;
}

GameObject* MakePanel(GameObject* parent, const std::string& name, const Place& place, Color face,
                      Color edgeColor, float edge) {
    GameObject* panel = MakeChild(parent, name);
    Apply(panel, place);
    // This image fills the whole panel, and the face then covers all but a border `edge` units
    // wide.
    panel->AddComponent<ui::Image>()->color = edgeColor;
    MakeFace(panel, face, edge);
    return panel;
}

ui::Text* MakeLabel(GameObject* parent, const std::string& name, const std::string& text,
                    const Place& place, float fontSize, TextAnchor alignment, Color color) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    auto* label = object->AddComponent<ui::Text>(text);
    label->fontSize = fontSize;
    label->alignment = alignment;
    label->color = color;
    // A caption usually lies over a control, and it would otherwise take the press meant for it.
    label->raycastTarget = false;
    return label;
}

ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption,
                       const Place& place, float fontSize, ButtonStyle style) {
    // These are the Primary colours, which is why that case below has nothing to set.
    Color face = palette::kButton, edge = palette::kButtonEdge, ink = palette::kButtonText;
    switch (style) {
        case ButtonStyle::Primary:
            break;
        case ButtonStyle::Secondary:
            face = palette::kSecondary, edge = palette::kSecondaryEdge, ink = palette::kText;
            break;
        case ButtonStyle::Danger:
            face = palette::kDanger, edge = palette::kDangerEdge, ink = palette::kText;
            break;
        case ButtonStyle::Quiet:
            face = palette::kQuiet, edge = palette::kQuietEdge, ink = palette::kText;
            break;
    }
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    // This outer image keeps its pointer target, unlike the face, shine and caption, so the whole
    // framed area works as the button.
    object->AddComponent<ui::Image>()->color = edge;
    auto* button = object->AddComponent<ui::Button>();
    GameObject* faceObject = MakeFace(object, face, 8);
    // A lighter band along the top edge gives the face some relief.
    GameObject* shine = MakeChild(faceObject, "Shine");
    ui::RectTransform* shineRect = ui::RectTransform::Of(shine);
    // The anchors span the top edge and the pivot hangs the band from it. A width delta of 0 means
    // the full width of the face. The height is 12% of the button's, at most 14 units: 12 for a
    // button 100 high, 14 for one 200 high.
    shineRect->anchorMin = {0, 1};
    shineRect->anchorMax = {1, 1};
    shineRect->pivot = {0.5f, 1};
    shineRect->anchoredPosition = {};
    shineRect->sizeDelta = {0, std::min(14.f, place.size.y * 0.12f)};
    auto* shineImage = shine->AddComponent<ui::Image>();
    shineImage->color = {1, 1, 1, 0.18f};
    shineImage->raycastTarget = false;
    // The place given here is only provisional; the stretch that follows makes the caption fill
    // the face instead.
    ui::Text* text = MakeLabel(faceObject, "Text", caption, {{0.5f, 0.5f}, {}, place.size},
                               fontSize, TextAnchor::MiddleCenter, ink);
    ui::RectTransform::Of(text->GetGameObject())->SetStretch();
    text->bold = true;
    // Attached here so that each button made by this builder clicks without its caller adding a
    // listener.
    button->onClick.AddListener([] { PlayGameSound(GameSound::Button); });
    return button;
}

ui::Slider* MakeSlider(GameObject* parent, const std::string& name, const Place& place, float min,
                       float max, float value, bool whole) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    object->AddComponent<ui::Image>()->color = palette::kPanelEdge;
    auto* slider = object->AddComponent<ui::Slider>();
    // The range and the whole-number rule come before the value, so the starting value is set
    // under the limits it belongs to.
    slider->SetMinValue(min);
    slider->SetMaxValue(max);
    slider->SetWholeNumbers(whole);
    slider->SetValueWithoutNotify(value);
    GameObject* fill = MakeChild(object, "Fill");
    ui::RectTransform::Of(fill)->SetStretch({4, 4}, {-4, -4});
    auto* fillImage = fill->AddComponent<ui::Image>();
    fillImage->color = palette::kButton;
    fillImage->raycastTarget = false;
    // Without these two references, here and for the handle, the slider would not know which parts
    // to move with its value.
    slider->fillRect = fill->SelfRef();
    GameObject* handle = MakeChild(object, "Handle");
    ui::RectTransform* handleRect = ui::RectTransform::Of(handle);
    // Anchored to the full height of the track, so the height delta of 16 makes the handle stand
    // out 8 units above and below. On a track 50 units high it is 30 wide and 66 high.
    handleRect->anchorMin = {0, 0};
    handleRect->anchorMax = {0, 1};
    handleRect->pivot = {0.5f, 0.5f};
    handleRect->anchoredPosition = {};
    handleRect->sizeDelta = {place.size.y * 0.6f, 16};
    auto* handleImage = handle->AddComponent<ui::Image>();
    handleImage->color = palette::kField;
    // Presses on the handle go through to the track's image, on the object that carries the
    // slider.
    handleImage->raycastTarget = false;
    slider->handleRect = handle->SelfRef();
    return slider;
}

ui::Toggle* MakeToggle(GameObject* parent, const std::string& name, const std::string& caption,
                       const Place& place, bool on, float fontSize) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    // The whole row takes the pointer; the box is drawn at its left end.
    auto* hit = object->AddComponent<ui::Image>();
    // Fully transparent, but still a pointer target, which makes the gap and the caption clickable
    // too.
    hit->color = Color{0, 0, 0, 0};
    auto* toggle = object->AddComponent<ui::Toggle>();
    // The box is a square as high as the row. In a 600 by 60 place it takes 60 units, the caption
    // starts at 90 and has 510 left.
    const float side = place.size.y;
    GameObject* box = MakePanel(object, "Box", {{0, 0.5f}, {0, 0}, {side, side}}, palette::kField,
                                palette::kFieldEdge, 6);
    box->GetComponent<ui::Image>()->raycastTarget = false;
    // The mark is inset by 22% of the side, 13.2 units in a box of 60. It comes from MakeFace, so
    // the box has two children named "Face"; look the mark up through toggle->graphic, not by
    // name.
    GameObject* mark = MakeFace(box, palette::kSecondary, side * 0.22f);
    toggle->graphic = mark->GetComponent<ui::Image>()->SelfRef<ui::Graphic>();
    ui::Text* text = MakeLabel(object, "Text", caption,
                               {{0, 0.5f}, {side + 30, 0}, {place.size.x - side - 30, side}},
                               fontSize, TextAnchor::MiddleLeft);
    text->raycastTarget = false;
    // The graphic is linked before this, so the mark is known when the starting state is set. The
    // sound listener follows only afterwards.
    toggle->SetIsOnWithoutNotify(on);
    toggle->onValueChanged.AddListener([](bool) { PlayGameSound(GameSound::Button); });
    return toggle;
}

ui::InputField* MakeInputField(GameObject* parent, const std::string& name,
                               const std::string& placeholder, const Place& place, float fontSize) {
    // The frame draws first, the field's text over it (children draw after their parent).
    GameObject* object = MakeChild(parent, name + "Frame");
    Apply(object, place);
    object->AddComponent<ui::Image>()->color = palette::kFieldEdge;
    MakeFace(object, palette::kField, 5);
    // The field itself carries the plain `name`, and its frame has "Frame" added. To move or hide
    // the whole control, act on the frame, the parent of the returned field's object.
    GameObject* input = MakeChild(object, name);
    ui::RectTransform::Of(input)->SetStretch();
    auto* field = input->AddComponent<ui::InputField>();
    field->placeholder = placeholder;
    field->fontSize = fontSize;
    field->padding = 24;
    return field;
}

GameObject* MakeMenuCamera(Color top, Color bottom, float orthographicSize) {
    GameObject* cameraObject = GameObject::Create("MainCamera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    camera->orthographicSize = orthographicSize;
    // Shows wherever the backdrop does not reach, so it matches the gradient's lower end.
    camera->backgroundColor = bottom;

    // One pixel column per shade, stretched over the view.
    constexpr int kRows = 96;
    PixelCanvas art(1, kRows);
    // Clamps before scaling, so a channel outside 0 to 1 cannot wrap around in the byte; 0.5
    // becomes 128. The colour's own alpha is ignored and the backdrop is opaque.
    auto toRgba = [](Color c) {
        auto channel = [](float v) {
            return static_cast<uint8_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
        };
        return Rgba8{channel(c.r), channel(c.g), channel(c.b), 255};
    };
    for (int y = 0; y < kRows; ++y) {
        // Dividing by kRows - 1 makes row 0 exactly `top` and row 95 exactly `bottom`.
        const float t = static_cast<float>(y) / (kRows - 1);
        Rgba8 shade = Rgba8::Mix(toRgba(top), toRgba(bottom), t);
        // A cool glow rising from the horizon, strongest at three quarters down.
        const float glow = std::exp(-std::pow((t - 0.8f) / 0.18f, 2.f)) * 0.28f;
        // The glow's weight peaks at 0.28 where t is 0.8 and drops to about 0.10 at t = 0.62 and
        // 0.98, so the upper half is almost pure gradient.
        shade = Rgba8::Mix(shade, Rgba8::Hex(0x5a7ed0), glow);
        art.Set(0, y, shade);
    }
    auto sprite = Sprite::Whole(art.ToImage("Menu/Backdrop"), kRows / 2.f, "Menu/Backdrop");
    // As a child of the camera, the backdrop moves along with it.
    GameObject* backdrop = GameObject::Create("Backdrop", cameraObject->GetTransform());
    const float height = orthographicSize * 2;
    const float width =
        height * static_cast<float>(Screen::Width()) / static_cast<float>(Screen::Height());
    // The sprite is 1/48 by 2 world units; scale it to a little more than the view.
    backdrop->GetTransform()->SetLocalScale({width * 1.1f * (kRows / 2.f), height * 1.1f / 2, 1});
    auto* renderer = backdrop->AddComponent<SpriteRenderer>(sprite);
    // Far below ordinary orders, so sprites with a higher one draw in front.
    renderer->sortingOrder = -1000;
    return cameraObject;
}

GameObject* MakeTitledPanel(GameObject* parent, const std::string& name, const std::string& title,
                            const Place& place) {
    GameObject* panel = MakePanel(parent, name, place);
    // The heading covers 24 to 114 units below the top edge and the rule 124 to 128, so a panel's
    // own content should start below that.
    ui::Text* heading =
        MakeLabel(panel, "Title", title, {{0.5f, 1}, {0, -24}, {place.size.x - 80, 90}}, 64,
                  TextAnchor::MiddleCenter, palette::kAccent);
    heading->bold = true;
    GameObject* rule = MakePanel(panel, "Rule", {{0.5f, 1}, {0, -124}, {place.size.x - 120, 4}},
                                 palette::kAccent, palette::kAccent, 0);
    // The rule needs only one translucent layer. Its outer image is faded to 45% here and the face
    // is switched off, since that opaque accent layer would otherwise hide the fade.
    rule->GetComponent<ui::Image>()->color = {palette::kAccent.r, palette::kAccent.g,
                                              palette::kAccent.b, 0.45f};
    rule->FindChild("Face")->SetActive(false);
    return panel;
}

void MakeLogo(GameObject* parent, const Place& place, float fontSize) {
    Place shadow = place;
    // With y pointing up, this moves the shadow 8 units right and 8 down. It is made before the
    // logo so that it lies underneath.
    shadow.position = place.position + Vector2{8, -8};
    ui::Text* back = MakeLabel(parent, "LogoShadow", "SPIRE", shadow, fontSize,
                               TextAnchor::MiddleCenter, Color{0, 0, 0, 0.45f});
    back->bold = true;
    ui::Text* front = MakeLabel(parent, "Logo", "SPIRE", place, fontSize, TextAnchor::MiddleCenter,
                                palette::kAccent);
    front->bold = true;
}

}  // namespace spire::kit
