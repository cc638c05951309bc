// The player's menus, notices and links.
#include <string>
#include <utility>

#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/scene.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/ui/ui.h"
#include "net/room_session.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "player/popup_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire {

// Switches the menu and chat panels over the play screen, picks the page shown inside the menu,
// shows timed message lines, opens web links and leaves for the login scene. MenuToggle and
// ChatToggle set the same group of widgets from two flags, menuactive and chatactive, and act only
// on the copy owned here. The Open methods go through ShowMenuPage, which keeps one page visible
// at a time; some redraw their figures first. Leaving runs in two steps, a question in ExitMenu
// and the work in ExitMenu_Confirmed. The link methods read the shared menuLinks.
PlayerController::MenuLinks PlayerController::menuLinks;

namespace {

constexpr const char* kMenuPath = "MainCamera/CanvasPriv/Menu";
constexpr double kWarningSeconds = 2;
constexpr double kNotifySeconds = 10;

// Accepts a null object, so the toggles below can pass optional widgets and failed lookups without
// testing them first.
void SetShown(GameObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

// Shows `label` with `message` until `seconds` of game time have passed since now, then hides
// and empties it. A newer message may replace the text meanwhile; this one still hides the line
// at its own time.
Routine ShowLine(ui::Text* label, std::string message, double seconds) {
    if (!label) co_return;
    // The routine lives across many frames, and the label may be destroyed meanwhile. Only this
    // reference is used after the wait; the raw pointer must not be.
    Ref<ui::Text> line = label->SelfRef<ui::Text>();
    label->text = std::move(message);
    label->GetGameObject()->SetActive(true);
    const double start = Time::TimeSinceStart();
    while (Time::TimeSinceStart() - start < seconds) co_await WaitNextFrame();
    if (ui::Text* shown = line.Get()) {
        shown->GetGameObject()->SetActive(false);
        shown->text.clear();
    }
}

// Failure is only logged: an empty address stops before the platform is asked, and a refused
// address is reported afterwards. `what` only fills the log text, as in "no photo address is
// configured".
void OpenLink(const std::string& url, const char* what) {
    if (url.empty()) {
        Debug::LogWarning(std::string("no ") + what + " address is configured");
        return;
    }
    if (!Application::OpenURL(url))
        Debug::LogWarning(std::string("could not open the ") + what + " page");
}

}  // namespace

// The static pointer is compared first, so the local player passes even without a network
// identity. Another object needs an identity that reports itself as ours; a missing one counts as
// not owned.
bool PlayerController::IsOwnedHere() const {
    if (staticMe == this) return true;
    const auto* identity = GetComponent<rooms::NetworkIdentity>();
    return identity && identity->IsMine();
}

// Returns the first active page in list order, or null when none is active. The list must hold the
// same pages as the one in ShowMenuPage, or a page could be open and go unnoticed here.
GameObject* PlayerController::ShownMenuPage() const {
    for (GameObject* page : {InventoryMenu, StatsMenu, DetailsMenu, SkillsMenu, ShopMenu,
                             ServersMenu, CreditsMenu, ComingSoonMenu, SettingsMenu})
        if (page && page->ActiveSelf()) return page;
    return nullptr;
}

void PlayerController::MenuToggle() {
    if (!IsOwnedHere()) return;
    menuactive = !menuactive;
    // Opening redraws the pages first.
    if (menuactive) {
        RefreshInventory();
        RefreshDetails();
        refreshStats();
    }
    // Only the panel around the pages is switched. The page flags stay as they are, so reopening
    // brings back the page chosen last.
    SetShown(GetGameObject()->FindChild(kMenuPath), menuactive);
    SetShown(MainUI, !menuactive);
    SetShown(ChatButton, !menuactive);
    SetShown(PvpToggleButton ? PvpToggleButton->GetGameObject() : nullptr, !menuactive);
    // The menu button stays visible in both states, because it is also the way to close the menu.
    // ChatToggle hides it while the chat is open.
    SetShown(MenuButton, true);
    SetShown(ItemWindow, false);
    SetShown(ChatUI, false);
}

void PlayerController::InvToggle() {
    MenuToggle();
    OpenInventoryMenu();
}

void PlayerController::ChatToggle() {
    if (!IsOwnedHere()) return;
    chatactive = !chatactive;
    SetShown(GetGameObject()->FindChild(kMenuPath), false);
    SetShown(MainUI, !chatactive);
    SetShown(MenuButton, !chatactive);
    SetShown(PvpToggleButton ? PvpToggleButton->GetGameObject() : nullptr, !chatactive);
    SetShown(ChatUI, chatactive);
    SetShown(ChatButton, true);
    OKPopupController::Clear();
}

void PlayerController::ShowMenuPage(GameObject* page) {
    // Comparing each entry with `page` turns the chosen one on and the rest off in one pass. A
    // null `page` hides them all.
    for (GameObject* each : {InventoryMenu, StatsMenu, DetailsMenu, SkillsMenu, ShopMenu,
                             ServersMenu, CreditsMenu, ComingSoonMenu, SettingsMenu})
        SetShown(each, each == page);
    SetShown(ItemWindow, false);
    OKPopupController::Clear();
}

void PlayerController::OpenInventoryMenu() {
    ShowMenuPage(InventoryMenu);
}

void PlayerController::OpenStatsMenu() {
    refreshStats();
    ShowMenuPage(StatsMenu);
}

void PlayerController::OpenDetailsMenu() {
    RefreshDetails();
    ShowMenuPage(DetailsMenu);
}

void PlayerController::OpenSkillsMenu() {
    RefreshDetails();
    ShowMenuPage(SkillsMenu);
}

void PlayerController::OpenShopMenu() {
    ShowMenuPage(ShopMenu);
}

void PlayerController::OpenServersMenu() {
    ShowMenuPage(ServersMenu);
}

void PlayerController::OpenCreditsMenu() {
    ShowMenuPage(CreditsMenu);
}

void PlayerController::OpenComingSoon() {
    ShowMenuPage(ComingSoonMenu);
}

void PlayerController::OpenSettingsMenu() {
    ShowMenuPage(SettingsMenu);
}

void PlayerController::ExitMenu() {
    if (!PopUpController::current) return;
    // The popup may outlive the player, so it holds a reference that is checked when the answer
    // comes. Declining runs the empty second function and changes nothing.
    PopUpController::current->Show(
        "Are you sure to Exit?",
        [self = SelfRef<PlayerController>()] {
            if (PlayerController* player = self.Get()) player->ExitMenu_Confirmed();
        },
        [] {});
}

void PlayerController::ExitMenu_Confirmed() {
    // Empties the stored password before leaving. The login scene is loaded whether or not there
    // is a room client to disconnect.
    ServiceWorker::setPrefString(pref_keys::Password, "");
    if (rooms::RoomClient* client = net::Rooms()) {
        // The disconnection that follows is this exit's own: it must not also send the player
        // to the lobby, as an unasked-for one does (OnDisconnected).
        client->RemoveCallbackTarget(this);
        client->LeaveRoom();
        client->LeaveLobby();
        client->Disconnect();
    }
    SceneManager::LoadScene("LoginScene");
}

// Returns a routine that the caller must hand to StartRoutine, as the callers in this class do.
Routine PlayerController::Warning(std::string message) {
    return ShowLine(WarningMessage, std::move(message), kWarningSeconds);
}

Routine PlayerController::Notify(std::string message) {
    return ShowLine(NotifyMessage, std::move(message), kNotifySeconds);
}

void PlayerController::Youtube() {
    OpenLink(menuLinks.youtube, "video channel");
}
void PlayerController::Facebook() {
    OpenLink(menuLinks.facebook, "social network");
}
void PlayerController::Twitter() {
    OpenLink(menuLinks.twitter, "short-message");
}
void PlayerController::Instagram() {
    OpenLink(menuLinks.instagram, "photo");
}
void PlayerController::Discord() {
    OpenLink(menuLinks.discord, "community chat");
}

}  // namespace spire
