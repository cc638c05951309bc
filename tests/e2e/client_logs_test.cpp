// What the client leaves for a player to send: its log in a file when asked (`--log-file`), and a
// crash report with the last lines of its log when it dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <regex>

#include "stack.h"

namespace spire::e2e {
namespace {

constexpr double kSeconds = 120;  // far above a normal run; only a hang reaches it

// No configuration: the client tries a game service at no address, and says so in its log.
const char* const kUnreachable = "game service unreachable";

TEST(ClientLogs, LogFileHoldsEveryLineWithItsTimeOrRefusesAtOnce) {
    TempDir dir;
    const std::string script =
        dir.Write("script.txt", std::string("expect-log \"") + kUnreachable + "\" 60\nquit\n");
    const std::string log = dir.Path() + "/client.log";
    const ProcessResult run =
        RunProcess({SPIRE_CLIENT_PATH, "--headless", "--data-dir", dir.Path() + "/data", "--script",
                    script, "--log-file", log},
                   kSeconds);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string written = ReadFile(log);
    EXPECT_TRUE(std::regex_search(written, std::regex("(^|\\n)\\d{4}-\\d\\d-\\d\\d "
                                                      "\\d\\d:\\d\\d:\\d\\d\\.\\d{3} warning " +
                                                      std::string(kUnreachable))))
        << written;

    const ProcessResult refused =
        RunProcess({SPIRE_CLIENT_PATH, "--headless", "--data-dir", dir.Path() + "/data", "--script",
                    script, "--log-file", dir.Path() + "/no/such/folder/client.log"},
                   kSeconds);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.output.find("spire: --log-file: cannot write " + dir.Path() +
                                  "/no/such/folder/client.log"),
              std::string::npos)
        << refused.output;
}

// A fatal signal leaves one report in the data folder, naming the signal and holding the log's
// last lines.
TEST(ClientLogs, CrashLeavesAReportWithTheLastLogLines) {
    TempDir dir;
    const std::string data = dir.Path() + "/data";
    ChildProcess client({SPIRE_CLIENT_PATH, "--headless", "--data-dir", data},
                        dir.Path() + "/client.out");
    ASSERT_FALSE(client.WaitForLog(kUnreachable, kSeconds).empty()) << client.Log();
    ASSERT_EQ(::kill(client.Pid(), SIGSEGV), 0);
    // It ends as it would have without the report: by the signal, or by a sanitizer's report of it.
    EXPECT_NE(client.Wait(kSeconds), 0);
    EXPECT_FALSE(client.Running());

    std::vector<std::filesystem::path> reports;
    for (const auto& entry : std::filesystem::directory_iterator(data + "/crash-reports"))
        reports.push_back(entry.path());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(std::regex_match(reports[0].filename().string(), std::regex("crash-\\d+\\.txt")))
        << reports[0];
    const std::string report = ReadFile(reports[0].string());
    EXPECT_NE(report.find("stopped unexpectedly: signal SIGSEGV"), std::string::npos) << report;
    EXPECT_NE(report.find(std::string("warning: ") + kUnreachable), std::string::npos) << report;
    EXPECT_NE(client.Log().find("a report for the developers is in " + reports[0].string()),
              std::string::npos)
        << client.Log();
}

}  // namespace
}  // namespace spire::e2e
