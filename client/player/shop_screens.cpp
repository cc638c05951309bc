// The panels of the trade: the gear merchant (its buy and sell lists), the supplies merchant, the
// blacksmith and the personal shop, each a titled panel over the world with its grid in a frame,
// and the popup that asks for an offer's three prices. Built into the player object's screen,
// hidden until a townsperson or a player is tapped.
#include <string>
#include <utility>
#include <vector>

#include "engine/automation/bindings.h"
#include "engine/automation/fields.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"
#include "player/player_controller.h"
#include "player/sell_popup_controller.h"
#include "ui/game_sounds.h"
#include "ui/ui_kit.h"

namespace spire {
namespace {

using kit::palette::kAccent;
using kit::palette::kPanel;
using kit::palette::kPanelEdge;
using kit::palette::kText;
using kit::palette::kTextDim;
using Operation = void (PlayerController::*)();

// The panels: wide enough for a grid of eight columns, as high as the phone's screen allows.
constexpr Vector2 kPanelSize{1240, 1320};
constexpr float kPanelY = -30;
// A grid's frame holds six rows of slots.
constexpr Vector2 kFrameSize{8.7f * PlayerController::kInventoryUnit + 2 * 10, 760};
constexpr float kFrameTop = -290;

// Binds the trade's panels and buttons for the scripted driver when the screen first shows.
class ShopScreenBindings : public Component {
  public:
    SPIRE_COMPONENT(ShopScreenBindings)
    std::vector<std::pair<std::string, GameObject*>> bound;
    void Awake() override {
        for (const auto& [name, object] : bound) Bind(name, object);
    }
};

ui::Button* OperationButton(PlayerController* player, GameObject* parent, const char* operation,
                            const std::string& caption, const kit::Place& place,
                            kit::ButtonStyle style, Operation op, ShopScreenBindings* bindings) {
    ui::Button* button = kit::MakeButton(parent, operation, caption, place, 50, style);
    button->onClick.AddListener(player, [player, op] { (player->*op)(); });
    bindings->bound.emplace_back(std::string("PlayerController.") + operation,
                                 button->GetGameObject());
    return button;
}

// A grid in its frame: the frame "Inv" at `place` under `parent`, its viewport "Inventory" and
// the grid named `grid`, built kShopGridBuiltRise units above its resting place.
void GridFrame(GameObject* parent, const std::string& grid, const kit::Place& place,
               ShopScreenBindings* bindings) {
    GameObject* frame = kit::MakePanel(parent, "Inv", place, kit::palette::kPage);
    GameObject* viewport = kit::MakeChild(frame, "Inventory");
    ui::RectTransform::Of(viewport)->SetStretch();
    const float unit = PlayerController::kInventoryUnit;
    GameObject* list = kit::MakePlaced(
        viewport, grid,
        {{0, 1},
         {PlayerController::kShopGridInset,
          -PlayerController::kShopGridInset + PlayerController::kShopGridBuiltRise * unit},
         {8.7f * unit, 6.0f * unit}});
    bindings->bound.emplace_back("PlayerController." + grid, list);
}

// A list's window: `window` holding the grid's frame.
GameObject* ListWindow(GameObject* panel, const std::string& window, const std::string& grid,
                       ShopScreenBindings* bindings) {
    GameObject* holder = kit::MakePlaced(panel, window, {{0.5f, 1}, {0, kFrameTop}, kFrameSize});
    GridFrame(holder, grid, {{0.5f, 0.5f}, {0, 0}, kFrameSize}, bindings);
    return holder;
}

void Hint(GameObject* panel, const std::string& text, float y) {
    kit::MakeLabel(panel, "Hint", text, {{0.5f, 1}, {0, y}, {kPanelSize.x - 120, 80}}, 42,
                   TextAnchor::MiddleCenter, kTextDim)
        ->raycastTarget = false;
}

GameObject* ShopPanel(GameObject* priv, const char* name, const std::string& title,
                      ShopScreenBindings* bindings) {
    GameObject* panel =
        kit::MakeTitledPanel(priv, name, title, {{0.5f, 0.5f}, {0, kPanelY}, kPanelSize});
    bindings->bound.emplace_back(std::string("PlayerController.") + name, panel);
    return panel;
}

void CloseButton(PlayerController* player, GameObject* panel, const char* operation, Operation op,
                 ShopScreenBindings* bindings) {
    OperationButton(player, panel, operation, "Close", {{0.5f, 0}, {0, 50}, {400, 130}},
                    kit::ButtonStyle::Quiet, op, bindings);
}

GameObject* BuildGearMerchant(PlayerController* p, GameObject* priv, ShopScreenBindings* b) {
    GameObject* panel = ShopPanel(priv, "GearMerchantMenu", "Gear Merchant", b);
    OperationButton(p, panel, "OpenGearMerchantBuyMenu", "Buy",
                    {{0.5f, 1}, {-220, -150}, {400, 120}}, kit::ButtonStyle::Primary,
                    &PlayerController::OpenGearMerchantBuyMenu, b);
    OperationButton(p, panel, "OpenGearMerchantSellMenu", "Sell",
                    {{0.5f, 1}, {220, -150}, {400, 120}}, kit::ButtonStyle::Secondary,
                    &PlayerController::OpenGearMerchantSellMenu, b);
    GameObject* buy = ListWindow(panel, "BuyItemsWindow", "ItemsParentGearMerchantBuy", b);
    Hint(buy, "Tap an offer to see it and buy it.", -kFrameSize.y - 10);
    GameObject* sell = ListWindow(panel, "SellItemsWindow", "ItemsParentGearMerchantSell", b);
    Hint(sell, "Tap one of your items to sell it to the merchant.", -kFrameSize.y - 10);
    sell->SetActive(false);
    CloseButton(p, panel, "CloseGearMerchant", &PlayerController::CloseGearMerchant, b);
    return panel;
}

GameObject* BuildSupplies(PlayerController* p, GameObject* priv, ShopScreenBindings* b) {
    GameObject* panel = ShopPanel(priv, "SuppliesMerchantMenu", "Supplies Merchant", b);
    Hint(panel, "Potions by the unit: choose how many in the item window.", -160);
    // The grid's frame sits in the panel itself ("Inv/Inventory/ItemsParentSuppliesMerchant").
    GridFrame(panel, "ItemsParentSuppliesMerchant", {{0.5f, 1}, {0, kFrameTop}, kFrameSize}, b);
    CloseButton(p, panel, "CloseSuppliesMerchant", &PlayerController::CloseSuppliesMerchant, b);
    return panel;
}

GameObject* BuildBlacksmith(PlayerController* p, GameObject* priv, ShopScreenBindings* b) {
    GameObject* panel = ShopPanel(priv, "BlacksmithMenu", "Blacksmith", b);
    Hint(panel, "Choose an item: its secondary attributes are rolled anew for gold.", -160);
    ListWindow(panel, "ItemWindowBlacksmith", "ItemsParentBlacksmith", b);
    CloseButton(p, panel, "CloseBlacksmith", &PlayerController::CloseBlacksmith, b);
    return panel;
}

GameObject* BuildPersonalShop(PlayerController* p, GameObject* priv, ShopScreenBindings* b) {
    GameObject* panel = ShopPanel(priv, "PersonalShopMenu", "Personal Shop", b);
    b->bound.emplace_back("PlayerController.PersonalShopMenu.Title", panel->FindChild("Title"));
    Hint(panel, "Tap an offer to buy it, or your own to take it back.", -160);
    ListWindow(panel, "SellItemsWindow", "ItemsParentPersonal", b);
    CloseButton(p, panel, "ClosePersonalShop", &PlayerController::ClosePersonalShop, b);
    return panel;
}

// The prices popup, over everything of the player's screen: three whole-number fields and the
// two answers. Built inactive, so its controller wakes (and takes `current`) once its fields are
// set, when the screen first shows.
void BuildSellPopup(GameObject* camera) {
    GameObject* canvas = kit::MakeChild(camera, "CanvasSellPopup");
    canvas->AddComponent<ui::Canvas>()->sortingOrder = 31;
    GameObject* popup = kit::MakeChild(canvas, "SellPopUp");
    popup->SetActive(false);
    ui::RectTransform::Of(popup)->SetStretch();
    popup->AddComponent<ui::Image>()->color = Color{0, 0, 0, 0.55f};
    GameObject* box = kit::MakePlaced(popup, "Box", {{0.5f, 0.5f}, {0, 0}, {1500, 900}});
    box->AddComponent<ui::Image>()->color = kAccent;
    kit::MakeFace(box, kPanel, 6);
    auto* controller = popup->AddComponent<SellPopUpController>();
    controller->descriptionText = kit::MakeLabel(
        box, "Description", "Offer this item in your shop for:", {{0.5f, 1}, {0, -50}, {1340, 110}},
        58, TextAnchor::MiddleCenter, kText);
    struct Price {
        const char* name;
        const char* caption;
        Color color;
        ui::InputField** field;
    } prices[] = {
        {"goldInput", "Gold", kAccent, &controller->goldInput},
        {"soulInput", "Souls", Color::FromRgb(0xc8a8ff), &controller->soulInput},
        {"rubyInput", "Rubies", Color::FromRgb(0xff8a9a), &controller->rubyInput},
    };
    float y = -190;
    for (const Price& price : prices) {
        kit::MakeLabel(box, std::string(price.name) + "Caption", price.caption,
                       {{0, 1}, {120, y}, {360, 120}}, 56, TextAnchor::MiddleLeft, price.color)
            ->bold = true;
        ui::InputField* field =
            kit::MakeInputField(box, price.name, "0", {{0, 1}, {520, y}, {860, 120}}, 56);
        field->contentType = ui::ContentType::IntegerNumber;
        field->characterLimit = 11;
        *price.field = field;
        y -= 150;
    }
    controller->yesButton = kit::MakeButton(
        box, "Yes", "Offer", {{0.5f, 0}, {-300, 60}, {520, 140}}, 58, kit::ButtonStyle::Primary);
    controller->noButton = kit::MakeButton(box, "No", "Cancel", {{0.5f, 0}, {300, 60}, {520, 140}},
                                           58, kit::ButtonStyle::Quiet);
    popup->SetActive(true);
}

}  // namespace

namespace {

// The trade's figures the scripted driver reads as PlayerController.<field>; a list reads as its
// number of entries.
void RegisterShopFields() {
    using P = PlayerController;
    auto add = [](const char* field, auto get) {
        FieldReaders::Add<P>("PlayerController", field, get);
    };
    add("lastShop", [](const P& p) { return p.lastShop; });
    add("BaseShopSlot", [](const P& p) { return p.BaseShopSlot; });
    add("CurrentShopSlot", [](const P& p) { return p.CurrentShopSlot; });
    add("shopItems", [](const P& p) { return static_cast<int64_t>(p.shopItems.size()); });
    add("shopItemsSelected",
        [](const P& p) { return static_cast<int64_t>(p.shopItemsSelected.size()); });
    add("myInventory", [](const P& p) { return static_cast<int64_t>(p.myInventory.size()); });
}

}  // namespace

void PlayerController::BuildShopScreens() {
    static const bool registered = (RegisterShopFields(), true);
    (void)registered;
    tradeClip = kit::GameSoundClip(kit::GameSound::Gold);
    blacksmithClip = kit::GameSoundClip(kit::GameSound::Anvil);
    GameObject* camera = GetGameObject()->FindChild("MainCamera");
    GameObject* priv = GetGameObject()->FindChild("MainCamera/CanvasPriv");
    if (!camera || !priv) return;
    auto* bindings = priv->AddComponent<ShopScreenBindings>();
    GearMerchantMenu = BuildGearMerchant(this, priv, bindings);
    SuppliesMerchantMenu = BuildSupplies(this, priv, bindings);
    BlacksmithMenu = BuildBlacksmith(this, priv, bindings);
    PersonalShopMenu = BuildPersonalShop(this, priv, bindings);
    for (GameObject* panel :
         {GearMerchantMenu, SuppliesMerchantMenu, BlacksmithMenu, PersonalShopMenu})
        panel->SetActive(false);
    BuildSellPopup(camera);
}

}  // namespace spire
