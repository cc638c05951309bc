// The start-up gate: the version comparison and where a closed game or an old client goes.
#include "app/startup_gate.h"

#include <gtest/gtest.h>

#include "app/login_scene.h"
#include "engine/core/numbers.h"
#include "flow_fixture.h"

namespace spire::app {
namespace {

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
    EXPECT_THROW(VersionNumber(""), ParseError);
    EXPECT_THROW(VersionNumber("1.2-beta"), ParseError);
}

using testing::FlowTest;
using testing::GameDefaults;
using testing::Reply;

class StartupGateScenes : public FlowTest {};

TEST_F(StartupGateScenes, ClosedGameShowsTheServiceMessageAndOldClientGoesToUpdate) {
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
            Frame();
            EXPECT_EQ(TextOf("MaintenanceScene.text"), c.status);
        }
    }
}

TEST_F(StartupGateScenes, UnreachableServiceMeansMaintenanceWithAnEmptyMessage) {
    ServiceSettings nowhere;
    nowhere.address = "http://127.0.0.1:1/gameservice.asmx/";
    nowhere.timeoutSeconds = 2;
    ServiceWorker::Configure(nowhere);
    Start(kLoginSceneName);
    Frame();
    ASSERT_EQ(ActiveScene(), "Maintenance");
    Frame();
    EXPECT_EQ(TextOf("MaintenanceScene.text"), "");
}

TEST_F(StartupGateScenes, VersionLineShowsTheDescriptionAndOwnVersion) {
    Serve({{"sp_PlayerGetGameDefault", GameDefaults("x", "1.0")}});
    Start(kLoginSceneName);
    EXPECT_EQ(TextOf("LoginController.version"), "Spire 1.2.3");
}

}  // namespace
}  // namespace spire::app
