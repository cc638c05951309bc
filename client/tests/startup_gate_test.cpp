// The start-up gate: the version comparison and where a closed game or an old client goes.
#include "app/startup_gate.h"

#include <gtest/gtest.h>

#include "app/login_scene.h"
#include "engine/core/numbers.h"
#include "flow_fixture.h"

namespace spire::app {
namespace {

// The dots are dropped and the remaining digits are read as one number, so the number of digits
// counts as much as their values. "2.0" becomes 20 and ranks below "1.5.0", which becomes 150.
TEST(StartupGate, ComparesTheDigitsJoinedTogether) {
    struct Case {
        const char* client;
        const char* required;
        bool tooOld;
    } cases[] = {
        {"1.10", "1.9.1", true},  // 110 < 191
        {"2.0", "1.5.0", true},   // 20 < 150
        {"1.2.3", "1.2.3", false}, {"1.2.3", "1.2.4", true},
        {"1.2.4", "1.2.3", false}, {"0.1.0", "0.1.0", false},  // leading zeros: 10 against 10
        {"1.9.1", "1.10", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsClientTooOld(c.client, c.required), c.tooOld)
            << c.client << " against " << c.required;
    EXPECT_EQ(VersionNumber("1.10"), 110);
    // Text without digits, or with anything besides digits and dots, throws instead of counting as
    // version 0.
    EXPECT_THROW(VersionNumber(""), ParseError);
    EXPECT_THROW(VersionNumber("1.2-beta"), ParseError);
}

using testing::FlowTest;
using testing::GameDefaults;
using testing::Reply;

// A suite name of its own is needed because GoogleTest does not allow TEST and TEST_F to share
// one.
class StartupGateScenes : public FlowTest {};

TEST_F(StartupGateScenes, ClosedGameShowsTheServiceMessageAndOldClientGoesToUpdate) {
    // The client is version 1.2.3, read as 123. A required 1.2.4 is 124 and leads to the update
    // scene. Any status other than a lower-case "x" closes the game and doubles as the text to
    // show.
    struct Case {
        std::string status;
        std::string versionCode;
        const char* scene;
    } cases[] = {
        {"x", "1.2.3", kLoginSceneName},
        {"Back at 18:00 after the update", "1.2.3", "Maintenance"},
        {"X", "1.2.3", "Maintenance"},  // exactly "x"
        {"x", "1.2.4", "Update"},
        {"x", "1.10", kLoginSceneName},  // the client's 123 is not below 110
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status + " / " + c.versionCode);
        Serve({{"sp_PlayerGetGameDefault", GameDefaults(c.status, c.versionCode)}});
        Start(kLoginSceneName);
        Frame();
        EXPECT_EQ(ActiveScene(), c.scene);
        if (ActiveScene() == std::string("Maintenance")) {
            // The maintenance scene needs a frame of its own before its text can be read.
            Frame();
            EXPECT_EQ(TextOf("MaintenanceScene.text"), c.status);
        }
    }
}

// The scene stays as the gate says; the log tells the operator why, without the password.
TEST_F(StartupGateScenes, UnreachableOrRefusingServiceMeansMaintenanceAndOneLogLineSaysWhy) {
    // The test counts on nothing listening at this local port, so the connection is refused rather
    // than timing out.
    const std::string nowhere = "http://127.0.0.1:1/gameservice.asmx/";
    struct Case {
        const char* name;
        bool reachable;
        std::string line;
    } cases[] = {
        {"unreachable", false, "game service unreachable at " + nowhere + ": connection refused"},
        {"credentials refused", true, "game service refused the application's credentials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Marks where this case's log begins, so lines from the case before are not counted.
        const uint64_t firstLine = Debug::LineCount();
        ServiceSettings settings;
        settings.address = c.reachable ? server.Url(kBasePath) : nowhere;
        settings.userName = kAppUser;
        settings.password = kAppPassword;
        settings.timeoutSeconds = 2;
        ServiceWorker::Configure(settings);
        // Answers only in the second case; in the first one the requests go to the other address
        // and never arrive here.
        server.SetHandler([](const std::string&) {
            testing::CannedReply reply;
            reply.status = 401;
            reply.body = "wrong application credentials";
            return reply;
        });
        Start(kLoginSceneName);
        Frame();
        ASSERT_EQ(ActiveScene(), "Maintenance");
        Frame();
        // Neither failure delivers a status text, so the scene has nothing to show.
        EXPECT_EQ(TextOf("MaintenanceScene.text"), "");
        int said = 0;
        for (const std::string& line : Debug::LinesSince(firstLine)) {
            if (line.find(c.line) != std::string::npos) ++said;
            // Applies to every new log line, not only to the expected one.
            EXPECT_EQ(line.find("secret"), std::string::npos) << line;
        }
        EXPECT_EQ(said, 2) << "once for the gate, once for the maintenance scene's own request";
    }
}

TEST_F(StartupGateScenes, VersionLineShowsTheDescriptionAndOwnVersion) {
    // The required 1.0 reads as 10, below the client's 123, so the login scene stays. The label
    // must show the client's own version and not this one.
    Serve({{"sp_PlayerGetGameDefault", GameDefaults("x", "1.0")}});
    Start(kLoginSceneName);
    EXPECT_EQ(TextOf("LoginController.version"), "Spire 1.2.3");
}

}  // namespace
}  // namespace spire::app
