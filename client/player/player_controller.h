#pragma once
// The player character, a component of the networked player object. For now it holds what the
// game-service routines fill (the item lists and the equipped-attribute totals, from
// PlayerItemLists) and the class they are read for. staticMe and stackCount come from
// PlayerStatics. Main thread only.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/ref.h"
#include "engine/core/routine.h"
#include "model/cross_scene.h"
#include "model/player_item_lists.h"

namespace spire {

class Camera;
class GameObject;
namespace ui {
class Text;
}

class PlayerController : public Component, public PlayerItemLists, public PlayerStatics {
  public:
    SPIRE_COMPONENT(PlayerController)
    using InventoryModel = spire::InventoryModel;
    using EquippedInventoryModel = spire::EquippedInventoryModel;
    using ShopItemModel = spire::ShopItemModel;

    // Current class as text: "Melee", "Distance" or "Magic".
    std::string selectedClass = "Melee";

    std::string lastShop;  // owner of the personal shop last opened

    // The equipped total of `keyy` for selectedClass; 0 when absent.
    int32_t getValueFromEquippedItemsAttributes(std::string_view keyy) const;

    void OnDestroy() override;

    // --- menus, popups, notifications ---

    // The five pages the link buttons open in the platform's browser; set once at start-up.
    struct MenuLinks {
        std::string youtube, facebook, twitter, instagram, discord;
    };
    static MenuLinks menuLinks;

    bool menuactive = false;  // record field, used here: the main menu is open
    bool chatactive = false;  // record field, used here: the chat panel is open

    // The player's screen (record fields, used here). The main menu object itself is the child
    // "MainCamera/CanvasPriv/Menu"; the pages below are inside it.
    GameObject* MainUI = nullptr;
    GameObject* MenuButton = nullptr;
    GameObject* ChatButton = nullptr;
    GameObject* ChatUI = nullptr;
    GameObject* InventoryMenu = nullptr;
    GameObject* StatsMenu = nullptr;
    GameObject* DetailsMenu = nullptr;
    GameObject* SkillsMenu = nullptr;
    GameObject* ShopMenu = nullptr;
    GameObject* ServersMenu = nullptr;
    GameObject* CreditsMenu = nullptr;
    GameObject* ComingSoonMenu = nullptr;
    GameObject* ItemWindow = nullptr;       // record field, used here (the item window's panel)
    GameObject* PvpToggleButton = nullptr;  // record field, used here
    ui::Text* WarningMessage = nullptr;     // record field, used here
    ui::Text* NotifyMessage = nullptr;      // record field, used here

    // The menu toggles act only on the object this client owns.
    void MenuToggle();
    void InvToggle();
    void ChatToggle();
    void OpenInventoryMenu();
    void OpenStatsMenu();
    void OpenDetailsMenu();
    void OpenSkillsMenu();
    void OpenShopMenu();
    void OpenServersMenu();
    void OpenCreditsMenu();
    void OpenComingSoon();
    // Asks for confirmation; yes runs ExitMenu_Confirmed.
    void ExitMenu();
    // Forgets the password, leaves the room and the lobby, disconnects and loads "LoginScene".
    void ExitMenu_Confirmed();
    // Timed routines, started by the caller: the message shows at once and the line is hidden
    // and emptied when 2 (Warning) or 10 (Notify) game seconds have passed since this start,
    // even if a newer message replaced the text meanwhile.
    Routine Warning(std::string message);
    Routine Notify(std::string message);
    void Youtube();
    void Facebook();
    void Twitter();
    void Instagram();
    void Discord();

    // The page the main menu shows now, or nullptr.
    GameObject* ShownMenuPage() const;

    // --- input ---

    // Record fields, used here.
    bool isInSafe = true;
    bool isPkMode = false;
    int64_t PlayerSoul = 0;
    int64_t BaseLevel = 0;
    std::string Username;
    Ref<GameObject> target;  // the monster or player object targeted now
    Vector2 lastClickPos;
    bool moving = false;
    Camera* myCamera = nullptr;
    GameObject* PersonalShopMenu = nullptr;
    GameObject* BlacksmithMenu = nullptr;
    GameObject* GearMerchantMenu = nullptr;
    GameObject* SuppliesMerchantMenu = nullptr;
    GameObject* ZeusMenu = nullptr;
    GameObject* TowerMenu = nullptr;

    // Service characters open their panels only nearer than this (world units, depth ignored).
    static constexpr float kServiceReach = 3;

    // Whether the primary pointer went down this frame on the world: a press on the UI is the
    // UI's alone and reaches neither handler.
    bool PressedOnWorld() const;
    // The pointer's place in the world, through this player's camera, depth ignored.
    Vector2 PointerWorldPoint() const;
    // The interaction handler: chooses or drops a target, opens a service character's panel or a
    // player's personal shop under `point`.
    void InteractionClick(Vector2 point);
    // The movement handler: sets a walking goal at `point` unless a wall is on the way or
    // something that is not walked onto lies under it.
    void MovementClick(Vector2 point);

  private:
    // Shows `page` and hides the other seven pages and the item window; empties the OK popup.
    void ShowMenuPage(GameObject* page);
    bool IsOwnedHere() const;
    // Makes `candidate` the target, or drops it, by the rules shared by players and monsters.
    void ClickTarget(GameObject* candidate);
    void SetTarget(GameObject* newTarget);
    void ClearTarget();
};

}  // namespace spire
