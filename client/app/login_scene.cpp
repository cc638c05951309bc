/*
 * Builds the sign-in screen and runs its two controllers. The form's buttons call LoginController,
 * which signs in through ServiceWorker, copies the returned record, passes the room sign-in to the
 * net code and loads the lobby. The preview's buttons call LoginScene4DCharController, which turns
 * and animates the hero's rig. The build functions fill in the controllers' pointers, and both
 * Start methods use them, so building has to be complete before Start runs.
 */
#include "app/login_scene.h"

#include "app/flow_settings.h"
#include "app/lobby_scene.h"
#include "app/login_settings.h"
#include "app/startup_gate.h"
#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/render/pixel_art.h"
#include "engine/render/sprite_renderer.h"
#include "engine/rig/drawn_rig.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "net/room_session.h"
#include "rig/character_looks.h"
#include "service/pref_keys.h"
#include "service/record_copy.h"
#include "service/service_worker.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with
namespace {

constexpr float kPreviewCameraSize = 2.2f;  // half the visible height, world units
const Vector3 kPreviewFeet{-1.85f, -0.62f, 0};

// A round stone dais under the preview character, with a soft shadow.
SpritePtr DaisSprite() {
    PixelCanvas art(64, 20);
    art.FillEllipse(31.5f, 11, 31, 8, Rgba8::Hex(0x2b3340));
    art.FillEllipse(31.5f, 8.5f, 30, 7, Rgba8::Hex(0x59667a));
    art.FillEllipse(31.5f, 7.5f, 26, 5, Rgba8::Hex(0x7a8aa0));
    art.FillEllipse(31.5f, 7.5f, 14, 2.5f, Rgba8::Hex(0x1a1f28, 120));
    art.Outline(Rgba8::Hex(0x12161d));
    // Upscaling by 4 makes the image 256 pixels wide, and 256 / 2.4 is about 107 pixels per unit,
    // so the dais is 2.4 world units wide before MakePreviewHero scales it.
    auto sprite = std::make_shared<Sprite>(
        *Sprite::Whole(art.Upscaled(4).ToImage("Login/Dais"), 64 * 4 / 2.4f, "Login/Dais"));
    // Measured from the bottom: 0.62 of 20 rows is 12.4, or 7.6 rows from the top, close to the
    // centre of the upper ellipses at 7.5. Feet placed on the pivot therefore stand in the middle
    // of the surface.
    sprite->pivotY = 0.62f;
    return sprite;
}

}  // namespace

// The dais and the hero are not parented to each other and only the hero is returned, so moving
// the result leaves the dais where it is.
GameObject* MakePreviewHero(Vector3 feet, float height) {
    GameObject* dais = GameObject::Create("Dais");
    dais->GetTransform()->SetPosition(feet);
    // The dais is drawn to suit a hero 1.6 units tall. A height of 3.2 doubles its scale, making
    // it 4.8 units wide.
    dais->GetTransform()->SetLocalScale({height / 1.6f, height / 1.6f, 1});
    dais->AddComponent<SpriteRenderer>(DaisSprite())->sortingOrder = -10;

    GameObject* hero = GameObject::Create("Player4D");
    hero->GetTransform()->SetPosition(feet);
    auto* rig = hero->AddComponent<DrawnRig>(CharacterLooks());
    rig->height = height;
    rig->Equip(RigSlot::Armour, "ThiefClothes");
    return hero;
}

namespace {

void BuildPreview(GameObject* canvas) {
    GameObject* hero = MakePreviewHero(kPreviewFeet, 1.6f);

    // The buttons that drive the preview, under it.
    GameObject* panel = MakePanel(canvas, "PreviewButtons", {{0, 0}, {250, 60}, {1260, 330}});
    // The controller sits on the button panel but acts on the hero, a separate object outside the
    // canvas, so it needs the pointer set here.
    auto* preview = panel->AddComponent<LoginScene4DCharController>();
    preview->Player4D = hero;
    struct Entry {
        const char* name;
        const char* caption;
        // The controller method a button calls, held as a member pointer so that one loop can wire
        // both rows.
        void (LoginScene4DCharController::*op)();
    };
    const Entry turns[] = {{"Down", "Down", &LoginScene4DCharController::Down},
                           {"Up", "Up", &LoginScene4DCharController::Up},
                           {"Left", "Left", &LoginScene4DCharController::Left},
                           {"Right", "Right", &LoginScene4DCharController::Right},
                           {"Slash", "Slash", &LoginScene4DCharController::Slash}};
    const Entry states[] = {{"Idle", "Idle", &LoginScene4DCharController::Idle},
                            {"Walk", "Walk", &LoginScene4DCharController::Walk},
                            {"Run", "Run", &LoginScene4DCharController::Run},
                            {"Dead", "Dead", &LoginScene4DCharController::Dead}};
    auto addRow = [&](const auto& entries, float y, float width, ButtonStyle style) {
        const float gap = 20;
        // A row of n buttons has n - 1 gaps, hence the gap taken off at the end. Five turn buttons
        // take 5 * 240 - 20 = 1180 and four state buttons 4 * 298 - 20 = 1172, both within the
        // panel's width of 1260.
        const float total = static_cast<float>(std::size(entries)) * (width + gap) - gap;
        // Centre of the first button, which centres the row on the panel. The turn row starts at
        // -590 + 110 = -480 and steps by 240 up to 480.
        float x = -total / 2 + width / 2;
        for (const Entry& e : entries) {
            ui::Button* button =
                MakeButton(panel, e.name, e.caption, {{0.5f, 0}, {x, y}, {width, 110}}, 44, style);
            // op is copied into the listener because the entry tables are locals, gone by the time
            // a button is pressed.
            button->onClick.AddListener([preview, op = e.op] { (preview->*op)(); });
            Bind(std::string("LoginScene4DCharController.") + e.name, button);
            x += width + gap;
        }
    };
    addRow(turns, 180, 220, ButtonStyle::Secondary);
    addRow(states, 40, 278, ButtonStyle::Quiet);
}

void BuildForm(GameObject* canvas) {
    GameObject* panel =
        MakeTitledPanel(canvas, "LoginPanel", "Sign in", {{1, 0.5f}, {-200, -10}, {1240, 1080}});
    auto* login = panel->AddComponent<LoginController>();
    MakeLabel(panel, "UsernameCaption", "User name", {{0, 1}, {80, -170}, {600, 60}}, 44,
              TextAnchor::MiddleLeft, palette::kTextDim);
    login->Username = MakeInputField(panel, "Username", "Your user name",
                                     {{0.5f, 1}, {0, -240}, {1080, 120}}, 50);
    login->Username->characterLimit = 20;
    MakeLabel(panel, "PasswordCaption", "Password", {{0, 1}, {80, -390}, {600, 60}}, 44,
              TextAnchor::MiddleLeft, palette::kTextDim);
    login->Password =
        MakeInputField(panel, "Password", "Your password", {{0.5f, 1}, {0, -460}, {1080, 120}}, 50);
    login->Password->contentType = ui::ContentType::Password;

    login->Result = MakeLabel(panel, "Result", "", {{0.5f, 1}, {0, -610}, {1080, 70}}, 46,
                              TextAnchor::MiddleCenter, palette::kBad);
    ui::Button* signIn =
        MakeButton(panel, "Login", "Log in", {{0.5f, 1}, {0, -700}, {1080, 140}}, 64);
    signIn->onClick.AddListener([login] { login->Login(); });
    Bind("LoginController.Login", signIn);
    ui::Button* signUp =
        MakeButton(panel, "CreateAccount", "Create an account",
                   {{0.5f, 1}, {-275, -870}, {530, 110}}, 46, ButtonStyle::Secondary);
    signUp->onClick.AddListener([login] { login->CreateAccountScene(); });
    Bind("LoginController.CreateAccountScene", signUp);
    ui::Button* privacy = MakeButton(panel, "Privacy", "Privacy policy",
                                     {{0.5f, 1}, {275, -870}, {530, 110}}, 46, ButtonStyle::Quiet);
    privacy->onClick.AddListener([login] { login->RedirectToPrivacyPage(); });
    Bind("LoginController.RedirectToPrivacyPage", privacy);

    // Placed on the canvas, not the panel, so it sits in the screen's lower right corner. Start
    // also hands this label to the start-up gate.
    login->version = MakeLabel(canvas, "Version", "", {{1, 0}, {-40, 30}, {1200, 60}}, 38,
                               TextAnchor::MiddleRight, palette::kTextDim);
}

}  // namespace

void BuildLoginScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x0d1626), Color::FromRgb(0x2a3550), kPreviewCameraSize);
    GameObject* canvas = MakeCanvas("Canvas");
    MakeLogo(canvas, {{0, 1}, {180, -70}, {1400, 220}});
    MakeLabel(canvas, "Tagline", "Climb the tower. Brave the dungeons. Together.",
              {{0, 1}, {130, -300}, {1500, 70}}, 48, TextAnchor::MiddleCenter, palette::kTextDim);
    BuildPreview(canvas);
    BuildForm(canvas);
    // Comes last because later canvas children draw over earlier ones, and the settings shade has
    // to cover the form and the preview buttons.
    BuildLoginSettings(canvas);
}

void LoginController::Start() {
    Bind("LoginController.Username", Username);
    Bind("LoginController.Password", Password);
    Bind("LoginController.Result", Result);
    Bind("LoginController.version", version);

    // With any outcome but Open the form is left unfilled and no automatic sign-in is tried.
    if (RunStartupGate(version) != GateOutcome::Open) return;
    Username->SetText(ServiceWorker::getPrefString(pref_keys::Username));
    Password->SetText(ServiceWorker::getPrefString(pref_keys::Password));
    // Both values are needed. With only a name remembered, it stays in the form and the player
    // types the password.
    if (!Username->GetText().empty() && !Password->GetText().empty()) Login();
}

void LoginController::Login() {
    const std::string user = Username->GetText();
    const std::string password = Password->GetText();
    const std::vector<LoginToGame_Return> records = ServiceWorker::LoginToGame(user, password);
    // An empty list means refusal. The method ends before anything is stored, and the player stays
    // on the form.
    if (records.empty()) {
        Result->text = "Username or Password is wrong!";
        return;
    }
    const LoginToGame_Return& r = records.front();
    // Only the exact text "Offline" lets the sign-in go on; any other status, even an empty one,
    // is refused.
    if (r.OnlineStatu != "Offline") {
        Result->text = "Account is already online!";
        return;
    }
    // All three handovers precede the scene change, so the lobby finds them ready. Server is
    // static and outlives this scene; the lobby puts Region in front of it to form the room name.
    CopyRecord(r, RecordCopy::Login, user, password);
    net::SetRoomSignIn(user, net::RoomTicketOf(r));
    LobbySceneController::Server = r.LastField;
    SceneManager::LoadScene(kLobbySceneName);
}

void LoginController::CreateAccountScene() {
    SceneManager::LoadScene("SignUpScene");
}

void LoginController::RedirectToPrivacyPage() {
    OpenConfiguredPage(CurrentFlowSettings().links.privacy, "privacy");
}

namespace {
// Does nothing when the object carries no rig, so the button methods need no check of their own.
// Animate follows the same rule.
void Turn(GameObject* preview, Vector2 direction) {
    if (Rig4D* rig = Rig4D::On(preview)) rig->SetFacing(direction);
}
void Animate(GameObject* preview, RigState state) {
    if (Rig4D* rig = Rig4D::On(preview)) rig->SetState(static_cast<int>(state));
}
}  // namespace

// Facing and state are set separately: a turn button leaves the animation alone, and a state
// button leaves the facing alone.
void LoginScene4DCharController::Start() {
    Bind("LoginScene4DCharController.Player4D", Player4D);
    Down();
    Walk();
}
// Directions are unit vectors with y pointing up, so down is (0, -1).
void LoginScene4DCharController::Down() {
    Turn(Player4D, {0, -1});
}
void LoginScene4DCharController::Up() {
    Turn(Player4D, {0, 1});
}
void LoginScene4DCharController::Left() {
    Turn(Player4D, {-1, 0});
}
void LoginScene4DCharController::Right() {
    Turn(Player4D, {1, 0});
}
void LoginScene4DCharController::Idle() {
    Animate(Player4D, RigState::Idle);
}
void LoginScene4DCharController::Walk() {
    Animate(Player4D, RigState::Walk);
}
void LoginScene4DCharController::Run() {
    Animate(Player4D, RigState::Run);
}
void LoginScene4DCharController::Dead() {
    Animate(Player4D, RigState::Death);
}
// An attack goes through PlayAttack, not through a RigState as the other animations do.
void LoginScene4DCharController::Slash() {
    if (Rig4D* rig = Rig4D::On(Player4D)) rig->PlayAttack();
}

}  // namespace spire::app
