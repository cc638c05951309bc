// spire-rooms and spire-bots as real processes: the server starts from a configuration file,
// the bots read the same file, sign their own tickets and measure a short run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>

#include "test_server.h"

namespace {

std::string TempDir() {
    char pattern[] = "/tmp/spire-rooms-test-XXXXXX";
    return mkdtemp(pattern);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string Config(const std::string& port) {
    std::string text = "[server]\nlisten = \"127.0.0.1:";
    text += port;
    text += "\"\n[chat]\nlisten = \"127.0.0.1:0\"\n[tickets]\nsecret = \"";
    text += spire::rooms::testing::kTestSecretBase64;
    text += "\"\n";
    return text;
}

class RoomsProcess {
  public:
    explicit RoomsProcess(const std::string& config) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], STDERR_FILENO);
            close(fds[0]);
            execl(SPIRE_ROOMS_BINARY, SPIRE_ROOMS_BINARY, "--config", config.c_str(), nullptr);
            _exit(127);
        }
        close(fds[1]);
        m_log = fdopen(fds[0], "r");
    }
    ~RoomsProcess() {
        if (m_pid > 0) Stop();
        if (m_log) fclose(m_log);
    }
    // Reads the server's log until the start-up line and returns the room port, or "".
    std::string Port() {
        char line[512];
        const std::regex started("rooms on 127\\.0\\.0\\.1:([0-9]+),");
        while (fgets(line, sizeof line, m_log)) {
            m_output += line;
            std::cmatch match;
            if (std::regex_search(line, match, started)) return match[1].str();
        }
        return "";
    }
    // SIGTERM, then the exit status.
    int Stop() {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t Pid() const { return m_pid; }

  private:
    pid_t m_pid = -1;
    FILE* m_log = nullptr;
    std::string m_output;
};

std::string RunCommand(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
    return out;
}

TEST(RoomsProcess, StartsFromItsConfigurationAndCarriesTheBotsWithoutLoss) {
    const std::string dir = TempDir();
    const std::string serverConfig = dir + "/rooms.toml";
    WriteFile(serverConfig, Config("0"));
    RoomsProcess server(serverConfig);
    const std::string port = server.Port();
    ASSERT_FALSE(port.empty()) << "spire-rooms did not start";

    const std::string botsConfig = dir + "/bots.toml";
    WriteFile(botsConfig, Config(port));
    const std::string report =
        RunCommand(std::string(SPIRE_BOTS_BINARY) + " --config " + botsConfig +
                   " --rooms 2 --per-room 3 --seconds 2 --warmup 1 --threads 1 --server-pid " +
                   std::to_string(server.Pid()) + " 2>/dev/null");
    std::smatch match;
    const std::regex last("delivered=([0-9]+) p50=[0-9.]+ p99=[0-9.]+ lost=([0-9]+)\\n$");
    ASSERT_TRUE(std::regex_search(report, match, last)) << report;
    EXPECT_GT(std::stol(match[1].str()), 0);
    EXPECT_EQ(match[2].str(), "0") << report;
    EXPECT_NE(report.find("server pid="), std::string::npos) << report;
    EXPECT_NE(report.find("bots joined=6 survived=6 of 6"), std::string::npos) << report;

    EXPECT_EQ(server.Stop(), 0);
    std::remove(serverConfig.c_str());
    std::remove(botsConfig.c_str());
    rmdir(dir.c_str());
}

TEST(RoomsProcess, RefusesToStartWithoutATicketSecret) {
    const std::string dir = TempDir();
    const std::string config = dir + "/rooms.toml";
    WriteFile(config, "[server]\nlisten = \"127.0.0.1:0\"\n");
    const std::string out =
        RunCommand(std::string(SPIRE_ROOMS_BINARY) + " --config " + config + " 2>&1; echo rc=$?");
    EXPECT_NE(out.find("[tickets] secret is not set"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
    std::remove(config.c_str());
    rmdir(dir.c_str());
}

}  // namespace
