// The chat service's handlers in process (ServiceHost's local connections), driven by up to six
// clients whose packets come from the input, raw or built from a few bytes. After each packet
// everything received is checked: it decodes as the client library decodes; a published message
// names its signed-in sender and reaches every subscriber of its channel and no one else; history
// goes to the subscriber alone, from people who published there, no longer than asked; replies
// go to the asker alone; no client holds more channels than allowed.
#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "rooms/server/chat_server.h"
#include "service_fuzz_support.h"

namespace spire::rooms {
namespace {

using fuzz::Broken;
using fuzz::InputReader;
using fuzz::kFarAhead;
using fuzz::Require;
using fuzz::TestSecret;

constexpr size_t kMaxClients = 6;
// Fewer users than clients, so one user can be signed in on several connections at once.
constexpr std::string_view kUsers[] = {"ayse", "deniz", "mert"};
constexpr std::string_view kChannels[] = {"Global", "Trade", "", "Guild"};

// Signs each user's ticket once per process and hands out the stored string. The reference stays
// good for the whole run, since map nodes do not move and nothing is erased; std::less<> lets the
// lookup take a string_view without building a string.
const std::string& TicketFor(std::string_view user) {
    static std::map<std::string, std::string, std::less<>> tickets;
    auto it = tickets.find(user);
    if (it == tickets.end()) {
        ticket::Claims claims{std::string(user), false, kFarAhead};
        it = tickets.emplace(std::string(user), ticket::Sign(claims, TestSecret())).first;
    }
    return it->second;
}

// The tight limits sit below what the requests can ask for: messages of up to 40 bytes against a
// length of 16, up to four channel names against two, raw packets of up to 2048 bytes against
// 1024. The name limit of 6 equals the longest name used here, "Global".
ServerConfig MakeConfig(bool tight) {
    ServerConfig config = fuzz::BaseConfig();
    // Check judges one pass at a time. A message held back for a later pass would turn up beside
    // some other request and be taken for ChatMessages nobody asked for.
    config.limits.chatBatchMs = 0;  // what a pass publishes reaches the subscribers in that pass
    if (tight) {
        config.limits.maxMessageBytes = 1024;
        config.limits.chatHistory = 3;
        config.limits.chatMaxChannels = 2;
        config.limits.chatChannelsPerUser = 2;
        config.limits.chatMessageLength = 16;
        config.limits.maxNameLength = 6;
    }
    return config;
}

// The harness's own picture of a connection, built from what the service has told it: `user` from
// ChatWelcome, `channels` from Subscribed and Unsubscribed. Check holds later packets against it.
struct Client {
    uint32_t session = 0;
    bool open = true;
    std::string user;  // once signed in
    std::set<std::string> channels;
};

class Harness {
  public:
    explicit Harness(const ServerConfig& config) : m_config(config), m_server(config) {
        // The sink captures `this`, so a Harness must stay where it was built.
        m_server.SetLocalSink([this](uint32_t session, uint8_t, std::span<const uint8_t> bytes) {
            OnPacket(session, bytes);
        });
    }

    // The first byte of a step, modulo 8, picks the action, and the four values from 4 up all
    // build a request: byte 13 gives 5, a request. Each round uses at least one byte, so the loop
    // ends; a step cut short by the end of the input finishes on zeros.
    void Run(InputReader& in) {
        while (!in.Empty()) {
            switch (in.Below(8)) {
                case 0:
                    // The right side of the assignment runs first, so the connection is opened
                    // before its Client is added to m_clients.
                    if (m_clients.size() < kMaxClients)
                        m_clients.emplace_back(std::make_unique<Client>())->session =
                            m_server.ConnectLocal();
                    break;
                case 1:
                    if (auto* c = Pick(in)) {
                        const std::string_view user = in.Pick(kUsers);
                        // One value in four presents mert's ticket under whichever name was
                        // picked, which fits only if that name is mert.
                        const std::string ticket =
                            in.Below(4) ? TicketFor(user) : TicketFor("mert");
                        Deliver(*c, Encode(ChatHello{std::string(user), ticket, "spire", "1.0",
                                                     kProtocolVersion}));
                    }
                    break;
                case 2:
                    if (auto* c = Pick(in)) Deliver(*c, in.Bytes(2048));
                    break;
                case 3:
                    if (auto* c = Pick(in)) Disconnect(*c);
                    break;
                default:
                    if (auto* c = Pick(in)) Deliver(*c, Encode(MakeRequest(in)));
                    break;
            }
        }
        while (!m_clients.empty()) Disconnect(*m_clients.front());
        // By now everyone has left. The limit is tested, not zero, so a channel may outlast its
        // subscribers.
        Require(m_server.ChannelCount() <= m_config.limits.chatMaxChannels,
                "more channels than the limit");
    }

  private:
    struct Arrival {
        Client* to;
        Message message;
    };

    // Null while nobody is connected; the step then does nothing more.
    Client* Pick(InputReader& in) {
        if (m_clients.empty()) return nullptr;
        return m_clients[in.Below(m_clients.size())].get();
    }

    Message MakeRequest(InputReader& in) {
        switch (in.Below(6)) {
            case 0:
            case 1: {
                Subscribe s;
                const size_t n = in.Below(5);
                // Names are drawn with repeats, so one request can list a channel twice.
                for (size_t i = 0; i < n; ++i) s.channels.emplace_back(in.Pick(kChannels));
                // A quarter of the draws ask with -1; the others take any signed byte, so 200
                // becomes -56. Check reads every negative number as a wish for all that is kept.
                s.history = in.Below(4) ? static_cast<int8_t>(in.Byte()) : -1;
                return s;
            }
            case 2: {
                Unsubscribe u;
                const size_t n = in.Below(3);
                for (size_t i = 0; i < n; ++i) u.channels.emplace_back(in.Pick(kChannels));
                return u;
            }
            case 3:
            case 4:
                return Publish{std::string(in.Pick(kChannels)), in.Text(40)};
            default:
                return SetStatus{static_cast<int32_t>(in.Below(4)), in.Text(20)};
        }
    }

    // Runs inside the server's calls and only records. Judging waits until the pass is over,
    // because only then is the full audience of a published message known.
    void OnPacket(uint32_t session, std::span<const uint8_t> bytes) {
        Client& to = fuzz::ClientOf(m_clients, session);
        m_arrivals.push_back({&to, fuzz::DecodeAsClient(bytes, "chat service")});
    }

    void Deliver(Client& from, std::vector<uint8_t> bytes) {
        std::optional<Message> sent = fuzz::DecodeAsService(m_config, bytes);
        // A closed client may still be picked to send. With `sent` empty, Check accepts no
        // ChatWelcome, Subscribed or ChatMessages in answer.
        if (!from.open) sent.reset();
        m_arrivals.clear();
        m_server.ReceiveLocal(from.session, bytes);
        m_server.EndLocalPass();
        Check(from, sent);
        // Has to follow Check: a client closed in this pass may have got the message first, and
        // clearing its channels earlier would make that delivery look like one to a stranger.
        NoteSilentCloses();
    }

    // A close for too much queued or a failed send comes with no last message: the service says
    // it no longer serves the connection.
    void NoteSilentCloses() {
        for (auto& c : m_clients) {
            if (c->open && !m_server.LocalOpen(c->session)) {
                c->open = false;
                c->channels.clear();
            }
        }
    }

    void Disconnect(Client& leaving) {
        m_arrivals.clear();
        m_server.DisconnectLocal(leaving.session);
        m_server.EndLocalPass();
        // Unlike a room, a channel does not tell the others when someone goes.
        Require(m_arrivals.empty(), "packets after a client went");
        // Copied because `leaving` refers to the Client that erase_if destroys.
        const uint32_t session = leaving.session;
        std::erase_if(m_clients, [session](const auto& c) { return c->session == session; });
    }

    void Check(Client& from, const std::optional<Message>& sent) {
        const auto* publish = sent ? std::get_if<Publish>(&*sent) : nullptr;
        const auto* subscribe = sent ? std::get_if<Subscribe>(&*sent) : nullptr;
        // Fills up as Subscribed arrives, so history is accepted only after the reply that grants
        // its channel, within the same pass.
        std::set<std::string> granted;
        std::set<const Client*> reached;  // by a published message
        for (const auto& a : m_arrivals) {
            Client& to = *a.to;
            const Message& m = a.message;
            if (const auto* chat = std::get_if<ChatMessages>(&m)) {
                Require(chat->senders.size() == chat->messages.size(),
                        "ChatMessages with senders and messages of different counts");
                // A live message is told from history by its content: one sender and exactly the
                // text just published, in the same channel. A text altered on the way fails to
                // match, falls through to the history test and breaks there, since a Publish is no
                // Subscribe.
                if (publish && !from.user.empty() && chat->channel == publish->channel &&
                    chat->senders.size() == 1 && chat->messages[0] == publish->message &&
                    !granted.contains(chat->channel)) {
                    Require(chat->senders[0] == from.user,
                            "a published message with a forged sender");
                    Require(to.channels.contains(chat->channel) &&
                                from.channels.contains(chat->channel),
                            "a published message outside the channel's subscribers");
                    // Noted on delivery, before any history could name this user.
                    m_publishers[chat->channel].insert(from.user);
                    reached.insert(&to);
                    continue;
                }
                // Otherwise history, to the subscriber alone.
                Require(&to == &from && subscribe && granted.contains(chat->channel),
                        "ChatMessages nobody asked for");
                // With 3 kept, asking for 10 or for -1 allows 3 messages, and asking for 2 allows
                // 2. The sign is tested before the cast, which would turn a negative into a huge
                // size.
                const size_t wanted = subscribe->history < 0
                                          ? m_config.limits.chatHistory
                                          : static_cast<size_t>(subscribe->history);
                Require(chat->messages.size() <= std::min(wanted, m_config.limits.chatHistory),
                        "more history than asked or kept");
                for (const auto& sender : chat->senders)
                    Require(m_publishers[chat->channel].contains(sender),
                            "history from someone who never published there");
                continue;
            }
            Require(&to == &from, std::string(MessageName(m)) + " to someone who did not ask");
            if (const auto* w = std::get_if<ChatWelcome>(&m)) {
                const auto* hello = sent ? std::get_if<ChatHello>(&*sent) : nullptr;
                // An empty `user` means not yet signed in, so a second welcome on one connection
                // is a failure.
                Require(hello && from.user.empty(), "ChatWelcome without a ChatHello");
                Require(
                    ticket::VerifyFor(hello->ticket, hello->user, TestSecret(), std::time(nullptr))
                                .check == ticket::Check::Valid &&
                        w->user == hello->user,
                    "ChatWelcome for a ticket that is not valid for the user");
                from.user = w->user;
            } else if (const auto* s = std::get_if<Subscribed>(&m)) {
                Require(subscribe && !from.user.empty(), "Subscribed unasked");
                Require(s->channels.size() == s->results.size(), "Subscribed results do not match");
                for (size_t i = 0; i < s->channels.size(); ++i) {
                    const auto& name = s->channels[i];
                    Require(std::find(subscribe->channels.begin(), subscribe->channels.end(),
                                      name) != subscribe->channels.end(),
                            "Subscribed names a channel not asked for");
                    // A refused channel is listed with a false result and changes nothing in the
                    // picture.
                    if (!s->results[i]) continue;
                    from.channels.insert(name);
                    granted.insert(name);
                }
                Require(from.channels.size() <= m_config.limits.chatChannelsPerUser,
                        "more channels than a user may hold");
            } else if (const auto* u = std::get_if<Unsubscribed>(&m)) {
                for (const auto& name : u->channels) {
                    // erase returns 0 for a channel not held, so a name listed twice in one reply
                    // fails as well.
                    Require(from.channels.erase(name) == 1, "Unsubscribed from a channel not held");
                }
            } else if (const auto* st = std::get_if<StatusUpdate>(&m)) {
                Require(st->user == from.user, "StatusUpdate of another user");
            } else if (const auto* e = std::get_if<Error>(&m); e && e->code == ErrorCode::Closing) {
                from.open = false;
                from.channels.clear();
            }
        }
        // A publish that reached nobody is taken as refused. Otherwise the sets must nest: those
        // still open within those reached, and those reached within the subscribers. With B and C
        // subscribed and C closed during the pass, reaching only B passes. std::includes needs
        // sorted ranges, which sets of the same pointer type give.
        if (!reached.empty()) {
            // A subscriber the service closed in this pass without a word may have missed it.
            std::set<const Client*> subscribers, open;
            for (const auto& c : m_clients) {
                if (!c->open || !c->channels.contains(publish->channel)) continue;
                subscribers.insert(c.get());
                if (m_server.LocalOpen(c->session)) open.insert(c.get());
            }
            Require(std::includes(reached.begin(), reached.end(), open.begin(), open.end()),
                    "a published message missed a subscriber");
            Require(std::includes(subscribers.begin(), subscribers.end(), reached.begin(),
                                  reached.end()),
                    "a published message reached someone not subscribed");
        }
    }

    ServerConfig m_config;
    ChatServer m_server;
    std::vector<std::unique_ptr<Client>> m_clients;
    std::vector<Arrival> m_arrivals;
    // Names are never taken out, as history can still carry the words of someone who has left.
    std::map<std::string, std::set<std::string>> m_publishers;  // channel, users
};

}  // namespace
}  // namespace spire::rooms

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace spire::rooms;
    // The low bit of the first byte chooses the limits and the rest drives the steps. Server and
    // clients are new for each input; only the signed tickets carry over.
    spire::fuzz::InputReader in({data, size});
    Harness harness(MakeConfig(in.Flag()));
    harness.Run(in);
    return 0;
}
