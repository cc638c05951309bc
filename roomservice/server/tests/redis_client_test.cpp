// The Redis connection of the cluster against a real redis-server.
#include "cluster/redis_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "redis_server.h"

namespace spire::rooms::cluster {
namespace {

using testing::RedisServer;

// The short retry pause lets a client try a returned server many times within the deadline of
// `Eventually`.
RedisSettings SettingsFor(const RedisServer& redis) {
    RedisSettings s;
    s.address = redis.Address();
    s.timeoutSeconds = 2;
    s.retrySeconds = 0.05;
    return s;
}

// Polls `condition` every 10 ms for up to 20 s (a generous deadline, not a timing).
template <typename F>
bool Eventually(F condition) {
    // A steady clock, so setting the system time neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        // The condition runs again on each pass, side effects included, so it must bear being
        // repeated.
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Members are built in the order declared and destroyed in reverse: `redis` must stay first, since
// `client` takes its settings from it.
class RedisClientTest : public ::testing::Test {
  protected:
    RedisServer redis;
    RedisClient client{SettingsFor(redis)};
};

TEST_F(RedisClientTest, ArgumentsTravelAsTheirBytes) {
    // Text that a formatted command would split, quote or cut short.
    const std::string cases[] = {"plain",
                                 "two words",
                                 "%s %b %d",
                                 std::string("nul\0byte", 8),
                                 "line\r\nSET evil 1",
                                 "\"quoted\" 'single'",
                                 ""};
    for (const std::string& value : cases) {
        // The value is part of the key too, so both arguments carry the awkward bytes; the empty
        // value still gives the key "key:".
        const std::string key = "key:" + value;
        auto set = client.Command({"SET", key, value});
        ASSERT_TRUE(set) << client.LastError();
        EXPECT_TRUE(set->IsOk());
        auto get = client.Command({"GET", key});
        ASSERT_TRUE(get);
        EXPECT_EQ(get->type, RedisReply::Type::String);
        EXPECT_EQ(get->text, value);
    }
    // Had the line break in "line\r\nSET evil 1" ended a command, this key would now exist.
    auto evil = client.Command({"EXISTS", "evil"});
    ASSERT_TRUE(evil);
    EXPECT_EQ(evil->integer, 0);
}

TEST_F(RedisClientTest, RepliesOfEveryKind) {
    auto nil = client.Command({"GET", "absent"});
    ASSERT_TRUE(nil);
    EXPECT_TRUE(nil->IsNil());
    // An atomic claim: the first SET NX wins, the second is told nil.
    auto first = client.Command({"SET", "claim", "a", "NX", "PX", "5000"});
    auto second = client.Command({"SET", "claim", "b", "NX", "PX", "5000"});
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->IsOk());
    EXPECT_TRUE(second->IsNil());
    auto added = client.Command(std::vector<std::string>{"SADD", "set", "x", "y"});
    ASSERT_TRUE(added);
    EXPECT_EQ(added->integer, 2);
    auto members = client.Command({"SMEMBERS", "set"});
    ASSERT_TRUE(members);
    ASSERT_EQ(members->type, RedisReply::Type::Array);
    EXPECT_EQ(members->elements.size(), 2u);
    // "claim" holds "a", which is no integer, so the server answers with an error. That is still a
    // reply, unlike the empty result of a lost connection. It relies on the claim's 5000 ms not
    // having run out: INCR on an absent key would succeed with 1.
    auto error = client.Command({"INCR", "claim"});
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->IsError());
    EXPECT_FALSE(client.Command(std::vector<std::string>{}));
}

TEST_F(RedisClientTest, ReconnectsAfterARestart) {
    ASSERT_TRUE(client.Command({"SET", "k", "v"}));
    EXPECT_EQ(client.Reconnects(), 0u);
    redis.Kill();
    // Down: commands fail without throwing, and say why.
    EXPECT_FALSE(client.Command({"GET", "k"}));
    EXPECT_FALSE(client.LastError().empty());
    redis.Start();
    ASSERT_TRUE(Eventually([&] { return client.Command({"PING"}).has_value(); }))
        << client.LastError();
    // One, however many PINGs failed before the server was up: only a connection regained counts,
    // and the first one ever made does not.
    EXPECT_EQ(client.Reconnects(), 1u);
    // A fresh server holds nothing: that is what the reconnect count tells the caller.
    auto gone = client.Command({"GET", "k"});
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->IsNil());
}

TEST_F(RedisClientTest, NoServerFailsQuickly) {
    RedisServer other;
    // Taken while the server still runs, so the address is one where a server really was.
    RedisSettings settings = SettingsFor(other);
    other.Kill();
    RedisClient lonely(settings);
    EXPECT_FALSE(lonely.Connect());
    EXPECT_FALSE(lonely.Command({"PING"}));
}

TEST_F(RedisClientTest, SubscriberGetsMessagesAndSubscribesAgainAfterARestart) {
    RedisSubscriber subscriber(SettingsFor(redis));
    subscriber.Subscribe("room:events");
    subscriber.PSubscribe("chat:*");
    std::vector<RedisMessage> got;
    // Published until heard: a message sent before the subscription is in place is not kept.
    auto hear = [&](const std::string& channel, const std::string& payload) {
        // Each pass publishes again, so `got` may hold several copies of a message: the tests look
        // for its presence, not a count. After a restart this also gives `client` time to
        // reconnect, as its own PUBLISH fails until then.
        return Eventually([&] {
            client.Command({"PUBLISH", channel, payload});
            for (RedisMessage& m : subscriber.Poll()) got.push_back(std::move(m));
            for (const RedisMessage& m : got)
                if (m.channel == channel && m.payload == payload) return true;
            return false;
        });
    };
    // The length is given because a plain literal would end at the nul, leaving 1 byte of the 5.
    const std::string binary("a\0b\r\n", 5);
    ASSERT_TRUE(hear("room:events", binary));
    EXPECT_GE(subscriber.Fd(), 0);
    ASSERT_TRUE(hear("chat:general", "hello"));
    EXPECT_EQ(got.back().pattern, "chat:*");
    EXPECT_EQ(subscriber.Reconnects(), 0u);

    redis.Restart();
    got.clear();
    ASSERT_TRUE(hear("room:events", "after")) << subscriber.LastError();
    ASSERT_TRUE(hear("chat:trade", "again"));
    // One reconnect restored both the channel and the pattern.
    EXPECT_EQ(subscriber.Reconnects(), 1u);

    subscriber.Unsubscribe("room:events");
    // Copies heard before the unsubscription would fail the check below.
    got.clear();
    ASSERT_TRUE(hear("chat:x", "still"));
    for (const RedisMessage& m : got) EXPECT_NE(m.channel, "room:events");
}

}  // namespace
}  // namespace spire::rooms::cluster
