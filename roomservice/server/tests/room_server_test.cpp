// The room service over real loopback connections: several protocol-level peers in one process.
#include <gtest/gtest.h>

#include <ctime>

#include "lossy_proxy.h"
#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::TestConfig;
using testing::TestPeer;
using testing::TestServer;
using testing::TestTicket;

int32_t ObjectOf(int32_t actor, int32_t n) {
    return actor * kObjectsPerActor + n;
}

std::vector<std::string> Methods(const std::vector<RpcEvent>& events) {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.method);
    return out;
}

class RoomServerTest : public ::testing::Test {
  protected:
    TestServer server;
    HostPort Address() const { return server.RoomAddress(); }

    // A signed-in peer in `room`.
    std::unique_ptr<TestPeer> Enter(const std::string& user, const std::string& room = "S1Town",
                                    bool cleanup = true, bool admin = false) {
        auto peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(peer->SignIn(Address(), user, admin)) << user;
        EXPECT_TRUE(peer->Join(room, cleanup)) << user;
        return peer;
    }
};

TEST_F(RoomServerTest, LateJoinerGetsCreationsAndBufferedCallsInOrderStampedWithTheSender) {
    auto a = Enter("ayse");
    const int32_t drop = ObjectOf(1, 1);
    a->Send(Instantiate{drop, "Gold", {3, 4, 0}, 0, false});
    a->Send(Rpc{drop, "Setup", {Value(int32_t{250})}, true});
    a->Send(Rpc{
        drop, "PopupMaker", {Value(Vec3{1, 2, 0}), Value(int32_t{5}), Value(int32_t{1})}, false});
    a->Send(Rpc{drop, "SetParent", {Value(int32_t{100001})}, true});
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());  // everything before it has been handled

    auto b = Enter("deniz");
    auto created = b->WaitFor<Instantiated>();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->object, drop);
    EXPECT_EQ(created->resource, "Gold");
    EXPECT_EQ(created->owner, 1);
    EXPECT_EQ(created->sender, 1);
    EXPECT_EQ(created->position, (Vec3{3, 4, 0}));
    auto calls = b->Drain<RpcEvent>();
    EXPECT_EQ(Methods(calls), (std::vector<std::string>{"Setup", "SetParent"}));
    for (const auto& c : calls) EXPECT_EQ(c.sender, 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0].params, std::vector<Value>{Value(int32_t{250})});

    // Live calls reach the others, not the sender.
    b->Send(Rpc{drop, "Hello", {}, false});
    auto live = a->WaitFor<RpcEvent>();
    ASSERT_TRUE(live);
    EXPECT_EQ(live->sender, 2);
    EXPECT_TRUE(b->Drain<RpcEvent>(5).empty());
}

TEST_F(RoomServerTest, CleaningOneObjectsBufferKeepsItsCreationAndOtherObjects) {
    auto a = Enter("ayse");
    const int32_t player = ObjectOf(1, 1), door = 7;  // door: a scene object
    a->Send(Instantiate{player, "Player4D", {}, 0, false});
    a->Send(Rpc{player, "RPCSetAni", {Value(int32_t{2})}, true});
    a->Send(Rpc{door, "Setup", {Value("ayse")}, true});
    a->Send(Rpc{player, "RPCSetDir", {Value(Vec2{1, 0})}, true});
    a->Send(CleanBuffer{player});
    a->Send(Rpc{player, "switchToMagicRPC", {}, true});
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());

    auto b = Enter("deniz");
    ASSERT_TRUE(b->WaitFor<Instantiated>());
    auto calls = b->Drain<RpcEvent>();
    EXPECT_EQ(Methods(calls), (std::vector<std::string>{"Setup", "switchToMagicRPC"}));
}

// The cache reaches a joiner as fast as it reads. Here the joiner reads only after part of it
// was handed over and the object's calls were dropped meanwhile: the dropped calls that had not
// left are skipped, and a call cached after the join arrives once, live, after the replay.
TEST_F(RoomServerTest, AReplayInProgressSkipsWhatWasErasedAndSendsNothingTwice) {
    ServerConfig config = TestConfig();
    config.limits.sendWindowBytes = 16 << 10;
    TestServer slow(config);
    TestPeer a;
    ASSERT_TRUE(a.SignIn(slow.RoomAddress(), "ayse"));
    ASSERT_TRUE(a.Join("S1Town"));
    const int32_t obj = ObjectOf(1, 1);
    a.Send(Instantiate{obj, "Player4D", {}, 0, false});
    for (int i = 0; i < 100; ++i) a.Send(Rpc{obj, "before", {Value(std::string(1000, 'b'))}, true});
    a.Send(Ping{1});
    ASSERT_TRUE(a.WaitFor<Pong>());

    TestPeer b;
    ASSERT_TRUE(b.SignIn(slow.RoomAddress(), "deniz"));
    b.Send(JoinLobby{"Server"});
    b.Send(JoinOrCreateRoom{"S1Town", "Server", true, 0});  // and does not read for now
    bool joined = false;
    for (int pass = 0; pass < testing::kWaitPasses && !joined; ++pass)
        slow.Inspect([&](ServerLoop& loop) { joined = loop.Rooms().Stats().players == 2; });
    ASSERT_TRUE(joined);
    a.Send(CleanBuffer{obj});
    a.Send(Rpc{obj, "after", {}, true});
    a.Send(Ping{2});
    ASSERT_TRUE(a.WaitFor<Pong>());

    ASSERT_TRUE(b.WaitFor<JoinedRoom>());
    ASSERT_TRUE(b.WaitFor<Instantiated>());
    std::vector<std::string> calls;
    while (calls.empty() || calls.back() != "after") {
        auto e = b.WaitFor<RpcEvent>();
        ASSERT_TRUE(e) << calls.size() << " calls before the watchdog";
        calls.push_back(e->method);
    }
    EXPECT_GT(calls.size(), 1u) << "part of the replay left before the drop";
    EXPECT_LT(calls.size(), 101u) << "the rest was skipped";
    EXPECT_TRUE(b.Drain<RpcEvent>(20).empty()) << "nothing twice";
    // A later joiner gets the cache as it is now.
    TestPeer c;
    ASSERT_TRUE(c.SignIn(slow.RoomAddress(), "can"));
    ASSERT_TRUE(c.Join("S1Town"));
    ASSERT_TRUE(c.WaitFor<Instantiated>());
    auto replayed = c.Drain<RpcEvent>();
    EXPECT_EQ(Methods(replayed), std::vector<std::string>{"after"});
}

TEST_F(RoomServerTest, CleanupOnLeaveRemovesTheLeaversObjectsAndEverythingCachedAboutThem) {
    for (bool cleanup : {true, false}) {
        SCOPED_TRACE(cleanup ? "clean-up on" : "clean-up off");
        const std::string room = cleanup ? "S1Tower_Floor_2" : "S1Tower_Floor_3";
        auto a = Enter("ayse", room, cleanup);
        auto b = Enter("deniz", room, cleanup);
        const int32_t aObject = ObjectOf(1, 1), bObject = ObjectOf(2, 1);
        a->Send(Instantiate{aObject, "Player4D", {}, 0, false});
        ASSERT_TRUE(b->WaitFor<Instantiated>());
        b->Send(Instantiate{bObject, "Player4D", {}, 0, false});
        b->Send(Rpc{aObject, "takeDamage", {Value(int32_t{5}), Value(bObject)}, true});
        ASSERT_TRUE(a->WaitFor<RpcEvent>());
        a->Send(Rpc{bObject, "takeTrueDamage", {Value(int32_t{1}), Value(aObject)}, true});
        ASSERT_TRUE(b->WaitFor<RpcEvent>());
        a.reset();  // leaves by disconnecting

        auto left = b->WaitFor<PlayerLeft>();
        ASSERT_TRUE(left);
        EXPECT_EQ(left->actor, 1);
        EXPECT_EQ(left->master, 2);
        EXPECT_EQ(left->removedObjects,
                  cleanup ? std::vector<int32_t>{aObject} : std::vector<int32_t>{});

        auto c = Enter("can", room, cleanup);
        auto created = c->Drain<Instantiated>();
        auto calls = c->Drain<RpcEvent>(2);
        std::vector<int32_t> objects;
        for (const auto& i : created) objects.push_back(i.object);
        if (cleanup) {
            EXPECT_EQ(objects, std::vector<int32_t>{bObject});
            // The leaver's call on an object that stays is kept: it changed it for everyone.
            EXPECT_EQ(Methods(calls), std::vector<std::string>{"takeTrueDamage"});
        } else {
            EXPECT_EQ(objects, (std::vector<int32_t>{aObject, bObject}));
            EXPECT_EQ(Methods(calls), (std::vector<std::string>{"takeDamage", "takeTrueDamage"}));
        }
    }
}

TEST_F(RoomServerTest, MasterMovesToTheLowestActorAndTakesTheRoomObjectsAlong) {
    auto a = Enter("ayse");
    auto b = Enter("deniz");
    auto c = Enter("can");
    const int32_t mob = kFirstRuntimeObject + 1;  // room-owned numbers follow the scene's
    // Room-owned creation only from the master.
    b->Send(Instantiate{kFirstRuntimeObject + 2, "Kubby", {}, 0, true});
    auto refused = b->WaitFor<Error>();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code, ErrorCode::CreationRefused);
    // Nor may a client create in another actor's range or reuse a number.
    b->Send(Instantiate{ObjectOf(3, 1), "Gold", {}, 0, false});
    EXPECT_EQ(b->WaitFor<Error>()->code, ErrorCode::CreationRefused);
    a->Send(Instantiate{mob, "Kubby", {5, 5, 0}, 0, true});
    auto mobAtB = b->WaitFor<Instantiated>();
    ASSERT_TRUE(mobAtB);
    EXPECT_EQ(mobAtB->owner, 0);
    ASSERT_TRUE(c->WaitFor<Instantiated>());
    a->Send(Instantiate{mob, "Kubby", {}, 0, true});
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::CreationRefused);

    a.reset();
    auto left = c->WaitFor<PlayerLeft>();
    ASSERT_TRUE(left);
    EXPECT_EQ(left->master, 2);
    EXPECT_TRUE(left->removedObjects.empty()) << "room objects stay with the room";

    // The new master drives the room object; the others' positions for it are dropped.
    c->Send(Position{mob, {9, 9, 0}, 0});
    b->Send(Position{mob, {1, 2, 0}, 0});
    auto positions = c->WaitFor<Positions>();
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->entries.size(), 1u);
    EXPECT_EQ(positions->entries[0], (PositionEntry{2, mob, {1, 2, 0}, 0}));
    EXPECT_TRUE(b->Drain<Positions>(10).empty());

    // A late joiner learns who the master is.
    auto d = std::make_unique<TestPeer>();
    ASSERT_TRUE(d->SignIn(Address(), "dilek"));
    auto joined = d->Join("S1Town");
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->actor, 4);
    EXPECT_EQ(joined->master, 2);
}

TEST_F(RoomServerTest, PropertiesMergeKeyByKeyAndReachLateJoiners) {
    auto a = Enter("ayse");
    auto b = Enter("deniz");
    a->Send(SetProperties{{{"BaseLevel", Value(int64_t{3})}, {"Username", Value("ayse")}}});
    a->Send(SetProperties{{{"BaseLevel", Value(int64_t{4})}}});
    auto first = b->WaitFor<PropertiesChanged>();
    auto second = b->WaitFor<PropertiesChanged>();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->actor, 1);
    EXPECT_EQ(second->changes.size(), 1u);

    auto c = Enter("can");
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());
    TestPeer d;
    ASSERT_TRUE(d.SignIn(Address(), "dilek"));
    auto joined = d.Join("S1Town");
    ASSERT_TRUE(joined);
    ASSERT_EQ(joined->players.size(), 4u);
    const PropertyTable expected{{"BaseLevel", Value(int64_t{4})}, {"Username", Value("ayse")}};
    EXPECT_EQ(joined->players[0].properties, expected);
    EXPECT_EQ(joined->players[0].user, "ayse");

    // The key limit is per player.
    ServerConfig config = TestConfig();
    config.limits.maxPropertyKeys = 2;
    TestServer small(config);
    TestPeer e;
    ASSERT_TRUE(e.SignIn(small.RoomAddress(), "emre"));
    e.Send(SetProperties{{{"a", 1}, {"b", 2}, {"c", 3}}});
    EXPECT_EQ(e.WaitFor<Error>()->code, ErrorCode::TooManyProperties);
    e.Send(SetProperties{{{"a", Value(std::string(5000, 'x'))}}});
    EXPECT_EQ(e.WaitFor<Error>()->code, ErrorCode::TooManyProperties) << "over the byte limit";
}

TEST_F(RoomServerTest, OversizedMessagesAndFloodsCloseOnlyTheOffender) {
    ServerConfig config = TestConfig();
    config.limits.maxMessageBytes = 2048;
    config.limits.messagesPerSecond = 50;
    config.limits.messageBurst = 100;
    TestServer limited(config);
    auto enter = [&](const std::string& user) {
        auto p = std::make_unique<TestPeer>();
        EXPECT_TRUE(p->SignIn(limited.RoomAddress(), user));
        EXPECT_TRUE(p->Join("S1Town"));
        return p;
    };
    auto good = enter("ayse");
    auto big = enter("deniz");
    auto flood = enter("can");
    good->Send(Instantiate{ObjectOf(1, 1), "Player4D", {}, 0, false});

    big->Send(Rpc{ObjectOf(1, 1), "RPCSetAnimTrigger", {Value(std::string(3000, 'x'))}, false});
    EXPECT_EQ(big->WaitClosed(), CloseReason::MessageTooLarge);

    for (int i = 0; i < 400; ++i)
        flood->Endpoint().Send(Rpc{ObjectOf(1, 1), "regeneration", {Value(i)}, false});
    flood->Endpoint().Flush();
    EXPECT_EQ(flood->WaitClosed(), CloseReason::RateLimited);

    // The others saw both leave, and the room still works for the well-behaved one.
    EXPECT_TRUE(good->WaitFor<PlayerLeft>([](const PlayerLeft& l) { return l.actor == 2; }));
    EXPECT_TRUE(good->WaitFor<PlayerLeft>([](const PlayerLeft& l) { return l.actor == 3; }));
    auto late = enter("dilek");
    good->Send(Rpc{ObjectOf(1, 1), "RPCSetAni", {Value(int32_t{1})}, false});
    EXPECT_TRUE(late->WaitFor<RpcEvent>([](const RpcEvent& e) { return e.method == "RPCSetAni"; }));
    EXPECT_FALSE(good->Closed());
}

// Beside the general rate, a client has an allowance for messages about the objects it
// controls (the master moving every monster of a floor), per object and up to a ceiling. Here
// the general bucket holds 40 (37 after signing in and joining) and refills at 20 a second; each
// object adds 10 a second with the same two seconds of burst, up to 60 a second in all. The
// messages go at once, far faster than either refills.
TEST_F(RoomServerTest, MessagesAboutOwnObjectsDrawOnAnAllowanceOfTheirOwn) {
    struct Case {
        const char* name;
        int objects;    // created by the sender (each from the general bucket)
        int messages;   // calls, cleans and positions at once
        bool aboutOwn;  // about its own objects, or about another player's
        bool closed;
    } cases[] = {
        {"on its own objects, within the allowance", 4, 70, true, false},
        {"past the allowance the general rate pays", 4, 100, true, false},
        {"past both", 4, 150, true, true},
        {"the allowance stops at its ceiling", 10, 200, true, true},
        {"about another player's object: the general rate alone", 4, 60, false, true},
    };
    ServerConfig config = TestConfig();
    config.limits.messagesPerSecond = 20;
    config.limits.messageBurst = 40;
    config.limits.ownedMessagesPerObject = 10;
    config.limits.ownedMessagesMax = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer limited(config);
        TestPeer other, sender;
        ASSERT_TRUE(other.SignIn(limited.RoomAddress(), "deniz"));
        ASSERT_TRUE(other.Join("S1Tower_Floor_1"));
        other.Send(Instantiate{ObjectOf(1, 1), "Player4D", {}, 0, false});
        other.Send(Ping{1});
        ASSERT_TRUE(other.WaitFor<Pong>()) << "its object is there before the sender's calls";
        ASSERT_TRUE(sender.SignIn(limited.RoomAddress(), "ayse"));
        ASSERT_TRUE(sender.Join("S1Tower_Floor_1"));
        for (int i = 1; i <= c.objects; ++i)
            sender.Endpoint().Send(Instantiate{ObjectOf(2, i), "Slime", {}, 0, false});
        for (int i = 0; i < c.messages; ++i) {
            const int32_t object = c.aboutOwn ? ObjectOf(2, 1 + i % c.objects) : ObjectOf(1, 1);
            if (i % 3 == 2 && c.aboutOwn)
                sender.Endpoint().Send(CleanBuffer{object});
            else
                sender.Endpoint().Send(Rpc{object, "RPCSetDir", {Value(i)}, true});
        }
        if (!c.closed)  // positions too, where nothing is meant to be refused
            for (int i = 0; i < 10; ++i)
                sender.Endpoint().Send(Position{ObjectOf(2, 1), {float(i), 0, 0}, 0});
        sender.Endpoint().Send(Ping{7});
        sender.Endpoint().Flush();
        if (c.closed) {
            EXPECT_EQ(sender.WaitClosed(), CloseReason::RateLimited);
        } else {
            EXPECT_TRUE(sender.WaitFor<Pong>()) << "everything before the ping was taken";
            EXPECT_FALSE(sender.Closed());
        }
    }
}

// Sends are handed to ENet at the end of a pass. Here one pass relays a call to three peers, one
// of which is then closed for a limit and one of which vanishes: the closed one still gets the
// call and the reason before its connection ends, and the one that stayed gets it all.
TEST_F(RoomServerTest, WhatAPassQueuedSurvivesACloseAndAVanishingReceiver) {
    ServerConfig config = TestConfig();
    config.limits.maxMessageBytes = 2048;
    TestServer limited(config);
    auto enter = [&](const std::string& user) {
        auto p = std::make_unique<TestPeer>();
        EXPECT_TRUE(p->SignIn(limited.RoomAddress(), user));
        EXPECT_TRUE(p->Join("S1Town"));
        return p;
    };
    auto a = enter("ayse");
    auto b = enter("deniz");
    auto big = enter("can");
    auto gone = enter("dilek");
    const int32_t obj = ObjectOf(1, 1);
    a->Send(Instantiate{obj, "Player4D", {}, 0, false});
    for (TestPeer* p : {b.get(), big.get(), gone.get()}) ASSERT_TRUE(p->WaitFor<Instantiated>());

    // Everything below reaches the server between two passes, so one pass handles it all.
    limited.Inspect([&](ServerLoop&) {
        a->Send(Rpc{obj, "RPCSetAni", {Value(int32_t{1})}, false});
        big->Send(Rpc{obj, "RPCSetAnimTrigger", {Value(std::string(3000, 'x'))}, false});
        gone->Endpoint().DisconnectNow();
    });

    EXPECT_EQ(big->WaitClosed(), CloseReason::MessageTooLarge);
    std::vector<std::string> seen;
    for (const Message& m : big->Inbox()) {
        if (auto* r = std::get_if<RpcEvent>(&m)) seen.push_back(r->method);
        if (auto* e = std::get_if<Error>(&m); e && e->code == ErrorCode::Closing)
            seen.push_back("closing");
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"RPCSetAni", "closing"}));

    auto call = b->WaitFor<RpcEvent>();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->sender, 1);
    EXPECT_TRUE(b->WaitFor<PlayerLeft>([](const PlayerLeft& l) { return l.actor == 3; }));
    EXPECT_TRUE(b->WaitFor<PlayerLeft>([](const PlayerLeft& l) { return l.actor == 4; }));
    EXPECT_FALSE(b->Closed());
}

TEST_F(RoomServerTest, BadRequestsGetAnErrorAndKeepTheConnection) {
    auto a = Enter("ayse");
    const std::vector<uint8_t> garbage = {0xde, 0xad, 0xbe, 0xef};
    ASSERT_TRUE(a->Endpoint().SendRaw(garbage, kReliableChannel, true));
    a->Endpoint().Flush();
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::BadRequest);
    a->Send(Rpc{ObjectOf(1, 77), "takeDamage", {}, true});  // unknown object: not cached
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::BadRequest);
    a->Send(Welcome{"x", true});  // a server message from a client
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::BadRequest);
    a->Send(JoinOrCreateRoom{"S1Town", "Server", true, 0});
    EXPECT_EQ(a->WaitFor<JoinFailed>()->code, ErrorCode::AlreadyInRoom);
    TestPeer outside;
    ASSERT_TRUE(outside.SignIn(Address(), "deniz"));
    outside.Send(JoinOrCreateRoom{std::string(100, 'r'), "Server", true, 0});
    EXPECT_EQ(outside.WaitFor<JoinFailed>()->code, ErrorCode::NameTooLong);
    outside.Send(Rpc{ObjectOf(2, 1), "takeDamage", {}, true});
    EXPECT_EQ(outside.WaitFor<Error>()->code, ErrorCode::NotInRoom);
    a->Send(Ping{42});
    auto pong = a->WaitFor<Pong>();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->clientTime, 42);
    EXPECT_FALSE(a->Closed());
}

TEST_F(RoomServerTest, InsecureDevelopmentModeBelievesTheUserNameButGrantsNoAdmin) {
    ServerConfig config = TestConfig();
    config.insecureDev = true;
    config.secret.reset();
    TestServer dev(config);
    TestPeer peer;
    ASSERT_TRUE(peer.SignInWith(dev.RoomAddress(), "anyone", ""));
    TestPeer other;
    ASSERT_TRUE(other.SignInWith(dev.RoomAddress(), "gm", "v1.forged"));
    ASSERT_TRUE(peer.Join("S1Town"));
    ASSERT_TRUE(other.Join("S1Town"));
    const int32_t obj = 2 * kObjectsPerActor + 1;
    other.Send(Instantiate{obj, "Player4D", {}, 0, false});
    other.Send(Rpc{obj, "forceToDC", {Value("")}, false});
    other.Send(Rpc{obj, "lvlUp", {}, false});
    auto call = peer.WaitFor<RpcEvent>();
    ASSERT_TRUE(call);
    EXPECT_EQ(call->method, "lvlUp");
}

TEST_F(RoomServerTest, SilentConnectionsAreClosed) {
    ServerConfig config = TestConfig();
    config.limits.helloTimeoutSeconds = 1;
    config.limits.idleTimeoutSeconds = 1;
    TestServer strict(config);
    TestPeer mute;
    ASSERT_TRUE(mute.Connect(strict.RoomAddress()));
    TestPeer idle;
    ASSERT_TRUE(idle.SignIn(strict.RoomAddress(), "ayse"));
    EXPECT_EQ(mute.WaitClosed(), CloseReason::AuthenticationFailed);
    EXPECT_EQ(idle.WaitClosed(), CloseReason::IdleTimeout);
}

TEST_F(RoomServerTest, RoomLimitsAndTheRoomList) {
    ServerConfig config = TestConfig();
    config.limits.playersPerRoom = 2;
    config.limits.bufferedEventsPerRoom = 2;
    TestServer limited(config);
    auto enter = [&](const std::string& user, const std::string& room) {
        auto p = std::make_unique<TestPeer>();
        EXPECT_TRUE(p->SignIn(limited.RoomAddress(), user));
        return std::make_pair(std::move(p), room);
    };
    auto [a, roomA] = enter("ayse", "S1Town");
    ASSERT_TRUE(a->Join(roomA));
    auto [b, roomB] = enter("deniz", "S1Town");
    ASSERT_TRUE(b->Join(roomB));
    auto [c, roomC] = enter("can", "S1Town");
    c->Send(JoinOrCreateRoom{"S1Town", "Server", true, 0});
    EXPECT_EQ(c->WaitFor<JoinFailed>()->code, ErrorCode::RoomFull);
    c->Send(JoinOrCreateRoom{"S1Dungeon_can_7_2_48213", "Server", true, 0});
    ASSERT_TRUE(c->WaitFor<JoinedRoom>());

    // Over the cache limit a call is still relayed but not kept.
    const int32_t obj = ObjectOf(1, 1);
    a->Send(Instantiate{obj, "Player4D", {}, 0, false});
    a->Send(Rpc{obj, "one", {}, true});
    a->Send(Rpc{obj, "two", {}, true});
    EXPECT_EQ(a->WaitFor<Error>()->code, ErrorCode::CacheFull);
    EXPECT_EQ(Methods(b->Drain<RpcEvent>()), (std::vector<std::string>{"one", "two"}));

    // The list of a lobby, whole or filtered by the exact name.
    TestPeer lister;
    ASSERT_TRUE(lister.SignIn(limited.RoomAddress(), "lister"));
    lister.Send(RoomListRequest{"Server", "S1Dungeon_can_7_2_48213"});
    auto one = lister.WaitFor<RoomList>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->rooms, (std::vector<RoomSummary>{{"S1Dungeon_can_7_2_48213", 1, 2}}));
    lister.Send(RoomListRequest{"Server", "S1Dungeon_can"});
    EXPECT_TRUE(lister.WaitFor<RoomList>()->rooms.empty()) << "no prefix matching";
    lister.Send(RoomListRequest{"Server", ""});
    EXPECT_EQ(lister.WaitFor<RoomList>()->rooms.size(), 2u);
    lister.Send(RoomListRequest{"Other", ""});
    EXPECT_TRUE(lister.WaitFor<RoomList>()->rooms.empty());
}

TEST_F(RoomServerTest, ReliableCallsStayCompleteAndInOrderUnderPacketLoss) {
    // Retransmissions come in bursts; the rate limit is not what this test is about.
    ServerConfig config = TestConfig();
    config.limits.messagesPerSecond = 5000;
    config.limits.messageBurst = 5000;
    TestServer lossy(config);
    testing::LossyProxy lossyA(lossy.RoomAddress(), 0.2, 1);
    testing::LossyProxy lossyB(lossy.RoomAddress(), 0.2, 2);
    auto enterVia = [](const HostPort& address, const std::string& user) {
        auto p = std::make_unique<TestPeer>();
        EXPECT_TRUE(p->SignIn(address, user));
        EXPECT_TRUE(p->Join("S1Town"));
        return p;
    };
    auto a = enterVia(lossyA.Address(), "ayse");
    auto b = enterVia(lossyB.Address(), "deniz");
    const int32_t obj = ObjectOf(1, 1);
    a->Send(Instantiate{obj, "Player4D", {}, 0, false});
    constexpr int kCalls = 150;
    for (int i = 0; i < kCalls; ++i) {
        a->Send(Rpc{obj, "regeneration", {Value(int32_t{i})}, (i % 2) == 0});
        a->Send(Position{obj, {static_cast<float>(i), 0, 0}, 0});
        if (i % 10 == 0) a->Pump(5);
    }
    std::vector<int32_t> seen;
    for (int pass = 0; pass < 3000 && seen.size() < kCalls; ++pass) {
        a->Pump(1);
        for (auto& e : b->Drain<RpcEvent>(1)) seen.push_back(e.params.at(0).As<int32_t>());
    }
    ASSERT_EQ(seen.size(), static_cast<size_t>(kCalls));
    for (int i = 0; i < kCalls; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_GT(lossyA.Dropped() + lossyB.Dropped(), 0u);
    // A late joiner gets exactly the buffered half, in order.
    auto c = enterVia(lossy.RoomAddress(), "can");
    std::vector<int32_t> replayed;
    for (auto& e : c->Drain<RpcEvent>(30)) replayed.push_back(e.params.at(0).As<int32_t>());
    ASSERT_EQ(replayed.size(), static_cast<size_t>(kCalls / 2));
    for (int i = 0; i < kCalls / 2; ++i) EXPECT_EQ(replayed[i], 2 * i);
}

}  // namespace
}  // namespace spire::rooms
