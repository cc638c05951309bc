// Several room services sharing one room directory in a real redis-server: redirects to the
// hosting process, new rooms on the least loaded one, races for one name, a process that
// stopped beating, Redis restarted, and room lists across processes.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "cluster/redis_client.h"
#include "cluster/room_directory.h"
#include "redis_server.h"
#include "test_server.h"
#include "testsupport/loopback_http_server.h"

namespace spire::rooms {
namespace {

using cluster::RedisClient;
using cluster::RedisReply;
using testing::RedisServer;
using testing::TestPeer;
using testing::TestServer;

// Polls `condition` every 10 ms for up to 30 s (a watchdog, not a timing).
template <typename F>
bool Eventually(F condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Id(const TestServer& server) {
    return "127.0.0.1:" + std::to_string(server.RoomAddress().port);
}

class ClusterTest : public ::testing::Test {
  protected:
    RedisServer redis;
    RedisClient inspector{{redis.Address(), 2, 0.05}};

    ServerConfig Config() const {
        ServerConfig config = testing::TestConfig();
        config.cluster.redis = redis.Address();
        // Heartbeats often, so the tests wait little; a process is taken for dead only after
        // 2.5 missed beats (1.25 s), far longer than a pass of a test server takes.
        config.cluster.heartbeatSeconds = 0.5;
        config.cluster.directoryExpirySeconds = 5;
        config.limits.connectionsPerAddress = 200;  // every peer comes from loopback
        return config;
    }
    std::unique_ptr<TestServer> Server() { return std::make_unique<TestServer>(Config()); }

    // Until every server's directory sees all the others.
    bool Meet(const std::vector<TestServer*>& servers) {
        return Eventually([&] {
            for (TestServer* s : servers) {
                size_t peers = 0;
                s->Inspect([&](ServerLoop& loop) {
                    if (auto* d = loop.Rooms().Directory()) peers = d->Peers().size();
                });
                if (peers != servers.size() - 1) return false;
            }
            return true;
        });
    }
    std::string Owner(const std::string& room) {
        auto reply = inspector.Command({"GET", "spire:rooms:room:" + room});
        return reply && reply->type == RedisReply::Type::String ? reply->text : "";
    }
};

std::unique_ptr<TestPeer> SignedIn(const TestServer& server, const std::string& user) {
    auto peer = std::make_unique<TestPeer>();
    EXPECT_TRUE(peer->SignIn(server.RoomAddress(), user));
    return peer;
}

// Asks to join, following redirects as the room client does: the peer it ended on (a new
// one after a redirect) and its join reply.
struct Landed {
    std::unique_ptr<TestPeer> peer;
    std::optional<JoinedRoom> joined;
    int redirects = 0;
    std::string address;
};
enum class Asked { No, Already };
Landed JoinFollowing(std::unique_ptr<TestPeer> peer, const std::string& user,
                     const std::string& room, bool redirected = false, Asked asked = Asked::No) {
    Landed out;
    out.peer = std::move(peer);
    for (int hop = 0; hop < 4; ++hop) {
        if (hop > 0 || asked == Asked::No)
            out.peer->Send(JoinOrCreateRoom{room, "Server", true, 0, redirected});
        for (int pass = 0; pass < testing::kWaitPasses; ++pass) {
            for (Message& m : out.peer->Inbox()) {
                if (auto* j = std::get_if<JoinedRoom>(&m)) out.joined = *j;
                if (auto* r = std::get_if<Redirect>(&m)) out.address = r->address;
            }
            if (out.joined || !out.address.empty() || out.peer->Closed()) break;
            out.peer->Pump(10);
        }
        if (out.joined || out.address.empty()) return out;
        auto target = ParseHostPort(out.address);
        EXPECT_TRUE(target) << out.address;
        if (!target) return out;
        ++out.redirects;
        out.peer = std::make_unique<TestPeer>();
        EXPECT_TRUE(out.peer->SignIn(*target, user));
        out.address.clear();
        redirected = true;
    }
    return out;
}

TEST_F(ClusterTest, AJoinOfARoomHostedElsewhereIsRedirectedThere) {
    auto a = Server(), b = Server();
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    // "redirected": b hosts the new room whatever the loads are.
    Landed host = JoinFollowing(SignedIn(*b, "ayse"), "ayse", "S1Town", true);
    ASSERT_TRUE(host.joined);
    EXPECT_EQ(host.redirects, 0);
    EXPECT_EQ(Owner("S1Town"), Id(*b));

    Landed guest = JoinFollowing(SignedIn(*a, "deniz"), "deniz", "S1Town");
    ASSERT_TRUE(guest.joined);
    EXPECT_EQ(guest.redirects, 1);
    EXPECT_EQ(guest.joined->room, "S1Town");
    EXPECT_EQ(guest.joined->players.size(), 2u);
    auto joined = host.peer->WaitFor<PlayerJoined>();
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->player.user, "deniz");
    a->Inspect([](ServerLoop& loop) { EXPECT_EQ(loop.Rooms().Stats().rooms, 0u); });

    // The process it came from lists the room, with its players, once its view is fresh.
    auto lister = SignedIn(*a, "ece");
    lister->Send(JoinLobby{"Server"});
    ASSERT_TRUE(lister->WaitFor<JoinedLobby>());
    EXPECT_TRUE(Eventually([&] {
        lister->Send(RoomListRequest{"Server", ""});
        auto list = lister->WaitFor<RoomList>();
        return list && list->rooms == std::vector<RoomSummary>{{"S1Town", 2, 100}};
    }));
    lister->Send(RoomListRequest{"Server", "S1Town"});
    auto one = lister->WaitFor<RoomList>();
    ASSERT_TRUE(one);
    EXPECT_EQ(one->rooms.size(), 1u);
    lister->Send(RoomListRequest{"Other", ""});
    auto other = lister->WaitFor<RoomList>();
    ASSERT_TRUE(other);
    EXPECT_TRUE(other->rooms.empty());

    // The last player gone, the name is free again; a process that stops leaves at once.
    host.peer.reset();
    guest.peer.reset();
    EXPECT_TRUE(Eventually([&] { return Owner("S1Town").empty(); }));
    const std::string gone = Id(*b);
    ASSERT_FALSE(redis.Get("spire:rooms:process:" + gone).empty());
    b.reset();
    EXPECT_TRUE(redis.Get("spire:rooms:process:" + gone).empty());
}

TEST_F(ClusterTest, APlayerSentOnToAnotherProcessIsNotReportedAsLeaving) {
    spire::testing::LoopbackHttpServer gameService;
    std::mutex mutex;
    std::vector<std::string> notices;
    gameService.SetHandler([&](const std::string& target) {
        std::lock_guard lock(mutex);
        notices.push_back(target);
        return spire::testing::CannedReply{};
    });
    // By the user's name in base64url, as the notice carries it.
    auto heard = [&](const std::string& encoded) {
        std::lock_guard lock(mutex);
        return std::any_of(notices.begin(), notices.end(), [&](const std::string& n) {
            return n.find("offline1." + encoded + ".") != std::string::npos;
        });
    };
    ServerConfig config = Config();
    config.gameService.address = gameService.Url();
    auto a = std::make_unique<TestServer>(config), b = std::make_unique<TestServer>(config);
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    Landed host = JoinFollowing(SignedIn(*b, "ayse"), "ayse", "S1Town", true);
    ASSERT_TRUE(host.joined);
    Landed moved = JoinFollowing(SignedIn(*a, "deniz"), "deniz", "S1Town");
    ASSERT_TRUE(moved.joined);
    ASSERT_EQ(moved.redirects, 1);
    ASSERT_TRUE(Eventually([&] {
        int connections = -1;
        a->Inspect([&](ServerLoop& loop) { connections = loop.Players().Connections("deniz"); });
        return connections == 0;
    }));
    // A player who really leaves a: its notice comes after any a would have sent for deniz.
    SignedIn(*a, "ece").reset();
    ASSERT_TRUE(Eventually([&] { return heard("ZWNl"); }));
    EXPECT_FALSE(heard("ZGVuaXo"));
    // Leaving b, where it is now, is the leave.
    moved.peer.reset();
    EXPECT_TRUE(Eventually([&] { return heard("ZGVuaXo"); }));
}

TEST_F(ClusterTest, ANewRoomGoesToTheLeastLoadedProcess) {
    ServerConfig strict = Config();
    strict.cluster.loadSlackPlayers = 0;
    auto a = std::make_unique<TestServer>(strict), b = std::make_unique<TestServer>(strict);
    std::vector<Landed> crowd;
    for (int i = 0; i < 3; ++i) {
        const std::string user = "crowd" + std::to_string(i);
        crowd.push_back(JoinFollowing(SignedIn(*a, user), user, "Crowd", true));
        ASSERT_TRUE(crowd.back().joined);
    }
    // Until a has beaten with the crowd in its load, and seen b at that beat.
    ASSERT_TRUE(Eventually([&] {
        cluster::ProcessRecord record;
        if (!cluster::DecodeRecord(redis.Get("spire:rooms:process:" + Id(*a)), record) ||
            record.load != 3)
            return false;
        std::vector<std::string> peers;
        a->Inspect([&](ServerLoop& loop) { peers = loop.Rooms().Directory()->Peers(); });
        return peers == std::vector<std::string>{Id(*b)};
    }));
    Landed joiner = JoinFollowing(SignedIn(*a, "deniz"), "deniz", "Dungeon1");
    ASSERT_TRUE(joiner.joined);
    EXPECT_EQ(joiner.redirects, 1);
    EXPECT_EQ(Owner("Dungeon1"), Id(*b));
    b->Inspect([](ServerLoop& loop) { EXPECT_EQ(loop.Rooms().Stats().rooms, 1u); });
}

TEST_F(ClusterTest, NewRoomsSpreadOverProcessesOfEqualLoad) {
    auto a = Server(), b = Server();
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    // All asked of one process; by their names, they go to both.
    std::map<std::string, int> owners;
    std::vector<Landed> players;
    for (int i = 0; i < 40; ++i) {
        const std::string room = "Field" + std::to_string(i), user = "p" + std::to_string(i);
        players.push_back(JoinFollowing(SignedIn(*a, user), user, room));
        ASSERT_TRUE(players.back().joined) << room;
        ++owners[Owner(room)];
    }
    EXPECT_EQ(owners.size(), 2u);
    for (const auto& [owner, rooms] : owners) EXPECT_GE(rooms, 5) << owner;
}

TEST_F(ClusterTest, TwoProcessesCreatingOneNameAtOnceMeetInOneRoom) {
    auto a = Server(), b = Server();
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    // Both claim at once (each told to host it): one wins the name, the other sends its client
    // there. Several names, so that either may win.
    for (int round = 0; round < 8; ++round) {
        const std::string room = "Race" + std::to_string(round);
        auto p = SignedIn(*a, "ayse"), q = SignedIn(*b, "deniz");
        p->Send(JoinOrCreateRoom{room, "Server", true, 0, true});
        q->Send(JoinOrCreateRoom{room, "Server", true, 0, true});
        Landed first = JoinFollowing(std::move(p), "ayse", room, true, Asked::Already);
        Landed second = JoinFollowing(std::move(q), "deniz", room, true, Asked::Already);
        ASSERT_TRUE(first.joined && second.joined) << room;
        EXPECT_EQ(first.redirects + second.redirects, 1) << room;
        size_t rooms = 0, players = 0;
        for (TestServer* s : {a.get(), b.get()})
            s->Inspect([&](ServerLoop& loop) {
                rooms += loop.Rooms().Stats().rooms;
                players += loop.Rooms().Stats().players;
            });
        EXPECT_EQ(rooms, 1u) << room;
        EXPECT_EQ(players, 2u) << room;
        const std::string owner = Owner(room);
        EXPECT_TRUE(owner == Id(*a) || owner == Id(*b)) << owner;
    }
}

TEST_F(ClusterTest, ARoomOfAProcessThatStoppedBeatingIsMadeAnew) {
    auto a = Server();
    // A process that registered a room and then died: its claim outlives its record.
    ASSERT_TRUE(
        inspector.Command({"SET", "spire:rooms:room:S1Town", "127.0.0.1:1", "PX", "60000"}));
    Landed joiner = JoinFollowing(SignedIn(*a, "deniz"), "deniz", "S1Town");
    ASSERT_TRUE(joiner.joined);
    EXPECT_EQ(joiner.redirects, 0);
    EXPECT_EQ(joiner.joined->players.size(), 1u);
    EXPECT_EQ(Owner("S1Town"), Id(*a));
}

TEST_F(ClusterTest, AfterARedisRestartProcessesRegisterAgainAndServeMeanwhile) {
    auto a = Server(), b = Server();
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    Landed p = JoinFollowing(SignedIn(*a, "ayse"), "ayse", "S1Town", true);
    Landed q = JoinFollowing(SignedIn(*b, "deniz"), "deniz", "S1Town");
    ASSERT_TRUE(p.joined && q.joined);
    ASSERT_EQ(Owner("S1Town"), Id(*a));

    redis.Kill();
    // The room goes on without Redis.
    p.peer->Send(Rpc{7, "notify", {Value("while down")}, false});
    auto heard = q.peer->WaitFor<RpcEvent>();
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->params.at(0), Value("while down"));
    // A join on a process meanwhile is served there (unlisted until Redis is back).
    Landed lonely = JoinFollowing(SignedIn(*b, "ece"), "ece", "Cave");
    ASSERT_TRUE(lonely.joined);
    EXPECT_EQ(lonely.redirects, 0);

    redis.Start();  // empty: nothing was saved
    EXPECT_TRUE(Eventually([&] { return Owner("S1Town") == Id(*a); }));
    EXPECT_TRUE(Eventually([&] { return Owner("Cave") == Id(*b); }));
    ASSERT_TRUE(Meet({a.get(), b.get()}));
    auto processes = inspector.Command({"SMEMBERS", "spire:rooms:processes"});
    ASSERT_TRUE(processes);
    EXPECT_EQ(processes->elements.size(), 2u);
    // And joins find the rooms where they are again.
    Landed late = JoinFollowing(SignedIn(*b, "fatma"), "fatma", "S1Town");
    ASSERT_TRUE(late.joined);
    EXPECT_EQ(late.redirects, 1);
    EXPECT_EQ(late.joined->players.size(), 3u);
    q.peer->Send(Rpc{7, "notify", {Value("after")}, false});
    EXPECT_TRUE(p.peer->WaitFor<RpcEvent>());
}

TEST(RoomDirectoryRecord, RoundTripsAnyBytesAndRefusesDamage) {
    cluster::ProcessRecord record{42,
                                  {{"plain", "Server", 3, 20},
                                   {std::string("a,b:1\0x", 7), "lob:by,", 0, 100},
                                   {"", "", 1, 1}}};
    const std::string text = cluster::EncodeRecord(record);
    cluster::ProcessRecord back;
    ASSERT_TRUE(cluster::DecodeRecord(text, back));
    EXPECT_EQ(back.load, 42);
    EXPECT_EQ(back.rooms, record.rooms);
    const std::string damaged[] = {"",         "junk", text.substr(0, text.size() - 1),
                                   text + "x", "2:1,", "1:1,1:5,9:999999999,"};
    for (const std::string& d : damaged) EXPECT_FALSE(cluster::DecodeRecord(d, back)) << d;
}

}  // namespace
}  // namespace spire::rooms
