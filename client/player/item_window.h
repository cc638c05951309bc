#pragma once
// The item window: the one detail panel through which the local player inspects and acts on a
// single item of the inventory, the equipment or a personal shop. It shows the icon, the name,
// the level, up to two primary and three secondary attribute lines and a price, and three
// buttons whose captions, set when it opens, select what each does:
//
//   first   "Equip", "Unequip", "Select" (a potion), "Break" (a currency bag),
//           "Create Dungeon" (a dungeon key)
//   second  "Drop" (throws the item on the ground for anyone in the room to pick up)
//   third   the trade of the window's grid: " Sell ", "Sell", "Reroll (… Golds)", " Buy ",
//           "Remove"
//
// The component sits on the panel "MainCamera/CanvasPriv/ItemWindow" of the player object and acts
// for that player. Widget references are children of the panel and live as long as it; the slot
// that opened the window is held weakly (a refresh rebuilds the grid). Main thread only.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/ref.h"
#include "model/item_records.h"

namespace spire {

class InventorySlotManager;
class PlayerController;
namespace ui {
class Image;
class Slider;
class Text;
}  // namespace ui

class ItemWindow : public Component {
  public:
    SPIRE_COMPONENT(ItemWindow)

    ShopItemModel shopModell;   // the offer shown, for offer windows
    bool hasShopModel = false;  // whether shopModell holds one
    int32_t ItemCode = 0;
    int32_t ItemTemplateCode = 0;
    int32_t ItemLevel = 0;
    ui::Image* ItemImage = nullptr;
    ui::Text* itemID = nullptr;
    ui::Text* tmpLevel = nullptr;
    ui::Text* tmpName = nullptr;
    ui::Text* tmpPri1 = nullptr;
    ui::Text* tmpPri2 = nullptr;
    ui::Text* tmpSec1 = nullptr;
    ui::Text* tmpSec2 = nullptr;
    ui::Text* tmpSec3 = nullptr;
    ui::Slider* countSlider = nullptr;
    ui::Text* TotalCount = nullptr;
    ui::Text* tmpPrice = nullptr;
    ui::Text* tmpSoulPrice = nullptr;
    ui::Text* tmpRubyPrice = nullptr;
    // The captions of the first, second and third button; each caption's parent object is its
    // button, shown or hidden as a whole.
    ui::Text* equip = nullptr;
    ui::Text* drop = nullptr;
    ui::Text* recycle = nullptr;
    int32_t StoreTypeCode = 0;  // 1 in the inventory; anything else counts as equipped
    Ref<InventorySlotManager> slot;
    std::string parentt;  // the name of the opening slot's grid

    // Fills the window from the game service's information on the item (one blocking request).
    // False when the service has no information on it: the rest of the window stays as it was.
    bool Setup(int32_t _ItemCode);
    // Opens the window for an inventory item or an equipped item of the grid `parentName`.
    void OpenWindow(int32_t _ItemCode, InventorySlotManager* slott, std::string parentName);
    // Opens the window for an offer of a personal shop.
    void OpenWindow(int32_t _ItemCode, InventorySlotManager* slott, std::string parentName,
                    const ShopItemModel& shopModel);
    // Opens the window for a merchant's offer (`_ItemCode` is its template code): the quantity
    // slider for the stackable templates, the attribute family's preview line, "Buy".
    void OpenSellWindow(int32_t _ItemCode, InventorySlotManager* slott, std::string parentName,
                        const ShopItemModel& shopModel);

    // The three buttons.
    void Equip();
    void DestroyItem();
    void RecycleItem();
    // Offers the shown item in the own shop at the prices of the sell popup (the argument is
    // not used).
    void SellItem(int32_t aaasas);
    // The quantity slider moved: the count and the three prices follow it.
    void CountChanged();
    void HideWindow();

    static bool DoHave(std::span<const int32_t> array, int32_t search);
    // The first primary line a merchant's offer of this template previews; "" for none.
    static std::string PreviewLine(int32_t itemTemplateCode);
    // Whether offers of this template are bought in a chosen quantity (the potions).
    static bool IsStackableTemplate(int32_t itemTemplateCode);
    // The gold price an item of level `level` is shown with: (level / 2)² + 50.
    static int32_t GoldPriceOfLevel(int32_t level);
    // One attribute line: "+5 Armor", "+5% Speed".
    static std::string AttributeLine(int32_t value, std::string_view valueType,
                                     std::string_view name);

    // The player this window acts for: the one whose screen holds it, else the local player.
    PlayerController* Player() const;

    // The dungeon key whose door claim waits for the doors' owner; 0 when none does.
    int32_t claimingKey = 0;

  private:
    // Shows or hides the button whose caption is `caption`.
    void ShowButton(ui::Text* caption, bool shown);
    void ShowOffer(const ShopItemModel& shopModel);
};

}  // namespace spire
