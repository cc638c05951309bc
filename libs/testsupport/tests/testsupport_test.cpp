#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::testing {
namespace {

std::vector<std::string> Shell(const std::string& script) {
    return {"/bin/sh", "-c", script};
}

// Signal 0 delivers nothing and only asks whether the pid can be signalled. A zombie still counts
// as there, so true after Stop or Kill means the child was reaped as well as ended.
bool Gone(int pid) {
    return kill(pid, 0) != 0;
}

TEST(TempDir, HoldsFilesAndGoesWithEverythingInIt) {
    std::string path;
    {
        const TempDir dir("spire-support");
        path = dir.Path();
        EXPECT_TRUE(std::filesystem::is_directory(path));
        EXPECT_NE(std::filesystem::path(path).filename().string().find("spire-support-"),
                  std::string::npos);
        const std::string file = dir.Write("a.toml", "x = 1\n");
        EXPECT_EQ(file, dir.File("a.toml"));
        EXPECT_EQ(ReadFile(file), "x = 1\n");
        std::filesystem::create_directories(dir.File("deeper/still"));
        dir.Write("deeper/still/b", "b");
        const TempDir other("spire-support");
        EXPECT_NE(other.Path(), path);
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(ReadFile(path + "/a.toml"), "");
}

TEST(RunProcess, CapturesOutputAndExitCodeAndKillsAProgramThatHangs) {
    const ProcessResult both = RunProcess(Shell("echo out; echo err >&2; exit 3"), 60);
    EXPECT_EQ(both.exitCode, 3);
    EXPECT_FALSE(both.timedOut);
    EXPECT_EQ(both.output, "out\nerr\n");

    const ProcessResult quiet = RunProcess(Shell("echo out; echo err >&2"), 60, OutputOnly());
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.output, "out\n");

    ProcessOptions moved;
    // An entry with "=" sets a variable and a bare name removes it, so the shell falls back to the
    // word "unset" for HOME.
    moved.environment = {"SPIRE_SET=yes", "HOME"};
    moved.folder = "/";
    const ProcessResult elsewhere =
        RunProcess(Shell("echo \"$SPIRE_SET ${HOME-unset}\"; pwd"), 60, moved);
    EXPECT_EQ(elsewhere.output, "yes unset\n/\n") << "variables set and removed, folder changed";

    // With exec, sleep takes over the shell's own pid, so killing that one process ends
    // everything. A separate sleep could outlive the shell and keep the output open.
    const ProcessResult hung = RunProcess(Shell("echo started; exec sleep 600"), 0.5);
    EXPECT_TRUE(hung.timedOut);
    EXPECT_EQ(hung.exitCode, -1);
    EXPECT_EQ(hung.output, "started\n");

    EXPECT_EQ(RunProcess({"/nonexistent/program"}, 60).exitCode, 127);
}

TEST(ChildProcess, LogsWaitsForALineAndStopsCleanly) {
    const TempDir dir;
    {
        // The shell runs a trap only once its foreground command returns, so the short sleeps keep
        // the answer to SIGTERM within about 0.05 seconds.
        ChildProcess child(Shell("echo 'listening on 127.0.0.1:4321'; echo note >&2; "
                                 "trap 'echo stopping; exit 5' TERM; "
                                 "while :; do sleep 0.05; done"),
                           dir.File("a.log"));
        // The result is what the parenthesised group matched, here the port alone.
        EXPECT_EQ(child.WaitForLog("listening on 127\\.0\\.0\\.1:([0-9]+)", 60), "4321");
        EXPECT_NE(child.WaitForLog("note", 60), "") << "standard error goes to the log too";
        EXPECT_TRUE(child.Running());
        // 5 comes from the trap, so the script got to finish its own shutdown rather than being
        // killed.
        EXPECT_EQ(child.Stop(), 5);
        EXPECT_FALSE(child.Running());
        EXPECT_NE(child.Log().find("stopping"), std::string::npos) << child.Log();
    }
    {
        // A program that ends before the line appears: the wait ends with it, not at the watchdog.
        ChildProcess child(Shell("echo bye; exit 2"), dir.File("b.log"));
        EXPECT_EQ(child.WaitForLog("never printed", 600), "");
        EXPECT_EQ(child.Wait(60), 2);
        EXPECT_EQ(child.Log(), "bye\n");
    }
}

TEST(ChildProcess, AProgramDeafToSigtermIsKilledAndNoneOutlivesItsTest) {
    const TempDir dir;
    int pid = -1;
    {
        // The trap is set before "ready" is printed; otherwise SIGTERM could arrive while it still
        // ends the shell. Stop then waits its 0.2 seconds in vain and reports -1, as for a program
        // that was killed.
        ChildProcess deaf(Shell("trap '' TERM; echo ready; while :; do sleep 0.05; done"),
                          dir.File("deaf.log"));
        ASSERT_NE(deaf.WaitForLog("ready", 60), "");
        EXPECT_EQ(deaf.Stop(0.2), -1);
        EXPECT_TRUE(Gone(deaf.Pid()));
    }
    {
        ChildProcess crash(Shell("echo ready; while :; do sleep 0.05; done"),
                           dir.File("crash.log"));
        ASSERT_NE(crash.WaitForLog("ready", 60), "");
        crash.Kill();
        EXPECT_FALSE(crash.Running());
        EXPECT_TRUE(Gone(crash.Pid()));
    }
    {
        ChildProcess left(Shell("echo ready; while :; do sleep 0.05; done"), dir.File("left.log"));
        ASSERT_NE(left.WaitForLog("ready", 60), "");
        // Copied out because the object no longer exists when the pid is checked.
        pid = left.Pid();
    }
    EXPECT_TRUE(Gone(pid)) << "stopped when the object went";
    EXPECT_THROW(ChildProcess({"/bin/true"}, dir.File("no/such/folder.log")), std::runtime_error);
}

TEST(ChildProcess, OneThatDiesWithItsTestGoesWhenTheTestCrashes) {
    const TempDir dir;
    const std::string pidFile = dir.File("pid");
    // A test process that starts a server and dies without cleaning up.
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ProcessOptions options;
        options.dieWithTest = true;
        // Allocated and never deleted, so no ChildProcess destructor can stop the server; only
        // dieWithTest is left to do it.
        auto* server = new ChildProcess(Shell("echo ready; while :; do sleep 0.05; done"),
                                        dir.File("server.log"), options);
        if (server->WaitForLog("ready", 60).empty()) _exit(1);
        dir.Write("pid", std::to_string(server->Pid()));
        // _exit also keeps the forked copy from removing the folder it shares with the parent,
        // which still has to read the pid file.
        _exit(0);  // no destructor runs
    }
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int server = std::stoi(ReadFile(pidFile));
    // Killed by the system; whoever adopted it may not have reaped it yet (a zombie is dead).
    auto dead = [&] {
        // The line reads like "4321 (sh) Z 1 ...". The name in parentheses may itself hold a ")",
        // so the state is looked for after the last one. An empty text means the process has no
        // entry any more.
        const std::string stat = ReadFile("/proc/" + std::to_string(server) + "/stat");
        const size_t paren = stat.rfind(')');
        return Gone(server) || stat.empty() ||
               (paren != std::string::npos && stat.compare(paren + 1, 2, " Z") == 0);
    };
    bool gone = false;
    // 3000 rounds of 10 ms give the system at least 30 seconds before the test fails.
    for (int i = 0; i < 3000 && !gone; ++i) {
        gone = dead();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
    if (!gone) kill(server, SIGKILL);
}

}  // namespace
}  // namespace spire::testing
