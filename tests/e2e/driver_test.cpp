// The scripted driver end to end: the real client binary, headless, playing scripts against the
// sample scene.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::e2e {

using testing::ChildProcess;
using testing::ProcessResult;
using testing::ReadFile;
using testing::RunProcess;
using testing::TempDir;

namespace {

constexpr double kRunLimitSeconds = 120;  // far above a normal run; only a hang reaches it

// Runs one script to its end and returns the exit code and output. Screenshots land in `shots` and
// the client's data in `data`, both under `dir`, so a test must keep `dir` alive until it has read
// them. The fixed step of 0.02 makes a frame worth the same game time on a slow machine as on a
// fast one.
ProcessResult RunClient(const TempDir& dir, const std::string& script) {
    const std::string path = dir.Write("script.txt", script);
    return RunProcess(
        {SPIRE_CLIENT_PATH, "--headless", "--fixed-dt", "0.02", "--data-dir", dir.Path() + "/data",
         "--scene", "Sample", "--script", path, "--screenshot-dir", dir.Path() + "/shots"},
        kRunLimitSeconds);
}

TEST(Driver, EveryCommandAgainstTheSampleScene) {
    TempDir dir;
    const std::string tree = dir.Path() + "/tree.txt";
    // The raw string is split in two so that the dump path can be spliced in. `expect-log` takes a
    // regular expression, hence the brackets around each parenthesis. The counter gains the name
    // only at the second click, because the name is typed between the two.
    ProcessResult run = RunClient(dir, R"script(# every command once
expect-scene Sample 5
frames 3
wait 0.1
click Sample.Greet
expect-text Sample.Counter "Greeted 1 time" 2
type Sample.Name "Ada Lovelace"
expect-text Sample.Name "Ada Lovelace"
click Sample.Greet
expect-text Sample.Counter "Greeted 2 times, Ada Lovelace"
tap 2200 900
tap-world 2 1
expect-log "walking to [(]2, 1[)]" 3
dump )script" + tree + R"script(
shot after
quit 3
)script");
    ASSERT_FALSE(run.timedOut) << run.output;
    // 3 comes from the script's last line, so it also proves that every earlier command passed: a
    // failed expectation would give 1 and a refused script 2.
    EXPECT_EQ(run.exitCode, 3) << run.output;

    const std::string png = ReadFile(dir.Path() + "/shots/after.png");
    // A PNG signature is eight bytes with the letters at offsets 1 to 3; the size check also keeps
    // `substr` from throwing on an empty file.
    ASSERT_GE(png.size(), 8u) << run.output;
    EXPECT_EQ(png.substr(1, 3), "PNG");

    const std::string dump = ReadFile(tree);
    EXPECT_NE(dump.find("Sample.Counter"), std::string::npos) << dump;  // its label text
    EXPECT_NE(dump.find("MainCamera"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Greeted 2 times"), std::string::npos) << dump;
}

TEST(Driver, FailedExpectationExitsOneSayingWhatItFound) {
    TempDir dir;
    ProcessResult run =
        RunClient(dir,
                  "expect-scene Sample 5\nexpect-text Sample.Counter \"Greeted 9 times\" 0.2\n"
                  "shot never\n");
    ASSERT_FALSE(run.timedOut) << run.output;
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("Greeted 9 times"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("line 2"), std::string::npos) << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/shots/never.png"))
        << "the run went on after the failure";
}

TEST(Driver, ScriptEndingWithoutQuitExitsZeroAndBadScriptIsRefusedBeforeStart) {
    TempDir dir;
    ProcessResult ok = RunClient(dir, "expect-scene Sample 5\nframes 2\n");
    EXPECT_EQ(ok.exitCode, 0) << ok.output;

    // The first line is valid, so the error has to name the second.
    ProcessResult bad = RunClient(dir, "frames 2\nfly away\n");
    EXPECT_EQ(bad.exitCode, 2) << bad.output;
    EXPECT_NE(bad.output.find("line 2"), std::string::npos) << bad.output;
}

TEST(Client, AnUnknownSceneIsRefusedAndHeadlessWithoutAScriptSaysHowToStop) {
    TempDir dir;
    ProcessResult unknown = RunProcess(
        {SPIRE_CLIENT_PATH, "--headless", "--data-dir", dir.Path() + "/data", "--scene", "Nowhere"},
        kRunLimitSeconds);
    EXPECT_EQ(unknown.exitCode, 2) << unknown.output;
    EXPECT_NE(unknown.output.find("no scene named \"Nowhere\""), std::string::npos)
        << unknown.output;
    EXPECT_NE(unknown.output.find("LoginScene"), std::string::npos)
        << "names the scenes: " << unknown.output;

    // Without a script the client keeps running, so it is started as a child to be stopped here;
    // `RunProcess` would sit until its limit.
    ChildProcess idle(
        {SPIRE_CLIENT_PATH, "--headless", "--data-dir", dir.Path() + "/data", "--scene", "Sample"},
        dir.Path() + "/idle.log");
    EXPECT_FALSE(
        idle.WaitForLog("running headless without a script; stop it with Ctrl-C", kRunLimitSeconds)
            .empty())
        << ReadFile(idle.LogPath());
    // Stopped only after the log line has been waited for; exit code 0 means the client handled
    // the signal rather than dying of it.
    EXPECT_EQ(idle.Stop(), 0) << "SIGTERM ends it cleanly: " << ReadFile(idle.LogPath());
}

TEST(Client, VersionComesFromTheBuild) {
    ProcessResult run = RunProcess({SPIRE_CLIENT_PATH, "--version"}, kRunLimitSeconds);
    EXPECT_EQ(run.exitCode, 0);
    // `rfind` from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(run.output.rfind("spire ", 0), 0u) << run.output;
}

}  // namespace
}  // namespace spire::e2e
