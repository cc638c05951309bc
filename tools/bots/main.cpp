// spire-bots: runs N protocol-level bots in each of R rooms of a spire-rooms server. Every bot
// sends its object's position at 20 Hz and one buffered remote call a second (cleaning the
// previous one first, as a player does), and measures what the others' messages take to arrive.
//
//   spire-bots --config ROOMS.toml --rooms R --per-room N --seconds S
//
// With --player each bot is a player in a town instead: it joins "S1Town" of the lobby "Server"
// (or --room NAME), publishes a player's properties, creates its "Player4D" at a random point of
// the plaza and walks between random points, sending its position at 20 Hz, the display calls
// RPCSetDir (Vector2) and RPCSetAni (int) when its facing or state changes, and cleaning its
// buffer on the following frame, as the client's player does.
//
// With --player --hunt each player also fights the monsters of its room (a tower floor whose
// master client runs the monsters): it keeps the room's objects (owner 0) it is told of, walks to
// the nearest living one within --sight, and from within --reach strikes it every --hit-ms as
// the client's player does: the buffered RPCSetAnimAttack on its own object and the buffered
// takeDamage (--damage, its own object as the attacker) to the monster. A monster's "killed"
// call marks it dead, its "revive" alive again. With nothing in sight it walks as in --player,
// inside --area. The last lines add "monsters ... kills=<per s>" as the first bot saw them.
//
// With --fight each bot of the bench traffic also fires: every --shot-ms it creates a projectile
// ("Dist_AutoAttack_1"), sends its position with its own while it flies (--flight-ms), then a
// buffered takeDamage to another bot's object and the buffered RPCDestroy that removes the
// projectile everywhere, as the game's projectiles do. Every --probe-seconds a probe joins the
// first room, reads the event cache a joiner is given (up to a Ping's answer) and prints
// "cache t=<s> events=<n> bytes=<b> objects=<k>" (objects: created and not removed in it).
//
// With --chat the bots are clients of the chat service instead: --clients of them subscribe to
// --channel ("Global"), a --share of them (spread evenly over their numbers) publish --rate
// messages a second of --message-bytes, each starting with its send time ("<CLOCK_MONOTONIC
// µs>:<client>:xxx…"). Every receiver, the sender included, takes the delay from that time. The
// last line is "chat clients=… subscribed=… published=… expected=… received=… within=…
// in_time=… p50=… p95=… p99=…": messages published in the window, what every subscriber should
// have had of them, what arrived, what arrived within --within-ms (250), and its share of expected.
// --chat-also HOST:PORT (repeatable) spreads the clients over more chat services, processes that
// share the channel through Redis.
//
// The address and the ticket secret come from the room service's configuration; the bots sign
// their own tickets. The last line is: delivered=<msg/s> p50=<ms> p99=<ms> lost=<count>
#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "chat_bots.h"
#include "latency_histogram.h"
#include "rooms/endpoint.h"
#include "rooms_settings.h"
#include "server_probe.h"
#include "ticket/ticket.h"

namespace {

using namespace spire::rooms;
using Clock = std::chrono::steady_clock;

const Clock::time_point kOrigin = Clock::now();
int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kOrigin).count();
}

// Positions carry their send time in z, as whole microseconds modulo 2^24 (exact in a float).
constexpr int64_t kStampWrap = 1 << 24;

// Set by the main thread once every bot has joined; read by the workers.
struct Window {
    std::atomic<int64_t> start{INT64_MAX}, end{INT64_MAX};  // µs since origin
    bool Contains(int64_t t) const { return t >= start.load() && t < end.load(); }
};

// The player mode's settings: where the bots walk and how fast (world units, the town's plaza).
struct PlayerMode {
    bool on = false;
    float minX = 52, maxX = 68, minY = 29, maxY = 39;
    float speed = 2.0f;  // units a second: a fresh player's walk speed
};
// The hunting players' settings (--player --hunt).
struct HuntMode {
    bool on = false;
    int64_t hitUs = 1000000;  // one strike this often while in reach
    int32_t damage = 5;       // what a strike sends
    float sight = 10;         // units: the monsters a bot goes for
    float reach = 1.2f;       // units: where it stops and strikes
};
// The fighting load's settings (--fight).
struct FightMode {
    bool on = false;
    int64_t shotUs = 500000;    // one shot per bot this often
    int64_t flightUs = 300000;  // from creation to the hit and the removal
};
constexpr int32_t kStateReady = 1, kStateWalk = 2;  // RPCSetAni states the client's rig reads
constexpr int64_t kFrameUs = 16667;                 // the client's frame at 60 Hz

// Player positions and calls carry no send time (a player's position is just where it is), so
// each bot logs what it sent lately and when; a receiver finds a position's send time by the
// sender's room and actor and the exact position, and a call's by its place among the sender's
// calls (they arrive in order). Lock-free: one writer per log, any readers.
class SendLogs {
  public:
    SendLogs(int bots, int rooms, int actorsPerRoom)
        : m_actors(actorsPerRoom),
          m_owners(std::make_unique<std::atomic<int32_t>[]>(static_cast<size_t>(rooms) *
                                                            static_cast<size_t>(actorsPerRoom))),
          m_logs(std::make_unique<Log[]>(static_cast<size_t>(bots))) {
        for (size_t i = 0; i < static_cast<size_t>(rooms) * static_cast<size_t>(actorsPerRoom); ++i)
            m_owners[i] = -1;
    }
    void Register(int room, int32_t actor, int bot) {
        if (actor >= 0 && actor < m_actors) m_owners[Slot(room, actor)] = bot;
    }
    void Record(int bot, float x, float y, int64_t sentUs) {
        Log& log = m_logs[static_cast<size_t>(bot)];
        const uint32_t n = log.count.load(std::memory_order_relaxed);
        Entry& e = log.entries[n % kLength];
        e.sent.store(sentUs, std::memory_order_relaxed);
        e.position.store(Key(x, y), std::memory_order_release);
        log.count.store(n + 1, std::memory_order_release);
    }
    void RecordCall(int bot, int64_t sentUs) {
        Log& log = m_logs[static_cast<size_t>(bot)];
        const uint32_t n = log.callCount.load(std::memory_order_relaxed);
        log.calls[n % kLength].store(sentUs, std::memory_order_relaxed);
        log.callCount.store(n + 1, std::memory_order_release);
    }
    // Whether `actor` of `room` is one of the bots.
    bool Registered(int room, int32_t actor) const { return LogOf(room, actor) != nullptr; }
    // The send time of the sender's call number `k` (from 0).
    std::optional<int64_t> FindCall(int room, int32_t actor, uint32_t k) const {
        const Log* log = LogOf(room, actor);
        if (!log) return std::nullopt;
        const uint32_t n = log->callCount.load(std::memory_order_acquire);
        if (k >= n || n - k > kLength) return std::nullopt;
        return log->calls[k % kLength].load(std::memory_order_relaxed);
    }
    std::optional<int64_t> Find(int room, int32_t actor, float x, float y) const {
        const Log* found = LogOf(room, actor);
        if (!found) return std::nullopt;
        const Log& log = *found;
        const uint64_t key = Key(x, y);
        const uint32_t n = log.count.load(std::memory_order_acquire);
        for (uint32_t back = 1; back <= std::min<uint32_t>(n, kLength); ++back) {
            const Entry& e = log.entries[(n - back) % kLength];
            if (e.position.load(std::memory_order_acquire) == key)
                return e.sent.load(std::memory_order_relaxed);
        }
        return std::nullopt;
    }

  private:
    static constexpr uint32_t kLength = 64;  // 3.2 s at 20 Hz
    struct Entry {
        std::atomic<uint64_t> position{0};
        std::atomic<int64_t> sent{0};
    };
    struct Log {
        std::array<Entry, kLength> entries;
        std::atomic<uint32_t> count{0};
        std::array<std::atomic<int64_t>, kLength> calls{};
        std::atomic<uint32_t> callCount{0};
    };
    const Log* LogOf(int room, int32_t actor) const {
        if (actor < 0 || actor >= m_actors) return nullptr;
        const int32_t bot = m_owners[Slot(room, actor)].load();
        return bot < 0 ? nullptr : &m_logs[static_cast<size_t>(bot)];
    }
    static uint64_t Key(float x, float y) {
        uint32_t a = 0, b = 0;
        std::memcpy(&a, &x, sizeof a);
        std::memcpy(&b, &y, sizeof b);
        return (static_cast<uint64_t>(a) << 32) | b;
    }
    size_t Slot(int room, int32_t actor) const {
        return static_cast<size_t>(room) * static_cast<size_t>(m_actors) +
               static_cast<size_t>(actor);
    }
    int m_actors;
    std::unique_ptr<std::atomic<int32_t>[]> m_owners;
    std::unique_ptr<Log[]> m_logs;
};

struct Bot {
    std::unique_ptr<ClientEndpoint> endpoint;
    std::string user;
    std::string room;
    int index = 0, roomIndex = 0;
    enum { Connecting, SigningIn, Joining, Joined, Dead } state = Connecting;
    // The join: when the bot first connected, and whether a process sent it on to another
    // (Redirect) on the way.
    int64_t connectedAtUs = 0;
    int redirects = 0;
    int32_t actor = 0;
    int32_t object = 0;
    int64_t nextPosition = 0, nextCall = 0;
    int32_t sequence = 0;
    bool cleanPending = false;
    // Player mode: where the bot is, where it walks to, what it last showed.
    float x = 0, y = 0, targetX = 0, targetY = 0;
    int64_t restUntil = 0, cleanAt = 0;
    float dirX = 0, dirY = -1;
    int32_t shownState = 0;
    std::map<int32_t, uint32_t> callsFrom;  // calls received, by sender actor
    // Fight mode: projectiles in flight (object, when it lands), oldest first, and whom they hit.
    std::vector<std::pair<int32_t, int64_t>> shots;
    int32_t nextShot = 2;  // the bot's object numbers after its player's
    int64_t nextShotAt = 0;
    int32_t target = 0;  // another bot's object, from its creation
    // Hunt mode: the room's objects it was told of (position, dead), the one it goes for.
    struct Monster {
        float x = 0, y = 0;
        bool dead = false;
    };
    std::map<int32_t, Monster> monsters;
    int32_t prey = 0;
    int64_t nextHit = 0;
};

struct Totals {
    uint64_t received = 0;  // relayed messages sent in the window, once per receiver
    uint64_t callsSentInWindow = 0;
    uint64_t callsReceivedInWindow = 0;
    uint64_t errors = 0;
    uint64_t shotsInWindow = 0;
    uint64_t hitsInWindow = 0;
    uint64_t killsInWindow = 0;                  // "killed" calls the first bot received
    size_t monstersSeen = 0, monstersAlive = 0;  // the first bot's view at the end
    spire::bots::Histogram latency;
    // Connect to JoinedRoom, for joins answered where they were asked and for redirected ones.
    spire::bots::Histogram joinDirect, joinRedirected;
    uint64_t joinsDirect = 0, joinsRedirected = 0;
};

class Worker {
  public:
    Worker(std::vector<Bot> bots, const PlayerMode& player, const HuntMode& hunt,
           const FightMode& fight, SendLogs& logs, const Window& window, std::atomic<bool>& go,
           std::atomic<bool>& stopSending, std::atomic<bool>& stop)
        : m_bots(std::move(bots)),
          m_player(player),
          m_hunt(hunt),
          m_fight(fight),
          m_logs(logs),
          m_window(window),
          m_go(go),
          m_stopSending(stopSending),
          m_stop(stop) {}

    // Bot k connects to entries[k % entries.size()] (the processes of one room service).
    void Run(const std::vector<HostPort>& entries, const spire::ticket::Secret* secret) {
        std::mt19937 random(
            static_cast<uint32_t>(m_bots.size() * 7919 + m_bots.front().user.size()));
        for (auto& bot : m_bots) {
            bot.endpoint = std::make_unique<ClientEndpoint>();
            bot.connectedAtUs = NowUs();
            if (!bot.endpoint->Connect(entries[static_cast<size_t>(bot.index) % entries.size()],
                                       10000))
                bot.state = Bot::Dead;
        }
        while (!m_stop) {
            const int64_t now = NowUs();
            for (auto& bot : m_bots) Pump(bot, secret, now, random);
            m_joined = static_cast<int>(std::count_if(
                m_bots.begin(), m_bots.end(), [](const Bot& b) { return b.state == Bot::Joined; }));
            m_dead = static_cast<int>(std::count_if(
                m_bots.begin(), m_bots.end(), [](const Bot& b) { return b.state == Bot::Dead; }));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        for (auto& bot : m_bots) {
            if (bot.index == 0) {
                m_totals.monstersSeen = bot.monsters.size();
                m_totals.monstersAlive = static_cast<size_t>(
                    std::count_if(bot.monsters.begin(), bot.monsters.end(),
                                  [](const auto& m) { return !m.second.dead; }));
            }
            if (bot.endpoint) bot.endpoint->DisconnectNow();
        }
    }

    int Joined() const { return m_joined; }
    int Dead() const { return m_dead; }
    const Totals& Result() const { return m_totals; }

  private:
    void Pump(Bot& bot, const spire::ticket::Secret* secret, int64_t now, std::mt19937& random) {
        if (!bot.endpoint || bot.state == Bot::Dead) return;
        const ClientEndpoint* source = bot.endpoint.get();
        for (auto& event : bot.endpoint->Service(0)) {
            if (bot.endpoint.get() != source) break;  // sent on to another process
            if (std::holds_alternative<ClientEndpoint::Connected>(event)) {
                const std::string ticket =
                    secret ? spire::ticket::Sign({bot.user, false,
                                                  static_cast<int64_t>(std::time(nullptr)) + 86400},
                                                 *secret)
                           : "";
                bot.endpoint->Send(Hello{bot.user, ticket});
                bot.state = Bot::SigningIn;
            } else if (std::holds_alternative<ClientEndpoint::Disconnected>(event)) {
                bot.state = Bot::Dead;
                return;
            } else if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
                Handle(bot, r->message, now, random);
            }
        }
        if (bot.state != Bot::Joined || !m_go || m_stopSending) return;
        if (m_player.on) {
            Walk(bot, now, random);
            bot.endpoint->Flush();
            return;
        }
        if (bot.nextPosition == 0) {
            // Spread the bots over the period so the load is even.
            bot.nextPosition = now + std::uniform_int_distribution<int64_t>(0, 50000)(random);
            bot.nextCall = now + std::uniform_int_distribution<int64_t>(0, 1000000)(random);
        }
        if (now >= bot.nextPosition) {
            const int64_t t = NowUs();
            bot.endpoint->Send(
                Position{bot.object, {1.f, 2.f, static_cast<float>(t % kStampWrap)}, 0});
            for (const auto& shot : bot.shots)
                bot.endpoint->Send(
                    Position{shot.first, {3.f, 4.f, static_cast<float>(t % kStampWrap)}, 0});
            bot.nextPosition += 50000;
            if (bot.nextPosition < now) bot.nextPosition = now + 50000;
        }
        if (now >= bot.nextCall) {
            const int64_t t = NowUs();
            if (bot.cleanPending) bot.endpoint->Send(CleanBuffer{bot.object});
            bot.endpoint->Send(
                Rpc{bot.object, "RPCSetAni", {Value(t), Value(bot.sequence++)}, true});
            bot.cleanPending = true;
            if (m_window.Contains(t)) m_totals.callsSentInWindow++;
            bot.nextCall += 1000000;
        }
        if (m_fight.on) Fight(bot, now, random);
        bot.endpoint->Flush();
    }

    // A shot when its time has come, and the hit and removal of those that have landed.
    void Fight(Bot& bot, int64_t now, std::mt19937& random) {
        if (bot.nextShotAt == 0) bot.nextShotAt = now + Uniform(random, 0, m_fight.shotUs);
        if (now >= bot.nextShotAt && bot.nextShot < kObjectsPerActor) {
            const int32_t shot = bot.actor * kObjectsPerActor + bot.nextShot++;
            bot.endpoint->Send(Instantiate{shot, "Dist_AutoAttack_1", {1, 2, -1}, 0, false});
            bot.shots.emplace_back(shot, now + m_fight.flightUs);
            if (m_window.Contains(now)) m_totals.shotsInWindow++;
            bot.nextShotAt += m_fight.shotUs;
            if (bot.nextShotAt < now) bot.nextShotAt = now + m_fight.shotUs;
        }
        while (!bot.shots.empty() && now >= bot.shots.front().second) {
            const int32_t shot = bot.shots.front().first;
            if (bot.target != 0)
                bot.endpoint->Send(
                    Rpc{bot.target, "takeDamage", {Value(int32_t{5}), Value(shot)}, true});
            bot.endpoint->Send(Rpc{shot, "RPCDestroy", {}, true});
            bot.shots.erase(bot.shots.begin());
        }
    }

    // One step of a walking player: a new random point when the last is reached (after a short
    // rest), the display calls when facing or state change, the clean a frame after them, and
    // the position at 20 Hz.
    void Walk(Bot& bot, int64_t now, std::mt19937& random) {
        if (bot.cleanPending && now >= bot.cleanAt) {
            bot.endpoint->Send(CleanBuffer{bot.object});
            bot.cleanPending = false;
        }
        if (bot.nextPosition == 0) bot.nextPosition = now + Uniform(random, 0, 50000);
        if (now < bot.nextPosition) return;
        const float dt = 0.05f;
        bot.nextPosition += 50000;
        if (bot.nextPosition < now) bot.nextPosition = now + 50000;
        const bool striking = m_hunt.on && Hunt(bot, now, random);
        const float dx = bot.targetX - bot.x, dy = bot.targetY - bot.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        int32_t state = kStateWalk;
        if (striking) {
            state = kStateReady;
        } else if (distance < 1e-3f) {
            state = kStateReady;
            if (bot.restUntil == 0) bot.restUntil = now + Uniform(random, 0, 500000);
            if (now >= bot.restUntil) {
                bot.restUntil = 0;
                PickTarget(bot, random);
            }
        } else {
            const float stepLength = std::min(distance, m_player.speed * dt);
            bot.x += dx / distance * stepLength;
            bot.y += dy / distance * stepLength;
            // Four-way facing, as the client's player turns.
            const float fx = std::fabs(dx) > std::fabs(dy) ? (dx > 0 ? 1.f : -1.f) : 0.f;
            const float fy = std::fabs(dy) > std::fabs(dx) ? (dy > 0 ? 1.f : -1.f) : 0.f;
            if ((fx != 0 || fy != 0) && (fx != bot.dirX || fy != bot.dirY)) {
                bot.dirX = fx;
                bot.dirY = fy;
                Show(bot, Rpc{bot.object, "RPCSetDir", {Value(Vec2{fx, fy})}, true}, now);
            }
        }
        if (state != bot.shownState) {
            bot.shownState = state;
            Show(bot, Rpc{bot.object, "RPCSetAni", {Value(state)}, true}, now);
        }
        if (state == kStateWalk) {  // the client's player sends only when it moved
            m_logs.Record(bot.index, bot.x, bot.y, NowUs());
            bot.endpoint->Send(Position{bot.object, {bot.x, bot.y, 0}, 0});
        }
    }

    // The hunt's part of a step: the prey chosen or kept, the walk's goal set to it, and a strike
    // when it is within reach. True while the bot stands striking.
    bool Hunt(Bot& bot, int64_t now, std::mt19937& random) {
        auto prey = bot.monsters.find(bot.prey);
        if (prey == bot.monsters.end() || prey->second.dead) {
            bot.prey = 0;
            float best = m_hunt.sight * m_hunt.sight;
            for (const auto& [object, m] : bot.monsters) {
                const float dx = m.x - bot.x, dy = m.y - bot.y;
                if (!m.dead && dx * dx + dy * dy <= best) {
                    best = dx * dx + dy * dy;
                    bot.prey = object;
                }
            }
            prey = bot.monsters.find(bot.prey);
            if (prey == bot.monsters.end()) return false;  // nothing in sight: walk on
            bot.nextHit = now + Uniform(random, 0, m_hunt.hitUs);
        }
        const float dx = prey->second.x - bot.x, dy = prey->second.y - bot.y;
        const float distance = std::sqrt(dx * dx + dy * dy);
        if (distance > m_hunt.reach) {
            // Walk up to it, stopping just inside the reach.
            const float stop = (distance - m_hunt.reach * 0.8f) / distance;
            bot.targetX = bot.x + dx * stop;
            bot.targetY = bot.y + dy * stop;
            return false;
        }
        bot.targetX = bot.x;
        bot.targetY = bot.y;
        if (now < bot.nextHit) return true;
        bot.nextHit += m_hunt.hitUs;
        if (bot.nextHit < now) bot.nextHit = now + m_hunt.hitUs;
        Show(bot, Rpc{bot.object, "RPCSetAnimAttack", {}, true}, now);
        // Logged as a call too: receivers match a sender's calls by their order.
        const int64_t t = NowUs();
        m_logs.RecordCall(bot.index, t);
        bot.endpoint->Send(
            Rpc{prey->first, "takeDamage", {Value(m_hunt.damage), Value(bot.object)}, true});
        if (m_window.Contains(t)) {
            m_totals.callsSentInWindow++;
            m_totals.hitsInWindow++;
        }
        return true;
    }

    void Show(Bot& bot, Rpc call, int64_t now) {
        const int64_t t = NowUs();
        m_logs.RecordCall(bot.index, t);
        bot.endpoint->Send(std::move(call));
        if (m_window.Contains(t)) m_totals.callsSentInWindow++;
        if (!bot.cleanPending) bot.cleanAt = now + kFrameUs;
        bot.cleanPending = true;
    }

    void PickTarget(Bot& bot, std::mt19937& random) const {
        bot.targetX = std::uniform_real_distribution<float>(m_player.minX, m_player.maxX)(random);
        bot.targetY = std::uniform_real_distribution<float>(m_player.minY, m_player.maxY)(random);
    }

    static int64_t Uniform(std::mt19937& random, int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    }

    // The properties a player's owner publishes and a remote copy reads.
    static PropertyTable PlayerProperties(const Bot& bot, std::mt19937& random) {
        const int64_t level = Uniform(random, 1, 60);
        const int64_t maxHealth = 100 + level * 20, maxMana = 50 + level * 5;
        PropertyTable table;
        table["Username"] = bot.user;
        table["BaseLevel"] = level;
        table["LastClass"] = Uniform(random, 0, 2);
        table["MaxHealth"] = maxHealth;
        table["CurrentHealth"] = Uniform(random, maxHealth / 2, maxHealth);
        table["MaxMana"] = maxMana;
        table["CurrentMana"] = maxMana;
        table["IsAdmin"] = std::string("False");
        table["IsVIP"] = std::string("False");
        table["IsHaveConsealPower"] = std::string("False");
        table["IsConsealPower"] = std::string("False");
        return table;
    }

    void Handle(Bot& bot, Message& message, int64_t now, std::mt19937& random) {
        if (std::holds_alternative<Welcome>(message)) {
            bot.endpoint->Send(JoinOrCreateRoom{bot.room, m_player.on ? "Server" : "Bench",
                                                m_player.on, 0, bot.redirects > 0});
            bot.state = Bot::Joining;
        } else if (auto* r = std::get_if<Redirect>(&message)) {
            // Another process hosts the room: sign in there and ask again, as the room client.
            auto target = ParseHostPort(r->address);
            bot.endpoint->DisconnectNow();
            bot.endpoint = std::make_unique<ClientEndpoint>();
            if (!target || ++bot.redirects > 3 || !bot.endpoint->Connect(*target, 10000))
                bot.state = Bot::Dead;
            else
                bot.state = Bot::Connecting;
        } else if (auto* j = std::get_if<JoinedRoom>(&message)) {
            if (bot.state == Bot::Joining) {
                const int64_t took = now - bot.connectedAtUs;
                if (bot.redirects > 0) {
                    m_totals.joinRedirected.Add(took);
                    ++m_totals.joinsRedirected;
                } else {
                    m_totals.joinDirect.Add(took);
                    ++m_totals.joinsDirect;
                }
            }
            bot.actor = j->actor;
            bot.object = j->actor * kObjectsPerActor + 1;
            if (m_player.on) {
                m_logs.Register(bot.roomIndex, j->actor, bot.index);
                bot.endpoint->Send(SetProperties{PlayerProperties(bot, random)});
                PickTarget(bot, random);
                bot.x = bot.targetX;
                bot.y = bot.targetY;
                bot.endpoint->Send(
                    Instantiate{bot.object, "Player4D", {bot.x, bot.y, 0}, 0, false});
            } else {
                bot.endpoint->Send(Instantiate{bot.object, "Player4D", {}, 0, false});
            }
            bot.state = Bot::Joined;
        } else if (auto* i = std::get_if<Instantiated>(&message); i && m_hunt.on) {
            if (i->owner == 0) bot.monsters[i->object] = {i->position.x, i->position.y, false};
        } else if (auto* p = std::get_if<Positions>(&message); p && m_player.on) {
            for (const auto& e : p->entries) {
                if (m_hunt.on)
                    if (auto m = bot.monsters.find(e.object); m != bot.monsters.end()) {
                        m->second.x = e.position.x;
                        m->second.y = e.position.y;
                    }
                const auto sent = m_logs.Find(bot.roomIndex, e.object / kObjectsPerActor,
                                              e.position.x, e.position.y);
                if (sent ? m_window.Contains(*sent) : m_window.Contains(now)) m_totals.received++;
                if (sent && m_window.Contains(*sent)) m_totals.latency.Add(now - *sent);
            }
        } else if (auto* r = std::get_if<RpcEvent>(&message); r && m_player.on) {
            if (m_hunt.on) {
                if (auto m = bot.monsters.find(r->object); m != bot.monsters.end()) {
                    if (r->method == "killed") {
                        m->second.dead = true;
                        if (bot.index == 0 && m_window.Contains(now)) m_totals.killsInWindow++;
                    } else if (r->method == "revive") {
                        m->second.dead = false;
                    }
                }
                // The master's calls (the monsters') carry no log: counted as they arrive.
                if (!m_logs.Registered(bot.roomIndex, r->sender)) {
                    if (m_window.Contains(now)) m_totals.received++;
                    return;
                }
            }
            const auto sent = m_logs.FindCall(bot.roomIndex, r->sender, bot.callsFrom[r->sender]++);
            if (sent && m_window.Contains(*sent)) {
                m_totals.received++;
                m_totals.callsReceivedInWindow++;
                m_totals.latency.Add(now - *sent);
            }
        } else if (auto* p = std::get_if<Positions>(&message)) {
            const int64_t stampNow = now % kStampWrap;
            for (const auto& e : p->entries) {
                const int64_t sent = static_cast<int64_t>(e.position.z);
                const int64_t latency = (stampNow - sent + kStampWrap) % kStampWrap;
                // Only positions sent inside the window count for latency (send time ~ now -
                // latency).
                if (m_window.Contains(now - latency)) {
                    m_totals.received++;
                    m_totals.latency.Add(latency);
                }
            }
        } else if (auto* r = std::get_if<RpcEvent>(&message)) {
            if (r->params.size() == 2 && r->params[0].Is<int64_t>()) {
                const int64_t sent = r->params[0].As<int64_t>();
                if (m_window.Contains(sent)) {
                    m_totals.received++;
                    m_totals.callsReceivedInWindow++;
                    m_totals.latency.Add(now - sent);
                }
            } else if (m_fight.on && m_window.Contains(now)) {
                m_totals.received++;  // a hit or a removal, counted as it arrives
            }
        } else if (auto* i = std::get_if<Instantiated>(&message); i && m_fight.on) {
            if (bot.target == 0 && i->resource == "Player4D") bot.target = i->object;
            if (m_window.Contains(now)) m_totals.received++;
        } else if (std::holds_alternative<Instantiated>(message) ||
                   std::holds_alternative<PlayerJoined>(message)) {
        } else if (auto* e = std::get_if<Error>(&message)) {
            if (m_totals.errors++ < 5)
                std::cerr << "spire-bots: " << bot.user << ": server says: " << e->message << "\n";
        }
    }

    std::vector<Bot> m_bots;
    const PlayerMode& m_player;
    const HuntMode& m_hunt;
    const FightMode& m_fight;
    SendLogs& m_logs;
    const Window& m_window;
    std::atomic<bool>& m_go;
    std::atomic<bool>& m_stopSending;
    std::atomic<bool>& m_stop;
    std::atomic<int> m_joined{0}, m_dead{0};
    Totals m_totals;
};

// What a joiner of `room` is given from the event cache: a fresh connection joins, asks for a
// Ping's answer at once and counts the object events that come before it (the replay leaves
// first; live traffic between the join and the Ping is a few events at most).
struct CacheSample {
    size_t events = 0, bytes = 0, objects = 0;
};
std::optional<CacheSample> ProbeCache(const HostPort& address, const spire::ticket::Secret* secret,
                                      const std::string& room, int n) {
    ClientEndpoint endpoint;
    if (!endpoint.Connect(address, 5000)) return std::nullopt;
    CacheSample sample;
    std::set<int32_t> objects;
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline) {
        for (auto& event : endpoint.Service(5)) {
            if (std::holds_alternative<ClientEndpoint::Connected>(event)) {
                const std::string user = "cacheprobe" + std::to_string(n);
                endpoint.Send(Hello{
                    user,
                    secret ? spire::ticket::Sign({user, false, std::time(nullptr) + 3600}, *secret)
                           : ""});
            } else if (std::holds_alternative<ClientEndpoint::Disconnected>(event)) {
                return std::nullopt;
            } else if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
                Message& m = r->message;
                if (std::holds_alternative<Welcome>(m)) {
                    endpoint.Send(JoinOrCreateRoom{room, "Bench", false, 0});
                    endpoint.Send(Ping{n});
                } else if (auto* i = std::get_if<Instantiated>(&m)) {
                    objects.insert(i->object);
                    sample.events++;
                    sample.bytes += Encode(m).size();
                } else if (auto* c = std::get_if<RpcEvent>(&m)) {
                    if (c->method == "RPCDestroy") objects.erase(c->object);
                    sample.events++;
                    sample.bytes += Encode(m).size();
                } else if (std::holds_alternative<Pong>(m)) {
                    sample.objects = objects.size();
                    endpoint.DisconnectNow();
                    return sample;
                }
            }
        }
    }
    endpoint.DisconnectNow();
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"spire-bots: load bots for spire-rooms"};
    std::string configPath;
    int rooms = 1, perRoom = 10, threads = 0;
    double seconds = 10, warmup = 2;
    bool insecure = false;
    PlayerMode player;
    HuntMode hunt;
    int64_t hitMs = hunt.hitUs / 1000;
    std::vector<float> area;
    FightMode fight;
    int64_t shotMs = fight.shotUs / 1000, flightMs = fight.flightUs / 1000;
    double probeSeconds = 10;
    std::string roomName;
    app.add_option("--config", configPath, "the room service's configuration (TOML)")->required();
    app.add_option("--rooms", rooms, "rooms")->check(CLI::Range(1, 10000));
    app.add_option("--per-room", perRoom, "bots per room")->check(CLI::Range(1, 1000));
    app.add_option("--seconds", seconds, "measured seconds")->check(CLI::Range(1.0, 86400.0));
    app.add_option("--warmup", warmup, "seconds of traffic before the measurement")
        ->check(CLI::Range(0.0, 600.0));
    app.add_option("--threads", threads, "bot threads (default: cores - 1)");
    std::vector<int> serverPids;
    std::string servers;
    app.add_option("--server-pid", serverPids,
                   "the server's process id, or each process's of --servers (default: found by "
                   "its port)");
    app.add_option("--servers", servers,
                   "several processes of one room service, HOST:PORT,...: bot k connects to the "
                   "k-th (modulo), and follows redirects (default: [server] listen)");
    app.add_flag("--player", player.on,
                 "bots are players walking in a town (see the head of main.cpp)");
    app.add_option("--room", roomName,
                   "with --player and one room: the room's name (default S1Town)");
    app.add_flag("--hunt", hunt.on,
                 "with --player: the players fight the room's monsters (see the head of main.cpp)");
    app.add_option("--hit-ms", hitMs, "with --hunt: one strike this often while in reach")
        ->check(CLI::Range(10, 60000));
    app.add_option("--damage", hunt.damage, "with --hunt: the damage a strike sends")
        ->check(CLI::Range(0, 1000000));
    app.add_option("--sight", hunt.sight, "with --hunt: how far a bot sees monsters (units)")
        ->check(CLI::Range(0.0f, 10000.0f));
    app.add_option("--reach", hunt.reach, "with --hunt: how near it strikes from (units)")
        ->check(CLI::Range(0.1f, 100.0f));
    app.add_option("--area", area,
                   "with --player: the walking box MIN_X MIN_Y MAX_X MAX_Y (default: the "
                   "town's plaza)")
        ->expected(4);
    app.add_flag("--fight", fight.on,
                 "the bench traffic and projectiles made and removed (see the head of main.cpp)");
    app.add_option("--shot-ms", shotMs, "with --fight: one shot per bot this often")
        ->check(CLI::Range(10, 60000));
    app.add_option("--flight-ms", flightMs, "with --fight: a shot's time to its hit")
        ->check(CLI::Range(0, 10000));
    app.add_option("--probe-seconds", probeSeconds,
                   "with --fight: how often the first room's event cache is read")
        ->check(CLI::Range(0.5, 3600.0));
    app.add_flag("--insecure", insecure, "send no tickets (server started with --insecure-dev)");
    bool chat = false;
    spire::bots::ChatLoad chatLoad;
    app.add_flag("--chat", chat,
                 "clients of the chat service on one channel, a share publishing (see the head "
                 "of main.cpp)");
    app.add_option("--clients", chatLoad.clients, "with --chat: clients")
        ->check(CLI::Range(1, 100000));
    app.add_option("--share", chatLoad.share, "with --chat: the share of clients that publish")
        ->check(CLI::Range(0.0, 1.0));
    app.add_option("--rate", chatLoad.rate, "with --chat: messages a second per publisher")
        ->check(CLI::Range(0.01, 1000.0));
    app.add_option("--message-bytes", chatLoad.messageBytes, "with --chat: a message's length")
        ->check(CLI::Range(32, 100000));
    app.add_option("--within-ms", chatLoad.withinMs,
                   "with --chat: the delay a message counts as in time within")
        ->check(CLI::Range(1.0, 60000.0));
    app.add_option("--channel", chatLoad.channel, "with --chat: the channel (default Global)");
    std::vector<std::string> chatAlso;
    app.add_option("--chat-also", chatAlso,
                   "with --chat: the chat address (host:port) of another process sharing the "
                   "channels; the clients are spread evenly over all the addresses");
    CLI11_PARSE(app, argc, argv);

    spire::bots::RoomsSettings config;
    try {
        config = spire::bots::LoadRoomsSettings(configPath);
    } catch (const std::exception& e) {
        std::cerr << "spire-bots: " << e.what() << "\n";
        return 2;
    }
    if (!config.secret && !insecure) {
        std::cerr << "spire-bots: " << configPath
                  << " has no [tickets] secret (use --insecure for --insecure-dev)\n";
        return 2;
    }
    if (chat) {
        if (player.on || fight.on) {
            std::cerr << "spire-bots: --chat is a load of its own, not with --player or --fight\n";
            return 2;
        }
        HostPort chatAddress = config.chatListen;
        if (chatAddress.host == "0.0.0.0") chatAddress.host = "127.0.0.1";
        chatLoad.warmup = warmup;
        chatLoad.seconds = seconds;
        chatLoad.threads =
            threads > 0 ? threads
                        : std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
        const std::optional<pid_t> chatPid = !serverPids.empty()
                                                 ? std::optional<pid_t>(serverPids[0])
                                                 : spire::bots::FindUdpListener(chatAddress.port);
        std::vector<HostPort> addresses{chatAddress};
        for (const std::string& text : chatAlso) {
            auto also = spire::rooms::ParseHostPort(text);
            if (!also) {
                std::cerr << "spire-bots: --chat-also must be host:port, not " << text << "\n";
                return 2;
            }
            addresses.push_back(*also);
        }
        return spire::bots::RunChat(chatLoad, addresses, config.secret ? &*config.secret : nullptr,
                                    chatPid);
    }
    if (!roomName.empty() && (!player.on || rooms != 1)) {
        std::cerr << "spire-bots: --room needs --player and --rooms 1\n";
        return 2;
    }
    if (fight.on && player.on) {
        std::cerr << "spire-bots: --fight is the bench traffic, not --player's\n";
        return 2;
    }
    if (hunt.on && !player.on) {
        std::cerr << "spire-bots: --hunt needs --player\n";
        return 2;
    }
    if (!area.empty()) {
        if (area[0] > area[2] || area[1] > area[3]) {
            std::cerr << "spire-bots: --area needs MIN_X MIN_Y MAX_X MAX_Y with MIN <= MAX\n";
            return 2;
        }
        player.minX = area[0], player.minY = area[1], player.maxX = area[2], player.maxY = area[3];
    }
    hunt.hitUs = hitMs * 1000;
    fight.shotUs = shotMs * 1000;
    fight.flightUs = flightMs * 1000;
    if (player.on && rooms == 1 && roomName.empty()) roomName = "S1Town";
    HostPort address = config.listen;
    if (address.host == "0.0.0.0") address.host = "127.0.0.1";
    if (threads <= 0)
        threads = std::max(1, static_cast<int>(std::thread::hardware_concurrency()) - 1);
    const int total = rooms * perRoom;
    threads = std::min(threads, total);

    std::vector<HostPort> entries;
    for (size_t start = 0; !servers.empty();) {
        const size_t comma = servers.find(',', start);
        auto entry = ParseHostPort(servers.substr(start, comma - start));
        if (!entry) {
            std::cerr << "spire-bots: --servers needs HOST:PORT,HOST:PORT,...\n";
            return 2;
        }
        entries.push_back(*entry);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (entries.empty()) entries.push_back(address);
    // The server processes measured: as given, or found by their ports.
    std::vector<pid_t> pids(serverPids.begin(), serverPids.end());
    if (pids.empty())
        for (const HostPort& entry : entries)
            if (auto found = spire::bots::FindUdpListener(entry.port)) pids.push_back(*found);

    Window window;
    std::atomic<bool> go{false}, stopSending{false}, stop{false};
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::vector<Bot>> split(static_cast<size_t>(threads));
    for (int i = 0; i < total; ++i) {
        Bot bot;
        bot.user = "bot" + std::to_string(i);
        bot.index = i;
        bot.roomIndex = i / perRoom;
        bot.room = roomName.empty() ? "bench_" + std::to_string(i / perRoom) : roomName;
        split[static_cast<size_t>(i % threads)].push_back(std::move(bot));
    }
    // Actors are numbered from 1 as they join; rejoins after a drop take new numbers.
    SendLogs logs(total, rooms, perRoom * 2 + 8);
    std::vector<std::thread> running;
    const spire::ticket::Secret* secret = config.secret ? &*config.secret : nullptr;
    for (auto& bots : split) {
        workers.push_back(std::make_unique<Worker>(std::move(bots), player, hunt, fight, logs,
                                                   window, go, stopSending, stop));
        running.emplace_back(
            [w = workers.back().get(), entries, secret] { w->Run(entries, secret); });
    }
    auto joined = [&] {
        int n = 0;
        for (auto& w : workers) n += w->Joined();
        return n;
    };
    auto dead = [&] {
        int n = 0;
        for (auto& w : workers) n += w->Dead();
        return n;
    };
    // Everyone in, within half a minute.
    const auto joinDeadline = Clock::now() + std::chrono::seconds(30);
    while (joined() + dead() < total && Clock::now() < joinDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int joinedAtStart = joined();
    std::cerr << "spire-bots: " << joinedAtStart << " of " << total << " bots joined " << rooms
              << " rooms\n";

    const int64_t start = NowUs() + static_cast<int64_t>(warmup * 1e6);
    window.end = start + static_cast<int64_t>(seconds * 1e6);
    window.start = start;
    go = true;
    std::this_thread::sleep_for(std::chrono::microseconds(start - NowUs()));
    auto sample = [&] {
        std::vector<std::optional<spire::bots::ProcessSample>> out;
        for (pid_t p : pids) out.push_back(spire::bots::SampleProcess(p));
        return out;
    };
    const auto before = sample();
    if (fight.on) {
        // The cache over the window, from its start.
        int probes = 0;
        for (int64_t next = NowUs(); next < window.end.load();
             next += static_cast<int64_t>(probeSeconds * 1e6)) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(std::max<int64_t>(0, next - NowUs())));
            const double t = static_cast<double>(NowUs() - start) / 1e6;
            if (auto sample = ProbeCache(address, secret, "bench_0", ++probes))
                std::printf("cache t=%.0f events=%zu bytes=%zu objects=%zu\n", t, sample->events,
                            sample->bytes, sample->objects);
            else
                std::printf("cache t=%.0f unread (no answer)\n", t);
            std::fflush(stdout);
        }
    }
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::max<int64_t>(0, window.end.load() - NowUs())));
    const auto after = sample();
    stopSending = true;
    std::this_thread::sleep_for(std::chrono::seconds(2));  // let the last calls arrive
    const int survivors = joined();
    stop = true;
    for (auto& t : running) t.join();

    Totals totals;
    for (auto& w : workers) {
        const Totals& r = w->Result();
        totals.received += r.received;
        totals.callsSentInWindow += r.callsSentInWindow;
        totals.callsReceivedInWindow += r.callsReceivedInWindow;
        totals.shotsInWindow += r.shotsInWindow;
        totals.hitsInWindow += r.hitsInWindow;
        totals.killsInWindow += r.killsInWindow;
        totals.monstersSeen += r.monstersSeen;
        totals.monstersAlive += r.monstersAlive;
        totals.latency.Merge(r.latency);
    }
    const uint64_t expected = totals.callsSentInWindow * static_cast<uint64_t>(perRoom - 1);
    const uint64_t lost =
        expected > totals.callsReceivedInWindow ? expected - totals.callsReceivedInWindow : 0;

    double cpuSeconds = 0;
    bool measured = !pids.empty();
    for (size_t i = 0; i < pids.size(); ++i) {
        if (!before[i] || !after[i]) {
            measured = false;
            continue;
        }
        const double cpu = static_cast<double>(after[i]->cpuTicks - before[i]->cpuTicks) /
                           static_cast<double>(spire::bots::TicksPerSecond());
        cpuSeconds += cpu;
        std::printf("server pid=%d cpu=%.1f%% rss_start=%llukB rss_end=%llukB rss_peak=%llukB\n",
                    pids[i], cpu / seconds * 100, static_cast<unsigned long long>(before[i]->rssKb),
                    static_cast<unsigned long long>(after[i]->rssKb),
                    static_cast<unsigned long long>(after[i]->peakRssKb));
    }
    if (!measured)
        std::printf("server cpu=? rss=? (process not found; pass --server-pid)\n");
    else if (totals.received > 0)
        std::printf("server cpu per delivered message=%.2fus\n",
                    cpuSeconds * 1e6 / static_cast<double>(totals.received));
    std::printf("bots joined=%d survived=%d of %d\n", joinedAtStart, survivors, total);
    Totals joins;
    for (auto& w : workers) {
        joins.joinDirect.Merge(w->Result().joinDirect);
        joins.joinRedirected.Merge(w->Result().joinRedirected);
        joins.joinsDirect += w->Result().joinsDirect;
        joins.joinsRedirected += w->Result().joinsRedirected;
    }
    if (joins.joinsRedirected > 0)
        std::printf("joins direct=%llu p50=%.2f p99=%.2f redirected=%llu p50=%.2f p99=%.2f\n",
                    static_cast<unsigned long long>(joins.joinsDirect),
                    joins.joinDirect.Percentile(0.5), joins.joinDirect.Percentile(0.99),
                    static_cast<unsigned long long>(joins.joinsRedirected),
                    joins.joinRedirected.Percentile(0.5), joins.joinRedirected.Percentile(0.99));
    if (hunt.on)
        std::printf("monsters seen=%zu alive=%zu hits=%.1f/s kills=%.2f/s\n", totals.monstersSeen,
                    totals.monstersAlive, static_cast<double>(totals.hitsInWindow) / seconds,
                    static_cast<double>(totals.killsInWindow) / seconds);
    if (fight.on)
        std::printf("shots=%.0f/s\n", static_cast<double>(totals.shotsInWindow) / seconds);
    std::printf("delivered=%.0f p50=%.2f p99=%.2f lost=%llu\n",
                static_cast<double>(totals.received) / seconds, totals.latency.Percentile(0.5),
                totals.latency.Percentile(0.99), static_cast<unsigned long long>(lost));
    return 0;
}
