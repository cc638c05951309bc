#include "app/client_config.h"

#include <gtest/gtest.h>

namespace spire::app {
namespace {

TEST(ClientConfig, ServiceSettingsComeFromTheServiceTable) {
    const ClientConfig config = ParseClientConfig(R"(
[display]
vsync = false
[service]
address = "https://play.example.org/gameservice.asmx/"
user_name = "spire-client"
password = "a secret with spaces"
timeout_seconds = 2.5
max_reply_bytes = 65536
max_background_requests = 8
)",
                                                  "c.toml");
    EXPECT_FALSE(config.display.vsync);
    EXPECT_EQ(config.service.address, "https://play.example.org/gameservice.asmx/");
    EXPECT_EQ(config.service.userName, "spire-client");
    EXPECT_EQ(config.service.password, "a secret with spaces");
    EXPECT_EQ(config.service.timeoutSeconds, 2.5);
    EXPECT_EQ(config.service.maxReplyBytes, 65536u);
    EXPECT_EQ(config.service.maxBackgroundRequests, 8u);

    const ClientConfig defaults = ParseClientConfig("", "empty.toml");
    EXPECT_EQ(defaults.service.address, "");
    EXPECT_EQ(defaults.service.password, "");
    EXPECT_EQ(defaults.service.timeoutSeconds, 10);
    EXPECT_EQ(ParseClientConfig("[service]\ntimeout_seconds = 3", "t").service.timeoutSeconds, 3);
}

TEST(ClientConfig, BadServiceSettingsNameTheKey) {
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"[service]\naddress = 5", "[service] address"},
        {"[service]\naddress = \"ftp://host/\"", "[service] address"},
        {"[service]\naddress = \"http://host/gameservice.asmx\"", "[service] address"},
        {"[service]\naddress = \"http://host/a b/\"", "[service] address"},
        {"[service]\nuser_name = \"app&Password=x\"", "[service] user_name"},
        {"[service]\nuser_name = \"two words\"", "[service] user_name"},
        {"[service]\npassword = true", "[service] password"},
        {"[service]\ntimeout_seconds = 0", "[service] timeout_seconds"},
        {"[service]\ntimeout_seconds = \"10\"", "[service] timeout_seconds"},
        {"[service]\ntimeout_seconds = 100000", "[service] timeout_seconds"},
        {"[service]\nmax_reply_bytes = 10", "[service] max_reply_bytes"},
        {"[service]\nmax_background_requests = 0", "[service] max_background_requests"},
        {"service = 1", "[service]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseClientConfig(c.text, "c.toml");
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("c.toml"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace spire::app
