// When a player has left: the last of the user's connections to the room and chat services
// closes, and the game service hears of it in a signed notice.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "cluster/redis_client.h"
#include "cluster/room_directory.h"
#include "redis_server.h"
#include "rooms/server/game_service_notifier.h"
#include "test_server.h"
#include "testsupport/loopback_http_server.h"

namespace spire::rooms {
namespace {

using testing::TestConfig;
using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;
using testing::WaitOnServer;

TEST(Presence, TheGameServiceHearsOfAPlayerOnceTheirLastConnectionCloses) {
    spire::testing::LoopbackHttpServer gameService;
    ServerConfig config = TestConfig();
    config.gameService.address = gameService.Url();  // the trailing '/' is dropped
    TestServer server(config);

    TestPeer room;
    ASSERT_TRUE(room.SignIn(server.RoomAddress(), "deniz"));
    TestPeer chat;
    ASSERT_TRUE(chat.Connect(server.ChatAddress()));
    chat.Send(ChatHello{"deniz", TestTicket("deniz"), "00000000-0000-0000-0000-000000000000", ""});
    ASSERT_TRUE(chat.WaitFor<ChatWelcome>());
    TestPeer other;
    ASSERT_TRUE(other.SignIn(server.RoomAddress(), "ayse"));
    ASSERT_TRUE(WaitOnServer(server, [](ServerLoop& loop) {
        return loop.Players().Connections("deniz") == 2 && loop.Players().Connections("ayse") == 1;
    }));

    // The room connection goes; the chat one keeps the player here.
    room.Endpoint().Disconnect();
    room.WaitClosed();
    ASSERT_TRUE(WaitOnServer(
        server, [](ServerLoop& loop) { return loop.Players().Connections("deniz") == 1; }));
    // The last one goes: one notice, for this player only.
    chat.Endpoint().Disconnect();
    chat.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(1)) << "no notice reached the game service";
    ASSERT_TRUE(WaitOnServer(
        server, [](ServerLoop& loop) { return loop.Players().Connections("deniz") == 0; }));
    const std::vector<std::string> targets = gameService.Targets();
    ASSERT_EQ(targets.size(), 1u);
    const std::string prefix = "/internal/offline?notice=offline1.ZGVuaXo.";
    ASSERT_EQ(targets[0].rfind(prefix, 0), 0u) << targets[0];
    const std::string notice = targets[0].substr(targets[0].find('=') + 1);
    const size_t from = prefix.size() - prefix.find('=') - 1;
    const std::string expiry = notice.substr(from, notice.rfind('.') - from);
    EXPECT_EQ(notice,
              ticket::SignOfflineNotice("deniz", std::stoll(expiry), testing::TestSecret()));
    EXPECT_GT(std::stoll(expiry), std::time(nullptr)) << "a short, future expiry";
    EXPECT_LE(std::stoll(expiry), std::time(nullptr) + config.gameService.noticeLifetimeSeconds);
}

// Else anyone could have any player read as offline by signing in under their name: a refused
// sign-in, and in development mode one without a valid ticket, count for nobody.
TEST(Presence, OnlyAPlayerTheTicketVouchesForIsReportedGone) {
    for (const bool insecureDev : {false, true}) {
        SCOPED_TRACE(insecureDev ? "development mode" : "tickets checked");
        spire::testing::LoopbackHttpServer gameService;
        ServerConfig config = TestConfig();
        config.gameService.address = gameService.Url();
        config.insecureDev = insecureDev;
        TestServer server(config);
        TestPeer mallory;
        ASSERT_TRUE(mallory.Connect(server.RoomAddress()));
        mallory.Send(Hello{"deniz", "not a ticket"});
        EXPECT_EQ(mallory.WaitFor<Welcome>().has_value(), insecureDev);
        mallory.Endpoint().Disconnect();
        mallory.WaitClosed();
        // Notices leave in order: the next one to arrive is this player's.
        TestPeer ayse;
        ASSERT_TRUE(ayse.SignIn(server.RoomAddress(), "ayse"));
        ayse.Endpoint().Disconnect();
        ayse.WaitClosed();
        ASSERT_TRUE(gameService.WaitForRequests(1));
        const std::vector<std::string> targets = gameService.Targets();
        ASSERT_EQ(targets.size(), 1u);
        EXPECT_NE(targets[0].find("offline1.YXlzZQ."), std::string::npos) << targets[0];
    }
}

// Several processes: a player connected to the chat of one and a room of the other leaves when
// the last connection of all closes, and only the process it closed on reports it.
TEST(Presence, AcrossProcessesAPlayerLeavesWithTheirLastConnectionAnywhere) {
    testing::RedisServer redis;
    spire::testing::LoopbackHttpServer gameService;
    ServerConfig config = TestConfig();
    config.gameService.address = gameService.Url();
    config.cluster.redis = redis.Address();
    TestServer one(config);
    TestServer two(config);
    for (TestServer* s : {&one, &two})
        ASSERT_TRUE(WaitOnServer(*s, [](ServerLoop& loop) { return loop.ChatShared(); }));
    cluster::RedisClient direct({redis.Address(), 2, 0.05});

    TestPeer room;
    ASSERT_TRUE(room.SignIn(one.RoomAddress(), "deniz"));
    TestPeer chat;
    ASSERT_TRUE(chat.Connect(two.ChatAddress()));
    chat.Send(ChatHello{"deniz", TestTicket("deniz"), "00000000-0000-0000-0000-000000000000", ""});
    ASSERT_TRUE(chat.WaitFor<ChatWelcome>());
    chat.Send(SetStatus{2, "Hi"});
    ASSERT_TRUE(chat.WaitFor<StatusUpdate>());
    // One field per process, the chat status where it was set.
    auto fields = direct.Command({"HGETALL", "spire:presence:deniz"});
    ASSERT_TRUE(fields);
    ASSERT_EQ(fields->elements.size(), 4u);
    EXPECT_TRUE(fields->elements[1].text == "2 Hi" || fields->elements[3].text == "2 Hi");
    // And one of a process that died without a word: it keeps nobody online.
    ASSERT_TRUE(direct.Command({"HSET", "spire:presence:deniz", "0123456789abcdef", ""}));

    // The room connection goes; the chat one on the other process keeps the player online.
    room.Endpoint().Disconnect();
    room.WaitClosed();
    ASSERT_TRUE(WaitOnServer(
        one, [](ServerLoop& loop) { return loop.Players().Connections("deniz") == 0; }));
    // Notices of one process leave in order: the next one from it is this player's.
    TestPeer ayse;
    ASSERT_TRUE(ayse.SignIn(one.RoomAddress(), "ayse"));
    ayse.Endpoint().Disconnect();
    ayse.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(1));
    ASSERT_EQ(gameService.Targets().size(), 1u);
    EXPECT_NE(gameService.Targets()[0].find("offline1.YXlzZQ."), std::string::npos)
        << "deniz was reported gone while still in the chat";

    // The last one goes, on the other process: reported there, and nothing of deniz is left.
    chat.Endpoint().Disconnect();
    chat.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(2));
    ASSERT_EQ(gameService.Targets().size(), 2u);
    EXPECT_NE(gameService.Targets()[1].find("offline1.ZGVuaXo."), std::string::npos);
    auto left = direct.Command({"EXISTS", "spire:presence:deniz"});
    ASSERT_TRUE(left);
    EXPECT_EQ(left->integer, 0);

    // Without Redis a process reports what it sees itself, as one process alone does.
    redis.Kill();
    TestPeer can;
    ASSERT_TRUE(can.SignIn(two.RoomAddress(), "can"));
    can.Endpoint().Disconnect();
    can.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(3));
    EXPECT_NE(gameService.Targets()[2].find("offline1.Y2Fu."), std::string::npos);
}

// A player sent on to the process that hosts its room has not left the one it came from, and
// leaves for good when its connection there closes, told by that process.
TEST(Presence, APlayerRedirectedToAnotherProcessLeavesFromThere) {
    testing::RedisServer redis;
    spire::testing::LoopbackHttpServer gameService;
    ServerConfig config = TestConfig();
    config.gameService.address = gameService.Url();
    config.cluster.redis = redis.Address();
    config.cluster.heartbeatSeconds = 0.5;
    config.cluster.directoryExpirySeconds = 5;
    TestServer one(config);
    TestServer two(config);
    for (TestServer* s : {&one, &two}) {
        ASSERT_TRUE(WaitOnServer(*s, [](ServerLoop& loop) {
            return loop.Rooms().Directory() && loop.Rooms().Directory()->Peers().size() == 1;
        }));
    }
    // The room lives on the second process.
    TestPeer host;
    ASSERT_TRUE(host.SignIn(two.RoomAddress(), "ayse"));
    host.Send(JoinLobby{"Server"});
    ASSERT_TRUE(host.WaitFor<JoinedLobby>());
    host.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0, /*redirected=*/true});
    ASSERT_TRUE(host.WaitFor<JoinedRoom>());

    TestPeer first;
    ASSERT_TRUE(first.SignIn(one.RoomAddress(), "deniz"));
    first.Send(JoinLobby{"Server"});
    ASSERT_TRUE(first.WaitFor<JoinedLobby>());
    first.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0, false});
    auto redirect = first.WaitFor<Redirect>();
    ASSERT_TRUE(redirect);
    auto target = ParseHostPort(redirect->address);
    ASSERT_TRUE(target && target->port == two.RoomAddress().port) << redirect->address;
    first.Endpoint().Disconnect();
    first.WaitClosed();
    ASSERT_TRUE(WaitOnServer(
        one, [](ServerLoop& loop) { return loop.Players().Connections("deniz") == 0; }));
    TestPeer moved;
    ASSERT_TRUE(moved.SignIn(*target, "deniz"));
    moved.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0, true});
    ASSERT_TRUE(moved.WaitFor<JoinedRoom>());

    // The first process said nothing of deniz: its next notice is this one's.
    TestPeer can;
    ASSERT_TRUE(can.SignIn(one.RoomAddress(), "can"));
    can.Endpoint().Disconnect();
    can.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(1));
    ASSERT_EQ(gameService.Targets().size(), 1u);
    EXPECT_NE(gameService.Targets()[0].find("offline1.Y2Fu."), std::string::npos);
    // deniz leaves where it went: reported there (the first process holds it no longer).
    moved.Endpoint().Disconnect();
    moved.WaitClosed();
    ASSERT_TRUE(gameService.WaitForRequests(2));
    ASSERT_EQ(gameService.Targets().size(), 2u);
    EXPECT_NE(gameService.Targets()[1].find("offline1.ZGVuaXo."), std::string::npos);
}

}  // namespace
}  // namespace spire::rooms
