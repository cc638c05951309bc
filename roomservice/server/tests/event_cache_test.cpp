// The room's event cache as objects come and go: a buffered removal (RPCDestroy) folds what the
// cache holds about its object, so a room where projectiles and drops are made and removed all
// the time keeps a cache of what is there now, not of everything that ever was. Driven through
// the service's in-process connections: every pass is deterministic and an hour of fighting
// takes a moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "rooms/server/room_server.h"
#include "test_server.h"

namespace spire::rooms {
namespace {

using testing::TestConfig;
using testing::TestTicket;

int32_t ObjectOf(int32_t actor, int32_t n) {
    return actor * kObjectsPerActor + n;
}

constexpr int32_t kMonster = kFirstRuntimeObject + 1;  // room-owned
constexpr int32_t kDoor = 7, kOtherDoor = 8;           // scene objects

// One room of the service, its members connected in process. What each one receives waits in its
// inbox, decoded when taken.
class LocalRoom {
  public:
    explicit LocalRoom(ServerConfig config = Config()) : m_server(config) {
        m_server.SetLocalSink([this](uint32_t session, uint8_t, std::span<const uint8_t> bytes) {
            m_inbox[session].emplace_back(bytes.begin(), bytes.end());
        });
    }
    static ServerConfig Config() {
        ServerConfig config = TestConfig();
        // The fights below send far faster than anyone plays; the rate is not what they test.
        config.limits.messagesPerSecond = 100000;
        config.limits.messageBurst = 1000000;
        return config;
    }

    // A member of "S1Tower_Floor_3"; returns its session (the actors are 1, 2, ... in order).
    uint32_t Enter(const std::string& user) {
        const uint32_t session = m_server.ConnectLocal();
        Receive(session, Hello{user, TestTicket(user)});
        Receive(session, JoinOrCreateRoom{"S1Tower_Floor_3", "Server", true, 0});
        m_server.EndLocalPass();
        return session;
    }
    // Handled now; what it makes leaves at the end of the pass.
    void Receive(uint32_t session, const Message& m) { m_server.ReceiveLocal(session, Encode(m)); }
    void Send(uint32_t session, const Message& m) {
        Receive(session, m);
        m_server.EndLocalPass();
    }
    void EndPass() { m_server.EndLocalPass(); }

    std::vector<Message> Take(uint32_t session) {
        std::vector<Message> out;
        for (const auto& bytes : std::exchange(m_inbox[session], {})) out.push_back(Decode(bytes));
        return out;
    }
    // Errors of this code in what arrived; the rest is dropped.
    size_t TakeErrors(uint32_t session, ErrorCode code) {
        size_t n = 0;
        for (const Message& m : Take(session))
            if (const auto* e = std::get_if<Error>(&m); e && e->code == code) ++n;
        return n;
    }
    void Discard(uint32_t session) { m_inbox[session].clear(); }
    RoomStats Stats() const { return m_server.Stats(); }

    // What a late joiner is given: every object event of its replay as "object method" (a
    // creation as "object +resource"), in order.
    std::vector<std::string> Replay() {
        const uint32_t joiner = Enter("late" + std::to_string(++m_joiners));
        std::vector<std::string> out;
        for (const Message& m : Take(joiner)) {
            if (const auto* i = std::get_if<Instantiated>(&m))
                out.push_back(std::to_string(i->object) + " +" + i->resource);
            else if (const auto* r = std::get_if<RpcEvent>(&m))
                out.push_back(std::to_string(r->object) + " " + r->method);
        }
        m_server.DisconnectLocal(joiner);
        m_server.EndLocalPass();
        return out;
    }

  private:
    RoomServer m_server;
    std::map<uint32_t, std::vector<std::vector<uint8_t>>> m_inbox;
    int m_joiners = 0;
};

std::vector<std::string> Calls(const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const Message& m : messages)
        if (const auto* r = std::get_if<RpcEvent>(&m))
            out.push_back(std::to_string(r->object) + " " + r->method);
    return out;
}

std::string Event(int32_t object, const std::string& what) {
    return std::to_string(object) + " " + what;
}

// Whoever removes it, a run-time object's removal takes its creation and every cached event about
// it out of the cache, and the budget they used: a joiner never hears of the object. The members
// are told as before; the other objects' events stay, in order; the object is gone from the room,
// so a late call to it is refused and cached nowhere.
TEST(EventCache, ARemovedRunTimeObjectLeavesNothingOfItInTheCache) {
    struct Case {
        const char* what;
        int32_t object;
        const char* resource;
        int creator, remover;  // 1: the master, 2: the other member
    };
    const Case cases[] = {
        {"a projectile removed by its owner", ObjectOf(1, 2), "Dist_AutoAttack_1", 1, 1},
        {"a gold drop picked up by another player", ObjectOf(1, 2), "Gold", 1, 2},
        {"a room-owned object", kMonster + 1, "Kubby", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LocalRoom room;
        const uint32_t a = room.Enter("ayse"), b = room.Enter("deniz");
        const uint32_t session[] = {0, a, b};
        const int32_t player = ObjectOf(1, 1), gold = ObjectOf(2, 1);
        room.Send(a, Instantiate{player, "Player4D", {}, 0, false});
        room.Send(b, Instantiate{gold, "Gold", {}, 0, false});
        const RoomStats before = room.Stats();

        const uint32_t creator = session[c.creator], remover = session[c.remover];
        room.Receive(creator,
                     Instantiate{c.object, c.resource, {1, 2, 0}, 0, c.object < kObjectsPerActor});
        room.Receive(creator, Rpc{c.object, "Setup", {Value(int32_t{250})}, true});
        room.Receive(b, Rpc{gold, "Setup", {Value(int32_t{9})}, true});
        room.Receive(a, Rpc{c.object, "SetParent", {Value(player)}, true});
        room.Receive(a, Rpc{player, "RPCSetAnimAttack", {}, true});
        room.Receive(b, Rpc{c.object, "takeDamage", {Value(int32_t{3}), Value(gold)}, true});
        room.Receive(a, Position{c.object, {2, 2, 0}, 0});
        room.Receive(remover, Rpc{c.object, "RPCDestroy", {}, true});
        room.EndPass();
        const uint32_t other = remover == a ? b : a;
        const std::vector<std::string> told = Calls(room.Take(other));
        ASSERT_FALSE(told.empty());
        EXPECT_EQ(told.back(), Event(c.object, "RPCDestroy")) << "the members are told";
        room.Take(remover);
        const RoomStats after = room.Stats();
        EXPECT_EQ(after.cachedEvents, before.cachedEvents + 2) << "the two calls on others";
        EXPECT_EQ(after.objects, before.objects);

        EXPECT_EQ(room.Replay(), (std::vector<std::string>{
                                     Event(player, "+Player4D"),
                                     Event(gold, "+Gold"),
                                     Event(gold, "Setup"),
                                     Event(player, "RPCSetAnimAttack"),
                                 }));
        // Later calls and positions of it are refused, as for any unknown object.
        room.Send(b, Rpc{c.object, "RPCDestroy", {}, true});
        room.Send(a, Rpc{c.object, "Setup", {}, true});
        EXPECT_EQ(room.TakeErrors(b, ErrorCode::BadRequest), 1u);
        EXPECT_EQ(room.TakeErrors(a, ErrorCode::BadRequest), 1u);
        room.Send(creator, Position{c.object, {3, 3, 0}, 0});
        for (const Message& m : room.Take(remover == creator ? other : remover))
            EXPECT_FALSE(std::holds_alternative<Positions>(m));
        EXPECT_EQ(room.Stats().cachedEvents, after.cachedEvents);
        // Its budget is back: the events and bytes of the cache are those of the rest alone.
        LocalRoom fresh;
        const uint32_t fa = fresh.Enter("ayse"), fb = fresh.Enter("deniz");
        fresh.Send(fa, Instantiate{player, "Player4D", {}, 0, false});
        fresh.Send(fb, Instantiate{gold, "Gold", {}, 0, false});
        fresh.Send(fb, Rpc{gold, "Setup", {Value(int32_t{9})}, true});
        fresh.Send(fa, Rpc{player, "RPCSetAnimAttack", {}, true});
        EXPECT_EQ(fresh.Stats().cachedBytes, room.Stats().cachedBytes);
    }
}

// A scene object (a dungeon door) is not made by the room: its removal is its reset, which a
// joiner needs, so the events before it go and the reset stays, in its place among the others.
// An unbuffered removal is only relayed, and a room whose destroy method is another name or none
// folds nothing on "RPCDestroy".
TEST(EventCache, ASceneObjectsRemovalKeepsOnlyTheReset) {
    LocalRoom room;
    const uint32_t a = room.Enter("ayse");
    room.Send(a, Rpc{kDoor, "Setup", {Value("ayse"), Value(int32_t{3})}, true});
    room.Send(a, Rpc{kOtherDoor, "Setup", {Value("ayse")}, true});
    room.Send(a, Rpc{kDoor, "onStart", {}, true});
    room.Send(a, Rpc{kDoor, "RPCDestroy", {}, true});
    EXPECT_EQ(room.Replay(),
              (std::vector<std::string>{Event(kOtherDoor, "Setup"), Event(kDoor, "RPCDestroy")}));
    room.Send(a, Rpc{kDoor, "Setup", {Value("deniz"), Value(int32_t{5})}, true});
    room.Send(a, Rpc{kOtherDoor, "onStart", {}, true});
    room.Send(a, Rpc{kDoor, "RPCDestroy", {}, true});
    EXPECT_EQ(room.Replay(),
              (std::vector<std::string>{Event(kOtherDoor, "Setup"), Event(kOtherDoor, "onStart"),
                                        Event(kDoor, "RPCDestroy")}));
    EXPECT_EQ(room.Stats().cachedEvents, 3u);

    for (const char* method : {"", "Vanish"}) {
        SCOPED_TRACE(std::string("destroy method \"") + method + "\"");
        ServerConfig config = LocalRoom::Config();
        config.destroyMethod = method;
        LocalRoom other(config);
        const uint32_t o = other.Enter("ayse");
        const int32_t gold = ObjectOf(1, 1);
        other.Send(o, Instantiate{gold, "Gold", {}, 0, false});
        other.Send(o, Rpc{gold, "RPCDestroy", {}, true});
        other.Send(o, Rpc{kDoor, "Setup", {}, true});
        other.Send(o, Rpc{kDoor, "RPCDestroy", {}, true});
        EXPECT_EQ(other.Replay(),
                  (std::vector<std::string>{Event(gold, "+Gold"), Event(gold, "RPCDestroy"),
                                            Event(kDoor, "Setup"), Event(kDoor, "RPCDestroy")}));
        if (*method) {
            other.Send(o, Rpc{gold, method, {}, false});  // unbuffered: relayed, nothing folded
            EXPECT_EQ(other.Stats().cachedEvents, 4u);
            other.Send(o, Rpc{gold, method, {}, true});
            EXPECT_EQ(other.Replay(), (std::vector<std::string>{Event(kDoor, "Setup"),
                                                                Event(kDoor, "RPCDestroy")}));
        }
    }
}

// The cache limit counts events and encoded bytes; a removal gives back what its object used, so
// a full cache takes new events again instead of relaying them unkept (which lets a joiner get a
// creation without its removal), and the removal itself needs no room.
TEST(EventCache, ARemovalFreesTheBudgetOfAFullCache) {
    const int32_t player = ObjectOf(1, 1), shot = ObjectOf(1, 2), next = ObjectOf(1, 3);
    // The player, a shot and two calls to it: what fills the cache below.
    const auto fill = [&](LocalRoom& room, uint32_t a) {
        room.Send(a, Instantiate{player, "Player4D", {}, 0, false});
        room.Send(a, Instantiate{shot, "Mage_AutoAttack_1", {}, 0, false});
        room.Send(a, Rpc{shot, "SetParent", {Value(std::string(90, 'p'))}, true});
        room.Send(a, Rpc{shot, "SetParent", {Value(std::string(90, 'q'))}, true});
    };
    LocalRoom measure;
    fill(measure, measure.Enter("ayse"));
    for (bool byBytes : {false, true}) {
        SCOPED_TRACE(byBytes ? "limit in bytes" : "limit in events");
        ServerConfig config = LocalRoom::Config();
        if (byBytes)
            config.limits.bufferedBytesPerRoom = measure.Stats().cachedBytes;
        else
            config.limits.bufferedEventsPerRoom = measure.Stats().cachedEvents;
        LocalRoom room(config);
        const uint32_t a = room.Enter("ayse");
        fill(room, a);
        ASSERT_EQ(room.TakeErrors(a, ErrorCode::CacheFull), 0u);
        room.Send(a, Instantiate{next, "Mage_AutoAttack_1", {}, 0, false});
        EXPECT_EQ(room.TakeErrors(a, ErrorCode::CacheFull), 1u) << "full";
        room.Send(a, Rpc{next, "RPCDestroy", {}, true});  // the unkept one, removed
        room.Send(a, Rpc{shot, "RPCDestroy", {}, true});
        EXPECT_EQ(room.TakeErrors(a, ErrorCode::CacheFull), 0u);
        room.Send(a, Instantiate{ObjectOf(1, 4), "Mage_AutoAttack_1", {}, 0, false});
        room.Send(a, Rpc{ObjectOf(1, 4), "SetParent", {Value(std::string(90, 'r'))}, true});
        EXPECT_EQ(room.TakeErrors(a, ErrorCode::CacheFull), 0u) << "kept again";
        EXPECT_EQ(room.Stats().cachedEvents, 3u);
    }
}

// An hour of a fight on a tower floor, one loop turn a second: four players each fire a
// projectile (created, set up, moved, hitting the monster with buffered damage, removed), show the
// attack and clean their player's buffer; every 20 seconds the master's monster dies (its buffer
// cleaned) and revives, leaving a gold drop that another player picks up 10 seconds later; a
// dungeon door is opened and reset every minute. Folding, every minute from the second on (the
// door has been reset once) holds the same: the cache at its end and at its peak, in events and
// bytes, and the objects. Without it a quarter of an
// hour of the same fight fills the cache, and a joiner gets drops that were picked up long ago.
TEST(EventCache, AnHourOfFightingKeepsTheCacheFlat) {
    constexpr int kPlayers = 4;
    for (const char* method : {"RPCDestroy", ""}) {
        SCOPED_TRACE(*method ? "folding" : "no folding");
        ServerConfig config = LocalRoom::Config();
        config.destroyMethod = method;
        config.limits.bufferedEventsPerRoom = 5000;  // full within minutes without folding
        LocalRoom room(config);
        std::vector<uint32_t> players;
        for (int p = 1; p <= kPlayers; ++p) {
            players.push_back(room.Enter("player" + std::to_string(p)));
            room.Send(players.back(), Instantiate{ObjectOf(p, 1), "Player4D", {}, 0, false});
        }
        room.Send(players[0], Instantiate{kMonster, "Miner", {5, 5, 0}, 0, true});
        std::vector<int32_t> nextObject(kPlayers + 1, 2);
        int32_t gold = 0;
        RoomStats steady, minutePeak, steadyPeak;
        bool full = false;
        const int seconds = *method ? 3600 : 900;
        for (int second = 1; second <= seconds; ++second) {
            for (int p = 1; p <= kPlayers; ++p) {
                const uint32_t s = players[static_cast<size_t>(p - 1)];
                const int32_t me = ObjectOf(p, 1), shot = ObjectOf(p, nextObject[p]++);
                room.Receive(s, Instantiate{shot, "Dist_AutoAttack_4", {0, 0, -1}, 0, false});
                room.Receive(s, Rpc{shot, "Setup", {Value(kMonster), Value(3.5f)}, true});
                room.Receive(s, Rpc{me, "RPCSetAnimAttack", {}, true});
                room.Receive(s, Position{shot, {1, 1, -1}, 0});
                room.Receive(
                    s, Rpc{kMonster, "takeDamage", {Value(10 + second % 50), Value(me)}, true});
                room.Receive(s, Rpc{shot, "RPCDestroy", {}, true});
                room.Receive(s, CleanBuffer{me});
            }
            const size_t turn = static_cast<size_t>(second / 20 % kPlayers);
            if (second % 20 == 0) {  // the monster dies to player turn + 1
                const int p = static_cast<int>(turn) + 1;
                gold = ObjectOf(p, nextObject[p]++);
                room.Receive(players[turn], Rpc{kMonster, "killed", {}, true});
                room.Receive(players[turn], CleanBuffer{kMonster});
                room.Receive(players[turn], Instantiate{gold, "Gold", {5, 5, 0}, 0, false});
                room.Receive(players[turn], Rpc{gold, "Setup", {Value(int32_t{40})}, true});
                room.Receive(players[0], Rpc{kMonster, "revive", {}, true});
            } else if (second % 20 == 10) {  // picked up by the next player
                room.Receive(players[(turn + 1) % kPlayers], Rpc{gold, "RPCDestroy", {}, true});
            }
            if (second % 60 == 30) {
                room.Receive(players[1], Rpc{kDoor, "Setup", {Value("player2")}, true});
                room.Receive(players[2], Rpc{kDoor, "onStart", {}, true});
            } else if (second % 60 == 0) {
                room.Receive(players[1], Rpc{kDoor, "RPCDestroy", {}, true});
            }
            room.EndPass();
            for (uint32_t s : players) room.Discard(s);
            const RoomStats stats = room.Stats();
            full = full || stats.cachedEvents == config.limits.bufferedEventsPerRoom;
            minutePeak.cachedEvents = std::max(minutePeak.cachedEvents, stats.cachedEvents);
            minutePeak.cachedBytes = std::max(minutePeak.cachedBytes, stats.cachedBytes);
            if (second % 60 != 0 || !*method) continue;
            if (second == 120) {
                steady = stats;
                steadyPeak = minutePeak;
            }
            if (second >= 120) {
                ASSERT_EQ(stats.cachedEvents, steady.cachedEvents) << "second " << second;
                ASSERT_EQ(stats.cachedBytes, steady.cachedBytes) << "second " << second;
                ASSERT_EQ(stats.objects, steady.objects) << "second " << second;
                ASSERT_EQ(minutePeak.cachedEvents, steadyPeak.cachedEvents) << "second " << second;
                ASSERT_EQ(minutePeak.cachedBytes, steadyPeak.cachedBytes) << "second " << second;
            }
            minutePeak = {};
        }
        const std::vector<std::string> replay = room.Replay();
        if (*method) {
            EXPECT_FALSE(full);
            EXPECT_EQ(room.Stats().objects, size_t{kPlayers + 2}) << "players, monster, drop";
            // The players, the monster revived, the drop of its last death, the door's reset.
            std::vector<std::string> expected;
            for (int p = 1; p <= kPlayers; ++p)
                expected.push_back(Event(ObjectOf(p, 1), "+Player4D"));
            expected.insert(expected.end(),
                            {Event(kMonster, "+Miner"), Event(gold, "+Gold"), Event(gold, "Setup"),
                             Event(kMonster, "revive"), Event(kDoor, "RPCDestroy")});
            EXPECT_EQ(replay, expected);
        } else {
            EXPECT_TRUE(full) << "the same fight fills the cache";
            size_t ghosts = 0;  // drops a joiner makes and never removes
            for (auto it = replay.begin(); it != replay.end(); ++it) {
                if (!it->ends_with("+Gold")) continue;
                const std::string removal = it->substr(0, it->find(' ')) + " RPCDestroy";
                if (std::find(it, replay.end(), removal) == replay.end()) ++ghosts;
            }
            EXPECT_GT(ghosts, 1u);
        }
    }
}

}  // namespace
}  // namespace spire::rooms
