/*
 * Runs a chat connection on a worker thread and reports to a ChatListener from the thread that
 * calls Service. The public calls put messages and requests into fields guarded by m_mutex and
 * wake the worker; Run sends them and queues what arrives as Incoming records; Service drains
 * those, updates state and channels and calls the listener. State and channels have no lock, as
 * the worker touches neither, so the public calls belong on one thread. Service must be called
 * regularly: the welcome, subscriptions and the final Disconnected state take effect only there.
 */
#include "rooms/client/chat_client.h"

#include <chrono>

namespace spire::rooms {

const char* ChatStateName(ChatState state) {
    switch (state) {
        case ChatState::Uninitialized:
            return "Uninitialized";
        case ChatState::Connecting:
            return "Connecting";
        case ChatState::Authenticating:
            return "Authenticating";
        case ChatState::ConnectedToFrontEnd:
            return "ConnectedToFrontEnd";
        case ChatState::Disconnecting:
            return "Disconnecting";
        case ChatState::Disconnected:
            return "Disconnected";
    }
    return "?";
}

ChatClient::ChatClient(ChatListener& listener, std::string address)
    : m_listener(listener), m_address(std::move(address)) {}

// m_stop ends the loop in Run, and the join waits for its closing rounds, so the worker is gone
// before the members it uses. A std::thread destroyed while joinable would terminate the program.
ChatClient::~ChatClient() {
    m_stop = true;
    m_wake.notify_all();
    if (m_worker.joinable()) m_worker.join();
}

void ChatClient::SetState(ChatState state) {
    if (state == m_state) return;
    m_state = state;
    m_listener.OnChatStateChange(state);
}

// True means that the worker was started, not that the server answered. Refused while an attempt
// or connection is in progress, and for an address that does not parse; the state then stays as it
// was.
bool ChatClient::Connect(const std::string& appId, const std::string& appVersion,
                         const ChatAuthValues& auth) {
    if (m_state != ChatState::Uninitialized && m_state != ChatState::Disconnected) return false;
    if (!ParseHostPort(m_address)) {
        m_listener.DebugReturn(ChatDebugLevel::Error,
                               "chat: address \"" + m_address + "\" is not host:port");
        return false;
    }
    // A worker that ended by itself must still be joined before m_worker is assigned again, or
    // std::thread terminates the program. m_stop is cleared after the join, else the new Run would
    // skip its loop.
    if (m_worker.joinable()) {
        m_stop = true;
        m_wake.notify_all();
        m_worker.join();
        m_stop = false;
    }
    m_appId = appId;
    m_appVersion = appVersion;
    m_auth = auth;
    m_channels.clear();
    {
        // Emptied after the join, so that no late record of the old connection, such as its
        // Disconnected, reaches the new one.
        std::lock_guard lock(m_mutex);
        m_outgoing.clear();
        m_incoming.clear();
        m_connectRequested = true;
        m_disconnectRequested = false;
    }
    SetState(ChatState::Connecting);
    m_worker = std::thread([this] { Run(); });
    return true;
}

void ChatClient::Queue(Message m) {
    {
        std::lock_guard lock(m_mutex);
        m_outgoing.push_back(std::move(m));
    }
    m_wake.notify_all();
}

// True means only that the request is queued; GetChannel finds the channel once Service has
// handled the Subscribed reply.
bool ChatClient::Subscribe(const std::vector<std::string>& channels, int historyLength) {
    if (!CanChat()) return false;
    Queue(rooms::Subscribe{channels, historyLength});
    return true;
}

bool ChatClient::Unsubscribe(const std::vector<std::string>& channels) {
    if (!CanChat()) return false;
    Queue(rooms::Unsubscribe{channels});
    return true;
}

bool ChatClient::PublishMessage(const std::string& channel, const std::string& message) {
    if (!CanChat()) return false;
    Queue(Publish{channel, message});
    return true;
}

bool ChatClient::SetOnlineStatus(int status, const std::string& message) {
    if (!CanChat()) return false;
    Queue(SetStatus{status, message});
    return true;
}

// Only asks for the close. Disconnected follows when Service handles the record that the worker
// queues at the end.
void ChatClient::Disconnect() {
    if (m_state == ChatState::Uninitialized || m_state == ChatState::Disconnected) return;
    {
        std::lock_guard lock(m_mutex);
        m_disconnectRequested = true;
    }
    m_wake.notify_all();
    SetState(ChatState::Disconnecting);
}

// The pointer leads into m_channels: do not keep it past an unsubscribe, a disconnect or a new
// Connect, which erase the entry.
const ChatChannel* ChatClient::GetChannel(const std::string& name) const {
    auto it = m_channels.find(name);
    return it == m_channels.end() ? nullptr : &it->second;
}

void ChatClient::Run() {
    // The worker: owns the connection, sends what the main thread queued, and queues back what
    // arrived. Wakes at least every few milliseconds so ENet's timers run.
    ClientEndpoint endpoint;
    auto push = [&](Incoming in) {
        std::lock_guard lock(m_mutex);
        m_incoming.push_back(std::move(in));
    };
    auto address = ParseHostPort(m_address);
    if (!address || !endpoint.Connect(*address)) {
        // The first record makes Service log the error; the second, without text, brings the state
        // back to Disconnected so that Connect is allowed again.
        push({Incoming::Failed, {}, "cannot connect to " + m_address});
        push({Incoming::Disconnected, {}, ""});
        return;
    }
    auto lastSend = std::chrono::steady_clock::now();
    bool closed = false;
    while (!m_stop && !closed) {
        std::deque<rooms::Message> outgoing;
        bool disconnect = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait_for(lock, std::chrono::milliseconds(2),
                            [&] { return m_stop || !m_outgoing.empty() || m_disconnectRequested; });
            // Taking the whole queue by swap keeps the lock short; the network work below runs
            // without it.
            outgoing.swap(m_outgoing);
            disconnect = m_disconnectRequested;
            m_disconnectRequested = false;
        }
        if (endpoint.IsConnected()) {
            for (const auto& m : outgoing) endpoint.Send(m);
            if (!outgoing.empty()) lastSend = std::chrono::steady_clock::now();
            // Only sends count: with the last one at 0 s, the first pass after 5 s sends a ping
            // and restarts the interval, whatever was received meanwhile.
            if (std::chrono::steady_clock::now() - lastSend > std::chrono::seconds(5)) {
                endpoint.Send(Ping{0});  // keep-alive for the idle time-out
                lastSend = std::chrono::steady_clock::now();
            }
        }
        // Comes after the sends, so messages queued before the request are handed over first. The
        // loop goes on until the Disconnected event arrives.
        if (disconnect) endpoint.Disconnect();
        for (auto& event : endpoint.Service(3)) {
            if (std::holds_alternative<ClientEndpoint::Connected>(event)) {
                endpoint.Send(ChatHello{m_auth.userId, m_auth.ticket, m_appId, m_appVersion});
                lastSend = std::chrono::steady_clock::now();
                push({Incoming::Connected, {}, {}});
            } else if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
                push({Incoming::Message, std::move(r->message), {}});
            } else if (auto* u = std::get_if<ClientEndpoint::Undecodable>(&event)) {
                push({Incoming::Failed, {}, "undecodable message: " + u->error});
            } else if (auto* d = std::get_if<ClientEndpoint::Disconnected>(&event)) {
                // A nonzero code gives the reason's name and a time-out gives "lost"; any other
                // close gives an empty text, for which Service logs no warning.
                push({Incoming::Disconnected,
                      {},
                      d->data ? CloseReasonName(static_cast<CloseReason>(d->data))
                              : (d->timedOut ? "lost" : "")});
                closed = true;
            }
        }
    }
    // Only m_stop leads here with closed still false. The endpoint gets up to 20 short rounds to
    // finish the close, so the joining thread has a bounded wait.
    if (!closed) {
        endpoint.Disconnect();
        for (int i = 0; i < 20 && endpoint.IsOpen(); ++i) endpoint.Service(5);
        push({Incoming::Disconnected, {}, ""});
    }
}

// The listener is called without the lock, so its callbacks may publish or subscribe, which take
// the same mutex. Records arriving meanwhile wait for the next call.
void ChatClient::Service() {
    std::deque<Incoming> incoming;
    {
        std::lock_guard lock(m_mutex);
        incoming.swap(m_incoming);
    }
    for (auto& in : incoming) {
        switch (in.kind) {
            case Incoming::Connected:
                SetState(ChatState::Authenticating);
                break;
            case Incoming::Failed:
                m_listener.DebugReturn(ChatDebugLevel::Error, "chat: " + in.text);
                break;
            case Incoming::Disconnected:
                if (!in.text.empty())
                    m_listener.DebugReturn(ChatDebugLevel::Warning,
                                           "chat: disconnected: " + in.text);
                // Channels and state are reset before OnDisconnected, so the listener may call
                // Connect from it.
                m_channels.clear();
                SetState(ChatState::Disconnected);
                m_listener.OnDisconnected();
                break;
            case Incoming::Message: {
                auto& m = in.message;
                if (std::holds_alternative<ChatWelcome>(m)) {
                    SetState(ChatState::ConnectedToFrontEnd);
                    m_listener.OnConnected();
                } else if (auto* s = std::get_if<Subscribed>(&m)) {
                    for (size_t i = 0; i < s->channels.size() && i < s->results.size(); ++i) {
                        // A refused channel is not stored, and one already present keeps its
                        // messages. The listener still gets the full lists.
                        if (!s->results[i] || m_channels.contains(s->channels[i])) continue;
                        ChatChannel channel;
                        channel.name = s->channels[i];
                        channel.messageLimit = messageLimit;
                        m_channels.emplace(channel.name, std::move(channel));
                    }
                    m_listener.OnSubscribed(s->channels, s->results);
                } else if (auto* u = std::get_if<Unsubscribed>(&m)) {
                    for (const auto& name : u->channels) m_channels.erase(name);
                    m_listener.OnUnsubscribed(u->channels);
                } else if (auto* cm = std::get_if<ChatMessages>(&m)) {
                    auto it = m_channels.find(cm->channel);
                    // Entry i of senders belongs to entry i of messages; a batch of unequal
                    // lengths is dropped without a callback.
                    if (it == m_channels.end() || cm->senders.size() != cm->messages.size()) break;
                    ChatChannel& channel = it->second;
                    channel.senders.insert(channel.senders.end(), cm->senders.begin(),
                                           cm->senders.end());
                    channel.messages.insert(channel.messages.end(), cm->messages.begin(),
                                            cm->messages.end());
                    // The oldest entries go, equally many from both lists to keep the pairs. With
                    // a limit of 100, 98 kept and 5 new make 103, so the first 3 are erased. The
                    // listener still gets the whole new batch.
                    if (channel.messages.size() > channel.messageLimit) {
                        const auto extra = static_cast<std::ptrdiff_t>(channel.messages.size() -
                                                                       channel.messageLimit);
                        channel.senders.erase(channel.senders.begin(),
                                              channel.senders.begin() + extra);
                        channel.messages.erase(channel.messages.begin(),
                                               channel.messages.begin() + extra);
                    }
                    m_listener.OnGetMessages(cm->channel, cm->senders, cm->messages);
                } else if (auto* st = std::get_if<StatusUpdate>(&m)) {
                    m_listener.OnStatusUpdate(st->user, st->status, !st->message.empty(),
                                              st->message);
                } else if (auto* e = std::get_if<Error>(&m)) {
                    m_listener.OnErrorInfo("", e->message);
                    if (e->code == ErrorCode::ChatBanned) m_listener.OnPublishRefused(e->message);
                    m_listener.DebugReturn(ChatDebugLevel::Warning, "chat: " + e->message);
                }
                break;
            }
        }
    }
}

}  // namespace spire::rooms
