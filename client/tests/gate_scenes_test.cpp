// The pages the flow scenes open in the browser, and the update scene's screen request.
#include "app/gate_scenes.h"

#include <gtest/gtest.h>

#include "app/login_scene.h"
#include "app/signup_scene.h"
#include "engine/core/screen.h"
#include "flow_fixture.h"

namespace spire::app {
namespace {

using testing::FlowTest;
using testing::GameDefaults;

// Records the addresses handed to the platform's browser.
class BrowserWatch final : public ApplicationBackend {
  public:
    // Returning true tells the caller the page opened, so the code under test takes its success
    // path without a real browser.
    bool OpenURL(const std::string& url) override {
        opened.push_back(url);
        return true;
    }
    std::vector<std::string> opened;
};

// Installs the recorder for the length of one test. The destructor body runs before members are
// destroyed, so the backend is cleared while the recorder still exists.
class PagesTest : public FlowTest {
  protected:
    PagesTest() { Application::SetBackend(&browser); }
    ~PagesTest() override { Application::SetBackend(nullptr); }
    BrowserWatch browser;
};

// Three presses in three scenes go into one list, so the comparison checks the addresses, their
// order and that no press opened a page twice.
TEST_F(PagesTest, PrivacyAndStoreButtonsOpenTheConfiguredPages) {
    CurrentFlowSettings().links.privacy = "https://spire.example.org/privacy";
    CurrentFlowSettings().links.store = "https://store.example.org/spire";
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start(kLoginSceneName);
    Press("LoginController.RedirectToPrivacyPage");
    Start(kSignUpSceneName);
    Press("CreateAccountController.RedirectToPrivacyPage");
    Start(kUpdateSceneName);
    Press("UpdateGameScript.GoPlayStore");
    EXPECT_EQ(browser.opened, (std::vector<std::string>{"https://spire.example.org/privacy",
                                                        "https://spire.example.org/privacy",
                                                        "https://store.example.org/spire"}));
}

// Sets no link of its own, and expects the press to leave a log line as well as an empty list.
TEST_F(PagesTest, AnUnconfiguredPageOpensNothing) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults()}});
    Start(kLoginSceneName);
    Press("LoginController.RedirectToPrivacyPage");
    EXPECT_TRUE(browser.opened.empty());
    EXPECT_TRUE(Logged("no privacy address is configured"));
}

TEST_F(PagesTest, UpdateSceneAsksForTheLandscapeCanvas) {
    // Starts from a different size, so 2960 by 1440 can't pass merely because it was already set.
    Screen::SetResolution(1280, 720, false);
    Start(kUpdateSceneName);
    EXPECT_EQ(Screen::Width(), 2960);
    EXPECT_EQ(Screen::Height(), 1440);
}

}  // namespace
}  // namespace spire::app
