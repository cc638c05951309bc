// The room client's hold while a level loads: a long wait in the lobby of a busy town, objects
// folded away, and what happens past the hold's bounds.
#include <iostream>

#include "room_client_fixture.h"

namespace spire::rooms::client_tests {
namespace {

// Room traffic as fast as the loop allows: the walkers below send far more than a real player
// does in a second of wall-clock time.
ServerConfig BusyTownConfig() {
    ServerConfig config = testing::TestConfig();
    config.limits.messagesPerSecond = 1e9;
    config.limits.messageBurst = 1e9;
    config.limits.connectionsPerAddress = 64;  // every walker comes from 127.0.0.1
    return config;
}

// Ten minutes in the lobby; under the address sanitizer, whose decoding of each message is many
// times slower, two and a half (150,000 positions: still past what the client held before).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kLobbySeconds = 150;
#else
constexpr int kLobbySeconds = 600;
#endif

class RoomClientLobbyTest : public RoomClientTest {
  protected:
    RoomClientLobbyTest() : RoomClientTest(BusyTownConfig()) {}
};

// Walking players of the town, speaking the protocol, several on one connection (the room
// service relays every position to every other connection: fewer connections keep the test
// fast, and the client sees the same traffic). Each player is a "Player4D" with its Setup call
// buffered, sends its position 20 times a second and a change of direction as RPCSetDir.
struct Walker {
    int32_t object = 0;
    Vec3 at;
    Vec2 dir;
    int turns = 0;  // RPCSetDir calls sent
};

struct Crowd {
    std::unique_ptr<TestPeer> peer;
    int32_t actor = 0;
    std::vector<Walker> walkers;
    int32_t drops = 0;  // gold drops made
};

Crowd Gather(const HostPort& address, const std::string& user, int players, Vec3 from) {
    Crowd c;
    c.peer = std::make_unique<TestPeer>();
    EXPECT_TRUE(c.peer->SignIn(address, user));
    auto joined = c.peer->Join("S1Town");
    EXPECT_TRUE(joined);
    c.actor = joined ? joined->actor : 0;
    for (int i = 0; i < players; ++i) {
        Walker w;
        w.object = ObjectOf(c.actor, 1 + i);
        w.at = {from.x + static_cast<float>(i), from.y, 0};
        c.peer->Send(Instantiate{w.object, "Player4D", w.at, 0, false});
        c.peer->Send(Rpc{
            w.object, "Setup", {Value(user), Value(int32_t{3}), Value(w.at), Value(60.f)}, true});
        c.walkers.push_back(w);
    }
    return c;
}

TEST_F(RoomClientLobbyTest, TenMinutesInTheLobbyOfABusyTownThenEveryoneStandsWhereItIs) {
    // Ten minutes of 50 players walking at 20 updates a second, counted in messages: 600,000
    // positions, a change of direction per player a second, a gold drop every 5 seconds picked
    // up 2.5 seconds later, a connection's players leaving half-way and others coming.
    constexpr int kConnections = 10, kPlayersEach = 5;
    constexpr int kTicks = kLobbySeconds * 20;
    constexpr int kTurnEvery = 20;
    constexpr int kDropEvery = 100, kPickUpAfter = 50;
    constexpr int kSyncEvery = 5;  // ticks between waits for the server to catch up
    constexpr Vec2 kDirections[] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

    std::vector<Crowd> crowds;
    for (int i = 0; i < kConnections; ++i)
        crowds.push_back(Gather(server.RoomAddress(), "crowd" + std::to_string(i), kPlayersEach,
                                {0, static_cast<float>(i), 0}));
    ASSERT_TRUE(EnterRoom());
    ASSERT_TRUE(client->IsLevelLoading()) << "the lobby holds the room's events";
    std::vector<int32_t> leavers;
    for (const auto& w : crowds[0].walkers) leavers.push_back(w.object);

    struct Drop {
        size_t crowd;
        int32_t object;
        int pickUpTick;
    };
    std::vector<Drop> drops;
    uint64_t positionsSent = 0;
    // The crowds read what the room sends them and forget it, but for the answers to their pings.
    int64_t answered = -1;
    const auto pumpAll = [&](uint32_t waitMs = 0) {
        for (auto& c : crowds) {
            c.peer->Pump(&c == &crowds.back() ? waitMs : 0);
            for (const auto& m : c.peer->Inbox())
                if (const auto* pong = std::get_if<Pong>(&m))
                    answered = std::max(answered, pong->clientTime);
            c.peer->Inbox().clear();
        }
    };
    for (int tick = 0; tick < kTicks; ++tick) {
        if (tick == kTicks / 2) {
            // Players leave (the room cleans up their objects) and others take their place.
            crowds[0].peer->Send(LeaveRoom{});
            ASSERT_TRUE(crowds[0].peer->WaitFor<LeftRoom>());
            std::erase_if(drops, [](const Drop& d) { return d.crowd == 0; });
            crowds[0] = Gather(server.RoomAddress(), "newcomer", kPlayersEach, {-5, -5, 0});
        }
        int player = 0;
        for (auto& c : crowds) {
            for (auto& w : c.walkers) {
                if ((tick + player++) % kTurnEvery == 0) {
                    w.dir = kDirections[(w.turns + player) % 4];
                    c.peer->Endpoint().Send(Rpc{w.object, "RPCSetDir", {Value(w.dir)}, false});
                    ++w.turns;
                }
                w.at.x += w.dir.x * 0.1f;
                w.at.y += w.dir.y * 0.1f;
                c.peer->Endpoint().Send(Position{w.object, w.at, 0});
                ++positionsSent;
            }
        }
        if (tick % kDropEvery == 0 && tick + kPickUpAfter < kTicks) {
            const size_t i = static_cast<size_t>(tick / kDropEvery) % crowds.size();
            Crowd& c = crowds[i];
            const int32_t gold = ObjectOf(c.actor, 1000 + c.drops++);
            c.peer->Endpoint().Send(Instantiate{gold, "Gold", c.walkers[0].at, 0, false});
            c.peer->Endpoint().Send(Rpc{gold, "Setup", {Value(int32_t{250})}, true});
            drops.push_back({i, gold, tick + kPickUpAfter});
        }
        std::erase_if(drops, [&](const Drop& d) {
            if (d.pickUpTick != tick) return false;
            crowds[d.crowd].peer->Endpoint().Send(Rpc{d.object, "RPCDestroy", {}, true});
            return true;
        });
        for (auto& c : crowds) c.peer->Endpoint().Flush();
        if (tick % kSyncEvery == 0) {
            // The server is at most two rounds behind: what was sent before the last round's
            // ping has reached it (one socket, read in order).
            crowds.back().peer->Endpoint().Send(Ping{tick});
            crowds.back().peer->Endpoint().Flush();
            for (int pass = 0; pass < testing::kWaitPasses && answered < tick - kSyncEvery;
                 ++pass)  // watchdog
                pumpAll(10);
            ASSERT_GE(answered, tick - kSyncEvery) << "tick " << tick;
        }
        engine.Tick(0.05f);
        pumpAll();
        ASSERT_TRUE(client->InRoom()) << "tick " << tick << ": " << watcher.events.back() << " "
                                      << DisconnectCauseName(watcher.cause);
    }
    EXPECT_EQ(positionsSent, uint64_t{kConnections} * kPlayersEach * kTicks);

    // Everyone stands still now, sending its position now and then as a standing player does,
    // until the client has every call and every newest position.
    size_t expected = 0;
    for (const auto& c : crowds)
        for (const auto& w : c.walkers)
            expected += 1 + 2 + static_cast<size_t>(w.turns);  // position, creation, Setup, calls
    const auto caughtUp = [&] {
        if (client->HeldEvents().events != expected) return false;
        for (const auto& c : crowds)
            for (const auto& w : c.walkers) {
                auto held = client->HeldPosition(w.object);
                if (!held || !(held->position == w.at)) return false;
            }
        return true;
    };
    bool done = false;
    for (int round = 0; round < 2000 && !done; ++round) {  // watchdog
        for (auto& c : crowds) {
            for (auto& w : c.walkers) c.peer->Endpoint().Send(Position{w.object, w.at, 0});
            c.peer->Endpoint().Flush();
        }
        for (int i = 0; i < 10 && !done; ++i) {
            engine.Tick(0.05f);
            pumpAll();
            done = caughtUp();
        }
    }
    const HeldEventStats held = client->HeldEvents();
    ASSERT_TRUE(done) << held.events << " events held, " << expected << " expected";
    std::cout << "held in the lobby: " << held.events << " events (" << held.positions
              << " positions), " << held.bytes << " bytes; peak " << held.peakEvents << " events, "
              << held.peakBytes << " bytes; " << held.positionsReplaced << " positions replaced, "
              << held.folded << " events folded\n";
    EXPECT_EQ(held.positions, size_t{kConnections} * kPlayersEach) << "one per object";
    EXPECT_EQ(held.rejoins, 0u);
    EXPECT_EQ(held.droppedCalls, 0u);
    // Every gold drop (creation, Setup, RPCDestroy) and the leavers' players went unseen.
    EXPECT_GE(held.folded, 3u * (kTicks / kDropEvery - 2));
    EXPECT_LT(held.peakBytes, size_t{16} << 20);
    EXPECT_LT(held.peakBytes / held.peakEvents, 256u) << "bytes per held event";

    // Into the town: every player is made where it stands, with every call in its order.
    client->LoadLevel("Arena");
    ASSERT_TRUE(FramesUntil([&] { return !client->IsLevelLoading(); }));
    EXPECT_EQ(client->HeldEvents().events, 0u);
    EXPECT_EQ(client->HeldEvents().bytes, 0u);
    for (const auto& c : crowds)
        for (const auto& w : c.walkers) {
            NetworkIdentity* copy = client->Find(w.object);
            ASSERT_TRUE(copy) << w.object;
            auto* receiver = copy->GetComponent<Receiver>();
            EXPECT_EQ(receiver->createdAt, Vector3(w.at.x, w.at.y, w.at.z)) << w.object;
            EXPECT_EQ(copy->GetTransform()->Position(), receiver->createdAt);
            ASSERT_EQ(receiver->log.size(), 1u + static_cast<size_t>(w.turns)) << w.object;
            EXPECT_EQ(receiver->log.front().rfind("Setup ", 0), 0u);
            EXPECT_EQ(receiver->log.back(), "RPCSetDir " + std::to_string(w.dir.x));
        }
    for (int32_t gone : leavers) EXPECT_FALSE(client->Find(gone));
    EXPECT_FALSE(GameObject::Find("Gold")) << "every drop was picked up while held";
    EXPECT_FALSE(LogContains("which does not exist here"));
}

// Small bounds, reached by count or by memory.
struct BoundCase {
    const char* name;
    size_t maxEvents, maxBytes;
    friend void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }
};

class RoomClientHoldBoundTest : public RoomClientTest,
                                public ::testing::WithParamInterface<BoundCase> {
  protected:
    RoomClientHoldBoundTest()
        : RoomClientTest(testing::TestConfig(), [](NetworkSettings& s) {
              s.maxHeldEvents = GetParam().maxEvents;
              s.maxHeldBytes = GetParam().maxBytes;
              s.heldRejoinSpacingSeconds = 0;
          }) {}
    size_t RoomJoins() const {
        return static_cast<size_t>(
            std::count(watcher.events.begin(), watcher.events.end(), "room"));
    }
};

TEST_P(RoomClientHoldBoundTest, PastTheBoundTheRoomIsJoinedAgainForAFreshCopyOfItsState) {
    auto a = Peer("ayse");
    const int32_t gold = ObjectOf(1, 1);
    a->Send(Instantiate{gold, "Gold", {2, 3, 0}, 0, false});
    a->Send(Rpc{gold, "takeDamage", {Value(int32_t{5}), Value(int32_t{1})}, true});
    ASSERT_TRUE(EnterRoom());
    EXPECT_EQ(client->LocalPlayer()->actorNumber, 2);
    // More live calls than the bound holds, all handled by the server before the client reads.
    for (int i = 0; i < 60; ++i)
        a->Send(Rpc{gold, "takeDamage", {Value(int32_t{100 + i}), Value(int32_t{1})}, false});
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());

    ASSERT_TRUE(FramesUntil([&] { return RoomJoins() == 2 && client->InRoom(); }, {a.get()}));
    EXPECT_EQ(watcher.events,
              (std::vector<std::string>{"connected", "lobby", "room", "left room", "room"}))
        << "seen as any leave and join";
    EXPECT_EQ(client->LocalPlayer()->actorNumber, 3);
    EXPECT_EQ(client->HeldEvents().rejoins, 1u);
    EXPECT_TRUE(LogContains("joining room \"S1Town\" again for a fresh copy of its state"));
    EXPECT_TRUE(client->IsLevelLoading());

    // From the fresh copy on, live calls are held as before.
    a->Send(Rpc{gold, "takeDamage", {Value(int32_t{7}), Value(int32_t{1})}, false});
    ASSERT_TRUE(FramesUntil([&] { return client->HeldEvents().events == 3; }, {a.get()}));
    ASSERT_TRUE(EnterLevel());
    ASSERT_TRUE(client->Find(gold));
    EXPECT_EQ(client->Find(gold)->GetComponent<Receiver>()->log,
              (std::vector<std::string>{"takeDamage 5 1", "takeDamage 7 1"}))
        << "the room's state once, and what came after";
}

INSTANTIATE_TEST_SUITE_P(Bounds, RoomClientHoldBoundTest,
                         ::testing::Values(BoundCase{"Events", 40, size_t{1} << 30},
                                           BoundCase{"Bytes", 100000, 40 * 200}),
                         [](const auto& info) { return std::string(info.param.name); });

class RoomClientTightHoldTest : public RoomClientTest {
  protected:
    RoomClientTightHoldTest()
        : RoomClientTest(testing::TestConfig(), [](NetworkSettings& s) {
              s.maxHeldEvents = 40;
              s.heldRejoinSpacingSeconds = 3600;
          }) {}
};

TEST_F(RoomClientTightHoldTest, ARoomWhoseStateAloneIsPastTheBoundIsLeft) {
    auto a = Peer("ayse");
    const int32_t gold = ObjectOf(1, 1);
    a->Send(Instantiate{gold, "Gold", {}, 0, false});
    for (int i = 0; i < 50; ++i)
        a->Send(Rpc{gold, "takeDamage", {Value(int32_t{i}), Value(int32_t{1})}, true});
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());

    ASSERT_TRUE(client->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return client->IsConnectedAndReady(); }));
    client->JoinLobby("Server");
    ASSERT_TRUE(FramesUntil([&] { return client->InLobby(); }));
    client->JoinOrCreateRoom("S1Town", RoomOptions{true, 0}, "Server");
    ASSERT_TRUE(FramesUntil([&] {
        return std::count(watcher.events.begin(), watcher.events.end(), "left room") == 2;
    }));
    EXPECT_EQ(watcher.events, (std::vector<std::string>{"connected", "lobby", "room", "left room",
                                                        "room", "left room"}));
    Frames(5);
    EXPECT_EQ(client->State(), ClientState::ConnectedToMaster) << "joined again once, not more";
    EXPECT_EQ(client->HeldEvents().rejoins, 1u);
    EXPECT_TRUE(LogContains("again soon after joining the room again; leaving room \"S1Town\""));
    EXPECT_FALSE(client->IsLevelLoading());
}

TEST_F(RoomClientTest, FoldsAwayWhatNoLevelWouldSee) {
    ASSERT_TRUE(EnterRoom());
    auto a = Peer("ayse");
    const int32_t picked = ObjectOf(2, 1), kept = ObjectOf(2, 2), thrown = ObjectOf(2, 3);
    a->Send(Instantiate{picked, "Gold", {1, 0, 0}, 0, false});
    a->Send(
        Rpc{picked, "Setup", {Value("ayse"), Value(int32_t{1}), Value(Vec3{}), Value(1.f)}, true});
    a->Send(Position{picked, {4, 4, 0}, 0});
    a->Send(Rpc{picked, "RPCDestroy", {}, true});  // picked up: the drop and its events go
    // Removed unbuffered, an object stays in the room, so a call to it still comes.
    a->Send(Instantiate{thrown, "Gold", {1, 0, 0}, 0, false});
    a->Send(Rpc{thrown, "RPCDestroy", {}, false});
    a->Send(Rpc{thrown, "takeDamage", {Value(int32_t{1}), Value(int32_t{1})}, false});
    a->Send(Instantiate{kept, "Gold", {2, 0, 0}, 0, false});
    a->Send(Rpc{kept, "takeDamage", {Value(int32_t{2}), Value(int32_t{1})}, false});
    a->Send(Rpc{7, "RPCDestroy", {}, true});  // a scene object's reset stays
    a->Send(Ping{1});
    ASSERT_TRUE(a->WaitFor<Pong>());
    ASSERT_TRUE(FramesUntil([&] { return client->HeldEvents().events == 3; }, {a.get()}));
    const HeldEventStats held = client->HeldEvents();
    EXPECT_EQ(held.folded, 5u) << "creations, Setup and RPCDestroys";
    EXPECT_EQ(held.droppedCalls, 1u) << "the call after the drop was gone";
    EXPECT_EQ(held.positions, 0u);

    ASSERT_TRUE(EnterLevel());
    EXPECT_FALSE(client->Find(picked));
    EXPECT_FALSE(client->Find(thrown));
    ASSERT_TRUE(client->Find(kept));
    EXPECT_EQ(client->Find(kept)->GetComponent<Receiver>()->log,
              std::vector<std::string>{"takeDamage 2 1"});
    EXPECT_FALSE(GameObject::Find("DungeonDoor")) << "the scene object ran its RPCDestroy";
    EXPECT_TRUE(
        LogContains("1 remote calls for objects that were gone were dropped while the level"));
}

TEST_F(RoomClientTest, ALevelAskedForWhileJoiningTakesTheRoomsEvents) {
    auto a = Peer("ayse");
    const int32_t gold = ObjectOf(1, 1);
    a->Send(Instantiate{gold, "Gold", {2, 3, 0}, 0, false});
    ASSERT_TRUE(client->ConnectUsingSettings());
    ASSERT_TRUE(FramesUntil([&] { return client->IsConnectedAndReady(); }));
    ASSERT_TRUE(client->JoinOrCreateRoom("S1Town", RoomOptions{true, 0}, "Server"));
    client->LoadLevel("Arena");  // before the join's reply
    EXPECT_TRUE(client->IsLevelLoading());
    ASSERT_TRUE(FramesUntil([&] { return client->Find(gold) != nullptr; }));
    EXPECT_FALSE(client->IsLevelLoading());
    EXPECT_TRUE(client->InRoom());
}

}  // namespace
}  // namespace spire::rooms::client_tests
