/*
 * Decides which process serves a room and shares what each process hosts, using Redis keys that
 * expire. Beat writes this process's record, renews the claims of its rooms and then reads the
 * other processes' records into m_peers. Place looks up a room's claim in Redis and, for a new
 * room, picks a process from that last view; m_placed counts the picks made since, so they weigh
 * in before the next read. RemoteRooms and Peers answer from the view without asking Redis.
 * Changes to a claim are atomic in Redis, by script or SET NX, so two processes cannot both win
 * it.
 */
#include "cluster/room_directory.h"

#include <algorithm>
#include <charconv>

namespace spire::rooms::cluster {
namespace {

constexpr const char* kProcesses = "spire:rooms:processes";
constexpr const char* kProcessPrefix = "spire:rooms:process:";
constexpr const char* kRoomPrefix = "spire:rooms:room:";
// Missed heartbeats after which a process is taken for dead for new joins.
constexpr double kMissedBeats = 2.5;

// FNV-1a with a final mix (MurmurHash3's fmix64), so that names differing in their last bytes
// (a port) score independently: the same on every process and build, unlike std::hash.
uint64_t Fnv1a(std::string_view text) {
    uint64_t hash = 14695981039346656037ull;
    // Taken as unsigned char, so a byte above 127 hashes the same whether plain char is signed or
    // not.
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

// Renews each claim (KEYS) that is this process's (ARGV[1]), or sets it again when it is gone
// (Redis restarted); 0 for a claim another process holds.
constexpr const char* kRenewScript = R"(
local out = {}
for i, key in ipairs(KEYS) do
  local owner = redis.call('GET', key)
  if owner == ARGV[1] then
    redis.call('PEXPIRE', key, ARGV[2])
    out[i] = 1
  elseif not owner then
    redis.call('SET', key, ARGV[1], 'PX', ARGV[2])
    out[i] = 1
  else
    out[i] = 0
  end
end
return out
)";

// Every registered process: id, record and time to live; the expired leave the set.
constexpr const char* kReadScript = R"(
local out = {}
for _, id in ipairs(redis.call('SMEMBERS', KEYS[1])) do
  local key = ARGV[1] .. id
  local record = redis.call('GET', key)
  if record then
    table.insert(out, id)
    table.insert(out, record)
    table.insert(out, redis.call('PTTL', key))
  else
    redis.call('SREM', KEYS[1], id)
  end
end
return out
)";

// Compare and set: KEYS[1] becomes ARGV[2] only while it holds ARGV[1].
constexpr const char* kTakeOverScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then
  redis.call('SET', KEYS[1], ARGV[2], 'PX', ARGV[3])
  return 1
end
return 0
)";

// Compare and delete.
constexpr const char* kReleaseScript = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)";

// Netstrings: "<length>:<bytes>," for every field, so names hold any byte.
void Put(std::string& out, std::string_view field) {
    // "lobby" becomes "5:lobby," and an empty field "0:,".
    out += std::to_string(field.size());
    out += ':';
    out += field;
    out += ',';
}

// Cuts one field off the front of `in`. For "5:lobby,1:7," the colon is at 1 and the comma is
// expected at 1 + 1 + 5 = 7; the field is "lobby" and "1:7," remains. At most nine digits of
// length are accepted, which keeps the sums from overflowing. On false `in` is unchanged. The
// field is a view into the input, so it must not outlive that buffer.
bool Take(std::string_view& in, std::string_view& field) {
    const size_t colon = in.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    size_t length = 0;
    auto [end, error] = std::from_chars(in.data(), in.data() + colon, length);
    if (error != std::errc() || end != in.data() + colon) return false;
    if (in.size() < colon + 1 + length + 1 || in[colon + 1 + length] != ',') return false;
    field = in.substr(colon + 1, length);
    in.remove_prefix(colon + 1 + length + 1);
    return true;
}

// The whole field has to be a number that fits T: "12x", an empty field or an overflow fails. The
// field is already taken off `in` by then.
template <class T>
bool TakeNumber(std::string_view& in, T& out) {
    std::string_view field;
    if (!Take(in, field)) return false;
    auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), out);
    return error == std::errc() && end == field.data() + field.size();
}

std::string Millis(double seconds) {
    return std::to_string(static_cast<int64_t>(seconds * 1000));
}

}  // namespace

// A load of 7 and one room "a" in lobby "x" with 2 of 4 players gives
// "1:1,1:7,1:1,1:a,1:x,1:2,1:4,". DecodeRecord reads the fields in exactly this order, so a change
// here needs the same change there and a new version number.
std::string EncodeRecord(const ProcessRecord& record) {
    std::string out = "1:1,";  // format version
    Put(out, std::to_string(record.load));
    Put(out, std::to_string(record.rooms.size()));
    for (const HostedRoom& room : record.rooms) {
        Put(out, room.name);
        Put(out, room.lobby);
        Put(out, std::to_string(room.players));
        Put(out, std::to_string(room.maxPlayers));
    }
    return out;
}

bool DecodeRecord(std::string_view in, ProcessRecord& out) {
    int version = 0;
    size_t count = 0;
    // A room takes several bytes, so a count above the bytes left cannot be true; refusing it
    // keeps a damaged record from causing a huge reserve. On false, `out` may be partly filled.
    if (!TakeNumber(in, version) || version != 1 || !TakeNumber(in, out.load) ||
        !TakeNumber(in, count) || count > in.size())
        return false;
    out.rooms.clear();
    out.rooms.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        HostedRoom room;
        std::string_view name, lobby;
        if (!Take(in, name) || !Take(in, lobby) || !TakeNumber(in, room.players) ||
            !TakeNumber(in, room.maxPlayers))
            return false;
        room.name = name;
        room.lobby = lobby;
        out.rooms.push_back(std::move(room));
    }
    // Bytes left after the last room mean that the record is malformed.
    return in.empty();
}

// settings.redis must be set, as it is dereferenced here. The retry time is capped at the
// heartbeat, so with beats shorter than a second a reconnect can still be tried on each beat.
RoomDirectory::RoomDirectory(const ClusterSettings& settings, std::string self, LogFn log)
    : m_settings(settings),
      m_self(std::move(self)),
      m_log(std::move(log)),
      m_redis(RedisSettings{*settings.redis, settings.redisTimeoutSeconds,
                            std::min(1.0, settings.heartbeatSeconds)}) {}

double RoomDirectory::Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Besides the timer, a changed reconnect count makes a beat due, because another command, in Place
// for example, may have reconnected to a Redis that restarted empty.
bool RoomDirectory::BeatDue() const {
    return !m_everBeat || Now() >= m_nextBeat || m_redis.Reconnects() != m_beatReconnects;
}

std::string RoomDirectory::ClaimKey(const std::string& room) const {
    return kRoomPrefix + room;
}

// Logs just the changes between reachable and unreachable, not each failed command.
void RoomDirectory::NoteRedis(bool ok) {
    if (ok && m_redisDown) {
        m_log("Redis at " + m_settings.redis->host + ":" + std::to_string(m_settings.redis->port) +
              " is back; registering again");
    } else if (!ok && !m_redisDown) {
        m_log("room directory unreachable (" + m_redis.LastError() +
              "); rooms stay served here, new rooms are made here unlisted until it is back");
    }
    m_redisDown = !ok;
}

// Returns the rooms whose claim another process holds. When the record cannot be written it stops
// early with an empty list, which then says nothing about the claims; m_peers stays and ages.
std::vector<std::string> RoomDirectory::Beat(int64_t load, const std::vector<HostedRoom>& rooms) {
    m_everBeat = true;
    m_nextBeat = Now() + m_settings.heartbeatSeconds;
    m_load = load;
    std::vector<std::string> lost;
    const std::string expiry = Millis(m_settings.directoryExpirySeconds);

    auto set = m_redis.Command(
        {"SET", kProcessPrefix + m_self, EncodeRecord({load, rooms}), "PX", expiry});
    // Read after the SET, so a reconnect made by the SET itself does not make another beat due at
    // once.
    m_beatReconnects = m_redis.Reconnects();
    NoteRedis(set && set->IsOk());
    if (!set || !set->IsOk()) return lost;
    // Comes after the record is written: kReadScript removes ids without a record from the set, so
    // a peer reading in between could otherwise drop this one.
    m_redis.Command({"SADD", kProcesses, m_self});

    if (!rooms.empty()) {
        std::vector<std::string> argv{"EVAL", kRenewScript, std::to_string(rooms.size())};
        for (const HostedRoom& room : rooms) argv.push_back(ClaimKey(room.name));
        argv.push_back(m_self);
        argv.push_back(expiry);
        auto renewed = m_redis.Command(argv);
        if (renewed && renewed->type == RedisReply::Type::Array &&
            renewed->elements.size() == rooms.size()) {
            // The script answers in the order of its keys, so element i belongs to rooms[i].
            for (size_t i = 0; i < rooms.size(); ++i)
                if (renewed->elements[i].integer == 0) lost.push_back(rooms[i].name);
        }
    }
    for (const std::string& name : lost)
        m_log("room " + name + " is claimed by another process now; its players stay here");
    ReadPeers();
    ++m_beats;
    return lost;
}

// Replaces the view as a whole. If the read fails the old view stays, and its peers drop out
// through Alive as they age. A record that cannot be decoded leaves out just that peer.
void RoomDirectory::ReadPeers() {
    auto read = m_redis.Command({"EVAL", kReadScript, "1", kProcesses, kProcessPrefix});
    if (!read || read->type != RedisReply::Type::Array) return;
    const double now = Now();
    std::map<std::string, Peer> peers;
    const auto& e = read->elements;
    for (size_t i = 0; i + 2 < e.size(); i += 3) {
        if (e[i].text == m_self) continue;
        Peer peer;
        if (!DecodeRecord(e[i + 1].text, peer.record)) continue;
        // The record was set with the full expiry, so the time used up is its age: an expiry of 10
        // s with 7500 ms left makes it 2.5 s old. This relies on the processes using the same
        // expiry.
        peer.ageAtRead =
            std::max(0.0, m_settings.directoryExpirySeconds - e[i + 2].integer / 1000.0);
        peer.readAt = now;
        peers.emplace(e[i].text, std::move(peer));
    }
    // Taken before m_peers is replaced, so a line is logged when the list of live peers has
    // changed.
    const std::vector<std::string> before = Peers();
    m_peers = std::move(peers);
    // These counts were added on top of the old loads; the records just read replace them.
    m_placed.clear();
    if (const std::vector<std::string> now = Peers(); now != before) {
        std::string line = "room directory: " + std::to_string(now.size()) + " other process(es)";
        for (size_t i = 0; i < now.size(); ++i) line += (i ? ", " : ": ") + now[i];
        m_log(line);
    }
}

// Adds the time since the read to the age at the read. With a heartbeat of 2 s, a peer counts as
// alive up to 5 s.
bool RoomDirectory::Alive(const Peer& peer) const {
    return peer.ageAtRead + (Now() - peer.readAt) <= kMissedBeats * m_settings.heartbeatSeconds;
}

// Asks Redis directly, for an owner that started after the last read or whose record in the view
// has grown old. PTTL is negative for a missing key, which counts as dead.
bool RoomDirectory::AliveNow(const std::string& id) {
    auto ttl = m_redis.Command({"PTTL", kProcessPrefix + id});
    if (!ttl || ttl->type != RedisReply::Type::Integer || ttl->integer < 0) return false;
    const double age = m_settings.directoryExpirySeconds - ttl->integer / 1000.0;
    return age <= kMissedBeats * m_settings.heartbeatSeconds;
}

// An empty placement means the room is served here; otherwise it names the process to send the
// player to. Without an answer from Redis the room is served here as well. `redirected` skips the
// choice by load and claims the room here, so a player is not sent on again for a new room.
RoomDirectory::Placement RoomDirectory::Place(const std::string& room, bool redirected) {
    const std::string key = ClaimKey(room);
    const std::string expiry = Millis(m_settings.directoryExpirySeconds);
    // Two rounds at most: a claim lost to a racing process is read again once.
    for (int round = 0; round < 2; ++round) {
        auto owner = m_redis.Command({"GET", key});
        NoteRedis(owner.has_value());
        if (!owner) return {};
        if (owner->type == RedisReply::Type::String) {
            if (owner->text == m_self) return {};
            auto peer = m_peers.find(owner->text);
            if ((peer != m_peers.end() && Alive(peer->second)) || AliveNow(owner->text))
                return {false, owner->text};
            // Its process stopped beating: the room went with it; make it anew here.
            auto taken =
                m_redis.Command({"EVAL", kTakeOverScript, "1", key, owner->text, m_self, expiry});
            if (taken && taken->integer == 1) {
                m_log("room " + room + " taken over from " + owner->text + ", which stopped");
                return {};
            }
            continue;
        }
        // A new room: one of the least loaded live processes, the same one whichever process
        // asks (from the same view), so a room's first joiners, arriving at several processes
        // at once, are mostly sent to one place, and a burst of new rooms spreads evenly.
        if (!redirected) {
            const std::string best = LeastLoaded(room);
            // Counted as one more player until the next read, so a burst of new rooms does not all
            // see the same loads. No claim is written for another process here.
            ++m_placed[best];
            if (best != m_self) return {false, best};
        }
        // NX sets the key just when it is absent; otherwise the reply is nil and the next round
        // reads the owner.
        auto claimed = m_redis.Command({"SET", key, m_self, "NX", "PX", expiry});
        if (!claimed) return {};
        if (claimed->IsOk()) return {};
        // Another process claimed it a moment ago: read who.
    }
    return {};
}

// This process is in the list from the start, so there is a candidate even without live peers.
std::string RoomDirectory::LeastLoaded(const std::string& room) {
    std::vector<std::pair<std::string, int64_t>> loads{{m_self, m_load + m_placed[m_self]}};
    for (const auto& [id, peer] : m_peers)
        if (Alive(peer)) loads.emplace_back(id, peer.record.load + m_placed[id]);
    int64_t least = loads.front().second;
    for (const auto& [id, load] : loads) least = std::min(least, load);
    // With loads 100, 108 and 130 and a slack of 5, the least is 100 and the limit 100 + max(5,
    // 10) = 110, so the first two compete. Small differences in load thus do not change the
    // choice.
    const int64_t near = least + std::max(m_settings.loadSlackPlayers, least / 10);
    // Of those near the least, the one whose id hashes highest with the room's name.
    std::string best;
    uint64_t bestScore = 0;
    for (const auto& [id, load] : loads) {
        if (load > near) continue;
        // Each pair of room and id has its own fixed score, so processes with the same candidates
        // pick the same one, whatever the order of the list.
        const uint64_t score = Fnv1a(room + '\n' + id);
        if (best.empty() || score > bestScore) {
            best = id;
            bestScore = score;
        }
    }
    return best;
}

// Deletes the claim just while it is still this process's, so a room taken over by another keeps
// its new claim.
void RoomDirectory::Release(const std::string& room) {
    m_redis.Command({"EVAL", kReleaseScript, "1", ClaimKey(room), m_self});
}

// Claims still held are not deleted here. With the record gone, AliveNow finds this process dead
// and Place elsewhere can take them over at once.
void RoomDirectory::Leave() {
    if (!m_redis.Connected()) return;  // no waiting on a Redis that is away
    m_redis.Command({"DEL", kProcessPrefix + m_self});
    m_redis.Command({"SREM", kProcesses, m_self});
}

// As fresh as the last ReadPeers; rooms of a peer that has missed too many beats are left out even
// before the next read.
std::vector<HostedRoom> RoomDirectory::RemoteRooms(const std::string& lobby) const {
    std::vector<HostedRoom> out;
    for (const auto& [id, peer] : m_peers) {
        if (!Alive(peer)) continue;
        for (const HostedRoom& room : peer.record.rooms)
            if (room.lobby == lobby) out.push_back(room);
    }
    return out;
}

std::vector<std::string> RoomDirectory::Peers() const {
    std::vector<std::string> out;
    for (const auto& [id, peer] : m_peers)
        if (Alive(peer)) out.push_back(id);
    return out;
}

}  // namespace spire::rooms::cluster
