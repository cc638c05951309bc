// The room service's handlers in process (ServiceHost's local connections), driven by up to six
// clients whose packets come from the input: raw bytes for the decoder, or requests built from a
// few bytes so that sign-ins, joins, calls and creations meet. After each packet the pass ends and
// everything each client received is checked: it decodes as the client library decodes; a relayed
// event carries the actor of the client that sent it and reaches only the other members of its
// room; an administrator's call comes only from an administrator; a joiner's player list is the
// room's membership; replies go to the asker alone; a removal claim is answered for its own object,
// and a lost one relays nothing. When every client has gone no room and no
// player is left, and ASan's leak check sees every packet freed.
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "rooms/server/room_server.h"
#include "service_fuzz_support.h"

namespace spire::rooms {
namespace {

using fuzz::Broken;
using fuzz::InputReader;
using fuzz::kFarAhead;
using fuzz::kLongAgo;
using fuzz::Require;
using fuzz::TestSecret;

constexpr size_t kMaxClients = 6;
// The 4 in SignIn's index arithmetic is the size of this array and has to change with it.
constexpr std::string_view kUsers[] = {"ayse", "deniz", "mert", "zeynep"};
constexpr std::string_view kRooms[] = {"S1Town", "Dungeon", ""};
constexpr std::string_view kLobbies[] = {"Server", "", "Other"};
// Which of these count as an administrator's is decided by adminMethods in the configuration,
// through IsAdminMethod, not by this list.
constexpr std::string_view kMethods[] = {"takeDamage", "forceToDC", "notifyAll", "RPCDestroy"};
constexpr std::string_view kKeys[] = {"x", "BaseLevel", "Username"};

// Tickets are signed once per process: signing is slow next to everything else here.
const std::string& TicketFor(std::string_view user, bool admin, bool expired) {
    // Four users, two admin flags and two expiries make at most sixteen tickets. Nothing is erased
    // and map nodes do not move, so the returned reference stays good.
    static std::map<std::tuple<std::string, bool, bool>, std::string> tickets;
    auto key = std::make_tuple(std::string(user), admin, expired);
    auto it = tickets.find(key);
    if (it == tickets.end()) {
        ticket::Claims claims{std::string(user), admin, expired ? kLongAgo : kFarAhead};
        it = tickets.emplace(key, ticket::Sign(claims, TestSecret())).first;
    }
    return it->second;
}

// Three players to a room against six clients lets joins meet a full room, and 1024 bytes is half
// of what a raw packet can reach. Without `tight` the shared base configuration is used unchanged.
ServerConfig MakeConfig(bool tight) {
    ServerConfig config = fuzz::BaseConfig();
    if (tight) {  // small limits, so that inputs reach every refusal
        config.limits.maxMessageBytes = 1024;
        config.limits.playersPerRoom = 3;
        config.limits.bufferedEventsPerRoom = 6;
        config.limits.bufferedBytesPerRoom = 2048;
        config.limits.maxNameLength = 8;
        config.limits.maxPropertyKeys = 3;
        config.limits.maxPropertyBytes = 200;
    }
    return config;
}

// The messages a client may get because of what another one did. Check leans on this twice: other
// clients may receive nothing else, and the sender may receive these only while joining. A new
// kind of relayed message has to be added here, or Check reports it as sent to someone who did not
// ask.
bool IsRoomEvent(const Message& m) {
    return std::holds_alternative<RpcEvent>(m) || std::holds_alternative<Instantiated>(m) ||
           std::holds_alternative<PropertiesChanged>(m) || std::holds_alternative<Positions>(m) ||
           std::holds_alternative<PlayerJoined>(m) || std::holds_alternative<PlayerLeft>(m);
}

// `depth` bounds the recursion: at 0 the draw is below 7, so the table case cannot come up, and
// each table passes on one less. Starting from 3, tables nest at most three deep, with up to two
// entries in each.
Value MakeValue(InputReader& in, int depth) {
    switch (in.Below(depth > 0 ? 8 : 7)) {
        case 0:
            return Value(static_cast<int32_t>(in.U32()));
        case 1:
            // A 32-bit number shifted by at most 31 stays under 2^63, so the result is never
            // negative and nothing overflows.
            return Value(static_cast<int64_t>(in.U32()) << in.Below(32));
        case 2:
            return Value(in.Float());
        case 3:
            return Value(in.Flag());
        case 4:
            return Value(in.Text(64));
        case 5:
            return Value(Vec2{in.Float(), in.Float()});
        // Braces evaluate left to right, so x is read before y and an input builds the same value
        // with every compiler.
        case 6:
            return Value(Vec3{in.Float(), in.Float(), in.Float()});
        default: {
            PropertyTable table;
            const size_t n = in.Below(3);
            for (size_t i = 0; i < n; ++i) {
                // The key is read in its own statement because the order of function arguments is
                // not fixed, and a swapped read would change what an input means. A key drawn
                // twice keeps the later value.
                std::string key(in.Pick(kKeys));
                table.insert_or_assign(std::move(key), MakeValue(in, depth - 1));
            }
            return Value(std::move(table));
        }
    }
}

// What the service has told this client so far. An empty `room` means it is in none, and `actor`
// is then 0. Deliver and Disconnect copy the struct beforehand, so that Check can compare the
// state before and after a packet.
struct Client {
    uint32_t session = 0;
    bool open = true;  // not closed by the service
    bool signedIn = false;
    std::string user;
    bool admin = false;
    std::string room;  // from JoinedRoom until LeftRoom or the close
    int32_t actor = 0;
    int32_t morePlayers = 0;  // the join's players still to come in RoomPlayers
};

// Runs a RoomServer beside a simple model of who is in which room. Deliver hands over one packet
// and ends the pass, the sink collects what was sent, and Check compares it with the model and
// updates it. Clients live behind unique_ptr so that the pointers in m_members and m_arrivals stay
// good while the vector grows or shrinks.
class Harness {
  public:
    explicit Harness(const ServerConfig& config) : m_config(config), m_server(config) {
        m_server.SetLocalSink(
            [this](uint32_t session, uint8_t channel, std::span<const uint8_t> bytes) {
                OnPacket(session, channel, bytes);
            });
    }

    // Half of the values of a step's first byte build a request; the rest connect, sign in, send
    // raw bytes or disconnect. Every round uses at least one byte, so the loop ends with the
    // input.
    void Run(InputReader& in) {
        while (!in.Empty()) {
            switch (in.Below(8)) {
                case 0:
                    // The connection is opened first, as the right side of an assignment is
                    // evaluated before the left, and then the Client is added.
                    if (m_clients.size() < kMaxClients)
                        m_clients.emplace_back(std::make_unique<Client>())->session =
                            m_server.ConnectLocal();
                    break;
                case 1:
                    if (auto* c = Pick(in)) SignIn(in, *c);
                    break;
                case 2:
                    if (auto* c = Pick(in)) Deliver(*c, in.Bytes(2048));
                    break;
                case 3:
                    if (auto* c = Pick(in)) Disconnect(*c);
                    break;
                default:
                    if (auto* c = Pick(in)) Deliver(*c, Encode(MakeRequest(in, *c)));
                    break;
            }
        }
        while (!m_clients.empty()) Disconnect(*m_clients.front());
        // Each Disconnect above went through Check like any packet. What is left is the server's
        // own count, which would show a room or a cached event that no client can see any more.
        const RoomStats stats = m_server.Stats();
        Require(stats.rooms == 0 && stats.players == 0 && stats.cachedEvents == 0,
                "rooms, players or cached events left after every client went");
    }

  private:
    struct Arrival {
        Client* to;
        Message message;
    };

    // Null while nobody is connected, and the step is then skipped.
    Client* Pick(InputReader& in) {
        if (m_clients.empty()) return nullptr;
        return m_clients[in.Below(m_clients.size())].get();
    }

    void SignIn(InputReader& in, Client& c) {
        const std::string_view user = in.Pick(kUsers);
        const bool admin = in.Flag();
        std::string ticket;
        // Check verifies the ticket itself when a Welcome comes, so it need not know which case
        // was drawn.
        switch (in.Below(4)) {
            case 0:
            case 1:
                ticket = TicketFor(user, admin, false);
                break;
            case 2:
                ticket = TicketFor(kUsers[(in.Below(3) + 1 + (user[0] % 4)) % 4], admin, false);
                break;
            default:
                ticket = TicketFor(user, admin, true);
                break;
        }
        // One draw in eight takes a byte from the input as the version, which may happen to be the
        // right one.
        const uint32_t version = in.Below(8) == 0 ? in.Byte() : kProtocolVersion;
        Deliver(c, Encode(Hello{std::string(user), ticket, version}));
    }

    // Draws from narrow ranges so that clients keep meeting on the same objects: the sender's own
    // numbers, the room's, the scene's, and the first number of actors 1 to 4, which usually
    // belongs to someone else. The last case takes any 32-bit number, negative ones included.
    // Outside a room the actor is 0, so the first case gives 0 to 2.
    int32_t PickObject(InputReader& in, const Client& c) {
        switch (in.Below(5)) {
            case 0:
                return c.actor * kObjectsPerActor + static_cast<int32_t>(in.Below(3));
            case 1:
                return kFirstRuntimeObject + static_cast<int32_t>(in.Below(3));  // room-owned
            case 2:
                return 1 + static_cast<int32_t>(in.Below(3));  // scene objects
            case 3:
                return static_cast<int32_t>(in.Below(4) + 1) * kObjectsPerActor;
            default:
                return static_cast<int32_t>(in.U32());
        }
    }

    // The client's state is used only to pick object numbers, not to decide what may be asked, so
    // requests also come from clients that have not signed in or are in no room. The last case is
    // a chat request, which this service has to cope with as well.
    Message MakeRequest(InputReader& in, const Client& c) {
        switch (in.Below(13)) {
            case 0:
                return JoinLobby{std::string(in.Pick(kLobbies))};
            case 1:
                return LeaveLobby{};
            case 2:
                // The last field takes any signed byte, so 200 arrives as -56.
                return JoinOrCreateRoom{std::string(in.Pick(kRooms)),
                                        std::string(in.Pick(kLobbies)), in.Flag(),
                                        static_cast<int8_t>(in.Byte())};
            case 3:
                return LeaveRoom{};
            case 4: {
                const bool roomOwned = in.Flag();
                return Instantiate{PickObject(in, c),
                                   "Player",
                                   {in.Float(), in.Float(), in.Float()},
                                   in.Float(),
                                   roomOwned};
            }
            case 5: {
                Rpc rpc{PickObject(in, c), std::string(in.Pick(kMethods)), {}, in.Flag()};
                const size_t n = in.Below(4);
                for (size_t i = 0; i < n; ++i) rpc.params.push_back(MakeValue(in, 3));
                return rpc;
            }
            case 6:
                return CleanBuffer{PickObject(in, c)};
            case 7: {
                SetProperties set;
                const size_t n = in.Below(4);
                for (size_t i = 0; i < n; ++i) {
                    std::string key(in.Pick(kKeys));
                    // Tables here may nest eight deep, where the parameters of a call stop at
                    // three.
                    set.changes.insert_or_assign(std::move(key), MakeValue(in, 8));
                }
                return set;
            }
            case 8:
                return Position{
                    PickObject(in, c), {in.Float(), in.Float(), in.Float()}, in.Float()};
            case 9:
                return RoomListRequest{std::string(in.Pick(kLobbies)),
                                       std::string(in.Pick(kRooms))};
            case 10:
                return Ping{static_cast<int64_t>(in.U32())};
            case 11:
                return ClaimDestroy{PickObject(in, c)};
            default:
                return Publish{"Global", "not a room request"};
        }
    }

    // Called from inside the server while it handles a packet, so it only decodes, checks the
    // channel and records. Who should have received what is judged in Check, after the pass.
    void OnPacket(uint32_t session, uint8_t channel, std::span<const uint8_t> bytes) {
        Client& to = fuzz::ClientOf(m_clients, session);
        Message message = fuzz::DecodeAsClient(bytes, "room service");
        Require(ChannelOf(message) == channel,
                std::string(MessageName(message)) + " on the wrong channel");
        m_arrivals.push_back({&to, std::move(message)});
    }

    void Deliver(Client& from, std::vector<uint8_t> bytes) {
        const std::optional<Message> sent = fuzz::DecodeAsService(m_config, bytes);
        // Taken before the packet goes in, because Check moves `from` between rooms as it reads
        // the replies, while events sent to others must fit the room and actor the sender had when
        // it sent.
        const Client before = from;
        m_arrivals.clear();
        m_server.ReceiveLocal(from.session, bytes);
        m_server.EndLocalPass();
        // Comes before Check, which aborts on a broken property: the step that broke it has then
        // been printed.
        if (m_trace) Trace(from, sent);
        // A client the service has closed may still be picked to send; its packet counts as no
        // request, so nothing may be granted for it.
        Check(from, before, before.open ? sent : std::nullopt);
        // The players a JoinedRoom leaves for later must all come within the same pass, unless the
        // client was closed meanwhile.
        Require(from.morePlayers == 0 || !from.open, "a join's players did not all arrive");
        // Comes after Check: a client closed in this pass may have received events first, and
        // taking it out of its room earlier would make those look misdirected.
        NoteSilentCloses();
    }

    // A close for too much queued or a failed send comes with no last message: the service says
    // it no longer serves the connection, which then is in no room.
    void NoteSilentCloses() {
        for (auto& c : m_clients) {
            if (c->open && !m_server.LocalOpen(c->session)) {
                c->open = false;
                ForgetRoom(*c);
            }
        }
    }

    void Disconnect(Client& leaving) {
        const Client before = leaving;
        m_arrivals.clear();
        m_server.DisconnectLocal(leaving.session);
        m_server.EndLocalPass();
        // Also ensures that no recorded arrival points at the Client erased below.
        for (const auto& a : m_arrivals)
            Require(a.to != &leaving, "a packet for a client that is gone");
        // Comes before Check so that the client's room differs from `before`, which is how Check
        // recognises a departure, and so that the master named in PlayerLeft is looked up among
        // those who remain.
        ForgetRoom(leaving);
        Check(leaving, before, std::nullopt);
        // A copy, as `leaving` refers to the object that erase_if destroys.
        const uint32_t session = leaving.session;
        std::erase_if(m_clients, [session](const auto& c) { return c->session == session; });
        NoteSilentCloses();
    }

    // Adds the client to the model, creating the room's entry with its first member. Only present
    // members are tested for the same actor number.
    void EnterRoom(Client& c, const JoinedRoom& joined) {
        c.room = joined.room;
        c.actor = joined.actor;
        auto& members = m_members[c.room];
        Require(!members.contains(c.actor), "an actor number given twice in one room");
        members[c.actor] = &c;
        // Kept after the actor leaves, for as long as the room lives: its cached events can still
        // be replayed to a later joiner, and Check then asks whether their sender was an
        // administrator.
        m_everAdmin[c.room][c.actor] = c.admin;
    }

    void ForgetRoom(Client& c) {
        // Makes a second call harmless: a client closed with an error is forgotten in Check and
        // may be disconnected later.
        if (c.room.empty()) return;
        auto it = m_members.find(c.room);
        it->second.erase(c.actor);
        if (it->second.empty()) {  // the service drops an empty room with its cache
            m_members.erase(it);
            m_everAdmin.erase(c.room);
        }
        // Cleared last, because the name is the key to both maps above.
        c.room.clear();
        c.actor = 0;
    }

    // The sender's own arrivals first (they move it between rooms), then everyone else's.
    void Check(Client& from, const Client& before, const std::optional<Message>& sent) {
        // Only a join may be answered with JoinedRoom, RoomPlayers or replayed events; the tests
        // for all three depend on this flag.
        const bool joining = sent && std::holds_alternative<JoinOrCreateRoom>(*sent);
        bool lostClaim = false;
        for (const auto& a : m_arrivals) {
            if (a.to != &from) continue;
            const Message& m = a.message;
            if (const auto* w = std::get_if<Welcome>(&m)) {
                const auto* hello = sent ? std::get_if<Hello>(&*sent) : nullptr;
                // A connection signs in at most once, so a second Welcome fails even with a valid
                // ticket.
                Require(hello && !from.signedIn, "Welcome without a Hello");
                // Verified again here from the ticket as it was sent. Hello has no field for the
                // admin flag, so the ticket's claims are what the Welcome has to agree with.
                const auto result =
                    ticket::VerifyFor(hello->ticket, hello->user, TestSecret(), std::time(nullptr));
                Require(result.check == ticket::Check::Valid,
                        "Welcome for a ticket that is not valid");
                Require(w->user == hello->user && w->admin == result.claims.admin,
                        "Welcome names another user or admin flag than the ticket");
                from.signedIn = true;
                from.user = w->user;
                from.admin = w->admin;
            } else if (const auto* j = std::get_if<JoinedRoom>(&m)) {
                // The room must be empty: a client already in one has to leave it before it can be
                // told it joined another.
                Require(joining && from.signedIn && from.room.empty(), "JoinedRoom unasked");
                Require(j->room == std::get<JoinOrCreateRoom>(*sent).room,
                        "JoinedRoom of another room");
                // Entered before counting, since the announced players include the joiner. The
                // third member of a room may see two players listed and one still to come: 2 + 1 =
                // 3.
                EnterRoom(from, *j);
                const auto& members = m_members[from.room];
                Require(
                    j->morePlayers >= 0 &&
                        j->players.size() + static_cast<size_t>(j->morePlayers) == members.size(),
                    "JoinedRoom counts other players");
                from.morePlayers = j->morePlayers;
                for (const auto& p : j->players) {
                    auto it = members.find(p.actor);
                    Require(it != members.end() && it->second->user == p.user,
                            "JoinedRoom lists a player who is not a member");
                }
                Require(members.contains(j->master),
                        "JoinedRoom names a master who is not a member");
            } else if (const auto* rp = std::get_if<RoomPlayers>(&m)) {
                // Needs an earlier JoinedRoom in the same pass, which set the room and the count.
                // An empty batch is a failure too.
                Require(joining && !from.room.empty() && !rp->players.empty() &&
                            rp->players.size() <= static_cast<size_t>(from.morePlayers),
                        "RoomPlayers unasked or more than announced");
                // Cannot fall below zero, as the test above caps each batch by what remains. With
                // five announced, batches of three and two bring it to 0, which Deliver then
                // requires.
                from.morePlayers -= static_cast<int32_t>(rp->players.size());
                const auto& members = m_members[from.room];
                for (const auto& p : rp->players) {
                    auto it = members.find(p.actor);
                    Require(it != members.end() && it->second->user == p.user,
                            "RoomPlayers lists a player who is not a member");
                }
            } else if (std::holds_alternative<LeftRoom>(m)) {
                Require(sent && std::holds_alternative<LeaveRoom>(*sent) && !from.room.empty(),
                        "LeftRoom unasked");
                // From here on the client's room differs from `before.room`, so the loop over the
                // others expects PlayerLeft and no other event.
                ForgetRoom(from);
            } else if (const auto* r = std::get_if<ClaimResult>(&m)) {
                const auto* claim = sent ? std::get_if<ClaimDestroy>(&*sent) : nullptr;
                // Uses the room from before the packet, since the claim was made there.
                Require(claim && claim->object == r->object && !before.room.empty(),
                        "ClaimResult unasked, outside a room or of another object");
                Require(!r->won || r->object >= kFirstRuntimeObject,
                        "a removal claim won on a scene object");
                lostClaim = !r->won;
            } else if (const auto* e = std::get_if<Error>(&m); e && e->code == ErrorCode::Closing) {
                // A close takes the client out of its room like a departure, so the other members
                // may be sent PlayerLeft in this same pass.
                from.open = false;
                ForgetRoom(from);
            } else if (IsRoomEvent(m)) {
                // Only a joiner is sent events of others, the room's cache, replayed.
                Require(joining && !from.room.empty(),
                        std::string(MessageName(m)) + " echoed to its sender");
                // Holds everyone who has been in the room since it came into being, not just
                // present members, because a cached event can outlast its sender's stay.
                const auto& admins = m_everAdmin[from.room];
                int32_t sender = 0;
                if (const auto* r = std::get_if<RpcEvent>(&m)) {
                    sender = r->sender;
                    if (IsAdminMethod(r->method)) {
                        auto it = admins.find(sender);
                        Require(it != admins.end() && it->second,
                                "a replayed administrator's call from someone else");
                    }
                } else if (const auto* i = std::get_if<Instantiated>(&m)) {
                    sender = i->sender;
                    // Owner 0 is accepted from any sender; any other owner must be the sender
                    // itself.
                    Require(i->owner == 0 || i->owner == sender,
                            "replayed creation of another owner");
                } else {
                    // A replay consists of calls and creations only. Properties, positions, joins
                    // and departures have no place in it.
                    Broken(std::string(MessageName(m)) + " in a joiner's replay");
                }
                Require(admins.contains(sender),
                        "a replayed event from an actor never in the room");
            }
        }
        // A lost claim removes nothing, so it tells nobody else.
        for (const auto& a : m_arrivals)
            Require(!lostClaim || a.to == &from, "a lost removal claim relayed to others");
        // Who got each kind of room event, to see that it reached every other member.
        std::map<std::pair<std::string, std::string>, std::set<const Client*>> reached;
        for (const auto& a : m_arrivals) {
            if (a.to == &from) continue;
            const Message& m = a.message;
            Client& to = *a.to;
            Require(IsRoomEvent(m),
                    std::string(MessageName(m)) + " sent to someone who did not ask");
            const bool joined = std::holds_alternative<PlayerJoined>(m);
            // Filed under the message kind and the room it belongs to. A joiner was in no room
            // before, so PlayerJoined goes by the new room and everything else by the old one.
            reached[{MessageName(m), joined ? from.room : before.room}].insert(&to);
            // Every room event to another client follows a sender in a room with it.
            const bool leftNow = from.room != before.room;
            if (const auto* p = std::get_if<PlayerJoined>(&m)) {
                Require(!from.room.empty() && to.room == from.room &&
                            p->player.actor == from.actor && p->player.user == from.user,
                        "PlayerJoined that is not the joiner, or to another room");
                continue;
            }
            // The receiver's room is not changed by someone else's packet, so it can be compared
            // directly with the room the sender was in.
            Require(!before.room.empty() && to.room == before.room,
                    std::string(MessageName(m)) + " to a client outside the sender's room");
            if (const auto* l = std::get_if<PlayerLeft>(&m)) {
                Require(leftNow && l->actor == before.actor, "PlayerLeft for someone who stayed");
                // The leaver is already out of m_members here, so naming it as the master fails as
                // well.
                Require(m_members[to.room].contains(l->master),
                        "PlayerLeft names a master who is not a member");
                continue;
            }
            // A client that leaves causes PlayerLeft and nothing else for those who stay.
            Require(!leftNow, std::string(MessageName(m)) + " from a client leaving the room");
            if (const auto* r = std::get_if<RpcEvent>(&m)) {
                Require(r->sender == before.actor, "RpcEvent with a forged sender");
                // A live call is judged by the sender's own admin flag; replayed ones, whose
                // sender may have gone, go by m_everAdmin.
                Require(!IsAdminMethod(r->method) || from.admin,
                        "an administrator's call relayed from someone else");
            } else if (const auto* i = std::get_if<Instantiated>(&m)) {
                Require(i->sender == before.actor, "Instantiated with a forged sender");
                Require(i->owner == 0 || i->owner == before.actor, "creation owned by another");
            } else if (const auto* c = std::get_if<PropertiesChanged>(&m)) {
                Require(c->actor == before.actor, "PropertiesChanged of another actor");
            } else if (const auto* ps = std::get_if<Positions>(&m)) {
                // A pass handles a single client's packet, so even a batch can hold only that
                // client's positions.
                for (const auto& e : ps->entries)
                    Require(e.sender == before.actor, "a position with a forged sender");
            }
        }
        // Only kinds that reached somebody are listed, so a refused request asks for nothing. For
        // those, every other member still open must have got it, and nobody beyond the members may
        // have. With A sending to B and C, and C closed during the pass, reaching B alone passes;
        // if C is still open it fails.
        for (const auto& [what, got] : reached) {
            // A member the service closed in this pass without a word may have missed it.
            std::set<const Client*> members, open;
            // find is used instead of [], which would add an empty room to the model.
            if (auto it = m_members.find(what.second); it != m_members.end()) {
                for (const auto& [actor, member] : it->second) {
                    // The sender is left out because its own arrivals are not collected in
                    // `reached`.
                    if (member == &from) continue;
                    members.insert(member);
                    if (m_server.LocalOpen(member->session)) open.insert(member);
                }
            }
            Require(std::includes(got.begin(), got.end(), open.begin(), open.end()),
                    what.first + " missed a member of the room");
            Require(std::includes(members.begin(), members.end(), got.begin(), got.end()),
                    what.first + " reached someone outside the room");
        }
    }

    // FUZZ_TRACE=1 in the environment prints each step (to follow what an input does).
    void Trace(const Client& from, const std::optional<Message>& sent) const {
        std::fprintf(stderr, "session %u sends %s\n", from.session,
                     sent ? MessageName(*sent) : "(undecodable)");
        for (const auto& a : m_arrivals) {
            // An error's text is printed with it, which shows why a request was refused.
            const auto* e = std::get_if<Error>(&a.message);
            std::fprintf(stderr, "  session %u gets %s %s\n", a.to->session, MessageName(a.message),
                         e ? e->message.c_str() : "");
        }
    }

    // Looks in the same configuration the server was built with, so both sides agree on which
    // methods are restricted. The name must match exactly.
    bool IsAdminMethod(const std::string& method) const {
        const auto& admin = m_config.adminMethods;
        return std::find(admin.begin(), admin.end(), method) != admin.end();
    }

    ServerConfig m_config;
    RoomServer m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::vector<Arrival> m_arrivals;
    const bool m_trace = std::getenv("FUZZ_TRACE") != nullptr;
    // Points at clients owned by m_clients, so ForgetRoom has to run before a Client is erased.
    std::map<std::string, std::map<int32_t, Client*>> m_members;  // room, actor
    std::map<std::string, std::map<int32_t, bool>> m_everAdmin;   // every actor of a live room
};

}  // namespace
}  // namespace spire::rooms

// Each input gets its own server and model, so no room or actor carries over to the next and a
// failing input can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace spire::rooms;
    spire::fuzz::InputReader in({data, size});
    // The low bit of the first byte chooses the limits: 7 gives the tight ones, 6 the base ones.
    // An empty input reads as 0 and goes straight to the closing count on an unused server.
    Harness harness(MakeConfig(in.Flag()));
    harness.Run(in);
    return 0;
}
