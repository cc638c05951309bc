// Hostile clients against the room and chat services over real loopback connections: forged,
// expired and foreign tickets; malformed and oversized packets; forged senders; calls only an
// administrator may send; and the amplifications, where a few bytes sent by a client that never
// reads would make the server queue megabytes. Memory is what the server holds for its
// connections (ServiceHost::OutgoingBytes), read between passes.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>

#include "test_server.h"
#include "ticket/ticket.h"

namespace spire::rooms {
namespace {

using testing::TestConfig;
using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;

// Object numbers are split into one range per actor, so the number itself names the actor whose
// range it lies in: ObjectOf(1, 1) is 100001, and ObjectOf(2, 1) is the first object of actor 2.
// Tests that use ObjectOf(1, n) as their own object rely on the sender having joined the room
// first.
int32_t ObjectOf(int32_t actor, int32_t n) {
    return actor * kObjectsPerActor + n;
}

// Takes ints so that literals such as 0xde and characters such as 't' can be mixed in one list
// without a cast at each use; values are cut to their low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The message with one more key in its map (a field the message does not define).
std::vector<uint8_t> WithExtraField(const Message& m, const std::string& key,
                                    std::vector<uint8_t> value) {
    // Edits the MessagePack bytes directly, since Encode can only write fields the message has. A
    // small map starts with 0x80 plus its entry count, so adding one to that byte announces one
    // more pair, and key and value are appended at the end: key "s" with value 0x02 adds a1 73 02.
    // The map must have fewer than 15 entries (0x8f plus one would read as an array), the key
    // fewer than 32 characters, and value must already be encoded.
    auto bytes = Encode(m);
    EXPECT_EQ(bytes[0] & 0xf0, 0x80) << "a small map";
    bytes[0] = static_cast<uint8_t>(bytes[0] + 1);
    bytes.push_back(static_cast<uint8_t>(0xa0 + key.size()));
    bytes.insert(bytes.end(), key.begin(), key.end());
    bytes.insert(bytes.end(), value.begin(), value.end());
    return bytes;
}

// Puts bytes on the wire as they are, without passing through Encode, and flushes at once so the
// packet does not wait for the peer's next pass. Only the reliable channel is sent reliably. A
// failed ASSERT here leaves this helper, not the calling test.
void SendRaw(TestPeer& peer, const std::vector<uint8_t>& bytes,
             uint8_t channel = kReliableChannel) {
    ASSERT_TRUE(peer.Endpoint().SendRaw(bytes, channel, channel == kReliableChannel));
    peer.Endpoint().Flush();
}

enum class Service { Rooms, Chat };

// The connection still answers (the chat service answers no Ping, but a status).
bool Answers(TestPeer& peer, Service service = Service::Rooms) {
    // The numbers 7 and 77 tie the reply to this request, so a status or Pong with another value
    // does not count. Callers also use it as a barrier: once the reply is here, what the peer sent
    // before it on the reliable channel has been taken in.
    if (service == Service::Chat) {
        peer.Send(SetStatus{7, "here"});
        return peer.WaitFor<StatusUpdate>([](const StatusUpdate& s) { return s.status == 7; })
            .has_value();
    }
    peer.Send(Ping{77});
    return peer.WaitFor<Pong>([](const Pong& p) { return p.clientTime == 77; }).has_value();
}

// Makes one sign-in attempt on a fresh connection. Returns nullopt when the service welcomes the
// user, otherwise the reason it closed with. A connection that cannot be opened gives
// CloseReason::None, which fails both kinds of case: it is a value where acceptance expects none,
// and it is not AuthenticationFailed.
std::optional<CloseReason> SignInRefusal(TestServer& server, Service service,
                                         const std::string& user, const std::string& ticket) {
    TestPeer peer;
    if (!peer.Connect(service == Service::Rooms ? server.RoomAddress() : server.ChatAddress()))
        return CloseReason::None;
    if (service == Service::Rooms)
        peer.Send(Hello{user, ticket});
    else
        peer.Send(ChatHello{user, ticket, "app", "1"});
    if (service == Service::Rooms ? peer.WaitFor<Welcome>().has_value()
                                  : peer.WaitFor<ChatWelcome>().has_value())
        return std::nullopt;
    return peer.WaitClosed();
}

// Each case changes one thing about a ticket that is otherwise accepted, and the unchanged ticket
// is the first row. That row matters: without it, a service that refused everyone would pass the
// rest.
TEST(HostileClients, TicketsThatAreForgedExpiredOrForeignAreRefusedByBothServices) {
    TestServer server;
    const auto secret = testing::TestSecret();
    auto other = secret;
    // One flipped bit gives a secret of the same length, so the refusal can only come from the
    // signature and not from a malformed key.
    other[5] ^= 0x40;
    const int64_t later = std::time(nullptr) + 3600;
    const std::string valid = ticket::Sign({"deniz", false, later}, secret);
    std::string flippedMac = valid;
    // Picks a character that is sure to differ from the one it replaces: '0' becomes '1', and
    // anything else becomes '0'.
    flippedMac.back() = flippedMac.back() == '0' ? '1' : '0';
    std::string madeAdmin = valid;
    // The admin flag sits between two dots, so ".0." becomes ".1." while the length and the MAC
    // stay as they were. The ticket then claims more than was signed. If the format lost that
    // pattern, find would return npos and replace would throw, which shows up as a failure.
    madeAdmin.replace(madeAdmin.find(".0."), 3, ".1.");
    struct Case {
        const char* what;
        std::string user;
        std::string ticket;
        bool accepted;
    } cases[] = {
        {"valid", "deniz", valid, true},
        {"another user's ticket", "mallory", valid, false},
        {"expired", "deniz", ticket::Sign({"deniz", false, std::time(nullptr) - 1}, secret), false},
        {"signed with another secret", "deniz", ticket::Sign({"deniz", false, later}, other),
         false},
        {"MAC changed", "deniz", flippedMac, false},
        {"admin flag set by hand", "deniz", madeAdmin, false},
        {"truncated", "deniz", valid.substr(0, valid.size() / 2), false},
        {"another format version", "deniz", "v2" + valid.substr(2), false},
        {"no ticket", "deniz", "", false},
        {"no user", "", valid, false},
        {"user name over the limit", std::string(100, 'u'), valid, false},
    };
    // The same table runs against both services, as each does its own sign-in with its own hello
    // message.
    for (Service service : {Service::Rooms, Service::Chat}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(service == Service::Rooms ? "rooms: " : "chat: ") + c.what);
            const auto refusal = SignInRefusal(server, service, c.user, c.ticket);
            if (c.accepted)
                EXPECT_FALSE(refusal.has_value());
            else
                EXPECT_EQ(refusal, CloseReason::AuthenticationFailed);
        }
    }
    // Anything before the sign-in closes the connection too.
    for (Service service : {Service::Rooms, Service::Chat}) {
        TestPeer early;
        ASSERT_TRUE(
            early.Connect(service == Service::Rooms ? server.RoomAddress() : server.ChatAddress()));
        // Each service gets a request it would understand from a signed-in client, so the close is
        // due to the missing hello and not to an unknown message.
        early.Send(service == Service::Rooms ? Message(JoinLobby{"Server"})
                                             : Message(Subscribe{{"Global"}, -1}));
        EXPECT_EQ(early.WaitClosed(), CloseReason::AuthenticationFailed);
    }
}

TEST(HostileClients, MalformedAndOversizedPacketsGetAnErrorOrCloseOnlyTheSender) {
    ServerConfig config = TestConfig();
    // Small enough that the 3000-character strings in the last rows exceed it, while the other
    // rows stay well below it and must fail for their own reason.
    config.limits.maxMessageBytes = 2048;
    TestServer server(config);
    // A map of two entries whose second value is 40 one-element arrays (0x91), each inside the one
    // before, closed by a single 0. The bytes are well formed, so only a limit on depth can reject
    // them.
    auto nested = Bytes({0x82, 0xa1, 't', 0x07, 0xa1, 'p'});
    nested.insert(nested.end(), 40, 0x91);
    nested.push_back(0x00);
    // The map header still promises all fields, but the last three bytes are gone, so the decoder
    // runs out of input part way through.
    auto truncated = Encode(Rpc{ObjectOf(1, 1), "takeDamage", {Value(int32_t{5})}, true});
    truncated.resize(truncated.size() - 3);
    // A complete Ping followed by one nil byte. A decoder that stopped after the first value would
    // accept it, so this row checks that the whole packet must be used up.
    auto trailing = Encode(Ping{1});
    trailing.push_back(0xc0);
    // The rows with 0xdd and 0xdb announce an array or string of 4294967295 elements or bytes in a
    // packet of about a dozen bytes. They check that a claimed length is held against the bytes
    // present before memory is set aside for it.
    struct Case {
        const char* what;
        Service service;
        std::vector<uint8_t> bytes;
        uint8_t channel;
        std::optional<CloseReason> closes;  // else: an Error BadRequest, and the connection stays
    } cases[] = {
        {"garbage", Service::Rooms, Bytes({0xde, 0xad, 0xbe, 0xef}), kReliableChannel, {}},
        {"empty packet", Service::Rooms, {}, kReliableChannel, {}},
        {"an array, not a map", Service::Rooms, Bytes({0x91, 0x01}), kReliableChannel, {}},
        {"no type", Service::Rooms, Bytes({0x81, 0xa1, 'x', 0x01}), kReliableChannel, {}},
        {"unknown type", Service::Rooms, Bytes({0x81, 0xa1, 't', 0x63}), kReliableChannel, {}},
        {"field of the wrong type",
         Service::Rooms,
         Bytes({0x82, 0xa1, 't', 0x07, 0xa1, 'i', 0xa1, 'x'}),
         kReliableChannel,
         {}},
        {"truncated", Service::Rooms, truncated, kReliableChannel, {}},
        {"trailing bytes", Service::Rooms, trailing, kReliableChannel, {}},
        {"array claiming 4 billion elements",
         Service::Rooms,
         Bytes({0x82, 0xa1, 't', 0x07, 0xa1, 'p', 0xdd, 0xff, 0xff, 0xff, 0xff}),
         kReliableChannel,
         {}},
        {"string claiming 4 GB",
         Service::Rooms,
         Bytes({0x82, 0xa1, 't', 0x02, 0xa1, 'l', 0xdb, 0xff, 0xff, 0xff, 0xff}),
         kReliableChannel,
         {}},
        {"nested 40 deep", Service::Rooms, nested, kReliableChannel, {}},
        {"garbage on the position channel", Service::Rooms, Bytes({0xc1}), kPositionChannel, {}},
        {"a server's message", Service::Rooms, Encode(Welcome{"gm", true}), kReliableChannel, {}},
        {"a chat message to the room service",
         Service::Rooms,
         Encode(Publish{"Global", "hi"}),
         kReliableChannel,
         {}},
        {"over max_message_bytes", Service::Rooms,
         Encode(Rpc{ObjectOf(1, 1), "RPCSetAnimTrigger", {Value(std::string(3000, 'x'))}, false}),
         kReliableChannel, CloseReason::MessageTooLarge},
        {"chat: garbage", Service::Chat, Bytes({0xde, 0xad, 0xbe, 0xef}), kReliableChannel, {}},
        {"chat: a room message", Service::Chat, Encode(JoinLobby{"Server"}), kReliableChannel, {}},
        {"chat: over max_message_bytes", Service::Chat,
         Encode(Publish{"Global", std::string(3000, 'x')}), kReliableChannel,
         CloseReason::MessageTooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new connection for each row, so that a close or a half-read packet in one row cannot
        // affect the next.
        TestPeer peer;
        if (c.service == Service::Rooms) {
            // Signed in and inside a room, so the error that follows is about the packet and not
            // about a missing sign-in or room.
            ASSERT_TRUE(peer.SignIn(server.RoomAddress(), "ayse"));
            ASSERT_TRUE(peer.Join("S1Town"));
        } else {
            ASSERT_TRUE(peer.Connect(server.ChatAddress()));
            peer.Send(ChatHello{"ayse", TestTicket("ayse"), "app", "1"});
            ASSERT_TRUE(peer.WaitFor<ChatWelcome>());
        }
        SendRaw(peer, c.bytes, c.channel);
        if (c.closes) {
            EXPECT_EQ(peer.WaitClosed(), *c.closes);
        } else {
            // The error alone would not show that the connection survived, so a normal request
            // must still be answered after it.
            auto error = peer.WaitFor<Error>();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, ErrorCode::BadRequest);
            EXPECT_TRUE(Answers(peer, c.service));
        }
    }
}

// Gives each test its own server with an empty S1Town. The server is a member and the peers are
// locals of the test body, so the peers are destroyed before it.
class HostileRoomTest : public ::testing::Test {
  protected:
    TestServer server;
    // Actor numbers follow the order of these calls: the first peer to enter is actor 1, the
    // second actor 2, and the tests build object numbers on that. Failures are EXPECTs because
    // ASSERT cannot be used in a function that returns a value; the user name in the message tells
    // which peer failed.
    std::unique_ptr<TestPeer> Enter(const std::string& user, bool admin = false) {
        auto peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(peer->SignIn(server.RoomAddress(), user, admin)) << user;
        EXPECT_TRUE(peer->Join("S1Town")) << user;
        return peer;
    }
};

// The rows with an extra field show that the server fills in the sender from the connection and
// ignores what the packet says. The last two rows name objects in actor 2's range and must reach
// nobody.
TEST_F(HostileRoomTest, NoClientCanSpeakForAnother) {
    auto a = Enter("ayse");
    auto b = Enter("deniz");
    const int32_t player = ObjectOf(1, 1);
    a->Send(Instantiate{player, "Player4D", {}, 0, false});
    // Takes this creation out of the way first; otherwise the later rows that wait for or count
    // Instantiated messages would find this one.
    ASSERT_TRUE(b->WaitFor<Instantiated>());
    // Small non-negative integers are their own encoding in MessagePack, so this single byte is
    // the number 2, the actor being impersonated.
    const auto actor2 = Bytes({0x02});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;            // sent by ayse (actor 1)
        std::function<void(TestPeer&)> check;  // what deniz (actor 2) receives
        uint8_t channel = kReliableChannel;
    } cases[] = {
        {"a call naming another sender",
         WithExtraField(Rpc{player, "takeDamage", {Value(int32_t{1}), Value(int32_t{0})}, false},
                        "s", actor2),
         [](TestPeer& b) {
             auto e = b.WaitFor<RpcEvent>();
             ASSERT_TRUE(e);
             EXPECT_EQ(e->sender, 1);
         }},
        {"a creation naming another sender and owner",
         WithExtraField(Instantiate{ObjectOf(1, 2), "Gold", {}, 0, false}, "s", actor2),
         [](TestPeer& b) {
             auto e = b.WaitFor<Instantiated>();
             ASSERT_TRUE(e);
             EXPECT_EQ(e->sender, 1);
             EXPECT_EQ(e->owner, 1);
         }},
        {"properties naming another actor",
         WithExtraField(SetProperties{{{"BaseLevel", Value(int64_t{99})}}}, "a", actor2),
         [](TestPeer& b) {
             auto e = b.WaitFor<PropertiesChanged>();
             ASSERT_TRUE(e);
             EXPECT_EQ(e->actor, 1);
         }},
        {"a creation in another actor's range",
         Encode(Instantiate{ObjectOf(2, 1), "Gold", {}, 0, false}),
         [](TestPeer& b) { EXPECT_TRUE(b.Drain<Instantiated>(10).empty()); }},
        {"a position of an object it does not control",
         Encode(Position{ObjectOf(2, 1), {9, 9, 0}, 0}),
         [](TestPeer& b) { EXPECT_TRUE(b.Drain<Positions>(10).empty()); }, kPositionChannel},
    };
    // The rows share the two connections and run in order, and each check takes in what its row
    // produced before the next packet goes out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SendRaw(*a, c.bytes, c.channel);
        c.check(*b);
    }
    // Forged fields and foreign objects are ignored, not punished: the sender stays connected
    // through all five rows.
    EXPECT_FALSE(a->Closed());
}

// Pairs of rows send the same method as player and as administrator, so the outcome depends on who
// sends it. RPCSetAnimAttack from the player shows that ordinary calls on the same object still
// pass.
TEST_F(HostileRoomTest, CallsOnlyAnAdministratorMaySendAreDroppedForEveryoneElse) {
    auto a = Enter("ayse");
    auto b = Enter("deniz");
    auto gm = Enter("gm", true);
    const int32_t player = ObjectOf(1, 1);
    a->Send(Instantiate{player, "Player4D", {}, 0, false});
    ASSERT_TRUE(b->WaitFor<Instantiated>());
    struct Case {
        TestPeer* sender;
        const char* method;
        bool relayed;
    } cases[] = {
        {a.get(), "forceToDC", false},       {a.get(), "notifyAll", false},
        {a.get(), "RPCSetAnimAttack", true}, {gm.get(), "forceToDC", true},
        {gm.get(), "notifyAll", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sender == gm.get() ? "administrator: " : "player: ") + c.method);
        // The object belongs to actor 1 in every row, so the administrator's calls also show that
        // relaying does not depend on owning it.
        c.sender->Send(Rpc{player, c.method, {Value("")}, false});
        // A call from the same sender, relayed after it, marks where to stop looking.
        c.sender->Send(Rpc{player, "marker", {}, false});
        // Collects what deniz received before the marker. A dropped forceToDC leaves the list
        // empty and a relayed one leaves exactly that name, so duplicates fail too. If the marker
        // itself is lost, the loop ends when the wait gives up.
        std::vector<std::string> seen;
        while (auto e = b->WaitFor<RpcEvent>()) {
            if (e->method == "marker") break;
            seen.push_back(e->method);
        }
        EXPECT_EQ(seen,
                  c.relayed ? std::vector<std::string>{c.method} : std::vector<std::string>{});
    }
}

// ---- amplification ---------------------------------------------------------------------------

ServerConfig AmplificationConfig() {
    // Limits far below what the scenes try to provoke: 262144 bytes queued per connection and a
    // send window of 65536. A megabyte of replies then clearly overshoots, and the scenes stay
    // quick.
    ServerConfig config = TestConfig();
    config.limits.maxQueuedBytes = 256 << 10;
    config.limits.sendWindowBytes = 64 << 10;
    config.limits.chatHistory = 20;
    return config;
}

// Services until `done` holds (read on the server thread between passes) and a few passes
// more, returning the most the server held for its connections after any pass. `between`
// services the honest peers.
size_t PeakOutgoing(TestServer& server, const std::function<bool(ServerLoop&)>& done,
                    const std::function<void()>& between) {
    // The extra passes after `done` catch replies that are queued only once the last request has
    // been handled. Since `done` compares counters that only grow, it stays true once reached. The
    // peak is sampled between passes, so memory taken and released within one pass is not seen.
    size_t peak = 0;
    int after = 0;
    for (int pass = 0; pass < testing::kWaitPasses && after < 20; ++pass) {
        between();
        bool finished = false;
        // The lambda writes to locals by reference, so this relies on Inspect returning only after
        // the server thread has run it.
        server.Inspect([&](ServerLoop& loop) {
            peak = std::max(peak, loop.Rooms().OutgoingBytes() + loop.Chat().OutgoingBytes());
            finished = done(loop);
        });
        if (finished) ++after;
    }
    // If `done` never held, the peak would describe an attack that was only partly handled, and a
    // low figure would prove nothing.
    EXPECT_GT(after, 0) << "the server did not handle the attack in time";
    return peak;
}

std::unique_ptr<TestPeer> ChatPeer(TestServer& server, const std::string& user,
                                   const std::string& from = "127.0.0.1") {
    auto peer = std::make_unique<TestPeer>();
    // The source address must be chosen before connecting. Different loopback addresses let one
    // machine stand for several, and port 0 leaves the port to the system.
    peer->Endpoint().BindTo({from, 0});
    EXPECT_TRUE(peer->Connect(server.ChatAddress()));
    peer->Send(ChatHello{user, TestTicket(user), "app", "1"});
    EXPECT_TRUE(peer->WaitFor<ChatWelcome>()) << user;
    return peer;
}

// A channel with a full history of long messages, from `writer`, who stays subscribed.
void FillGlobalHistory(const ServerConfig& config, TestPeer& writer) {
    // Subscribing comes before publishing so that the writer gets its own messages back. The 0
    // asks for no earlier messages, where -1 elsewhere in these tests asks for the whole history.
    writer.Send(Subscribe{{"Global"}, 0});
    ASSERT_TRUE(writer.WaitFor<Subscribed>());
    // Each message is one repeated letter that moves on with its index, so message 0 is all 'a',
    // message 25 all 'z' and message 26 all 'a' again. A reader can tell from the first letter
    // whether order was kept.
    for (size_t i = 0; i < config.limits.chatHistory; ++i)
        writer.Send(Publish{"Global", std::string(config.limits.chatMessageLength,
                                                  static_cast<char>('a' + i % 26))});
    // One ChatMessages can carry several messages, so the loop counts messages and not packets.
    // Having them all back means the history is complete before anyone else asks for it.
    for (size_t n = 0; n < config.limits.chatHistory;) {  // in batches
        auto m = writer.WaitFor<ChatMessages>();
        ASSERT_TRUE(m);
        n += m->messages.size();
    }
}

// A room whose event cache holds about a megabyte.
std::unique_ptr<TestPeer> FillRoomCache(TestServer& server) {
    // Must be the first to enter S1Town, since the object number assumes actor 1. The 100 calls
    // carry 10000 characters each, about 1,000,000 bytes, and their last argument, true, has the
    // room keep them for later joiners.
    auto owner = std::make_unique<TestPeer>();
    EXPECT_TRUE(owner->SignIn(server.RoomAddress(), "owner"));
    EXPECT_TRUE(owner->Join("S1Town"));
    const int32_t object = ObjectOf(1, 1);
    owner->Send(Instantiate{object, "Player4D", {}, 0, false});
    for (int i = 0; i < 100; ++i)
        owner->Send(Rpc{object, "Setup", {Value(std::string(10000, 'c'))}, true});
    // The reply comes after the calls, so the cache is full when this returns.
    EXPECT_TRUE(Answers(*owner));
    return owner;
}

// Every scene has one peer that sends little and reads nothing, while the others keep being
// serviced. The test checks that the memory held stays under the bound, that the others still get
// answers, and that the peer ends as the row says: cut off with TooMuchQueued, or still connected
// and answered once it reads again.
TEST(HostileClients, AmplificationsStayWithinTheConnectionsBoundAndOthersKeepPlaying) {
    ServerConfig config = AmplificationConfig();
    config.limits.messagesPerSecond = 1000;  // the busy senders below are honest
    config.limits.messageBurst = 1000;
    // What one connection may make the server hold: its queue, what ENet has of it, and one
    // message over.
    const size_t bound = config.limits.maxQueuedBytes + config.limits.sendWindowBytes +
                         4 * config.limits.maxMessageBytes;
    // What an attack may act on. It holds references to peers owned by the loop below, so it must
    // not outlive one round of it.
    struct Scene {
        TestServer& server;
        TestPeer& attacker;  // signed in, never reads from here on
        TestPeer& writer;    // subscribed to Global
        TestPeer& owner;     // actor 1 of S1Town, owns object 100001
        size_t peak = 0;
        // For attacks that take a while to send: the queue may peak and the connection be closed
        // before PeakOutgoing starts to look.
        void Sample() { peak = std::max(peak, server.OutgoingBytes()); }
    };
    // Must match what the attack really sends, the honest peers' messages included. Too high and
    // the wait runs out; too low and measuring may end before the attack has been handled.
    struct Handled {
        uint64_t rooms = 0, chat = 0;  // messages the attack sends to each service
    };
    struct Case {
        const char* what;
        Service service;
        std::function<Handled(Scene&)> attack;
        std::optional<CloseReason> closes;  // else the attacker's connection stays
    } cases[] = {
        {"one Subscribe naming the channel 300 times, three times",
         Service::Chat,
         [](Scene& s) {
             // Answering each mention with the full history of 20 would mean 6000 long messages
             // for one packet, and 18000 for the three.
             for (int i = 0; i < 3; ++i)
                 s.attacker.Send(Subscribe{std::vector<std::string>(300, "Global"), -1});
             return Handled{0, 3};
         },
         {}},
        {"Subscribe to the channel again and again",
         Service::Chat,
         [](Scene& s) {
             // Each request is valid by itself; sixty answers with the full history would come to
             // 1200 messages for a single reader.
             for (int i = 0; i < 60; ++i) s.attacker.Send(Subscribe{{"Global"}, -1});
             return Handled{0, 60};
         },
         {}},
        {"a subscriber that never reads a busy channel", Service::Chat,
         [](Scene& s) {
             // No history is asked for, so what piles up is live traffic alone: 600 messages of
             // 1000 bytes, about 600,000 in all, against 327,680 for queue and window together.
             // That is why this row expects the connection to be closed.
             s.attacker.Send(Subscribe{{"Global"}, 0});
             for (int i = 0; i < 600; ++i) {
                 s.writer.Send(Publish{"Global", std::string(1000, 'b')});
                 if (i % 20 == 0) {
                     // The writer is subscribed too and must read its own messages, or it would
                     // fill its own queue and be cut off like the peer under test.
                     s.writer.Drain<ChatMessages>(1);
                     s.Sample();
                 }
             }
             // The one Subscribe plus the 600 messages the writer published.
             return Handled{0, 601};
         },
         CloseReason::TooMuchQueued},
        {"join and leave a room with a full cache again and again",
         Service::Rooms,
         [](Scene& s) {
             // Thirty joins, each entitled to about a megabyte of cached events, would make some
             // 30 MB if every reply were queued in full. Leaving at once also checks that work for
             // a room the peer has left does not add up.
             for (int i = 0; i < 30; ++i) {
                 s.attacker.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0});
                 s.attacker.Send(LeaveRoom{});
             }
             return Handled{60, 0};
         },
         {}},
        {"a player that never reads a busy room", Service::Rooms,
         [](Scene& s) {
             s.attacker.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0});
             for (int i = 0; i < 100; ++i) {
                 // Sent with false as the last argument, so the calls are live only and do not
                 // enlarge the cache. A hundred of them make about 1,000,000 bytes for the peer
                 // that does not read, well past its limit.
                 s.owner.Send(
                     Rpc{ObjectOf(1, 1), "Setup", {Value(std::string(10000, 'd'))}, false});
                 s.owner.Pump(1);
                 if (i % 10 == 0) s.Sample();
             }
             return Handled{101, 0};
         },
         CloseReason::TooMuchQueued},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new server per scene, so that counters, caches and closed connections start afresh and
        // the peak belongs to this scene alone.
        TestServer server(config);
        auto writer = ChatPeer(server, "writer");
        FillGlobalHistory(config, *writer);
        auto owner = FillRoomCache(server);
        // A player in another room, to show that the load in S1Town does not hold up the rest of
        // the service.
        TestPeer elsewhere;
        ASSERT_TRUE(elsewhere.SignIn(server.RoomAddress(), "elsewhere"));
        ASSERT_TRUE(elsewhere.Join("S2Town"));

        TestPeer attacker;
        if (c.service == Service::Chat) {
            ASSERT_TRUE(attacker.Connect(server.ChatAddress()));
            attacker.Send(ChatHello{"mallory", TestTicket("mallory"), "app", "1"});
            ASSERT_TRUE(attacker.WaitFor<ChatWelcome>());
        } else {
            ASSERT_TRUE(attacker.SignIn(server.RoomAddress(), "mallory"));
        }
        Scene scene{server, attacker, *writer, *owner};
        uint64_t roomsBase = 0, chatBase = 0;
        // Taken after all sign-ins and filling, so that the counters can be compared with just
        // what the attack sends.
        server.Inspect([&](ServerLoop& loop) {
            roomsBase = loop.Rooms().Counters().messagesIn;
            chatBase = loop.Chat().Counters().messagesIn;
        });
        const Handled sent = c.attack(scene);
        const size_t peak = PeakOutgoing(
            server,
            [&](ServerLoop& loop) {
                // Both services must have caught up; a service the attack does not use has 0 to
                // wait for and is satisfied at once.
                return loop.Rooms().Counters().messagesIn >= roomsBase + sent.rooms &&
                       loop.Chat().Counters().messagesIn >= chatBase + sent.chat;
            },
            [&] {
                // Only the honest peers are serviced here. Pumping the hostile one would let it
                // read and empty the very queue being measured.
                writer->Pump(0);
                owner->Pump(0);
                elsewhere.Pump(0);
            });
        scene.peak = std::max(scene.peak, peak);
        ::testing::Test::RecordProperty(c.what, std::to_string(scene.peak));
        // The bound comes to 327,680 bytes plus four times maxMessageBytes. It is meant for one
        // connection but compared with the total of both services, so the honest peers' queues
        // must stay small as well.
        EXPECT_LE(scene.peak, bound) << "peak of " << scene.peak << " bytes held";

        // The others play on, in the room and elsewhere.
        EXPECT_TRUE(Answers(elsewhere));
        EXPECT_TRUE(Answers(*owner));
        // A newcomer still gets the full history, so the limits on one peer cost others nothing.
        // The loop adds up batches and stops if none arrives.
        auto reader = ChatPeer(server, "reader");
        reader->Send(Subscribe{{"Global"}, -1});
        size_t history = 0;
        while (history < config.limits.chatHistory) {
            auto m = reader->WaitFor<ChatMessages>();
            if (!m) break;
            history += m->messages.size();
        }
        EXPECT_EQ(history, config.limits.chatHistory);
        if (c.closes)
            EXPECT_EQ(attacker.WaitClosed(), *c.closes);
        else
            EXPECT_TRUE(Answers(attacker, c.service));
    }
}

// ---- replies over the transport's packet limit -----------------------------------------------

TEST(HostileClients, LongHistoriesAndBigRoomsArriveInPartsAndOversizedStateIsRefused) {
    ServerConfig config = TestConfig();
    // Packets may thus hold 4096 bytes, while the history (about 30,000) and the room state below
    // are larger and have to be split.
    config.limits.maxMessageBytes = 1024;  // ENet's packet limit is four times this
    config.limits.maxPropertyBytes = 1000;
    config.limits.chatHistory = 30;
    TestServer server(config);

    // Thirty messages of a thousand bytes: far over one packet.
    auto writer = ChatPeer(server, "writer");
    FillGlobalHistory(config, *writer);
    auto reader = ChatPeer(server, "reader");
    reader->Send(Subscribe{{"Global"}, -1});
    std::vector<std::string> history;
    while (history.size() < config.limits.chatHistory) {
        auto m = reader->WaitFor<ChatMessages>();
        if (!m) break;
        history.insert(history.end(), m->messages.begin(), m->messages.end());
    }
    ASSERT_EQ(history.size(), config.limits.chatHistory);
    // Parts must be joined in order, oldest first. Index 29 is three letters past a full alphabet,
    // so the last message consists of 'd'.
    EXPECT_EQ(history.front()[0], 'a');
    EXPECT_EQ(history.back()[0], 'a' + 29 % 26);

    // Eight players with the most properties allowed: their state is twice a packet.
    std::vector<std::unique_ptr<TestPeer>> members;
    for (int i = 0; i < 8; ++i) {
        auto p = std::make_unique<TestPeer>();
        ASSERT_TRUE(p->SignIn(server.RoomAddress(), "member" + std::to_string(i)));
        // Set before joining, so the properties are already part of the room's state when others
        // enter. Eight times 900 characters is 7200 bytes, against 4096 for a packet.
        p->Send(SetProperties{{{"Bio", Value(std::string(900, 'p'))}}});
        ASSERT_TRUE(p->Join("S1Town"));
        members.push_back(std::move(p));
    }
    TestPeer joiner;
    ASSERT_TRUE(joiner.SignIn(server.RoomAddress(), "joiner"));
    auto joined = joiner.Join("S1Town");
    ASSERT_TRUE(joined) << "no join reply";
    // The eight members and the joiner itself. The checks below need them in order of joining, so
    // parts that were lost, repeated or swapped would show.
    ASSERT_EQ(joined->players.size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(joined->players[i].user, "member" + std::to_string(i));
        EXPECT_EQ(joined->players[i].properties.at("Bio").As<std::string>().size(), 900u);
    }

    // Properties allowed by max_property_bytes but over what a part can carry are refused
    // with a reason, instead of making every later join fail.
    ServerConfig loose = config;
    // Far above the 1800 characters set below, so the refusal can only come from what fits in one
    // part. Each message by itself stays under maxMessageBytes.
    loose.limits.maxPropertyBytes = 8000;
    TestServer looseServer(loose);
    TestPeer big;
    ASSERT_TRUE(big.SignIn(looseServer.RoomAddress(), "big"));
    big.Send(SetProperties{{{"k0", Value(std::string(900, 'p'))}}});
    big.Send(SetProperties{{{"k1", Value(std::string(900, 'p'))}}});
    auto refused = big.WaitFor<Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::TooManyProperties);
    // The refused update leaves the player usable: it can join, and its state can still be sent to
    // the next one.
    ASSERT_TRUE(big.Join("S1Town"));
    TestPeer next;
    ASSERT_TRUE(next.SignIn(looseServer.RoomAddress(), "next"));
    auto nextJoined = next.Join("S1Town");
    ASSERT_TRUE(nextJoined);
    EXPECT_EQ(nextJoined->players.size(), 2u);
}

// ---- limits per address, log lines, channel squatting ----------------------------------------

TEST(HostileClients, OneAddressCannotTakeEveryConnection) {
    ServerConfig config = TestConfig();
    config.limits.connectionsPerAddress = 3;
    TestServer server(config);
    for (Service service : {Service::Rooms, Service::Chat}) {
        SCOPED_TRACE(service == Service::Rooms ? "rooms" : "chat");
        const HostPort address =
            service == Service::Rooms ? server.RoomAddress() : server.ChatAddress();
        // Connections from another machine (127.0.0.2) that never sign in.
        std::vector<std::unique_ptr<TestPeer>> mute;
        // Exactly fills the limit of 3. None of these signs in, so connections must be counted
        // from the moment they are made. They are kept in the vector because destroying a peer
        // would give up its place.
        for (int i = 0; i < 3; ++i) {
            auto p = std::make_unique<TestPeer>();
            p->Endpoint().BindTo({"127.0.0.2", 0});
            ASSERT_TRUE(p->Connect(address));
            mute.push_back(std::move(p));
        }
        TestPeer oneMore;
        oneMore.Endpoint().BindTo({"127.0.0.2", 0});
        // The server may turn the fourth connection away before it is established or close it
        // right after with a reason; both count as refused, and only the second has a reason to
        // compare.
        if (oneMore.Connect(address)) {
            EXPECT_EQ(oneMore.WaitClosed(), CloseReason::TooManyFromAddress);
        }
        // Another address is served.
        TestPeer honest;
        if (service == Service::Rooms) {
            EXPECT_TRUE(honest.SignIn(address, "ayse"));
        } else {
            ASSERT_TRUE(honest.Connect(address));
            honest.Send(ChatHello{"ayse", TestTicket("ayse"), "app", "1"});
            EXPECT_TRUE(honest.WaitFor<ChatWelcome>());
        }
        // Refusing the fourth must not push out one of the three that were there first.
        for (auto& p : mute) EXPECT_FALSE(p->Closed());
    }
}

TEST(HostileClients, ClientTextCannotForgeALogLine) {
    TestServer server;
    // A line break followed by text in the shape of a log entry. Written out raw, it would start a
    // line of its own.
    const std::string forged = "x\n2030-01-01T00:00:00Z rooms: forged";
    ::testing::internal::CaptureStderr();
    {
        // A refused sign-in logs the name presented; an administrator's call from a player
        // logs the method and the (verified, but chosen at sign-up) user name.
        TestPeer refused;
        ASSERT_TRUE(refused.Connect(server.RoomAddress()));
        // The ticket belongs to another user, so the sign-in fails and the forged name is logged
        // as presented.
        refused.Send(Hello{forged, TestTicket("deniz")});
        EXPECT_EQ(refused.WaitClosed(), CloseReason::AuthenticationFailed);
        TestPeer player;
        ASSERT_TRUE(player.SignIn(server.RoomAddress(), forged));
        ASSERT_TRUE(player.Join("S1Town"));
        player.Send(Instantiate{ObjectOf(1, 1), "Player4D", {}, 0, false});
        // Refused for a player, which is the second way for the name to reach the log, this time
        // after a valid sign-in.
        player.Send(Rpc{ObjectOf(1, 1), "forceToDC", {}, false});
        // Waits until the call has been handled, so its log line is written before the capture
        // ends.
        EXPECT_TRUE(Answers(player));
    }
    const std::string log = ::testing::internal::GetCapturedStderr();
    // Shows that the name was logged at all; without this, an empty log would pass the next check.
    EXPECT_NE(log.find("forged"), std::string::npos) << log;
    EXPECT_EQ(log.find("\n2030-01-01"), std::string::npos) << log;
}

TEST(HostileClients, ChannelsCannotBeSquattedByOneUserOrOneAddress) {
    ServerConfig config = TestConfig();
    // The three limits work together: a user may hold 2 channels, an address 3 and the server 6.
    // Without the limit per address, the two users' groups below would take 2 + 4 channels and
    // leave none.
    config.limits.chatChannelsPerUser = 2;
    config.limits.chatChannelsPerAddress = 3;
    config.limits.chatMaxChannels = 6;
    TestServer server(config);
    // Gives one result per requested channel, in the order asked. With no reply the list is empty,
    // which differs from every expected result.
    auto subscribe = [](TestPeer& p, std::vector<std::string> channels) {
        p.Send(Subscribe{channels, 0});
        auto s = p.WaitFor<Subscribed>();
        return s ? s->results : std::vector<bool>{};
    };
    auto first = ChatPeer(server, "ayse");
    auto second = ChatPeer(server, "ayse");
    EXPECT_EQ(subscribe(*first, {"a", "b"}), (std::vector<bool>{true, true}));
    EXPECT_EQ(subscribe(*second, {"c"}), std::vector<bool>{false}) << "the limit is the user's";
    EXPECT_EQ(subscribe(*second, {"a"}), std::vector<bool>{true}) << "one the user holds";

    // Other users from one other address hold three channels between them.
    std::vector<std::unique_ptr<TestPeer>> squatters;
    std::vector<bool> results;
    // Three users ask for two channels each, which their own limits allow, but the address gets
    // only 3 of the 6. The count is checked and not which ones succeed. The peers stay connected
    // so that they go on holding their channels.
    for (int i = 0; i < 3; ++i) {
        const std::string user = "squatter" + std::to_string(i);
        auto p = ChatPeer(server, user, "127.0.0.2");
        for (bool r : subscribe(*p, {user + "-1", user + "-2"})) results.push_back(r);
        squatters.push_back(std::move(p));
    }
    EXPECT_EQ(std::count(results.begin(), results.end(), true), 3);
    // So a channel is still there for someone elsewhere.
    auto honest = ChatPeer(server, "can", "127.0.0.3");
    // Two channels of ayse and three from the shared address make five, so the sixth is free for a
    // user from a third address.
    EXPECT_EQ(subscribe(*honest, {"Guild"}), std::vector<bool>{true});
}

}  // namespace
}  // namespace spire::rooms
