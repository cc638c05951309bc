// spire-service as a process: a fresh machine (no configuration, no database), a sign-up and a
// login over HTTP, then SIGTERM.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "gameservice/config.h"
#include "test_support.h"
#include "testsupport/process.h"

namespace spire::gameservice::test {
namespace {

// spire-service with the given arguments, its standard output logged in `dir`.
std::unique_ptr<spire::testing::ChildProcess> StartService(
    const TempDir& dir, std::vector<std::string> args, std::vector<std::string> environment = {},
    std::string folder = "") {
    // The program's own path has to come first, as argv[0]; args is a by-value copy, so the
    // caller's list stays as it was.
    args.insert(args.begin(), SPIRE_SERVICE_BINARY);
    spire::testing::ProcessOptions options = spire::testing::OutputOnly();
    options.environment = std::move(environment);
    options.folder = std::move(folder);
    return std::make_unique<spire::testing::ChildProcess>(args, dir.File("service.log"), options);
}

TEST(ServiceBinaryTest, StartsOnAFreshMachineServesAndStopsOnSigterm) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/conf/spire-service.toml";
    const std::string dbPath = dir.Path() + "/data.db";
    // Port 0 lets the system choose a free port, so the test cannot collide with another listener.
    // The conf folder does not exist yet, so the service has to create it as well.
    const auto service = StartService(
        dir, {"--config", configPath, "--db", "sqlite:" + dbPath, "--listen", "127.0.0.1:0"});

    // The captured group is the port actually bound, known only from the log. An empty result
    // means the line did not appear within the wait, and the assertion then stops the test before
    // std::stoi would throw on it.
    const std::string portText = service->WaitForLog("listening on 127\\.0\\.0\\.1:([0-9]+)", 60);
    ASSERT_FALSE(portText.empty()) << service->Log();
    const std::string wrote = service->Log().substr(0, service->Log().find('\n'));
    EXPECT_NE(wrote.find(configPath), std::string::npos) << "the first line names the new file";
    const auto port = static_cast<uint16_t>(std::stoi(portText));

    struct stat info {};
    ASSERT_EQ(stat(configPath.c_str(), &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner alone,
    // because the file holds the password and the ticket secret.
    EXPECT_EQ(info.st_mode & 0777, 0600);
    EXPECT_TRUE(std::filesystem::exists(dbPath));

    // The secrets were generated by the running process, so the test reads them back from the file
    // to build requests that the service accepts.
    ServiceConfig config = LoadConfig(configPath);
    HttpClient client(port);
    auto call = [&](const std::string& procedure, const std::vector<std::string>& args) {
        return client
            .Get(ProcedureTarget(config, procedure, args), RightfulHeaders(config, procedure, args))
            .body;
    };
    // The order matters: the login below finds its one row only because this sign-up created the
    // account in an empty database.
    EXPECT_EQ(Column(call("sp_CreateAccount", {"d@example.org", "deniz", "pw"}), "Result"),
              "Successfully created!");
    EXPECT_EQ(RowCount(call("sp_PlayerLogin", {"deniz", "pw"})), 1);

    EXPECT_EQ(service->Stop(), 0);
    // Once the process has ended nothing listens on the port, so constructing a client must throw.
    EXPECT_THROW(HttpClient late(port), std::exception);
}

TEST(ServiceBinaryTest, WithoutAConfigurationItUsesTheXdgFoldersNeverTheCurrentOne) {
    TempDir dir;
    const std::string home = dir.Path() + "/home";
    const std::string here = dir.Path() + "/here";
    std::filesystem::create_directories(here);
    {
        // HOME is the only folder given a value, so the paths expected below are the XDG defaults
        // beneath it, .config and .local/share. The block also ends this service's lifetime before
        // the next one starts with the same log name.
        const auto service =
            StartService(dir, {"--listen", "127.0.0.1:0"},
                         {"HOME=" + home, "XDG_CONFIG_HOME", "XDG_DATA_HOME"}, here);
        ASSERT_FALSE(service->WaitForLog("listening on", 60).empty()) << service->Log();
        const std::string configPath = home + "/.config/spire-service/spire-service.toml";
        EXPECT_NE(service->Log().find(configPath), std::string::npos) << service->Log();
        EXPECT_EQ(service->Stop(), 0);
        const std::string database = home + "/.local/share/spire-service/spire-service.db";
        EXPECT_TRUE(std::filesystem::exists(database));
        // The generated configuration must name the database by its full path, so a later start
        // from another folder opens the same file.
        EXPECT_EQ(LoadConfig(configPath).databaseUrl, "sqlite:" + database);
        struct stat info {};
        ASSERT_EQ(stat((home + "/.local/share/spire-service").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700) << "the database's folder is the user's alone";
        EXPECT_TRUE(std::filesystem::is_empty(here)) << "nothing in the current folder";
    }
    // No folder to name: refused, with a word on --config, and nothing written.
    const auto homeless = StartService(dir, {"--listen", "127.0.0.1:0"},
                                       {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}, here);
    // The process has to exit by itself here, with no Stop. Status 2 sets this refusal apart from
    // the 1 expected for a configuration file that exists but cannot be used.
    EXPECT_EQ(homeless->Wait(60), 2);
    EXPECT_EQ(homeless->Log(), "") << "the refusal goes to standard error";
    EXPECT_TRUE(std::filesystem::is_empty(here));
}

TEST(ServiceBinaryTest, ABrokenConfigurationIsReportedAndNothingStarts) {
    TempDir dir;
    const std::string configPath = dir.Path() + "/c.toml";
    // The password and the ticket secret are left out. Since the file exists, the service must
    // report it rather than write a fresh one over it.
    dir.Write("c.toml", "[app]\nuser_name = \"app\"\n");
    const auto service =
        StartService(dir, {"--config", configPath, "--db", "sqlite:" + dir.Path() + "/x.db"});
    EXPECT_EQ(service->Wait(60), 1);
    EXPECT_EQ(service->Log(), "") << "nothing on standard output";
    // A missing database file shows that the configuration is checked before the database is
    // opened.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "/x.db"));
}

}  // namespace
}  // namespace spire::gameservice::test
