// spire-rooms and spire-bots as real processes: the server starts from a configuration file,
// the bots read the same file, sign their own tickets and measure a short run.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "test_server.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace {

using spire::testing::ChildProcess;
using spire::testing::ProcessResult;
using spire::testing::RunProcess;
using spire::testing::TempDir;

constexpr double kWatchdogSeconds = 120;

std::string Config(const std::string& port) {
    std::string text = "[server]\nlisten = \"127.0.0.1:";
    text += port;
    text += "\"\n[chat]\nlisten = \"127.0.0.1:0\"\n[tickets]\nsecret = \"";
    text += spire::rooms::testing::kTestSecretBase64;
    text += "\"\n";
    return text;
}

// The bench traffic, players walking in a town (their latency found from the senders' logs), and
// the bench traffic with projectiles made and removed, the first room's cache read meanwhile.
class RoomsProcessTraffic : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RoomsProcessTraffic, StartsFromItsConfigurationAndCarriesTheBotsWithoutLoss) {
    const TempDir dir("spire-rooms-test");
    const std::string serverConfig = dir.Write("rooms.toml", Config("0"));
    ChildProcess server({SPIRE_ROOMS_BINARY, "--config", serverConfig}, dir.File("rooms.log"));
    const std::string port =
        server.WaitForLog("rooms on 127\\.0\\.0\\.1:([0-9]+),", kWatchdogSeconds);
    ASSERT_FALSE(port.empty()) << "spire-rooms did not start: " << server.Log();

    const std::string botsConfig = dir.Write("bots.toml", Config(port));
    std::vector<std::string> args{SPIRE_BOTS_BINARY,
                                  "--config",
                                  botsConfig,
                                  "--rooms",
                                  "2",
                                  "--per-room",
                                  "3",
                                  "--seconds",
                                  "2",
                                  "--warmup",
                                  "1",
                                  "--threads",
                                  "1",
                                  "--server-pid",
                                  std::to_string(server.Pid())};
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const ProcessResult bots = RunProcess(args, kWatchdogSeconds, spire::testing::OutputOnly());
    const std::string& report = bots.output;
    std::smatch match;
    const std::regex last("delivered=([0-9]+) p50=[0-9.]+ p99=([0-9.]+) lost=([0-9]+)\\n$");
    ASSERT_TRUE(std::regex_search(report, match, last)) << report;
    EXPECT_GT(std::stol(match[1].str()), 0);
    EXPECT_GT(std::stod(match[2].str()), 0) << "no message's relay time was measured: " << report;
    EXPECT_EQ(match[3].str(), "0") << report;
    EXPECT_NE(report.find("server pid="), std::string::npos) << report;
    EXPECT_NE(report.find("bots joined=6 survived=6 of 6"), std::string::npos) << report;
    if (GetParam() == std::vector<std::string>{"--fight", "--probe-seconds", "1"}) {
        EXPECT_TRUE(std::regex_search(report, std::regex("cache t=[0-9]+ events=[1-9]"))) << report;
        EXPECT_TRUE(std::regex_search(report, std::regex("shots=[1-9]"))) << report;
    }

    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

INSTANTIATE_TEST_SUITE_P(
    Bots, RoomsProcessTraffic,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--player"},
                      std::vector<std::string>{"--fight", "--probe-seconds", "1"}));

TEST(RoomsProcess, RefusesToStartWithoutATicketSecret) {
    const TempDir dir("spire-rooms-test");
    const std::string config = dir.Write("rooms.toml", "[server]\nlisten = \"127.0.0.1:0\"\n");
    const ProcessResult run =
        RunProcess({SPIRE_ROOMS_BINARY, "--config", config}, kWatchdogSeconds);
    EXPECT_NE(run.output.find("[tickets] secret is not set"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 2) << run.output;
}

}  // namespace
