/*
 * Builds the inventory page and the item window in code and hands the finished objects to the
 * player's controller. BuildInventoryScreen is the entry: it fills the page with the equipment
 * panel and the grid, then makes the window under the private canvas. Clicks go from the buttons
 * to methods of InventorySlotManager and ItemWindow, which hold the behaviour, while the code here
 * sets only layout, starting state and wiring. A component on the canvas keeps the controller, the
 * window and its buttons, and publishes them by name to the scripted driver once it awakes.
 */
#include "player/inventory_screen.h"

#include <string>
#include <utility>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "player/inventory_slot_manager.h"
#include "player/item_window.h"
#include "player/player_controller.h"
#include "ui/ui_kit.h"

namespace spire {
namespace {

using kit::palette::kAccent;
using kit::palette::kPanel;
using kit::palette::kPanelEdge;
using kit::palette::kText;
using kit::palette::kTextDim;
// The slots' cells and the window's line colours.
const Color kSlot = Color::FromRgb(0x33414f);
const Color kSlotEdge = Color::FromRgb(0x56677a);
const Color kPrimaryLine = kit::palette::kGood;
const Color kSecondaryLine = Color::FromRgb(0x8fc8ff);
const Color kSoul = Color::FromRgb(0xc8a8ff);
const Color kRuby = Color::FromRgb(0xff8a9a);

GameObject* Child(GameObject* parent, const std::string& name) {
    return kit::MakeChild(parent, name);
}

GameObject* Placed(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position,
                   Vector2 size) {
    return kit::MakePlaced(parent, name, {anchor, position, size});
}

// Makes a stretched, coloured image that leaves `inset` free on each side. It serves both the cell
// faces and the icons, hence the name of its own in place of the kit's.
ui::Image* Fill(GameObject* parent, const std::string& name, Color color, float inset) {
    GameObject* face = kit::MakeFace(parent, color, inset);
    face->SetName(name);
    return face->GetComponent<ui::Image>();
}

GameObject* Panel(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 position,
                  Vector2 size) {
    return kit::MakePanel(parent, name, {anchor, position, size});
}

ui::Text* Label(GameObject* parent, const std::string& name, const std::string& text,
                Vector2 anchor, Vector2 position, Vector2 size, float fontSize, Color color = kText,
                TextAnchor alignment = TextAnchor::MiddleLeft) {
    ui::Text* label =
        kit::MakeLabel(parent, name, text, {anchor, position, size}, fontSize, alignment, color);
    // Labels let clicks through, so text lying over a button or slot does not swallow them.
    label->raycastTarget = false;
    return label;
}

// A kit button whose caption is moved up to be the button's own child: the item window shows and
// hides its buttons through their captions' parents.
ui::Button* CaptionButton(GameObject* parent, const std::string& name, Vector2 anchor,
                          Vector2 position, Vector2 size, kit::ButtonStyle style,
                          ui::Text** caption, const std::string& text = "") {
    ui::Button* button = kit::MakeButton(parent, name, text, {anchor, position, size}, 52, style);
    // Relies on the kit placing its caption at "Face/Text"; if the kit's button layout changes,
    // this path has to follow.
    ui::Text* label = button->GetGameObject()->FindChild<ui::Text>("Face/Text");
    // The old world position is dropped because the next line gives the caption a new place, 12 in
    // from the sides and 8 from top and bottom of the button.
    label->GetTransform()->SetParent(button->GetTransform(), Transform::KeepWorld::No);
    ui::RectTransform::Of(label->GetGameObject())->SetStretch({12, 8}, {-12, -8});
    // The caller may pass null when nothing needs to change the caption later, as the close button
    // does.
    if (caption) *caption = label;
    return button;
}

// An icon inside a slot: stretched with an inset, off until an item is shown.
ui::Image* SlotIcon(GameObject* slot, const std::string& name, float inset) {
    ui::Image* icon = Fill(slot, name, Color::White(), inset);
    // Only the image component is turned off; its object stays active, so showing an item means
    // enabling the image again.
    icon->SetEnabled(false);
    return icon;
}

// The template the grid copies: a framed cell with the icon "ItemIcon" and the count "Stack".
GameObject* BuildSlotTemplate(GameObject* page) {
    // Name, children and components are copied into each cell, so whatever the grid's code looks
    // up in a cell has to be built here.
    GameObject* slot = Placed(page, "ItemSlot", {0, 1}, {}, {100, 100});
    slot->AddComponent<ui::Image>()->color = kSlotEdge;
    Fill(slot, "Face", kSlot, 4);
    slot->AddComponent<ui::Button>();
    slot->AddComponent<InventorySlotManager>();
    SlotIcon(slot, "ItemIcon", 8);
    GameObject* stack = Placed(slot, "Stack", {1, 0}, {-6, 2}, {90, 40});
    auto* count = stack->AddComponent<ui::Text>();
    count->fontSize = 34;
    count->bold = true;
    count->color = kText;
    count->alignment = TextAnchor::LowerRight;
    // The count lies over the cell's corner and must leave clicks to the button beneath.
    count->raycastTarget = false;
    stack->SetActive(false);
    // The template stays hidden; a copy has to be activated before it shows.
    slot->SetActive(false);
    return slot;
}

// One equipment slot: its object name, the caption beneath it, the controller member that receives
// it and its cell in the 3 by 3 layout. BuildEquipment and the driver bindings both walk the
// table, so a new row gets its slot, its click and its binding together.
struct EquipPlace {
    const char* name;
    const char* caption;
    GameObject* PlayerController::*field;
    int column, row;
};
// Weapons down the left, the body down the middle, the rest on the right.
constexpr EquipPlace kEquipPlaces[] = {
    {"EquipSlots_Sword", "Sword", &PlayerController::EquipSlots_Sword, 0, 0},
    {"EquipSlots_Bow", "Bow", &PlayerController::EquipSlots_Bow, 0, 1},
    {"EquipSlots_Wand", "Wand", &PlayerController::EquipSlots_Wand, 0, 2},
    {"EquipSlots_Hat", "Hat", &PlayerController::EquipSlots_Hat, 1, 0},
    {"EquipSlots_Chestplate", "Chest", &PlayerController::EquipSlots_Chestplate, 1, 1},
    {"EquipSlots_Panths", "Pants", &PlayerController::EquipSlots_Panths, 1, 2},
    {"EquipSlots_OffHand", "Off-hand", &PlayerController::EquipSlots_OffHand, 2, 0},
    {"EquipSlots_Gloves", "Gloves", &PlayerController::EquipSlots_Gloves, 2, 1},
    {"EquipSlots_Boots", "Boots", &PlayerController::EquipSlots_Boots, 2, 2},
};

void BuildEquipment(PlayerController* player, GameObject* page) {
    GameObject* panel = Panel(page, "Equipment", {0, 1}, {40, -140}, {720, 980});
    panel->AddComponent<EquippedItemManager>();
    Label(panel, "Title", "Equipped", {0.5f, 1}, {0, -16}, {640, 70}, 50, kAccent,
          TextAnchor::MiddleCenter)
        ->bold = true;
    // Columns start at 35, 260 and 485, so the last ends at 685 and leaves 35 on the right of the
    // 720 wide panel. Rows are 275 apart, and the 75 left under each 200 high slot holds the
    // caption.
    constexpr float kSize = 200, kPitch = 225;
    for (const EquipPlace& place : kEquipPlaces) {
        GameObject* slot = Placed(panel, place.name, {0, 1},
                                  {35 + static_cast<float>(place.column) * kPitch,
                                   -100 - static_cast<float>(place.row) * (kPitch + 50)},
                                  {kSize, kSize});
        slot->AddComponent<ui::Image>()->color = kSlotEdge;
        Fill(slot, "Face", kSlot, 5);
        Label(slot, "Caption", place.caption, {0.5f, 0}, {0, -52}, {kSize + 20, 46}, 36, kTextDim,
              TextAnchor::MiddleCenter);
        GameObject* image = Child(slot, "Image");
        ui::RectTransform::Of(image)->SetStretch({14, 14}, {-14, -14});
        image->AddComponent<ui::Image>()->raycastTarget = false;
        // Here the whole image object is switched off, unlike the grid's icons, where only the
        // component is.
        image->SetActive(false);
        auto* manager = slot->AddComponent<InventorySlotManager>();
        slot->AddComponent<ui::Button>()->onClick.AddListener(
            manager, [manager] { manager->EquipSlotClicked(); });
        // Stores the slot in the member this row names, for example EquipSlots_Sword for the
        // first.
        player->*place.field = slot;
    }
}

void BuildGrid(PlayerController* player, GameObject* page) {
    constexpr float kPad = 10;
    // Taken from the controller so that frame and grid keep their proportions if the cell unit
    // changes.
    const float unit = PlayerController::kInventoryUnit;
    GameObject* frame = Panel(page, "Inv", {0, 1}, {800, -140}, {8.7f * unit + 2 * kPad, 980});
    // The grid rests kPad below the frame's top once the first refresh has moved it down.
    GameObject* grid =
        Placed(frame, "Inventory", {0, 1}, {kPad, -kPad + 9 * unit}, {8.7f * unit, 6.0f * unit});
    player->Inventory = grid;
    // The template is a child of the page and not of the grid, so it is never one of the grid's
    // own children.
    player->ItemSlot = BuildSlotTemplate(page);
}

using WindowOperation = void (ItemWindow::*)();

// Makes a foot button whose click runs one ItemWindow method. The position counts from the middle
// of the parent's lower edge, and the new caption is stored through `caption` so that the window
// can change its text.
ui::Button* WindowButton(ItemWindow* window, GameObject* parent, const std::string& name,
                         Vector2 position, Vector2 size, kit::ButtonStyle style, ui::Text** caption,
                         WindowOperation op) {
    ui::Button* button = CaptionButton(parent, name, {0.5f, 0}, position, size, style, caption);
    button->onClick.AddListener(window, [window, op] { (window->*op)(); });
    return button;
}

// The item window: the icon and name across the top, the attribute lines, the prices and the
// quantity, the three buttons along the foot and a close button in the corner.
ItemWindow* BuildItemWindow(GameObject* priv,
                            std::vector<std::pair<std::string, GameObject*>>& buttons) {
    GameObject* panel = Child(priv, "ItemWindow");
    ui::RectTransform::Of(panel)->SetPoint({0.5f, 0.5f}, {0, -40}, {1500, 1150});
    panel->AddComponent<ui::Image>()->color = kAccent;
    Fill(panel, "Face", kPanel, 6);
    // Added before the contents, because the labels below are stored in its fields and the
    // listeners call its methods.
    auto* w = panel->AddComponent<ItemWindow>();

    GameObject* iconFrame = Placed(panel, "Icon", {0, 1}, {50, -50}, {320, 320});
    iconFrame->AddComponent<ui::Image>()->color = kSlotEdge;
    Fill(iconFrame, "Face", kSlot, 6);
    // The window's icon starts disabled like a slot's, so an empty frame shows until an item is
    // set.
    w->ItemImage = SlotIcon(iconFrame, "ItemImage", 24);

    w->tmpName = Label(panel, "tmpName", "", {0, 1}, {420, -50}, {1030, 110}, 72, kAccent);
    w->tmpName->bold = true;
    w->tmpLevel = Label(panel, "tmpLevel", "", {0, 1}, {420, -170}, {500, 80}, 56, kText);
    w->itemID = Label(panel, "itemID", "", {0, 1}, {420, -260}, {1030, 70}, 44, kTextDim);

    // Runs down the panel as lines are added: the primary lines stand at -400 and -480, the
    // secondary ones at -560, -634 and -708. The last ends at -778, above the price row, whose top
    // is at 320 - 1150 = -830.
    float y = -400;
    // Goes through the addresses of the fields, so each new label lands directly in the window's
    // member; the same address decides the object's name.
    for (ui::Text** line : {&w->tmpPri1, &w->tmpPri2}) {
        *line = Label(panel, line == &w->tmpPri1 ? "tmpPri1" : "tmpPri2", "", {0, 1}, {60, y},
                      {1380, 76}, 56, kPrimaryLine);
        (*line)->bold = true;
        y -= 80;
    }
    const char* secondaryNames[] = {"tmpSec1", "tmpSec2", "tmpSec3"};
    // Has to keep the order of secondaryNames, since both are read with the same index.
    ui::Text** secondaries[] = {&w->tmpSec1, &w->tmpSec2, &w->tmpSec3};
    for (int i = 0; i < 3; ++i) {
        *secondaries[i] =
            Label(panel, secondaryNames[i], "", {0, 1}, {60, y}, {1380, 70}, 50, kSecondaryLine);
        y -= 74;
    }

    // Prices: gold always, souls and rubies for shop offers.
    Label(panel, "PriceCaption", "Price", {0, 0}, {60, 250}, {220, 70}, 48, kTextDim);
    // Gold, soul and ruby prices stand side by side, 320 apart, each with its own colour and its
    // own field.
    w->tmpPrice = Label(panel, "tmpPrice", "", {0, 0}, {280, 250}, {300, 70}, 52, kAccent);
    w->tmpPrice->bold = true;
    w->tmpSoulPrice = Label(panel, "tmpSoulPrice", "", {0, 0}, {600, 250}, {300, 70}, 52, kSoul);
    w->tmpRubyPrice = Label(panel, "tmpRubyPrice", "", {0, 0}, {920, 250}, {300, 70}, 52, kRuby);

    // The quantity of a stackable offer.
    GameObject* sliderObject = Placed(panel, "countSlider", {1, 0}, {-60, 255}, {420, 60});
    sliderObject->AddComponent<ui::Image>()->color = kPanelEdge;
    auto* slider = sliderObject->AddComponent<ui::Slider>();
    // The range is set before the listener is added, so changes made during this setup do not
    // reach CountChanged while the window still lacks its count label and slider.
    slider->SetMinValue(1);
    slider->SetMaxValue(150);
    slider->SetWholeNumbers(true);
    GameObject* fill = Child(sliderObject, "Fill");
    ui::RectTransform::Of(fill)->SetStretch({4, 4}, {-4, -4});
    fill->AddComponent<ui::Image>()->color = kAccent;
    slider->fillRect = fill->SelfRef();
    slider->onValueChanged.AddListener(w, [w](float) { w->CountChanged(); });
    // The count stands left of the slider and hides with it.
    w->TotalCount = Label(sliderObject, "TotalCount", "1", {0, 0.5f}, {-160, 0}, {140, 70}, 52,
                          kText, TextAnchor::MiddleRight);
    sliderObject->SetActive(false);
    w->countSlider = slider;

    // One foot button: object name, the window field for its caption, the method a click runs, its
    // style and its offset from the middle. Buttons 440 wide at -480, 0 and 480 leave gaps of 40
    // and reach to 700 on either side, 50 short of the panel's edges.
    struct Button {
        const char* name;
        ui::Text** caption;
        WindowOperation op;
        kit::ButtonStyle style;
        float x;
    } row[] = {
        {"Equip", &w->equip, &ItemWindow::Equip, kit::ButtonStyle::Primary, -480},
        {"DestroyItem", &w->drop, &ItemWindow::DestroyItem, kit::ButtonStyle::Danger, 0},
        {"RecycleItem", &w->recycle, &ItemWindow::RecycleItem, kit::ButtonStyle::Secondary, 480},
    };
    for (const Button& b : row) {
        ui::Button* button =
            WindowButton(w, panel, b.name, {b.x, 60}, {440, 150}, b.style, b.caption, b.op);
        // Kept under the operation's name, which becomes the last part of the name the driver
        // uses.
        buttons.emplace_back(b.name, button->GetGameObject());
    }
    // Anchored to the top right corner, so its offsets point inwards.
    ui::Button* close = CaptionButton(panel, "HideWindow", {1, 1}, {-30, -30}, {120, 120},
                                      kit::ButtonStyle::Quiet, nullptr, "X");
    close->onClick.AddListener(w, [w] { w->HideWindow(); });
    buttons.emplace_back("HideWindow", close->GetGameObject());

    // The window starts closed, and its ItemWindow component sits on this same object.
    panel->SetActive(false);
    return w;
}

// Tells the driver how to read single fields by type and field name. Each reader takes the live
// component, so it returns the value at the time of the read and not a copy made at registration.
void RegisterFields() {
    using S = InventorySlotManager;
    FieldReaders::Add<S>("InventorySlotManager", "ItemCode", [](const S& s) { return s.ItemCode; });
    using W = ItemWindow;
    FieldReaders::Add<W>("ItemWindow", "ItemCode", [](const W& w) { return w.ItemCode; });
    FieldReaders::Add<W>("ItemWindow", "ItemTemplateCode",
                         [](const W& w) { return w.ItemTemplateCode; });
    FieldReaders::Add<W>("ItemWindow", "ItemLevel", [](const W& w) { return w.ItemLevel; });
    FieldReaders::Add<W>("ItemWindow", "StoreTypeCode", [](const W& w) { return w.StoreTypeCode; });
    FieldReaders::Add<W>("ItemWindow", "parentt", [](const W& w) { return w.parentt; });
    // The entries of the local list (placeholders of pickups included until the next fetch).
    using P = PlayerController;
    // The size is converted to a signed 64-bit number, so the reader's result type does not depend
    // on the platform's size type.
    FieldReaders::Add<P>("PlayerController", "InventoryCount",
                         [](const P& p) { return static_cast<int64_t>(p.myInventory.size()); });
}

// Binds the inventory page and the item window for the scripted driver when the local player's
// screen first shows.
class InventoryScreenBindings : public Component {
  public:
    SPIRE_COMPONENT(InventoryScreenBindings)

    PlayerController* player = nullptr;
    ItemWindow* window = nullptr;
    std::vector<std::pair<std::string, GameObject*>> buttons;  // the window's, by operation

    void Awake() override {
        // BuildInventoryScreen sets these fields after adding the component, so the bindings
        // depend on Awake running later than that. With either pointer null, nothing is bound.
        if (!player || !window) return;
        for (const EquipPlace& place : kEquipPlaces)
            Bind(std::string("PlayerController.") + place.name, player->*place.field);
        Bind("PlayerController.Inventory", player->Inventory);
        Bind("PlayerController.ItemWindow", window);
        Bind("ItemWindow", window);  // its fields read as "ItemWindow.ItemCode" …
        // The names repeat the window's field names. Case matters: "ItemWindow.equip" is the
        // caption, while "ItemWindow.Equip", bound from `buttons` below, is the button object.
        const std::pair<const char*, ui::Text*> labels[] = {
            {"itemID", window->itemID},
            {"tmpLevel", window->tmpLevel},
            {"tmpName", window->tmpName},
            {"tmpPri1", window->tmpPri1},
            {"tmpPri2", window->tmpPri2},
            {"tmpSec1", window->tmpSec1},
            {"tmpSec2", window->tmpSec2},
            {"tmpSec3", window->tmpSec3},
            {"TotalCount", window->TotalCount},
            {"tmpPrice", window->tmpPrice},
            {"tmpSoulPrice", window->tmpSoulPrice},
            {"tmpRubyPrice", window->tmpRubyPrice},
            {"equip", window->equip},
            {"drop", window->drop},
            {"recycle", window->recycle},
        };
        for (const auto& [name, label] : labels) Bind(std::string("ItemWindow.") + name, label);
        Bind("ItemWindow.ItemImage", window->ItemImage);
        Bind("ItemWindow.countSlider", window->countSlider);
        for (const auto& [name, object] : buttons) Bind("ItemWindow." + name, object);
    }
};

}  // namespace

// Expects a non-null player object and is meant to run once for each, since a second call would
// build another set of panels and another window.
void BuildInventoryScreen(GameObject* player) {
    auto* controller = player->GetComponent<PlayerController>();
    GameObject* priv = player->FindChild("MainCamera/CanvasPriv");
    // Checked before anything is built, so a player without the controller, the private canvas or
    // the menu page is left untouched rather than half furnished.
    if (!controller || !priv || !controller->InventoryMenu) return;
    // A static is initialised once, so the field readers are registered by the first call that
    // gets this far and not again for later players.
    static const bool registered = (RegisterFields(), true);
    (void)registered;

    BuildEquipment(controller, controller->InventoryMenu);
    BuildGrid(controller, controller->InventoryMenu);
    // Added before the window is built because BuildItemWindow writes its button list straight
    // into this component.
    auto* bindings = priv->AddComponent<InventoryScreenBindings>();
    bindings->player = controller;
    bindings->window = BuildItemWindow(priv, bindings->buttons);
    // The controller keeps the window's object, while the bindings keep the ItemWindow component
    // on it.
    controller->ItemWindow = bindings->window->GetGameObject();
}

}  // namespace spire
