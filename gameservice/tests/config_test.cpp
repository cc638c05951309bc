/*
 * Tests how the service's TOML configuration is created, read and refused. Each test puts a file
 * in a temporary folder, either through WriteFreshConfigIfMissing or as literal text through the
 * fixture's Write, and then inspects what LoadConfig returns or throws. Together they pin down the
 * defaults, the accepted ranges and the wording of some errors, so a change to any of these in the
 * loader has to be matched here.
 */
#include "gameservice/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "testsupport/temp_dir.h"
#include "ticket/ticket.h"

namespace spire::gameservice {
namespace {

// Gives each test its own temporary folder, since GoogleTest constructs a new fixture object per
// test.
class ConfigTest : public ::testing::Test {
  protected:
    // The file name is fixed, so a second call in the same test replaces the first text; load a
    // configuration before writing the next.
    std::string Write(const std::string& text) { return m_dir.Write("c.toml", text); }

    spire::testing::TempDir m_dir;
};

TEST_F(ConfigTest, AMissingFileIsWrittenWithFreshPrivateSecrets) {
    // The sub folder does not exist yet, so the writer has to create it along with the file.
    const std::string path = m_dir.File("sub/service.toml");
    ASSERT_TRUE(WriteFreshConfigIfMissing(path));
    // A second call must return false and keep the file, otherwise each restart would replace the
    // secrets and invalidate the tickets signed with the old one.
    EXPECT_FALSE(WriteFreshConfigIfMissing(path)) << "an existing file is left alone";
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    const ServiceConfig config = LoadConfig(path);
    EXPECT_EQ(config.listenHost, "127.0.0.1");
    EXPECT_EQ(config.listenPort, 8300);
    EXPECT_EQ(config.basePath, "/gameservice.asmx/");
    // The password is random, so only its minimum length can be checked; the ticket secret must at
    // least parse.
    EXPECT_GE(config.appPassword.size(), 24u);
    EXPECT_TRUE(ticket::ParseSecret(config.ticketSecret));
    // The default database sits beside the configuration file, not in the current folder.
    EXPECT_EQ(config.databaseUrl, "sqlite:" + m_dir.File("sub/spire-service.db"));
    EXPECT_EQ(config.status, "x");

    // A second fresh file shows that the secrets are drawn anew each time and are not constants
    // built into the writer.
    const std::string other = m_dir.File("other.toml");
    ASSERT_TRUE(WriteFreshConfigIfMissing(other));
    const ServiceConfig second = LoadConfig(other);
    EXPECT_NE(config.appPassword, second.appPassword);
    EXPECT_NE(config.ticketSecret, second.ticketSecret);
}

TEST_F(ConfigTest, ReadsEveryKey) {
    // The values differ from the defaults where the tests show both, so a key that was read but
    // not stored would be noticed: workers and limits, for example, are unusual numbers.
    const std::string path = Write(R"(
[http]
listen = "0.0.0.0:9000"
base_path = "/x/gameservice.asmx/"
trusted_proxies = ["10.0.0.2", "::ffff:10.0.0.3"]
[metrics]
listen = "127.0.0.1:9001"
token = "scrape"
[app]
user_name = "app"
password = "pw"
[database]
url = "postgresql://spire@db:5432/spire"
workers = 8
[game]
status = "Closed for maintenance"
version_code = "1.2.3"
version_description = "Spire"
admins = ["deniz", "admin1"]
[tickets]
secret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1="
ttl_seconds = 600
[limits]
login_per_account = 3
login_per_account_address = 4
login_delay_ms = 100
login_max_delay_ms = 900
signup_per_address = 1
max_parameter_bytes = 100
max_connections_per_address = 8
first_request_timeout_seconds = 3
[security]
login_memory_seconds = 0
login_memory_entries = 50
)");
    const ServiceConfig c = LoadConfig(path);
    EXPECT_EQ(c.listenHost, "0.0.0.0");
    EXPECT_EQ(c.listenPort, 9000);
    EXPECT_EQ(c.basePath, "/x/gameservice.asmx/");
    EXPECT_EQ(c.databaseUrl, "postgresql://spire@db:5432/spire");
    EXPECT_EQ(c.databaseWorkers, 8);
    EXPECT_EQ(c.status, "Closed for maintenance");
    EXPECT_TRUE(c.IsAdmin("deniz"));
    // Administrator names are compared with their case, so "Deniz" gains nothing from the entry
    // "deniz".
    EXPECT_FALSE(c.IsAdmin("Deniz"));
    EXPECT_EQ(c.ticketTtlSeconds, 600);
    EXPECT_EQ(c.trustedProxies, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_TRUE(c.metricsEnabled);
    EXPECT_EQ(c.metricsPort, 9001);
    EXPECT_EQ(c.metricsToken, "scrape");
    EXPECT_EQ(c.limits.loginPerAccount, 3);
    EXPECT_EQ(c.limits.loginPerAccountAddress, 4);
    EXPECT_EQ(c.limits.loginDelayMs, 100);
    EXPECT_EQ(c.limits.loginMaxDelayMs, 900);
    EXPECT_EQ(c.limits.maxConnectionsPerAddress, 8);
    EXPECT_EQ(c.limits.firstRequestTimeoutSeconds, 3);
    EXPECT_EQ(c.limits.signupPerAddress, 1);
    EXPECT_EQ(c.limits.maxParameterBytes, 100u);
    EXPECT_EQ(c.limits.loginPerAddress, 60) << "unset keys keep their defaults";
    // Zero is a legal value here, unlike for the login limits and timeouts that the next test sees
    // refused.
    EXPECT_EQ(c.loginMemorySeconds, 0);
    EXPECT_EQ(c.loginMemoryEntries, 50u);
}

TEST_F(ConfigTest, RefusesWhatCannotWork) {
    // The smallest configuration that loads. The cases below append a table to it, so each has a
    // single reason to fail; a key added without its own table header would land in [tickets].
    const std::string valid =
        "[app]\nuser_name = \"app\"\npassword = \"pw\"\n"
        "[tickets]\nsecret = \"AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=\"\n";
    // Proves the base text itself loads; without this, the refusals below could all stem from a
    // mistake in it.
    EXPECT_NO_THROW(LoadConfig(Write(valid)));
    const ServiceConfig defaults = LoadConfig(Write(valid));
    EXPECT_EQ(defaults.metricsHost, "127.0.0.1") << "metrics stay on loopback unless told";
    EXPECT_TRUE(defaults.trustedProxies.empty());
    EXPECT_EQ(defaults.loginMemorySeconds, 600);
    EXPECT_EQ(defaults.loginMemoryEntries, 100000u);
    EXPECT_FALSE(LoadConfig(Write(valid + "[metrics]\nlisten = \"\"\n")).metricsEnabled);
    // These cover a missing password, a secret that is too short, malformed addresses, a port
    // above 65535, values of the wrong type, limits out of range, a certificate given alone and
    // broken TOML.
    const std::string cases[] = {
        "[app]\nuser_name = \"app\"\n[tickets]\nsecret = "
        "\"AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=\"\n",
        "[app]\nuser_name = \"app\"\npassword = \"pw\"\n[tickets]\nsecret = \"c2hvcnQ=\"\n",
        valid + "[http]\nlisten = \"nowhere\"\n",
        valid + "[http]\nlisten = \"127.0.0.1:99999\"\n",
        valid + "[http]\nbase_path = \"gameservice.asmx\"\n",
        valid + "[limits]\nlogin_window_seconds = 0\n",
        valid + "[limits]\nmax_connections = -1\n",
        valid + "[game]\nadmins = \"deniz\"\n",
        valid + "[http]\ntrusted_proxies = [\"proxy.example.org\"]\n",
        valid + "[http]\ntrusted_proxies = \"10.0.0.2\"\n",
        valid + "[metrics]\nlisten = \"9001\"\n",
        valid + "[limits]\nmax_connections_per_address = 0\n",
        valid + "[limits]\nfirst_request_timeout_seconds = 0\n",
        valid + "[limits]\nlogin_per_account = 0\n",
        valid + "[http]\ntls_certificate = \"cert.pem\"\n",
        "[app\n",
    };
    for (const std::string& text : cases)
        EXPECT_THROW(LoadConfig(Write(text)), std::runtime_error) << text;

    // A misspelt key or table is refused, not ignored, and so is a number out of range.
    const std::pair<std::string, std::string> named[] = {
        {valid + "[http]\nlisen = \"0.0.0.0:9000\"\n", ": [http] lisen: unknown key"},
        {valid + "[htp]\nlisten = \"0.0.0.0:9000\"\n", ": [htp]: unknown table"},
        {valid + "[database]\nworkers = 0\n",
         ": [database] workers: must be between 1 and 2147483647"},
        {valid + "[security]\npassword_mem_limit_kib = 4\n",
         ": [security] password_mem_limit_kib: must be between 8 and 9007199254740991"},
        {valid + "[security]\nlogin_memory_seconds = -1\n",
         ": [security] login_memory_seconds: must be between 0 and 2147483647"},
    };
    // The whole message is compared, including the file's path in front, so an administrator
    // learns which file, table and key to correct. For workers = 0 it ends with the permitted
    // range, which starts at 1.
    for (const auto& [text, error] : named) {
        const std::string path = Write(text);
        try {
            LoadConfig(path);
            // Reached only when LoadConfig did not throw; without it, a wrongly accepted text
            // would pass unnoticed.
            ADD_FAILURE() << "accepted " << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + error);
        }
    }
}

}  // namespace
}  // namespace spire::gameservice
