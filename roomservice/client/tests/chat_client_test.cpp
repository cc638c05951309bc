// The chat client against a real chat service on loopback.
#include "rooms/client/chat_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::TestServer;
using testing::TestTicket;

// Turns the client's callbacks into counters and lists, so a test waits on plain data instead of
// on the callbacks themselves.
struct Recorder : ChatListener {
    int connected = 0, disconnected = 0;
    std::vector<std::string> subscribed;
    std::vector<std::pair<std::string, std::string>> received;  // sender, message
    std::vector<std::string> errors;
    void OnConnected() override { ++connected; }
    void OnDisconnected() override { ++disconnected; }
    void OnSubscribed(const std::vector<std::string>& channels,
                      const std::vector<bool>& results) override {
        // `results[i]` answers `channels[i]`. Refused channels are left out, so a non-empty
        // `subscribed` means at least one was granted.
        for (size_t i = 0; i < channels.size(); ++i)
            if (results[i]) subscribed.push_back(channels[i]);
    }
    void OnGetMessages(const std::string&, const std::vector<std::string>& senders,
                       const std::vector<std::string>& messages) override {
        // One call can carry several messages, with sender and text at the same index. Appending
        // keeps arrival order, which lets two recorders be compared directly.
        for (size_t i = 0; i < senders.size(); ++i) received.emplace_back(senders[i], messages[i]);
    }
    void OnErrorInfo(const std::string&, const std::string& error) override {
        errors.push_back(error);
    }
};

// The listener is declared before the client, so it is constructed first and destroyed last; the
// client's listener must outlive it.
struct Chatter {
    Recorder listener;
    ChatClient client;
    explicit Chatter(const HostPort& address)
        : client(listener, address.host + ":" + std::to_string(address.port)) {}
};

// Services every chatter until `done` holds; false when the watchdog runs out.
bool ServiceUntil(std::vector<Chatter*> chatters, const std::function<bool()>& done) {
    // With a 2 ms sleep per round this gives up after ten seconds or a little more.
    for (int i = 0; i < 5000; ++i) {  // watchdog
        for (Chatter* c : chatters) c->client.Service();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class ChatClientTest : public ::testing::Test {
  protected:
    TestServer server;

    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. The pointer is
    // therefore non-null even after a failed step.
    std::unique_ptr<Chatter> Online(const std::string& user) {
        auto c = std::make_unique<Chatter>(server.ChatAddress());
        EXPECT_TRUE(c->client.Connect("00000000-0000-0000-0000-000000000001", "",
                                      {user, TestTicket(user)}));
        EXPECT_TRUE(ServiceUntil({c.get()}, [&] { return c->listener.connected == 1; })) << user;
        EXPECT_EQ(c->client.State(), ChatState::ConnectedToFrontEnd);
        EXPECT_TRUE(c->client.Subscribe({"Global"}));
        // Returning before the subscription is confirmed would let a test publish while this
        // chatter is not yet in the channel.
        EXPECT_TRUE(ServiceUntil({c.get()}, [&] { return !c->listener.subscribed.empty(); }));
        c->client.SetOnlineStatus(2, "Hi");
        return c;
    }
};

TEST_F(ChatClientTest, PublishesAndKeepsTheChannelHistory) {
    auto a = Online("ayse");
    auto b = Online("deniz");
    EXPECT_TRUE(a->client.PublishMessage("Global", "selam"));
    EXPECT_TRUE(b->client.PublishMessage("Global", "merhaba"));
    // Two each, because a chatter also receives its own message back. Both are serviced in the
    // same loop so that neither stalls.
    ASSERT_TRUE(ServiceUntil({a.get(), b.get()}, [&] {
        return a->listener.received.size() == 2 && b->listener.received.size() == 2;
    }));
    const ChatChannel* channel = nullptr;
    ASSERT_TRUE(b->client.TryGetChannel("Global", channel));
    ASSERT_EQ(channel->MessageCount(), 2u);
    // Both see one order: the order the service relayed them in.
    EXPECT_EQ(a->listener.received, b->listener.received);
    EXPECT_FALSE(b->client.GetChannel("Trade"));

    // A later subscriber starts with the history the service keeps.
    auto c = Online("can");
    // Nothing is published after "can" signs in, so a count of 2 can come only from the kept
    // history.
    ASSERT_TRUE(ServiceUntil({c.get()},
                             [&] { return c->client.GetChannel("Global")->MessageCount() == 2; }));
    EXPECT_EQ(
        c->client.GetChannel("Global")->senders,
        (std::vector<std::string>{a->listener.received[0].first, a->listener.received[1].first}));
}

TEST_F(ChatClientTest, RefusedSignInAndDisconnectReachTheListener) {
    Chatter forged(server.ChatAddress());
    // The ticket is made for "ayse" but presented as "gm". Connect still returns true, since the
    // refusal arrives later as OnDisconnected.
    ASSERT_TRUE(forged.client.Connect("app", "", {"gm", TestTicket("ayse")}));
    ASSERT_TRUE(ServiceUntil({&forged}, [&] { return forged.listener.disconnected == 1; }));
    EXPECT_EQ(forged.listener.connected, 0);
    EXPECT_FALSE(forged.client.PublishMessage("Global", "x"))
        << "nothing is sent while not connected";

    auto a = Online("ayse");
    a->client.Disconnect();
    ASSERT_TRUE(ServiceUntil({a.get()}, [&] { return a->listener.disconnected == 1; }));
    EXPECT_EQ(a->client.State(), ChatState::Disconnected);
    // The channels, with their history, go away with the connection.
    EXPECT_FALSE(a->client.GetChannel("Global"));
    // And it can come back.
    ASSERT_TRUE(a->client.Connect("app", "", {"ayse", TestTicket("ayse")}));
    // The counter is never reset: one from Online, one from this connect.
    EXPECT_TRUE(ServiceUntil({a.get()}, [&] { return a->listener.connected == 2; }));
}

}  // namespace
}  // namespace spire::rooms
