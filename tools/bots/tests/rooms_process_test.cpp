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

// The limit for each single wait, not the expected length: the bots are asked for at most 1 second
// of warm-up and 2 of measuring.
constexpr double kWatchdogSeconds = 120;

// Server and bots both get their file from here, so they share one secret and the tickets the bots
// sign fit the server. Port "0" lets the system choose a free port, which keeps a test from
// colliding with whatever else runs on the machine.
std::string Config(const std::string& port, const std::string& chatPort = "0") {
    std::string text = "[server]\nlisten = \"127.0.0.1:";
    text += port;
    text += "\"\n[chat]\nlisten = \"127.0.0.1:";
    text += chatPort;
    text += "\"\n[tickets]\nsecret = \"";
    text += spire::rooms::testing::kTestSecretBase64;
    text += "\"\n";
    return text;
}

// The bench traffic, players walking in a town (their latency found from the senders' logs), and
// the bench traffic with projectiles made and removed, the first room's cache read meanwhile.
class RoomsProcessTraffic : public ::testing::TestWithParam<std::vector<std::string>> {};

// The order matters: the server has to log the port it was given before the bots' file can be
// written, and it has to outlive the bots, whose report also covers its process.
TEST_P(RoomsProcessTraffic, StartsFromItsConfigurationAndCarriesTheBotsWithoutLoss) {
    const TempDir dir("spire-rooms-test");
    const std::string serverConfig = dir.Write("rooms.toml", Config("0"));
    ChildProcess server({SPIRE_ROOMS_BINARY, "--config", serverConfig}, dir.File("rooms.log"));
    const std::string port =
        server.WaitForLog("rooms on 127\\.0\\.0\\.1:([0-9]+),", kWatchdogSeconds);
    // An empty port means the expected line did not turn up in the log; going on would only give
    // the bots a useless address.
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
    // The instance's own options come after the common ones, so the three runs differ in the
    // traffic alone.
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const ProcessResult bots = RunProcess(args, kWatchdogSeconds, spire::testing::OutputOnly());
    const std::string& report = bots.output;
    std::smatch match;
    // Group 1 is the delivered count, group 2 the p99 and group 3 the lost count.
    const std::regex last("delivered=([0-9]+) p50=[0-9.]+ p99=([0-9.]+) lost=([0-9]+)\\n$");
    ASSERT_TRUE(std::regex_search(report, match, last)) << report;
    EXPECT_GT(std::stol(match[1].str()), 0);
    // A p99 of 0 would mean that messages were counted but no relay time was found for them, which
    // the delivered count alone would not show.
    EXPECT_GT(std::stod(match[2].str()), 0) << "no message's relay time was measured: " << report;
    EXPECT_EQ(match[3].str(), "0") << report;
    EXPECT_NE(report.find("server pid="), std::string::npos) << report;
    // 2 rooms with 3 bots each make the 6.
    EXPECT_NE(report.find("bots joined=6 survived=6 of 6"), std::string::npos) << report;
    // Only the third instance reads the cache and fires projectiles. [1-9] asks for a count that
    // does not start with 0, so "shots=12" passes and "shots=0" fails.
    if (GetParam() == std::vector<std::string>{"--fight", "--probe-seconds", "1"}) {
        EXPECT_TRUE(std::regex_search(report, std::regex("cache t=[0-9]+ events=[1-9]"))) << report;
        EXPECT_TRUE(std::regex_search(report, std::regex("shots=[1-9]"))) << report;
    }

    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// The empty list is the bench traffic with no further options. An instance added here runs through
// the same checks; the cache and shot checks apply only to the exact list compared in the test.
INSTANTIATE_TEST_SUITE_P(
    Bots, RoomsProcessTraffic,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--player"},
                      std::vector<std::string>{"--fight", "--probe-seconds", "1"}));

// The chat load: every client subscribes, the publishers' messages reach every client, the
// senders included, and the report counts them against what was published.
TEST(RoomsProcess, ChatClientsGetEveryPublishedMessage) {
    const TempDir dir("spire-rooms-test");
    const std::string serverConfig = dir.Write("rooms.toml", Config("0"));
    ChildProcess server({SPIRE_ROOMS_BINARY, "--config", serverConfig}, dir.File("rooms.log"));
    const std::string port =
        server.WaitForLog("chat on 127\\.0\\.0\\.1:([0-9]+)", kWatchdogSeconds);
    ASSERT_FALSE(port.empty()) << "spire-rooms did not start: " << server.Log();

    // Here the port from the log is the chat port and goes second. The room port is just a fixed
    // number, not the one this server was given.
    const std::string botsConfig = dir.Write("bots.toml", Config("5055", port));
    const ProcessResult bots =
        RunProcess({SPIRE_BOTS_BINARY, "--config", botsConfig, "--chat", "--clients", "12",
                    "--share", "0.25", "--rate", "5", "--seconds", "2", "--warmup", "1",
                    "--threads", "2", "--server-pid", std::to_string(server.Pid())},
                   kWatchdogSeconds, spire::testing::OutputOnly());
    std::smatch m;
    // The fixed 12s demand that each client subscribed and lasted to the end. The groups are
    // published, expected, received and the p99.
    const std::regex line(
        "chat clients=12 subscribed=12 survived=12 published=([0-9]+) expected=([0-9]+) "
        "received=([0-9]+) within=[0-9]+ in_time=[0-9.]+ p50=[0-9.]+ p95=[0-9.]+ p99=([0-9.]+)");
    ASSERT_TRUE(std::regex_search(bots.output, m, line)) << bots.output;
    const long published = std::stol(m[1].str());
    EXPECT_GT(published, 0) << bots.output;
    // Senders receive their own messages too, so the factor is all 12 clients: 30 published must
    // give 360 expected, and the next check wants the same 360 received.
    EXPECT_EQ(std::stol(m[2].str()), published * 12) << bots.output;
    EXPECT_EQ(m[3].str(), m[2].str()) << "every message to every client: " << bots.output;
    EXPECT_GT(std::stod(m[4].str()), 0) << "no delay was measured: " << bots.output;

    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// Hunting players on a floor whose master (this test) made two monsters, the nearer one dead
// before anyone came: the bots strike the living one only, as themselves, with the damage asked.
TEST(RoomsProcess, HuntingPlayersStrikeTheLivingMonsterOnly) {
    using spire::rooms::Instantiate, spire::rooms::Rpc, spire::rooms::RpcEvent, spire::rooms::Value,
        spire::rooms::kObjectsPerActor;
    const TempDir dir("spire-rooms-test");
    const std::string serverConfig = dir.Write("rooms.toml", Config("0"));
    ChildProcess server({SPIRE_ROOMS_BINARY, "--config", serverConfig}, dir.File("rooms.log"));
    const std::string port =
        server.WaitForLog("rooms on 127\\.0\\.0\\.1:([0-9]+),", kWatchdogSeconds);
    ASSERT_FALSE(port.empty()) << "spire-rooms did not start: " << server.Log();

    // The test joins before the bots are started, which makes it the room's master, and makes both
    // monsters itself. The bots come later and still have to learn of the two and of the death.
    spire::rooms::testing::TestPeer master;
    ASSERT_TRUE(master.SignIn({"127.0.0.1", static_cast<uint16_t>(std::stoi(port))}, "master"));
    ASSERT_TRUE(master.Join("S1Tower_Floor_1"));
    constexpr int32_t kDead = 1001, kAlive = 1002;
    // The dead monster is 0.2 from the origin and the living one about 1.12, both inside the area
    // given to the bots. Bots that went by distance alone would be drawn to the wrong one.
    master.Send(Instantiate{kDead, "Slime", {0.2f, 0, 0}, 0, true});
    master.Send(Rpc{kDead, "killed", {}, true});
    master.Send(Instantiate{kAlive, "Rabbit", {1, 0.5f, 0}, 0, true});

    const std::string botsConfig = dir.Write("bots.toml", Config(port));
    ChildProcess bots({SPIRE_BOTS_BINARY,
                       "--config",
                       botsConfig,
                       "--player",
                       "--hunt",
                       "--room",
                       "S1Tower_Floor_1",
                       "--per-room",
                       "2",
                       "--area",
                       "-1",
                       "-1",
                       "1",
                       "1",
                       "--hit-ms",
                       "50",
                       "--damage",
                       "7",
                       "--seconds",
                       "2",
                       "--warmup",
                       "0",
                       "--threads",
                       "1",
                       "--server-pid",
                       std::to_string(server.Pid())},
                      dir.File("bots.log"));
    // Other events may arrive first; the wait goes on until a strike on the living monster comes.
    const auto hit = master.WaitFor<RpcEvent>(
        [](const RpcEvent& r) { return r.method == "takeDamage" && r.object == kAlive; });
    ASSERT_TRUE(hit) << bots.Log();
    // Has to stop the test on failure, since both entries are indexed below.
    ASSERT_EQ(hit->params.size(), 2u);
    // Both as 32-bit integers: the monster's takeDamage(int32_t, int32_t) takes nothing else.
    EXPECT_TRUE(hit->params[0] == Value(int32_t{7}));
    // A player's object id is derived from its owner's actor number, so this ties the attacker
    // named in the message to the connection that sent it.
    EXPECT_TRUE(hit->params[1] == Value(hit->sender * kObjectsPerActor + 1))
        << "the attacker is the striking bot's player";
    // The master keeps serving its connection while the bots finish.
    for (int pass = 0; bots.Running() && pass < kWatchdogSeconds * 100; ++pass) master.Pump(10);
    EXPECT_EQ(bots.Wait(kWatchdogSeconds), 0) << bots.Log();
    // Looked at only once the bots have ended, so that strikes made after the first hit count as
    // well.
    for (const RpcEvent& r : master.Drain<RpcEvent>())
        EXPECT_FALSE(r.method == "takeDamage" && r.object == kDead) << "a dead monster was struck";
    // Seeing 2 shows that the dead monster was known and left alone, not merely missed.
    EXPECT_NE(bots.Log().find("monsters seen=2 alive=1"), std::string::npos) << bots.Log();
    EXPECT_EQ(server.Stop(), 0) << server.Log();
}

// The bots' own parser accepts a file without a secret and leaves it unset; the server must not.
// It has to end by itself with status 2 and name the setting.
TEST(RoomsProcess, RefusesToStartWithoutATicketSecret) {
    const TempDir dir("spire-rooms-test");
    const std::string config = dir.Write("rooms.toml", "[server]\nlisten = \"127.0.0.1:0\"\n");
    const ProcessResult run =
        RunProcess({SPIRE_ROOMS_BINARY, "--config", config}, kWatchdogSeconds);
    EXPECT_NE(run.output.find("[tickets] secret is not set"), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, 2) << run.output;
}

}  // namespace
