// The chat service of several spire-rooms processes sharing their channels through a real
// redis-server: messages, history and the recovery from a Redis restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>
#include <utility>

#include "cluster/redis_client.h"
#include "redis_server.h"
#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::RedisServer;
using testing::TestConfig;
using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;
using testing::WaitOnServer;
using Said = std::pair<std::string, std::string>;  // sender, message

bool Shared(TestServer& server) {
    return WaitOnServer(server, [](ServerLoop& loop) { return loop.ChatShared(); });
}

class ChatClusterTest : public ::testing::Test {
  protected:
    static constexpr size_t kHistory = 5;

    ServerConfig Config() {
        ServerConfig c = TestConfig();
        c.limits.chatHistory = kHistory;
        c.cluster.redis = redis.Address();
        return c;
    }

    RedisServer redis;
    TestServer one{Config()};
    TestServer two{Config()};

    void SetUp() override {
        ASSERT_TRUE(Shared(one));
        ASSERT_TRUE(Shared(two));
    }

    // Signed in to the chat of `server` and subscribed to "Global" with `history` wanted.
    std::unique_ptr<TestPeer> Chat(TestServer& server, const std::string& user,
                                   bool chatBanned = false, int history = -1) {
        auto peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(peer->Connect(server.ChatAddress()));
        peer->Send(ChatHello{user, TestTicket(user, false, chatBanned),
                             "00000000-0000-0000-0000-000000000000", ""});
        EXPECT_TRUE(peer->WaitFor<ChatWelcome>()) << user;
        peer->Send(Subscribe{{"Global"}, history});
        auto s = peer->WaitFor<Subscribed>();
        EXPECT_TRUE(s && s->results == std::vector<bool>{true});
        return peer;
    }

    // The "Global" messages that arrive until `done` holds of them (or the watchdog runs out).
    template <class Done>
    static std::vector<Said> ReadUntil(TestPeer& peer, Done done) {
        std::vector<Said> seen;
        while (!done(seen)) {
            auto m = peer.WaitFor<ChatMessages>();
            if (!m) break;
            EXPECT_EQ(m->channel, "Global");
            for (size_t i = 0; i < m->messages.size(); ++i)
                seen.emplace_back(m->senders[i], m->messages[i]);
        }
        return seen;
    }
    // Everything up to and including `last` from `sender`: a message published after the ones
    // a test looks at, so whatever came twice arrived before it.
    static std::vector<Said> ReadThrough(TestPeer& peer, const Said& last) {
        return ReadUntil(peer, [&](const std::vector<Said>& seen) {
            return !seen.empty() && seen.back() == last;
        });
    }
};

std::string Numbered(const std::string& text, int i) {
    std::string out = text;
    out += std::to_string(i);
    return out;
}

TEST_F(ChatClusterTest, PlayersOnTwoProcessesChatTogetherEachMessageOnceInOneOrder) {
    auto ayse = Chat(one, "ayse");
    auto deniz = Chat(two, "deniz");
    auto can = Chat(one, "can");  // beside the sender on its process
    constexpr int kEach = 30;
    for (int i = 0; i < kEach; ++i) {
        ayse->Send(Publish{"Global", Numbered("a", i)});
        deniz->Send(Publish{"Global", Numbered("d", i)});
    }
    // Past the last of both: a sentinel from each, so a copy arriving late would show.
    ayse->Send(Publish{"Global", "a-end"});
    std::vector<std::vector<Said>> views;
    for (TestPeer* p : {ayse.get(), deniz.get(), can.get()}) {
        views.push_back(ReadUntil(*p, [](const std::vector<Said>& seen) {
            return std::count(seen.begin(), seen.end(), Said{"ayse", "a-end"}) > 0 &&
                   std::count_if(seen.begin(), seen.end(),
                                 [](const Said& s) { return s.first == "deniz"; }) >= kEach;
        }));
    }
    deniz->Send(Publish{"Global", "d-end"});
    for (size_t v = 0; v < views.size(); ++v) {
        TestPeer* p = std::array{ayse.get(), deniz.get(), can.get()}[v];
        for (const Said& s : ReadThrough(*p, {"deniz", "d-end"})) views[v].push_back(s);
        SCOPED_TRACE(v);
        // Each message once, each sender's in the order sent.
        std::vector<std::string> fromAyse, fromDeniz;
        for (const auto& [sender, text] : views[v])
            (sender == "ayse" ? fromAyse : fromDeniz).push_back(text);
        ASSERT_EQ(fromAyse.size(), kEach + 1u);
        ASSERT_EQ(fromDeniz.size(), kEach + 1u);
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(fromAyse[i], Numbered("a", i));
            EXPECT_EQ(fromDeniz[i], Numbered("d", i));
        }
        // And every process shows the channel in the same order.
        EXPECT_EQ(views[v], views[0]);
    }
}

TEST_F(ChatClusterTest, ALateSubscriberElsewhereGetsTheSharedBoundedHistory) {
    auto ayse = Chat(one, "ayse");
    for (int i = 1; i <= 8; ++i) ayse->Send(Publish{"Global", Numbered("m", i)});
    ReadThrough(*ayse, {"ayse", "m8"});
    const std::vector<Said> lastFive{
        {"ayse", "m4"}, {"ayse", "m5"}, {"ayse", "m6"}, {"ayse", "m7"}, {"ayse", "m8"}};
    struct Case {
        const char* what;
        TestServer* server;
        int wanted;
        size_t expected;  // the newest this many of lastFive
    };
    const Case cases[] = {
        {"first on the other process", &two, -1, kHistory}, {"beside it there", &two, -1, kHistory},
        {"on the sender's process", &one, -1, kHistory},    {"two wanted", &two, 2, 2},
        {"more wanted than kept", &two, 50, kHistory},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto late = Chat(*c.server, Numbered("late", n++), false, c.wanted);
        const std::vector<Said> expected(lastFive.end() - static_cast<long>(c.expected),
                                         lastFive.end());
        EXPECT_EQ(ReadUntil(*late, [&](const auto& seen) { return seen.size() >= c.expected; }),
                  expected);
    }

    // And the other process's subscriber now takes part live.
    auto deniz = Chat(two, "deniz");
    ReadUntil(*deniz, [](const auto& seen) { return seen.size() >= kHistory; });
    deniz->Send(Publish{"Global", "selam"});
    const auto seen = ReadThrough(*ayse, {"deniz", "selam"});
    EXPECT_EQ(seen, (std::vector<Said>{{"deniz", "selam"}}));
}

TEST_F(ChatClusterTest, ABannedPlayersMessageNeverReachesRedisAndJunkThereIsLeftOut) {
    auto ayse = Chat(one, "ayse");
    auto mallory = Chat(two, "mallory", /*chatBanned=*/true);
    mallory->Send(Publish{"Global", "banned words"});
    auto refused = mallory->WaitFor<Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::ChatBanned);

    // What someone else put in Redis under the chat's names: not ours, not relayed, no crash.
    cluster::RedisClient direct({redis.Address(), 2, 0.05});
    for (const std::string& junk : {std::string(""), std::string("\x01\x02"),
                                    std::string(40, '\xff'), std::string("\0\0\0\x30", 4)})
        ASSERT_TRUE(direct.Command({"PUBLISH", "spire:chat:channel:Global", junk}));

    ayse->Send(Publish{"Global", "after"});
    for (TestPeer* p : {ayse.get(), mallory.get()})
        EXPECT_EQ(ReadThrough(*p, {"ayse", "after"}), (std::vector<Said>{{"ayse", "after"}}));
    auto history = direct.Command({"LRANGE", "spire:chat:history:Global", "0", "-1"});
    ASSERT_TRUE(history);
    ASSERT_EQ(history->elements.size(), 1u);
    EXPECT_EQ(history->elements[0].text.find("banned"), std::string::npos);
}

TEST_F(ChatClusterTest, WithRedisGoneEachProcessChatsAloneAndTogetherOnceItIsBack) {
    auto ayse = Chat(one, "ayse");
    auto can = Chat(one, "can");
    auto deniz = Chat(two, "deniz");
    ayse->Send(Publish{"Global", "before"});
    for (TestPeer* p : {ayse.get(), can.get(), deniz.get()}) ReadThrough(*p, {"ayse", "before"});

    redis.Kill();
    ASSERT_TRUE(WaitOnServer(one, [](ServerLoop& loop) { return !loop.ChatShared(); }));
    ASSERT_TRUE(WaitOnServer(two, [](ServerLoop& loop) { return !loop.ChatShared(); }));
    // Local chat goes on, once each, on both processes.
    ayse->Send(Publish{"Global", "alone 1"});
    deniz->Send(Publish{"Global", "alone 2"});
    ayse->Send(Publish{"Global", "alone 3"});
    for (TestPeer* p : {ayse.get(), can.get()})
        EXPECT_EQ(ReadThrough(*p, {"ayse", "alone 3"}),
                  (std::vector<Said>{{"ayse", "alone 1"}, {"ayse", "alone 3"}}));
    EXPECT_EQ(ReadThrough(*deniz, {"deniz", "alone 2"}), (std::vector<Said>{{"deniz", "alone 2"}}));

    // Back, empty (no persistence): both processes subscribe again and share once more.
    redis.Start();
    ASSERT_TRUE(Shared(one));
    ASSERT_TRUE(Shared(two));
    deniz->Send(Publish{"Global", "again"});
    ayse->Send(Publish{"Global", "also"});
    for (TestPeer* p : {ayse.get(), can.get(), deniz.get()}) {
        const auto seen = ReadUntil(*p, [](const auto& s) { return s.size() >= 2; });
        EXPECT_EQ(std::count(seen.begin(), seen.end(), Said{"deniz", "again"}), 1);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), Said{"ayse", "also"}), 1);
    }
    // And a newcomer on the other process gets the new shared history.
    auto late = Chat(two, "late");
    const auto history = ReadUntil(*late, [](const auto& s) { return s.size() >= 2; });
    EXPECT_EQ(std::count(history.begin(), history.end(), Said{"ayse", "also"}), 1);
}

// The subscriptions drop while Redis keeps the history: after subscribing again each process
// reads the history to catch up, and what it delivered already is not delivered again.
TEST_F(ChatClusterTest, AfterALostSubscriptionNothingComesTwice) {
    auto ayse = Chat(one, "ayse");
    auto deniz = Chat(two, "deniz");
    for (int i = 0; i < 3; ++i) deniz->Send(Publish{"Global", Numbered("d", i)});
    for (TestPeer* p : {ayse.get(), deniz.get()}) ReadThrough(*p, {"deniz", "d2"});

    cluster::RedisClient direct({redis.Address(), 2, 0.05});
    auto killed = direct.Command({"CLIENT", "KILL", "TYPE", "pubsub"});
    ASSERT_TRUE(killed);
    ASSERT_EQ(killed->integer, 2);
    // Both subscribed again (new connections), and caught up.
    auto subscribers = [&] {
        auto list = direct.Command({"CLIENT", "LIST", "TYPE", "pubsub"});
        if (!list) return size_t{0};
        return static_cast<size_t>(std::count(list->text.begin(), list->text.end(), '\n'));
    };
    for (int pass = 0; pass < testing::kWaitPasses && subscribers() < 2; ++pass)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(subscribers(), 2u);
    ASSERT_TRUE(Shared(one));
    ASSERT_TRUE(Shared(two));

    ayse->Send(Publish{"Global", "after"});
    for (TestPeer* p : {ayse.get(), deniz.get()})
        EXPECT_EQ(ReadThrough(*p, {"ayse", "after"}), (std::vector<Said>{{"ayse", "after"}}));
}

}  // namespace
}  // namespace spire::rooms
