#pragma once
// The room directory that several spire-rooms processes share in Redis: which process hosts
// which room, each process's address and load, and the rooms of every lobby for room lists.
//
// Keys (every name and address travels as bytes, never formatted into a command):
//   spire:rooms:processes          set of process ids (an id is the process's public address)
//   spire:rooms:process:<id>       its record (address, load, hosted rooms), expiring
//   spire:rooms:room:<room name>   the id of the process that hosts the room, expiring
// A process renews its record and its rooms' claims at every heartbeat; a process that stops
// beating (killed) drops out when they expire, and a process that missed two and a half
// heartbeats is taken for dead at once for new joins (its claims may be taken over). A room
// name is claimed with SET NX, so of two processes creating one name at once one wins and the
// other sends its client there. After Redis comes back empty the next beat registers again.
//
// Single-threaded (the room service's loop); every call may block up to the Redis timeout.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "cluster/redis_client.h"
#include "rooms/server/config.h"

namespace spire::rooms::cluster {

struct HostedRoom {
    std::string name;
    std::string lobby;
    int32_t players = 0;
    int32_t maxPlayers = 0;
    bool operator==(const HostedRoom&) const = default;
};

// A process's record as stored: its load and the rooms it hosts.
struct ProcessRecord {
    int64_t load = 0;
    std::vector<HostedRoom> rooms;
};
std::string EncodeRecord(const ProcessRecord& record);
// False on anything that is not a record (another program's value, a truncated one).
bool DecodeRecord(std::string_view text, ProcessRecord& out);

class RoomDirectory {
  public:
    using LogFn = std::function<void(const std::string&)>;
    // `self`: this process's id and address as clients reach it ("host:port").
    RoomDirectory(const ClusterSettings& settings, std::string self, LogFn log);

    const std::string& Self() const { return m_self; }
    // Whether a heartbeat is due: its time has come, or Redis came back since the last.
    bool BeatDue() const;
    // Registers this process with its load (players in its rooms) and rooms, renews its claims and
    // reads the other processes. Rooms whose claim another process holds now are returned (lost).
    std::vector<std::string> Beat(int64_t load, const std::vector<HostedRoom>& rooms);

    struct Placement {
        bool here = true;     // create (or join) the room in this process
        std::string address;  // else: the process to send the client to
    };
    // Where a room that this process does not hold goes: the process that hosts it, or for a
    // new room one of the least loaded live processes (players in rooms, within [cluster]
    // load_slack_players or 10 %; of those, the one its name hashes highest with) (this one when
    // `redirected`, or when Redis is unreachable: the room then lives here unlisted until Redis is
    // back). Claims the name when the answer is here. Loads are those of the last heartbeat, every
    // process's own included, plus the clients this process placed since, so that a burst of new
    // rooms is spread instead of all going to the process that looked emptiest.
    Placement Place(const std::string& room, bool redirected);
    // The room closed: its claim goes, if it is still this process's.
    void Release(const std::string& room);
    // This process stops: its record goes (its rooms' claims went with the rooms).
    void Leave();

    // Rooms of `lobby` hosted by the other live processes, as of the last heartbeat.
    std::vector<HostedRoom> RemoteRooms(const std::string& lobby) const;
    // The other live processes, as of the last heartbeat (for tests and the log).
    std::vector<std::string> Peers() const;
    bool Reachable() const { return m_redis.Connected(); }
    uint64_t Beats() const { return m_beats; }

  private:
    struct Peer {
        ProcessRecord record;
        double ageAtRead = 0;  // seconds since its last beat, when read
        double readAt = 0;     // steady seconds
    };
    double Now() const;
    bool Alive(const Peer& peer) const;
    // Whether process `id` beat recently, asked of Redis now.
    bool AliveNow(const std::string& id);
    std::string ClaimKey(const std::string& room) const;
    void ReadPeers();
    std::string LeastLoaded(const std::string& room);
    void NoteRedis(bool ok);

    ClusterSettings m_settings;
    std::string m_self;
    LogFn m_log;
    RedisClient m_redis;
    std::map<std::string, Peer> m_peers;      // other processes by id
    std::map<std::string, int64_t> m_placed;  // new rooms placed on a process since the last read
    int64_t m_load = 0;                       // this process's load at the last beat
    double m_nextBeat = 0;
    uint64_t m_beatReconnects = 0;  // m_redis.Reconnects() at the last beat
    uint64_t m_beats = 0;
    bool m_everBeat = false;
    bool m_redisDown = false;  // logged once per outage
};

}  // namespace spire::rooms::cluster
