// The chat service over real loopback connections.
#include <gtest/gtest.h>

#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::TestConfig;
using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;

// Gtest builds a new fixture for each test, so every TEST_F below starts with its own server. The
// limits are set small so that a handful of messages or channels is enough to reach them.
class ChatServerTest : public ::testing::Test {
  protected:
    ServerConfig Config() {
        ServerConfig c = TestConfig();
        c.limits.chatHistory = 3;
        // Global takes one of the two places, which leaves room for just one more channel in the
        // limits test.
        c.limits.chatChannelsPerUser = 2;
        c.limits.chatMessageLength = 100;
        return c;
    }
    TestServer server{Config()};

    // Returns a peer that is past its welcome and, unless `channel` is empty, subscribed to it.
    // Tests pass an empty channel when they want to send the Subscribe themselves, to choose the
    // history count or read what follows it. The checks are EXPECT because ASSERT needs a function
    // returning void, so a failed step is reported but the peer is still returned.
    std::unique_ptr<TestPeer> Chat(const std::string& user, const std::string& channel = "Global",
                                   bool chatBanned = false) {
        auto peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(peer->Connect(server.ChatAddress()));
        peer->Send(ChatHello{user, TestTicket(user, false, chatBanned),
                             "00000000-0000-0000-0000-000000000000", ""});
        EXPECT_TRUE(peer->WaitFor<ChatWelcome>()) << user;
        if (!channel.empty()) {
            peer->Send(Subscribe{{channel}, -1});
            auto s = peer->WaitFor<Subscribed>();
            EXPECT_TRUE(s && s->results == std::vector<bool>{true});
        }
        return peer;
    }
};

TEST_F(ChatServerTest, PublishReachesEverySubscriberWithTheVerifiedSender) {
    // Players in different rooms share the channel: the chat service knows nothing of rooms.
    auto a = Chat("ayse");
    auto b = Chat("deniz");
    // Publish carries only a channel and a text, so the sender name checked below has to be
    // supplied by the server. The publisher is a subscriber too and gets its own message back.
    a->Send(Publish{"Global", "merhaba"});
    for (TestPeer* p : {a.get(), b.get()}) {
        auto m = p->WaitFor<ChatMessages>();
        ASSERT_TRUE(m);
        EXPECT_EQ(m->channel, "Global");
        EXPECT_EQ(m->senders, std::vector<std::string>{"ayse"});
        EXPECT_EQ(m->messages, std::vector<std::string>{"merhaba"});
    }
}

TEST_F(ChatServerTest, SubscribersGetTheBoundedHistoryOldestFirst) {
    auto a = Chat("ayse");
    for (int i = 1; i <= 5; ++i) {
        std::string text = "m";
        text += std::to_string(i);  // not "m" + …: GCC 12 warns falsely at -O2
        a->Send(Publish{"Global", text});
    }
    // Reading all five back first makes sure the server has handled them before anyone asks for
    // history. The loop advances by the size of each batch, so it doesn't depend on how they were
    // grouped.
    for (size_t n = 0; n < 5;) {  // in one batch or several
        auto m = a->WaitFor<ChatMessages>();
        ASSERT_TRUE(m);
        n += m->messages.size();
    }

    auto late = Chat("deniz", "");
    late->Send(Subscribe{{"Global"}, -1});
    ASSERT_TRUE(late->WaitFor<Subscribed>());
    auto history = late->WaitFor<ChatMessages>();
    ASSERT_TRUE(history);
    // With five published and three kept, m1 and m2 have been pushed out.
    EXPECT_EQ(history->messages, (std::vector<std::string>{"m3", "m4", "m5"}));
    EXPECT_EQ(history->senders, (std::vector<std::string>{"ayse", "ayse", "ayse"}));

    auto some = Chat("can", "");
    // A count below what is kept selects from the newest end: 1 gives m5, not m3.
    some->Send(Subscribe{{"Global"}, 1});
    ASSERT_TRUE(some->WaitFor<Subscribed>());
    EXPECT_EQ(some->WaitFor<ChatMessages>()->messages, std::vector<std::string>{"m5"});
    // The history survives everyone leaving the channel.
    a.reset();
    late.reset();
    some.reset();
    auto again = Chat("dilek", "");
    again->Send(Subscribe{{"Global"}, -1});
    ASSERT_TRUE(again->WaitFor<Subscribed>());
    EXPECT_EQ(again->WaitFor<ChatMessages>()->messages.size(), 3u);
}

TEST(ChatBatches, MessagesPublishedTogetherLeaveInOrderInPartsAndBeforeAnyReply) {
    ServerConfig config = TestConfig();
    config.limits.chatBatchMs = 60000;  // only a part's bound and a request send the batch
    config.limits.maxMessageBytes = 256;
    config.limits.chatMessageLength = 100;
    TestServer server(config);
    // Both peers subscribe before the first publish, so they must see the same messages split into
    // the same parts.
    std::vector<std::unique_ptr<TestPeer>> peers;
    for (const char* user : {"ayse", "deniz"}) {
        auto p = std::make_unique<TestPeer>();
        ASSERT_TRUE(p->Connect(server.ChatAddress()));
        p->Send(ChatHello{user, TestTicket(user), "app", "1"});
        ASSERT_TRUE(p->WaitFor<ChatWelcome>());
        p->Send(Subscribe{{"Global"}, 0});
        ASSERT_TRUE(p->WaitFor<Subscribed>());
        peers.push_back(std::move(p));
    }
    TestPeer& a = *peers[0];
    // Three short lines and five of 90 bytes: a part holds two of those.
    std::vector<std::string> sent{"1", "2", "3"};
    // Each long line repeats its own letter, a to e, so a swapped or repeated line shows up in the
    // comparison with `sent`.
    for (char c = 'a'; c < 'f'; ++c) sent.push_back(std::string(90, c));
    for (const auto& text : sent) a.Send(Publish{"Global", text});
    // The reply to a later request comes after everything published before it.
    a.Send(SetStatus{1, "away"});
    ASSERT_TRUE(a.WaitFor<StatusUpdate>());
    for (TestPeer* p : {peers[0].get(), peers[1].get()}) {
        std::vector<std::string> got;
        std::vector<size_t> parts;
        while (got.size() < sent.size()) {
            auto m = p->WaitFor<ChatMessages>();
            ASSERT_TRUE(m) << got.size() << " of " << sent.size();
            EXPECT_EQ(m->senders, std::vector<std::string>(m->messages.size(), "ayse"));
            // Encoding the received message again gives its size, which must stay within the bound
            // of 256 bytes.
            EXPECT_LE(Encode(*m).size(), config.limits.maxMessageBytes);
            got.insert(got.end(), m->messages.begin(), m->messages.end());
            parts.push_back(m->messages.size());
        }
        EXPECT_EQ(got, sent);
        // The first part has 3 + 90 = 93 bytes of text and the others 180 each. A third long line
        // would make 270, over 256 before any names are counted.
        EXPECT_EQ(parts, (std::vector<size_t>{4, 2, 2})) << "three short and one long, then pairs";
    }
}

TEST_F(ChatServerTest, AChatBannedAccountReadsButItsPublishesAreDropped) {
    auto banned = Chat("ayse", "Global", true);
    auto other = Chat("deniz");
    banned->Send(Publish{"Global", "spam"});
    // Waiting for the refusal before deniz publishes fixes the order: had the banned line been
    // relayed, it would arrive ahead of "merhaba" and fail the checks below.
    auto refusal = banned->WaitFor<Error>();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code, ErrorCode::ChatBanned);
    EXPECT_FALSE(banned->Closed());

    other->Send(Publish{"Global", "merhaba"});
    for (TestPeer* p : {banned.get(), other.get()}) {
        auto m = p->WaitFor<ChatMessages>();  // the first message anyone gets is deniz's
        ASSERT_TRUE(m);
        EXPECT_EQ(m->senders, std::vector<std::string>{"deniz"});
        EXPECT_EQ(m->messages, std::vector<std::string>{"merhaba"});
    }
    // Nor is the dropped line kept for those who subscribe later.
    auto late = Chat("can", "");
    late->Send(Subscribe{{"Global"}, -1});
    ASSERT_TRUE(late->WaitFor<Subscribed>());
    EXPECT_EQ(late->WaitFor<ChatMessages>()->messages, std::vector<std::string>{"merhaba"});
}

TEST_F(ChatServerTest, RefusesWhatIsOverTheLimitsOrNotSubscribed) {
    auto a = Chat("ayse");
    a->Send(Publish{"Trade", "not subscribed"});
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::ChannelLimit);
    // One character over the limit of 100 set in Config().
    a->Send(Publish{"Global", std::string(101, 'x')});
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::BadRequest);
    a->Send(Subscribe{{"Trade", "Guild", ""}, 0});  // one more than allowed, and an empty name
    auto s = a->WaitFor<Subscribed>();
    ASSERT_TRUE(s);
    // Results follow the order of the request. Global and Trade fill the two places, so Guild is
    // refused, and a refused entry doesn't undo the accepted one.
    EXPECT_EQ(s->results, (std::vector<bool>{true, false, false}));
    a->Send(Unsubscribe{{"Trade"}});
    EXPECT_EQ(a->WaitFor<Unsubscribed>()->channels, std::vector<std::string>{"Trade"});
    a->Send(SetStatus{2, "Hi"});
    auto status = a->WaitFor<StatusUpdate>();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->user, "ayse");
    EXPECT_EQ(status->message, "Hi");
    // The peer is still subscribed to Global, so the overlong line would have come back here had
    // it been relayed.
    EXPECT_TRUE(a->Drain<ChatMessages>(5).empty());
    EXPECT_FALSE(a->Closed());

    TestPeer forged;
    ASSERT_TRUE(forged.Connect(server.ChatAddress()));
    // The ticket was made for ayse but the hello claims gm. A mismatch ends the connection, unlike
    // the refusals above, which leave it open.
    forged.Send(ChatHello{"gm", TestTicket("ayse"), "", ""});
    EXPECT_EQ(forged.WaitClosed(), CloseReason::AuthenticationFailed);
}

}  // namespace
}  // namespace spire::rooms
