/*
 * Builds the account form in code and runs it: BuildSignUpScene lays out the scene and fills the
 * controller's pointers, and the controller's handlers read the fields back through them. Start
 * binds the fields and then runs the start-up gate. A press of Create goes through FormMessage
 * first, and the service is asked only when that returns an empty text. Both the complaint and the
 * service's answer end up in the Result label.
 */
#include "app/signup_scene.h"

#include <exception>

#include "app/flow_settings.h"
#include "app/login_scene.h"
#include "app/startup_gate.h"
#include "engine/automation/bindings.h"
#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/rig/rig4d.h"
#include "engine/ui/ui.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/ui_kit.h"

namespace spire::app {

using namespace kit;  // the look every flow scene is built with
namespace {

// Characters of a UTF-8 text (bytes that do not continue a sequence).
size_t CodePoints(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx, so only the other bytes are counted: "é" is
    // the bytes C3 A9 and counts as 1.
    size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

bool IsAsciiAlphanumeric(std::string_view text) {
    // Plain ranges keep the locale out of it, and the bytes of a non-ASCII letter fail them. An
    // empty text passes, so the length has to be checked separately.
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

struct Row {
    const char* name;
    const char* caption;
    const char* placeholder;
};

}  // namespace

void BuildSignUpScene(Scene&) {
    MakeMenuCamera(Color::FromRgb(0x0d1626), Color::FromRgb(0x2a3550), 2.2f);
    // The hero waits for a name, running on the spot.
    GameObject* hero = MakePreviewHero({-1.85f, -1.2f, 0}, 1.2f);
    if (Rig4D* rig = Rig4D::On(hero)) {
        rig->SetFacing({1, 0});
        rig->SetState(static_cast<int>(RigState::Run));
    }
    GameObject* canvas = MakeCanvas("Canvas");
    MakeLogo(canvas, {{0, 1}, {180, -70}, {1400, 220}});
    MakeLabel(canvas, "Tagline", "Create your hero and join the adventure.",
              {{0, 1}, {130, -300}, {1500, 70}}, 48, TextAnchor::MiddleCenter, palette::kTextDim);
    MakeLabel(canvas, "Rules",
              "User names have 3 to 20 letters or digits.\nPasswords must match.\n"
              "Your e-mail lets us reach you about your account.",
              {{0, 1}, {180, -430}, {1400, 240}}, 46, TextAnchor::MiddleCenter, palette::kText);

    GameObject* panel = MakeTitledPanel(canvas, "SignUpPanel", "Create account",
                                        {{1, 0.5f}, {-200, -10}, {1240, 1300}});
    // The controller is added before its fields exist. Its pointers are filled further down, and
    // Start and the button handlers rely on them being set by then.
    auto* form = panel->AddComponent<CreateAccountController>();
    const Row rows[] = {{"Email", "E-mail", "you@example.org"},
                        {"Username", "User name", "3 to 20 letters or digits"},
                        {"Password", "Password", "Choose a password"},
                        {"Password2", "Repeat password", "Type it once more"}};
    // Addresses of the controller's pointers, in the same order as `rows`: the loop writes pointer
    // i for row i, so a row added or moved above needs the same change here.
    ui::InputField** fields[] = {&form->Email, &form->Username, &form->Password, &form->Password2};
    float y = -160;
    for (size_t i = 0; i < std::size(rows); ++i) {
        MakeLabel(panel, std::string(rows[i].name) + "Caption", rows[i].caption,
                  {{0, 1}, {80, y}, {700, 56}}, 42, TextAnchor::MiddleLeft, palette::kTextDim);
        *fields[i] = MakeInputField(panel, rows[i].name, rows[i].placeholder,
                                    {{0.5f, 1}, {0, y - 62}, {1080, 110}}, 48);
        // One row takes 190 units: the caption starts at y, the field 62 below it and 110 high,
        // which leaves 18 before the next caption. Four rows bring y from -160 to -920, and the
        // rest of the panel is placed from there.
        y -= 190;
    }
    form->Password->contentType = ui::ContentType::Password;
    form->Password2->contentType = ui::ContentType::Password;

    form->Result = MakeLabel(panel, "Result", "", {{0.5f, 1}, {0, y - 10}, {1120, 70}}, 44,
                             TextAnchor::MiddleCenter, palette::kBad);
    ui::Button* create =
        MakeButton(panel, "Create", "Create account", {{0.5f, 1}, {0, y - 100}, {1080, 130}}, 60);
    create->onClick.AddListener([form] { form->CreateAccount(); });
    Bind("CreateAccountController.CreateAccount", create);
    // Back and Privacy share one line: 530 wide and centred at -275 and 275, they span -540 to
    // 540, the width of the Create button, with 20 units between them.
    ui::Button* back =
        MakeButton(panel, "Back", "Back to log in", {{0.5f, 1}, {-275, y - 260}, {530, 110}}, 46,
                   ButtonStyle::Secondary);
    back->onClick.AddListener([form] { form->LoginScene(); });
    Bind("CreateAccountController.LoginScene", back);
    ui::Button* privacy =
        MakeButton(panel, "Privacy", "Privacy policy", {{0.5f, 1}, {275, y - 260}, {530, 110}}, 46,
                   ButtonStyle::Quiet);
    privacy->onClick.AddListener([form] { form->RedirectToPrivacyPage(); });
    Bind("CreateAccountController.RedirectToPrivacyPage", privacy);

    form->version = MakeLabel(canvas, "Version", "", {{0, 0}, {40, 30}, {1200, 60}}, 38,
                              TextAnchor::MiddleLeft, palette::kTextDim);
}

// The bindings come before the gate because the gate waits for the service and can throw on a
// malformed version. Its outcome is not needed, since nothing follows it here.
void CreateAccountController::Start() {
    Bind("CreateAccountController.Email", Email);
    Bind("CreateAccountController.Username", Username);
    Bind("CreateAccountController.Password", Password);
    Bind("CreateAccountController.Password2", Password2);
    Bind("CreateAccountController.Result", Result);
    Bind("CreateAccountController.version", version);
    RunStartupGate(version);
}

std::string CreateAccountController::FormMessage(std::string_view email, std::string_view username,
                                                 std::string_view password,
                                                 std::string_view password2) {
    // Each check may overwrite the message of the one before: differing passwords, the name "ab"
    // and the e-mail "a@b" end with "Username must have 3-20".
    std::string message;
    // 1. Password.
    if (password != password2)
        message = "Passwords not matches.";
    else if (password.empty())
        message = "Password is not valid.";
    // 2. User name: 3 to 20 ASCII letters and digits.
    const size_t length = CodePoints(username);
    // The length is in characters, not bytes: "ééé" counts as 3, so it gets the alpha-numeric
    // complaint and not the one about length.
    if (length >= 3 && length <= 20) {
        if (!IsAsciiAlphanumeric(username))
            message = "Use only alpha-numeric characters in your Username.";
    } else {
        message = "Username must have 3-20";
    }
    // 3. E-mail: something before the first "@" and between it and the next one (or the end).
    const size_t at = email.find('@');
    bool emailOk = at != std::string_view::npos && at > 0;
    if (emailOk) {
        // "a@b@c" gives at = 1 and end = 3, which passes. "a@@b" and "a@" both give end = 2, which
        // is not above at + 1, so they fail.
        const size_t next = email.find('@', at + 1);
        const size_t end = next == std::string_view::npos ? email.size() : next;
        emailOk = end > at + 1;
    }
    if (!emailOk) message = "Please make sure that it is a valid e-mail address.";
    return message;
}

void CreateAccountController::CreateAccount() {
    const std::string message = FormMessage(Email->GetText(), Username->GetText(),
                                            Password->GetText(), Password2->GetText());
    if (!message.empty()) {
        Result->text = message;
        return;
    }
    try {
        const auto records = ServiceWorker::CreateAccount(Email->GetText(), Username->GetText(),
                                                          Password->GetText());
        // An answer without records leaves the Result label as it was.
        if (records.empty()) return;
        const std::string& answer = records.front().Result;
        // Only this exact text counts as success; any other answer is just shown, and the stored
        // name and password stay untouched.
        if (answer == "Successfully created!") {
            ServiceWorker::setPrefString(pref_keys::Username, Username->GetText());
            ServiceWorker::setPrefString(pref_keys::Password, Password->GetText());
        }
        Result->text = answer;
    } catch (const std::exception& e) {
        // The form stays as it was.
        Debug::LogWarning(std::string("sign-up request failed: ") + e.what());
    }
}

void CreateAccountController::LoginScene() {
    SceneManager::LoadScene(kLoginSceneName);
}

void CreateAccountController::RedirectToPrivacyPage() {
    OpenConfiguredPage(CurrentFlowSettings().links.privacy, "privacy");
}

}  // namespace spire::app
