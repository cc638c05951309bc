// The application flow end to end: headless clients played by scripts against a real game service
// and room service on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "stack.h"

namespace spire::e2e {
namespace {

// Runs the call tool once, outside any game client, and hands back its exit code and output
// unjudged. Callers look for the words "OnlineStatu" and "Offline" in the printed record, so this
// serves as a probe of how the service sees a player at that moment.
ProcessResult Login(const LocalStack& stack, const std::string& user, const std::string& password) {
    return RunProcess(
        {SPIRE_CALL_PATH, "--config", stack.ClientConfigPath(), "LoginToGame", user, password},
        kClientSeconds);
}

TEST(Flow, NewPlayerReachesTheTownThroughLobbyAndRegionSwitchWhileReportedOnline) {
    // Declared before the client so that it is destroyed after it: locals go in reverse order, and
    // the client needs its services for as long as it runs.
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string data = stack.Dir().Path() + "/ada";
    // The script file is written while the arguments are evaluated, so it is in place before the
    // process starts. The client then runs alongside the test body, which lets the test probe the
    // service in the middle of the script.
    ChildProcess client(
        ClientArgs(
            stack, data,
            stack.Dir().Write(
                "ada.txt", SignUpAndEnterLobby("ada1815", "engine1") +
                               "expect-text LobbySceneController.name \": ada1815\"\n"
                               "expect-text LobbySceneController.level \": 1\"\n"
                               "expect-text LobbySceneController.lastField \": Town\"\n"
                               "expect-log \"^Online$\" 10\n"
                               "wait 4\n"
                               "click LobbySceneController.btnSv3\n"
                               "expect-log \"Odadan Çıkıldı\" 10\n"
                               "expect-text LobbySceneController.connectionState \": Joined\" 30\n"
                               "click LobbySceneController.btnEnterWorld\n"
                               "expect-scene Arena 30\n"
                               "frames 10\n"
                               "quit 0\n")),
        stack.Dir().Path() + "/ada.log");
    // While the lobby reports the player online, the service refuses a second sign-in.
    ASSERT_FALSE(client.WaitForLog("\nOnline\n", kClientSeconds).empty())
        << ReadFile(client.LogPath());
    // Runs during the script's "wait 4", which follows its own check for the Online line and holds
    // the player in the lobby before the region switch begins.
    const ProcessResult second = Login(stack, "ada1815", "engine1");
    // Shows that a record was really printed. Without it the next check would also pass on empty
    // or failed output, which lacks the word "Offline" too.
    EXPECT_NE(second.output.find("OnlineStatu"), std::string::npos) << second.output;
    EXPECT_EQ(second.output.find("Offline"), std::string::npos)
        << "reads as online: " << second.output;

    // The script ends in "quit 0", the code expected here. Waiting for the exit also means the log
    // is complete before it is searched for the room name.
    EXPECT_EQ(client.Wait(kClientSeconds), 0) << ReadFile(client.LogPath());
    // The digit follows the region button pressed: btnSv3 leads to S3Town, while the two-client
    // test below presses no region button and looks for S1Town.
    EXPECT_NE(ReadFile(client.LogPath()).find("S3Town"), std::string::npos)
        << "entered the town of region 3";
}

TEST(Flow, TwoClientsInTheTownSeeEachOther) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // Each stays in the town once it has seen the other, until both have: a client that left
    // first could go before the other had seen it.
    auto script = [](const std::string& me, const std::string& other) {
        // For me = alpha and other = beta this waits up to 60 seconds for "player beta is here",
        // then takes the shot "alpha-saw-beta". Script lines run in order, so that shot in the log
        // proves the sighting came first.
        return SignUpAndEnterLobby(me, "secret7") +
               "click LobbySceneController.btnEnterWorld\n"
               "expect-scene Arena 30\n"
               "expect-log \"player " +
               other + " is here\" 60\n" + "shot " + me + "-saw-" + other + "\nwait 600\n";
    };
    // Both clients must run at once, since each script blocks until the other player shows up.
    // Running them one after the other would let the first time out.
    auto first = StartClient(stack, "alpha", script("alpha", "beta"));
    auto second = StartClient(stack, "beta", script("beta", "alpha"));
    // An EXPECT rather than an ASSERT, so a failure here still lets the second client be checked
    // and both be stopped, with both logs reported.
    EXPECT_FALSE(first->WaitForLog("screenshot .*alpha-saw-beta", kClientSeconds).empty())
        << ReadFile(first->LogPath());
    EXPECT_FALSE(second->WaitForLog("screenshot .*beta-saw-alpha", kClientSeconds).empty())
        << ReadFile(second->LogPath());
    // Neither script quits by itself within the test's time, so the clients are ended here, after
    // both sightings have been awaited. A stopped client must still report exit code 0.
    EXPECT_EQ(first->Stop(), 0) << ReadFile(first->LogPath());
    EXPECT_EQ(second->Stop(), 0) << ReadFile(second->LogPath());
    EXPECT_NE(ReadFile(first->LogPath()).find("S1Town"), std::string::npos);
}

TEST(Flow, AWalkInTheTownIsSeenByTheOtherPlayerWithNameAndLevelOverhead) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // The walker taps a tile of the plaza once the watcher is in, checks its own record on the
    // way and at the goal, and stays in the town until the test ends it.
    const std::string walker = SignUpAndEnterLobby("walker", "stride4") +
                               "click LobbySceneController.btnEnterWorld\n"
                               "expect-scene Arena 30\n"
                               "expect-log \"player watcher is here\" 60\n"
                               "expect-field PlayerController.Username walker\n"
                               "expect-field PlayerController.BaseLevel 1\n"
                               "expect-field PlayerController.selectedClass Melee\n"
                               "expect-field PlayerController.isInSafe true\n"
                               "tap-world 64 33\n"
                               "expect-field PlayerController.PositionX 64 30\n"
                               "expect-field PlayerController.PositionY 33 30\n"
                               "expect-field PlayerController.moving false 30\n"
                               "expect-field PlayerController.isInSafe true\n"
                               "expect-field PlayerController.isDead false\n"
                               "shot walker-arrived\n"
                               "wait 600\n";
    // The watcher stands where it came in and waits for the walker's copy to come to the tile.
    const std::string watcher = SignUpAndEnterLobby("watcher", "stand55") +
                                "click LobbySceneController.btnEnterWorld\n"
                                "expect-scene Arena 30\n"
                                "expect-log \"player walker is here\" 60\n"
                                "expect-text Player4D.walker.NameText walker\n"
                                "expect-text Player4D.walker.LevelText Lv.1\n"
                                "expect-field Player4D.walker.BaseLevel 1\n"
                                "expect-field Player4D.walker.PositionX 64 60\n"
                                "expect-field Player4D.walker.PositionY 33 30\n"
                                "expect-field PlayerController.Username watcher\n"
                                "quit 0\n";
    // The walker may start first without harm: its script taps the tile only after logging that
    // the watcher is here, so the walk cannot happen before there is someone to see it.
    ChildProcess walking(
        ClientArgs(stack, stack.Dir().Path() + "/walker", stack.Dir().Write("walker.txt", walker)),
        stack.Dir().Path() + "/walker.log");
    ChildProcess watching(ClientArgs(stack, stack.Dir().Path() + "/watcher",
                                     stack.Dir().Write("watcher.txt", watcher)),
                          stack.Dir().Path() + "/watcher.log");
    // The shot comes after the position, moving, isInSafe and isDead checks in the script, so its
    // log line stands for all of them having passed.
    EXPECT_FALSE(walking.WaitForLog("screenshot .*walker-arrived", kClientSeconds).empty())
        << ReadFile(walking.LogPath());
    // The watcher ends itself, so its exit code carries the verdict on the walker's name, level
    // and position as seen from outside. The walker has to stay in the town until this returns.
    EXPECT_EQ(watching.Wait(kClientSeconds), 0) << ReadFile(watching.LogPath());
    // The exit code is not checked, because the walker's last expectation lies before the shot
    // already awaited above; only its long wait is cut short.
    walking.Stop();
}

TEST(Flow, TheGateSendsToMaintenanceOrUpdate) {
    {
        // The block scope ends this stack before the next one starts. The status text given here
        // is the very text the Maintenance scene has to show.
        LocalStack closed({.status = "Back at noon", .versionCode = "0.1.0", .admins = {}});
        ASSERT_TRUE(closed.Ok()) << closed.Error();
        const ProcessResult run = Play(closed, closed.Dir().Path() + "/d", "closed",
                                       "expect-scene Maintenance 30\n"
                                       "expect-text MaintenanceScene.text \"Back at noon\" 10\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    {
        // Only the version moves the outcome to Update: a status text is set here as well, yet
        // Maintenance is not the scene expected. The stack above, with 0.1.0, gets past the
        // version check.
        LocalStack newer({.status = "x", .versionCode = "0.1.1", .admins = {}});
        ASSERT_TRUE(newer.Ok()) << newer.Error();
        const ProcessResult run =
            Play(newer, newer.Dir().Path() + "/d", "newer", "expect-scene Update 30\n");
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

TEST(Flow, RememberedAccountSignsInAndExitToLoginForgetsOnlyThePassword) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // All three runs share this folder, and it is what carries the remembered account from one to
    // the next. A fresh folder per run would leave nothing to sign in with.
    const std::string data = stack.Dir().Path() + "/grace";
    ProcessResult first =
        Play(stack, data, "first", SignUpAndEnterLobby("grace1906", "cobol59") + "quit 0\n");
    // Stops the test on failure, since the later runs depend on the account created and remembered
    // here.
    ASSERT_EQ(first.exitCode, 0) << first.output;

    // Both remembered: the login scene signs in without a press.
    ProcessResult again = Play(stack, data, "again",
                               "expect-scene Lobby 30\n"
                               "expect-text LobbySceneController.connectionState \": Joined\" 30\n"
                               "click LobbySceneController.ExitToLogin\n"
                               "expect-scene LoginScene 30\n");
    // The next run relies on this one having pressed ExitToLogin, which drops the password but
    // keeps the name.
    ASSERT_EQ(again.exitCode, 0) << again.output;

    // Only the name remembered: it is filled in and the scene waits.
    ProcessResult waits = Play(stack, data, "waits",
                               "expect-scene LoginScene 30\n"
                               "expect-text LoginController.Username grace1906 10\n"
                               "expect-text LoginController.Password \"\" 10\n"
                               "wait 2\n"
                               "expect-scene LoginScene 1\n");
    // The script's closing "wait 2" and second scene check catch a sign-in that starts late; a
    // single check on arrival would miss it.
    EXPECT_EQ(waits.exitCode, 0) << waits.output;
}

TEST(Flow, TheMenuExitAnsweredNoStaysInTheTownAndYesLandsOnTheLoginWithThePasswordForgotten) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    const std::string data = stack.Dir().Path() + "/hedy";
    // One client goes through both answers, No first, because Yes leaves the town. After No the
    // script waits a second before checking the scene, so a delayed exit would show. The menu is
    // on a different page each time ExitMenu is pressed.
    ProcessResult run =
        Play(stack, data, "menu",
             SignUpAndEnterLobby("hedy1914", "spread1") +
                 "click LobbySceneController.btnEnterWorld\n"
                 "expect-scene Arena 30\n"
                 "frames 10\n"
                 "click PlayerController.MenuToggle\n"
                 "click PlayerController.OpenCreditsMenu\n"
                 "click PlayerController.ExitMenu\n"
                 "expect-text PopUpController.descriptionText \"Are you sure to Exit?\" 5\n"
                 "click PopUpController.noButton\n"
                 "wait 1\n"
                 "expect-scene Arena 1\n"
                 "click PlayerController.OpenComingSoon\n"
                 "click PlayerController.ExitMenu\n"
                 "click PopUpController.yesButton\n"
                 "expect-scene LoginScene 30\n"
                 "expect-text LoginController.Username hedy1914 10\n"
                 "expect-text LoginController.Password \"\" 10\n"
                 "wait 2\n"
                 "expect-scene LoginScene 1\n");
    EXPECT_EQ(run.exitCode, 0) << run.output;
}

TEST(Flow, APlayerWhoQuitsSignsInAgainAtOnce) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // Used by both runs, so the second finds the account the first one remembered; its script
    // holds no name or password.
    const std::string data = stack.Dir().Path() + "/linus";
    // Reported online by the lobby, then the program ends.
    ProcessResult first =
        Play(stack, data, "first",
             SignUpAndEnterLobby("linus91", "kernel1") + "expect-log \"^Online$\" 10\nquit 0\n");
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // The room service saw the player's last connection close and told the game service, long
    // before the heartbeat of a moment ago ages out.
    ASSERT_FALSE(stack.WaitForRoomsLog("\"linus91\" left", 30).empty())
        << ReadFile(stack.RoomsLogPath());
    // Asked only once the room service has logged the departure. Asking straight after the
    // client's exit would race with that notice and could still read as online.
    const ProcessResult status = Login(stack, "linus91", "kernel1");
    EXPECT_NE(status.output.find("Offline"), std::string::npos) << status.output;
    // The remembered account signs in again by itself.
    ProcessResult again = Play(stack, data, "again",
                               "expect-scene Lobby 30\n"
                               "expect-text LobbySceneController.connectionState \": Joined\" 30\n"
                               "quit 0\n");
    // Goes beyond the status text: the player must really reach the lobby and join a room again,
    // with nothing typed in.
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

}  // namespace
}  // namespace spire::e2e
