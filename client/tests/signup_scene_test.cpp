// The sign-up scene: the form's checks in their order, and what the service's answer does.
#include "app/signup_scene.h"

#include <gtest/gtest.h>

#include "flow_fixture.h"
#include "service/pref_keys.h"

namespace spire::app {
namespace {

using testing::FlowTest;
using testing::GameDefaults;
using testing::Reply;
using testing::Row;

// The tests compare whole strings, so a change of wording in the scene has to be repeated here.
constexpr const char* kPasswordsDiffer = "Passwords not matches.";
constexpr const char* kNoPassword = "Password is not valid.";
constexpr const char* kNotAlphanumeric = "Use only alpha-numeric characters in your Username.";
constexpr const char* kNameLength = "Username must have 3-20";
constexpr const char* kBadEmail = "Please make sure that it is a valid e-mail address.";

// Cases that break several rules at once show the precedence. A bad e-mail address wins over a bad
// name, and a bad name wins over a password problem. Two empty passwords are equal, so they give
// the "not valid" message, while "pw" against an empty one counts as a mismatch.
TEST(CreateAccountForm, LastFailingCheckDecidesTheMessage) {
    struct Case {
        const char* email;
        const char* username;
        const char* password;
        const char* password2;
        const char* message;
    } cases[] = {
        {"a@b", "deniz", "pw", "pw", ""},
        {"a@b", "abc", "pw", "pw", ""},                             // 3 letters
        {"a@b", "abcdefghij0123456789", "pw", "pw", ""},            // 20
        {"a@b", "abcdefghij0123456789x", "pw", "pw", kNameLength},  // 21
        {"a@b", "ab", "pw", "pw", kNameLength},
        {"a@b", "", "pw", "pw", kNameLength},
        {"a@b", "de_n", "pw", "pw", kNotAlphanumeric},
        {"a@b", "deniz yildiz", "pw", "pw", kNotAlphanumeric},
        {"a@b", "çağrı", "pw", "pw", kNotAlphanumeric},  // five letters, not ASCII
        {"a@b", "deniz", "pw", "wp", kPasswordsDiffer},
        {"a@b", "deniz", "", "", kNoPassword},
        {"a@b", "ab", "pw", "wp", kNameLength},  // the name check overrides the password's
        {"a@b", "de_n", "", "", kNotAlphanumeric},
        {"a@b", "deniz", "pw", "", kPasswordsDiffer},
        {"deniz.example.org", "deniz", "pw", "pw", kBadEmail},
        {"@example.org", "deniz", "pw", "pw", kBadEmail},
        {"deniz@", "deniz", "pw", "pw", kBadEmail},
        {"a@@b", "deniz", "pw", "pw", kBadEmail},  // nothing between the first two "@"
        {"a@b@", "deniz", "pw", "pw", ""},         // something between them is enough here
        {"", "ab", "pw", "wp", kBadEmail},         // the e-mail check comes last
        {"@", "de_n", "", "", kBadEmail},
    };
    // FormMessage works on plain strings, so this table needs no scene and no service. All four
    // inputs are printed on failure because the message alone would not tell the cases apart.
    for (const Case& c : cases)
        EXPECT_EQ(
            CreateAccountController::FormMessage(c.email, c.username, c.password, c.password2),
            c.message)
            << c.email << " / " << c.username << " / " << c.password << " / " << c.password2;
}

class SignUpSceneTest : public FlowTest {
  protected:
    // Sets all four fields, so a second call in the same test leaves nothing over from the first.
    // The tests call it after Start, and it presses nothing itself.
    void Fill(const std::string& email, const std::string& user, const std::string& password,
              const std::string& password2) {
        Bound<ui::InputField>("CreateAccountController.Email")->SetText(email);
        Bound<ui::InputField>("CreateAccountController.Username")->SetText(user);
        Bound<ui::InputField>("CreateAccountController.Password")->SetText(password);
        Bound<ui::InputField>("CreateAccountController.Password2")->SetText(password2);
    }
};

TEST_F(SignUpSceneTest, CreatedAccountIsRememberedForTheNextLogin) {
    // Replies are listed by procedure name, one for the game defaults and one for the account
    // request.
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_CreateAccount", Reply({Row({{"Result", "Successfully created!"}})})}});
    Start(kSignUpSceneName);
    EXPECT_EQ(TextOf("CreateAccountController.version"), "Spire 1.2.3");
    Fill("deniz@example.org", "deniz", "secret1", "secret1");
    Press("CreateAccountController.CreateAccount");
    EXPECT_EQ(TextOf("CreateAccountController.Result"), "Successfully created!");
    // The login scene reads this stored pair later, so both halves have to be kept exactly as
    // typed.
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "deniz");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "secret1");
    // The arguments go out as e-mail, username, password. The repeated password is compared in the
    // form and is not sent.
    EXPECT_EQ(LastTarget(), Target("sp_CreateAccount", "'deniz@example.org','deniz','secret1'"));

    // Back at the login, the remembered pair signs in by itself.
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_PlayerLogin", testing::LoginReply("Offline", "Town")}});
    Press("CreateAccountController.LoginScene");
    // One frame passes before the login scene is active, and a second one before its automatic
    // request is counted.
    Frame();
    ASSERT_EQ(ActiveScene(), "LoginScene");
    Frame();
    // No login button was pressed, so this single request can only come from the remembered pair.
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 1u);
}

// The answer here is a proper record with a different text. It reaches the label word for word,
// but it must not store the pair, or the login scene would try to sign in with an account that was
// not created.
TEST_F(SignUpSceneTest, OtherAnswersAreShownAsTheyComeAndRememberNothing) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_CreateAccount", Reply({Row({{"Result", "Username is already taken."}})})}});
    Start(kSignUpSceneName);
    Fill("deniz@example.org", "deniz", "secret1", "secret1");
    Press("CreateAccountController.CreateAccount");
    EXPECT_EQ(TextOf("CreateAccountController.Result"), "Username is already taken.");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
}

TEST_F(SignUpSceneTest, FormErrorSendsNothingAndNoAnswerShowsNothing) {
    // There is no reply listed for sp_CreateAccount, which the second half of the test relies on.
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start(kSignUpSceneName);
    // "de" is one letter short of the minimum of three.
    Fill("deniz@example.org", "de", "secret1", "secret1");
    Press("CreateAccountController.CreateAccount");
    EXPECT_EQ(TextOf("CreateAccountController.Result"), kNameLength);
    // The form check has to stop the press before a request is made, not just show its message.
    EXPECT_EQ(RequestsOf("sp_CreateAccount"), 0u);

    // A service that answers with no record leaves the last message standing.
    Fill("deniz@example.org", "deniz", "secret1", "secret1");
    Press("CreateAccountController.CreateAccount");
    // The count separates the two halves: this time the form passed and a request did go out.
    EXPECT_EQ(RequestsOf("sp_CreateAccount"), 1u);
    // FormMessage gives an empty text for this valid form, yet the label still holds the message
    // of the first press. A passing check therefore must not write its empty result to the label.
    EXPECT_EQ(TextOf("CreateAccountController.Result"), kNameLength);
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "");
}

}  // namespace
}  // namespace spire::app
