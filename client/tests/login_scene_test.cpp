// The login scene: sign-in outcomes, automatic sign-in, and the preview character's buttons.
#include "app/login_scene.h"

#include <gtest/gtest.h>

#include "app/lobby_scene.h"
#include "engine/rig/rig4d.h"
#include "flow_fixture.h"
#include "service/pref_keys.h"

namespace spire::app {
namespace {

using testing::FlowTest;
using testing::GameDefaults;
using testing::LoginReply;
using testing::Reply;

// Gives the login scene prepared service replies and checks how a sign-in ends: the message shown,
// the preferences stored, the field handed to the lobby and the active scene. Serve sets the
// replies by procedure name and has to come before Start. Type then fills the two fields, Press
// runs the button's action, and the next frame carries out a scene change. A successful sign-in
// reaches the lobby through the static LobbySceneController::Server. The last test leaves signing
// in aside and drives the preview character's rig.
class LoginSceneTest : public FlowTest {
  protected:
    // The fields belong to the loaded scene, so this is called after Start, and again after each
    // restart.
    void Type(const std::string& user, const std::string& password) {
        Bound<ui::InputField>("LoginController.Username")->SetText(user);
        Bound<ui::InputField>("LoginController.Password")->SetText(password);
    }
};

TEST_F(LoginSceneTest, RefusedSignInShowsWhyAndStoresNothing) {
    // A reply without a record means a wrong name or password. With a record, the state decides:
    // an empty state is refused just like "Online", while "Offline" lets the player in.
    struct Case {
        std::string reply;
        const char* message;
    } cases[] = {
        {Reply({}), "Username or Password is wrong!"},
        {"", "Username or Password is wrong!"},
        {LoginReply("Online", "Tower_Floor_3"), "Account is already online!"},
        {LoginReply("", "Tower_Floor_3"), "Account is already online!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case gets empty preferences, so nothing stored earlier can sign in by itself or
        // blur the checks below.
        ServiceWorker::UseMemoryPreferences();
        Serve({{"sp_PlayerGetGameDefault", GameDefaults()}, {"sp_PlayerLogin", c.reply}});
        Start(kLoginSceneName);
        Type("deniz", "secret1");
        Press("LoginController.Login");
        Frame();
        EXPECT_EQ(TextOf("LoginController.Result"), c.message);
        EXPECT_EQ(ActiveScene(), kLoginSceneName);
        EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "");
        EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "");
        EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::LastField), "");
        // "Server1" is the value from before the sign-in; a refused one must not pass on the
        // record's field.
        EXPECT_EQ(LobbySceneController::Server, "Server1");
    }
    // The last case ended with a login request. Only the procedure name and the start of the
    // parameter list are compared, not the parameters.
    EXPECT_NE(LastTarget().find("&name=sp_PlayerLogin&parametreler="), std::string::npos)
        << LastTarget();
}

TEST_F(LoginSceneTest, SignInCopiesTheRecordSetsTheFieldAndOpensTheLobby) {
    // A region other than S1 shows that the sign-in does not reset it.
    LobbySceneController::Region = "S4";
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_PlayerLogin", LoginReply("Offline", "Tower_Floor_3", "45")}});
    Start(kLoginSceneName);
    Type("deniz", "secret1");
    Press("LoginController.Login");
    Frame();
    EXPECT_EQ(ActiveScene(), kLobbySceneName);
    EXPECT_EQ(LobbySceneController::Server, "Tower_Floor_3");
    EXPECT_EQ(LobbySceneController::Region, "S4") << "the login leaves the region alone";
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Username), "deniz");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::Password), "secret1");
    EXPECT_EQ(ServiceWorker::getPrefString(pref_keys::LastField), "Tower_Floor_3");
    // The division is between whole numbers: 45 / 20 is 2, so the result is 47.
    EXPECT_EQ(ServiceWorker::getPrefInt(pref_keys::BaseInventorySlot), 47) << "45 + 45 / 20";
    EXPECT_EQ(ServiceWorker::getPrefInt(pref_keys::SelectedHPPotion), 1);
}

TEST_F(LoginSceneTest, RememberedCredentialsSignInAtOnceAndANameAloneWaits) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_PlayerLogin", LoginReply("Offline", "Town")}});
    ServiceWorker::setPrefString(pref_keys::Username, "deniz");
    Start(kLoginSceneName);
    EXPECT_EQ(Bound<ui::InputField>("LoginController.Username")->GetText(), "deniz");
    EXPECT_EQ(Bound<ui::InputField>("LoginController.Password")->GetText(), "");
    // This frame gives an automatic sign-in its chance; with no password stored none may be sent.
    Frame();
    EXPECT_EQ(ActiveScene(), kLoginSceneName);
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 0u);

    // The name is still stored, so this completes the pair and the restarted scene needs no button
    // press.
    ServiceWorker::setPrefString(pref_keys::Password, "secret1");
    Start(kLoginSceneName);
    // One request over both starts: the first start sent none, and the second sent it within
    // Start.
    EXPECT_EQ(RequestsOf("sp_PlayerLogin"), 1u);
    Frame();
    EXPECT_EQ(ActiveScene(), kLobbySceneName);
    EXPECT_EQ(LobbySceneController::Server, "Town");
}

TEST_F(LoginSceneTest, BadNumberInTheRecordStopsTheSignInWithoutAMessage) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()},
           {"sp_PlayerLogin", LoginReply("Offline", "Town", "12x")}});
    Start(kLoginSceneName);
    Type("deniz", "secret1");
    Bound<ui::Button>("LoginController.Login")->Press();
    Frame();
    EXPECT_EQ(ActiveScene(), kLoginSceneName);
    // The refusal messages belong to replies the scene understood. A record with a cell such as
    // "12x" ends the sign-in without one.
    EXPECT_EQ(TextOf("LoginController.Result"), "");
    // The old field shows that the sign-in stopped before it handed "Town" to the lobby.
    EXPECT_EQ(LobbySceneController::Server, "Server1");
}

TEST_F(LoginSceneTest, SignUpButtonOpensTheSignUpScene) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start(kLoginSceneName);
    Press("LoginController.CreateAccountScene");
    Frame();
    EXPECT_EQ(ActiveScene(), "SignUpScene");
}

TEST_F(LoginSceneTest, PreviewTurnsAndAnimatesWithItsButtons) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start(kLoginSceneName);
    Rig4D* rig = Rig4D::On(GameObject::Find("Player4D"));
    ASSERT_TRUE(rig);
    // The starting pose matters for the table below, whose first row turns the character and
    // expects it to go on walking.
    EXPECT_EQ(rig->Facing(), RigFacing::Down);
    EXPECT_EQ(rig->State(), RigState::Walk);
    // The rows build on each other, so their order counts. Each button changes either the facing
    // or the state and must keep the other: "Run" after "Left" still faces left, and "Right" after
    // "Dead" stays in the death state.
    struct Case {
        const char* button;
        RigFacing facing;
        RigState state;
    } cases[] = {
        {"Left", RigFacing::Left, RigState::Walk},    {"Run", RigFacing::Left, RigState::Run},
        {"Up", RigFacing::Up, RigState::Run},         {"Dead", RigFacing::Up, RigState::Death},
        {"Right", RigFacing::Right, RigState::Death}, {"Idle", RigFacing::Right, RigState::Idle},
        {"Down", RigFacing::Down, RigState::Idle},    {"Walk", RigFacing::Down, RigState::Walk},
    };
    for (const Case& c : cases) {
        Press(std::string("LoginScene4DCharController.") + c.button);
        EXPECT_EQ(rig->Facing(), c.facing) << c.button;
        EXPECT_EQ(rig->State(), c.state) << c.button;
    }
    // An attack plays on top of the state instead of replacing it, so the Walk set by the last row
    // remains.
    Press("LoginScene4DCharController.Slash");
    EXPECT_TRUE(rig->IsAttacking());
    EXPECT_EQ(rig->State(), RigState::Walk);
}

}  // namespace
}  // namespace spire::app
