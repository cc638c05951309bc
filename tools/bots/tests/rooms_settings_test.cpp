// What spire-bots reads from the room service's file: the two keys it needs, the server's
// defaults when they are absent, and a clear refusal naming the file and the key.
#include "rooms_settings.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace spire::bots {
namespace {

// Each byte equals its index, so a byte out of place shows. 32 bytes take 44 base64 characters,
// the last one padding.
constexpr const char* kSecret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";  // bytes 0 … 31

TEST(RoomsSettings, ReadsTheAddressesAndTheSecretAndIgnoresTheServersOtherKeys) {
    // The [limits] table is there to be ignored. The first piece is a std::string because two
    // plain literals and a pointer could not be joined with +.
    const RoomsSettings s = ParseRoomsSettings(std::string("[server]\nlisten = \"10.0.0.7:6000\"\n"
                                                           "[chat]\nlisten = \"10.0.0.8:6001\"\n"
                                                           "[limits]\nmax_clients = 7\n"
                                                           "[tickets]\nsecret = \"") +
                                                   kSecret + "\"\n",
                                               "rooms.toml");
    EXPECT_EQ(s.listen.host, "10.0.0.7");
    EXPECT_EQ(s.listen.port, 6000);
    EXPECT_EQ(s.chatListen.host, "10.0.0.8");
    EXPECT_EQ(s.chatListen.port, 6001);
    // Has to stop the test when the secret is missing, since the next lines dereference it.
    ASSERT_TRUE(s.secret);
    // The first and the last byte together show that the order is kept and the full length was
    // read.
    EXPECT_EQ((*s.secret)[0], 0);
    EXPECT_EQ((*s.secret)[31], 31);

    // Empty text is valid TOML with no keys, so each lookup finds nothing and the struct's
    // defaults remain.
    const RoomsSettings none = ParseRoomsSettings("", "rooms.toml");
    EXPECT_EQ(none.listen.host, "127.0.0.1") << "the room service's default";
    EXPECT_EQ(none.listen.port, 5055);
    EXPECT_EQ(none.chatListen.port, 5056) << "the chat service's default";
    EXPECT_FALSE(none.secret);
}

// Each case breaks one rule: an address without a port, a number where text belongs, a secret too
// short (8 base64 characters hold at most 6 bytes) and a syntax error.
TEST(RoomsSettings, RefusesWhatTheServerWouldRefuseNamingTheFileAndTheKey) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[server]\nlisten = \"no port\"\n",
         "rooms.toml: server.listen: expected \"host:port\", got \"no port\""},
        {"[server]\nlisten = 5055\n", "rooms.toml: server.listen: expected text"},
        {"[chat]\nlisten = \"host\"\n",
         "rooms.toml: chat.listen: expected \"host:port\", got \"host\""},
        {"[tickets]\nsecret = \"c2hvcnQ=\"\n",
         "rooms.toml: tickets.secret: expected 32 bytes in standard base64"},
        {"[tickets\n", "rooms.toml:1: "},
    };
    for (const auto& c : cases) {
        try {
            ParseRoomsSettings(c.text, "rooms.toml");
            // Reached only when nothing was thrown. It records the failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const std::runtime_error& e) {
            // rfind from position 0 tests for a prefix. The syntax case needs that: after
            // "rooms.toml:1: " comes the TOML library's own wording, which the test does not fix.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
    }
    // Fails at opening the file, before any parsing.
    EXPECT_THROW(LoadRoomsSettings("/nonexistent/rooms.toml"), std::runtime_error);
}

}  // namespace
}  // namespace spire::bots
