// The client's [links], [rooms] and [chat] settings.
#include <gtest/gtest.h>

#include "app/client_config.h"

namespace spire::app {
namespace {

// Sets every link and network key to a distinct value, so a value stored in the wrong field fails
// its comparison.
TEST(ClientLinksConfig, LinksAndNetworkAddressesComeFromTheirTables) {
    const ClientConfig config = ParseClientConfig(R"(
[links]
privacy = "https://spire.example.org/privacy"
store = "https://store.example.org/app/spire"
youtube = "https://video.example.org/spire"
facebook = "https://social.example.org/spire"
twitter = "http://short.example.org/spire"
instagram = "https://photos.example.org/spire"
discord = "https://chat.example.org/invite/spire"
[rooms]
address = "rooms.example.org:5055"
[chat]
address = "10.0.0.2:6000"
app_id = "spire-prod"
)",
                                                  "c.toml");
    EXPECT_EQ(config.links.privacy, "https://spire.example.org/privacy");
    EXPECT_EQ(config.links.store, "https://store.example.org/app/spire");
    EXPECT_EQ(config.links.youtube, "https://video.example.org/spire");
    EXPECT_EQ(config.links.facebook, "https://social.example.org/spire");
    EXPECT_EQ(config.links.twitter, "http://short.example.org/spire");
    EXPECT_EQ(config.links.instagram, "https://photos.example.org/spire");
    EXPECT_EQ(config.links.discord, "https://chat.example.org/invite/spire");
    // The port is part of the string. An address without one, such as "localhost", is refused in
    // the next test.
    EXPECT_EQ(config.network.roomsAddress, "rooms.example.org:5055");
    EXPECT_EQ(config.network.chatAddress, "10.0.0.2:6000");
    EXPECT_EQ(config.network.chatAppId, "spire-prod");

    // Nothing configured: no page opens, and the services are looked for on this machine.
    const ClientConfig defaults = ParseClientConfig("", "empty.toml");
    // An empty string stands for a link that was not configured; parsing does not fail over it.
    EXPECT_EQ(defaults.links.privacy, "");
    EXPECT_EQ(defaults.links.store, "");
    // The rooms and chat defaults share the loopback host and differ only in port, 5055 against
    // 5056.
    EXPECT_EQ(defaults.network.roomsAddress, "127.0.0.1:5055");
    EXPECT_EQ(defaults.network.chatAddress, "127.0.0.1:5056");
    EXPECT_EQ(defaults.network.chatAppId, "");
}

// Each text has one fault: a wrong type, a scheme other than http or https, a space in a link, or
// an address without a usable host and port.
TEST(ClientLinksConfig, BadValuesNameTheKey) {
    // The array takes its size from the initialiser, so a new case needs only a new row.
    struct Case {
        const char* text;
        const char* key;
    } cases[] = {
        {"[links]\nprivacy = 3", "[links] privacy"},
        {"[links]\nstore = \"file:///etc/passwd\"", "[links] store"},
        {"[links]\ndiscord = \"javascript:alert(1)\"", "[links] discord"},
        {"[links]\nyoutube = \"https://a b/\"", "[links] youtube"},
        {"links = \"x\"", "[links]"},
        {"[rooms]\naddress = \"localhost\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:0\"", "[rooms] address"},
        {"[rooms]\naddress = \"host:65536\"", "[rooms] address"},
        {"[rooms]\naddress = \":5055\"", "[rooms] address"},
        {"[rooms]\naddress = 5055", "[rooms] address"},
        {"[chat]\naddress = \"host:port\"", "[chat] address"},
        {"[chat]\napp_id = 1", "[chat] app_id"},
    };
    // A failed case does not stop the loop, so one run reports every text that misbehaves.
    for (const Case& c : cases) {
        // Names the text in any failure, since all cases share the checks below.
        SCOPED_TRACE(c.text);
        try {
            ParseClientConfig(c.text, "c.toml");
            // Parsing must throw; getting here means the bad value was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const ConfigError& e) {
            // A substring match, so the rest of the wording may change as long as the table and
            // key stay in the message.
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace spire::app
