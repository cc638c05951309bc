/*
 * Builds the two screens that stop a player at start-up, one while the game is closed and one for
 * an outdated client. Each builder lays out the camera, canvas, logo and titled panel, then puts
 * the scene's component on that panel. The components do the rest: one fills in the service's
 * message in Start, the other opens the store page from the flow settings.
 */
#include "app/gate_scenes.h"

#include "app/flow_settings.h"
#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/ui/ui.h"
#include "service/service_worker.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with
namespace {

GameObject* NoticePanel(GameObject* canvas, const std::string& name, const std::string& title) {
    MakeLogo(canvas, {{0.5f, 1}, {0, -80}, {1400, 220}});
    return MakeTitledPanel(canvas, name, title, {{0.5f, 0.5f}, {0, -120}, {1800, 860}});
}

}  // namespace

void BuildMaintenanceScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x1a1420), Color::FromRgb(0x3a2a36));
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* panel = NoticePanel(canvas, "MaintenancePanel", "Under maintenance");
    auto* maintenance = panel->AddComponent<MaintenanceScene>();
    MakeLabel(panel, "Lead", "The game is closed for a while. The game team says:",
              {{0.5f, 1}, {0, -170}, {1600, 70}}, 46, TextAnchor::MiddleCenter, palette::kTextDim);
    GameObject* box = MakePanel(panel, "MessageBox", {{0.5f, 0.5f}, {0, -60}, {1600, 400}},
                                Color::FromRgb(0x121a24), Color::FromRgb(0x0a0f15), 4);
    // Left empty for Start to fill. Start writes through this pointer, so it has to be set before
    // the component starts.
    maintenance->text = MakeLabel(box, "Message", "", {{0.5f, 0.5f}, {}, {1520, 360}}, 56);
    MakeLabel(panel, "Hint", "Please come back later.", {{0.5f, 0}, {0, 50}, {1600, 70}}, 44,
              TextAnchor::MiddleCenter, palette::kTextDim);
}

void BuildUpdateScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x0d1a22), Color::FromRgb(0x1f3a44));
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* panel = NoticePanel(canvas, "UpdatePanel", "Update required");
    auto* update = panel->AddComponent<UpdateGameScript>();
    MakeLabel(panel, "Message",
              "A new version of Spire is out.\nThis version can no longer play online.\nGet the "
              "update to continue.",
              {{0.5f, 0.5f}, {0, 60}, {1600, 320}}, 56);
    ui::Button* store =
        MakeButton(panel, "GoPlayStore", "Get the update", {{0.5f, 0}, {0, 70}, {800, 150}}, 64);
    // The captured component sits on the panel that holds the button, so the two go away together.
    store->onClick.AddListener([update] { update->GoPlayStore(); });
    Bind("UpdateGameScript.GoPlayStore", store);
}

void MaintenanceScene::Start() {
    Bind("MaintenanceScene.text", text);
    // Asked once per start: a message changed later does not appear while this scene stays open.
    text->text = ServiceWorker::GetGameDefault().Status;
}

void UpdateGameScript::Start() {
    Screen::SetResolution(2960, 1440, true);
}

void UpdateGameScript::GoPlayStore() {
    OpenConfiguredPage(CurrentFlowSettings().links.store, "store");
}

}  // namespace spire::app
