// spire-service as a process: a fresh machine (no configuration, no database), a sign-up and a
// login over HTTP, then SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "gameservice/config.h"
#include "test_support.h"

namespace spire::gameservice::test {
namespace {

class ServiceProcess {
  public:
    // `environment` entries "NAME=value" set a variable, "NAME" removes it; `folder` is the
    // current folder of the service when not empty.
    explicit ServiceProcess(const std::vector<std::string>& args,
                            const std::vector<std::string>& environment = {},
                            const std::string& folder = "") {
        int out[2];
        if (pipe(out) != 0) throw std::runtime_error("pipe failed");
        m_pid = fork();
        if (m_pid == 0) {
            for (const std::string& entry : environment) {
                const size_t equals = entry.find('=');
                if (equals == std::string::npos)
                    unsetenv(entry.c_str());
                else
                    setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
            }
            if (!folder.empty() && chdir(folder.c_str()) != 0) _exit(126);
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            std::string binary = SPIRE_SERVICE_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copy = args;
            for (std::string& arg : copy) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = fdopen(out[0], "r");
    }

    ~ServiceProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out) fclose(m_out);
    }

    // The next line the service prints, or "" at the end of its output.
    std::string ReadLine() {
        char line[1024];
        if (!fgets(line, sizeof line, m_out)) return {};
        return line;
    }

    // Sends SIGTERM and returns the exit status.
    int Terminate() {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
};

TEST(ServiceBinaryTest, StartsOnAFreshMachineServesAndStopsOnSigterm) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/conf/spire-service.toml";
    const std::string dbPath = dir.Path() + "/data.db";
    ServiceProcess service(
        {"--config", configPath, "--db", "sqlite:" + dbPath, "--listen", "127.0.0.1:0"});

    const std::string wrote = service.ReadLine();
    EXPECT_NE(wrote.find(configPath), std::string::npos) << wrote;
    const std::string listening = service.ReadLine();
    const size_t colon = listening.find("127.0.0.1:");
    ASSERT_NE(colon, std::string::npos) << listening;
    const auto port = static_cast<uint16_t>(std::stoi(listening.substr(colon + 10)));

    struct stat info {};
    ASSERT_EQ(stat(configPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(dbPath));

    ServiceConfig config = LoadConfig(configPath);
    HttpClient client(port);
    auto call = [&](const std::string& procedure, const std::vector<std::string>& args) {
        return client.Get(ProcedureTarget(config, procedure, args)).body;
    };
    EXPECT_EQ(Column(call("sp_CreateAccount", {"d@example.org", "deniz", "pw"}), "Result"),
              "Successfully created!");
    EXPECT_EQ(RowCount(call("sp_PlayerLogin", {"deniz", "pw"})), 1);

    EXPECT_EQ(service.Terminate(), 0);
    EXPECT_THROW(HttpClient late(port), std::exception);
}

TEST(ServiceBinaryTest, WithoutAConfigurationItUsesTheXdgFoldersNeverTheCurrentOne) {
    TempDir dir;
    const std::string home = dir.Path() + "/home";
    const std::string here = dir.Path() + "/here";
    std::filesystem::create_directories(here);
    {
        ServiceProcess service({"--listen", "127.0.0.1:0"},
                               {"HOME=" + home, "XDG_CONFIG_HOME", "XDG_DATA_HOME"}, here);
        const std::string configPath = home + "/.config/spire-service/spire-service.toml";
        EXPECT_NE(service.ReadLine().find(configPath), std::string::npos);
        EXPECT_NE(service.ReadLine().find("listening on"), std::string::npos);
        EXPECT_EQ(service.Terminate(), 0);
        const std::string database = home + "/.local/share/spire-service/spire-service.db";
        EXPECT_TRUE(std::filesystem::exists(database));
        EXPECT_EQ(LoadConfig(configPath).databaseUrl, "sqlite:" + database);
        struct stat info {};
        ASSERT_EQ(stat((home + "/.local/share/spire-service").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700) << "the database's folder is the user's alone";
        EXPECT_TRUE(std::filesystem::is_empty(here)) << "nothing in the current folder";
    }
    // No folder to name: refused, with a word on --config, and nothing written.
    ServiceProcess homeless({"--listen", "127.0.0.1:0"}, {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"},
                            here);
    EXPECT_EQ(homeless.ReadLine(), "") << "the refusal goes to standard error";
    EXPECT_EQ(homeless.Terminate(), 2);
    EXPECT_TRUE(std::filesystem::is_empty(here));
}

TEST(ServiceBinaryTest, ABrokenConfigurationIsReportedAndNothingStarts) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/c.toml";
    FILE* file = fopen(configPath.c_str(), "w");
    fputs("[app]\nuser_name = \"app\"\n", file);
    fclose(file);
    ServiceProcess service({"--config", configPath, "--db", "sqlite:" + dir.Path() + "/x.db"});
    EXPECT_EQ(service.ReadLine(), "");
    EXPECT_EQ(service.Terminate(), 1);
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.db"));
}

}  // namespace
}  // namespace spire::gameservice::test
