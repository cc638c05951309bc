#pragma once
// The sign-up scene ("SignUpScene"): the start-up gate and the account form.
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/core/scene.h"

namespace spire::ui {
class Text;
class InputField;
}  // namespace spire::ui

namespace spire::app {

inline constexpr const char* kSignUpSceneName = "SignUpScene";

void BuildSignUpScene(Scene& scene);

class CreateAccountController : public Component {
  public:
    SPIRE_COMPONENT(CreateAccountController)

    ui::InputField* Email = nullptr;
    ui::InputField* Username = nullptr;
    ui::InputField* Password = nullptr;
    ui::InputField* Password2 = nullptr;
    ui::Text* Result = nullptr;
    ui::Text* version = nullptr;

    // The gate only.
    void Start() override;
    // Checks the form; with no complaint asks the service (a blocking call) and shows its answer,
    // remembering the name and password when the account was made. A failed request shows
    // nothing and changes nothing.
    void CreateAccount();
    void LoginScene();
    void RedirectToPrivacyPage();

    // The form's complaint, or "" when it may be sent. The checks run in a fixed order and the
    // last failing one decides the message.
    static std::string FormMessage(std::string_view email, std::string_view username,
                                   std::string_view password, std::string_view password2);
};

}  // namespace spire::app
