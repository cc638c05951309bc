/*
 * Assembles each widget from small nested objects: an outer object carries the edge colour, and an
 * inset child from MakeFace covers all but a thin frame of it. MakeChild and Apply do the creating
 * and placing for the builders that take a parent. The builders return the component or object
 * that callers go on to configure.
 */
#include "app/ui_kit.h"

namespace spire::app {
namespace {

GameObject* MakeChild(GameObject* parent, const std::string& name) {
    // Without a parent the object is created at the root.
    return GameObject::Create(name, parent ? parent->GetTransform() : nullptr);
}

void Apply(GameObject* object, const Place& place) {
    ui::RectTransform::Of(object)->SetPoint(place.anchor, place.position, place.size);
}

// An inner object filling its parent less `inset` on every side, with a plain colour.
GameObject* MakeFace(GameObject* parent, Color color, float inset) {
    GameObject* face = MakeChild(parent, "Face");
    // The offsets are for the lower left and upper right corners, hence the opposite signs: an
    // inset of 8 in a 400 x 100 button leaves a face of 384 x 84.
    ui::RectTransform::Of(face)->SetStretch({inset, inset}, {-inset, -inset});
    auto* image = face->AddComponent<ui::Image>();
    image->color = color;
    // The face takes no pointer hits, which leaves them to the framed object behind it.
    image->raycastTarget = false;
    return face;
}

}  // namespace

GameObject* MakeCanvas(const std::string& name, int sortingOrder) {
    GameObject* object = GameObject::Create(name);
    object->AddComponent<ui::Canvas>()->sortingOrder = sortingOrder;
    return object;
}

GameObject* MakePanel(GameObject* parent, const std::string& name, const Place& place, Color face, Color edgeColor,
                      float edge) {
    GameObject* panel = MakeChild(parent, name);
    Apply(panel, place);
    panel->AddComponent<ui::Image>()->color = edgeColor;
    MakeFace(panel, face, edge);
    // The outer object is returned, so what callers add becomes a sibling of the face and is
    // positioned against the full panel, frame included.
    return panel;
}

ui::Text* MakeLabel(GameObject* parent, const std::string& name, const std::string& text, const Place& place,
                    float fontSize, TextAnchor alignment, Color color) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    auto* label = object->AddComponent<ui::Text>(text);
    label->fontSize = fontSize;
    label->alignment = alignment;
    label->color = color;
    label->raycastTarget = false;
    return label;
}

ui::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption, const Place& place,
                       float fontSize) {
    GameObject* object = MakeChild(parent, name);
    Apply(object, place);
    object->AddComponent<ui::Image>()->color = palette::kButtonEdge;
    auto* button = object->AddComponent<ui::Button>();
    GameObject* face = MakeFace(object, palette::kButton, 8);
    ui::Text* text = MakeLabel(face, "Text", caption, {{0.5f, 0.5f}, {}, place.size}, fontSize,
                               TextAnchor::MiddleCenter, palette::kButtonText);
    // Replaces the placement given to MakeLabel just above: the caption now follows the face's
    // size, which is smaller than `place.size`.
    ui::RectTransform::Of(text->GetGameObject())->SetStretch();
    text->bold = true;
    return button;
}

ui::InputField* MakeInputField(GameObject* parent, const std::string& name, const std::string& placeholder,
                               const Place& place, float fontSize) {
    // The frame draws first, the field's text over it (children draw after their parent).
    GameObject* object = MakeChild(parent, name + "Frame");
    Apply(object, place);
    object->AddComponent<ui::Image>()->color = palette::kFieldEdge;
    MakeFace(object, palette::kField, 5);
    // The plain name goes to the inner object and the frame gets the "Frame" suffix. The returned
    // field fills its frame, so moving or hiding the whole widget means acting on its parent.
    GameObject* input = MakeChild(object, name);
    ui::RectTransform::Of(input)->SetStretch();
    auto* field = input->AddComponent<ui::InputField>();
    field->placeholder = placeholder;
    field->fontSize = fontSize;
    field->padding = 24;
    return field;
}

}  // namespace spire::app
