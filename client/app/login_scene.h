#pragma once
// The login scene ("LoginScene"): the start-up gate, the sign-in form with automatic sign-in from
// the remembered credentials, and a preview of the character rig that turns and animates with its
// buttons.
#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/scene.h"

namespace spire {
class GameObject;
}
namespace spire::ui {
class Text;
class InputField;
}  // namespace spire::ui

namespace spire::app {

inline constexpr const char* kLoginSceneName = "LoginScene";

void BuildLoginScene(Scene& scene);
// The preview character on its dais, feet at `feet`, `height` world units tall ("Player4D").
GameObject* MakePreviewHero(Vector3 feet, float height);

// The sign-in form. Widgets belong to the scene; the controller only refers to them.
class LoginController : public Component {
  public:
    SPIRE_COMPONENT(LoginController)

    ui::InputField* Username = nullptr;
    ui::InputField* Password = nullptr;
    ui::Text* Result = nullptr;
    ui::Text* version = nullptr;

    // The gate; then the remembered name and password go into the form, and with both present
    // the sign-in runs at once.
    void Start() override;
    // Signs in (a blocking call): a refusal shows its message and stores nothing; success copies
    // the record into the preference store, makes its last field the lobby's current field and
    // loads "Lobby".
    void Login();
    void CreateAccountScene();
    void RedirectToPrivacyPage();
};

// The preview character of the login scene.
class LoginScene4DCharController : public Component {
  public:
    SPIRE_COMPONENT(LoginScene4DCharController)

    // The root of the preview character (holds the rig). Must outlive the controller's scene.
    GameObject* Player4D = nullptr;

    // Faces down and walks.
    void Start() override;
    void Down();
    void Up();
    void Left();
    void Right();
    void Idle();
    void Walk();
    void Run();
    void Dead();
    void Slash();
};

}  // namespace spire::app
