#include "rooms/server/chat_server.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>

namespace spire::rooms {

struct ChatServer::ChatClient : Session {
    std::set<std::string> channels;
    int32_t status = 0;
    std::string statusMessage;
};

ChatServer::ChatServer(const ServerConfig& config)
    : ServiceHost(config, config.chatListen, "chat") {}
ChatServer::~ChatServer() {
    if (m_relay) m_relay->SetListener(nullptr);
}

void ChatServer::SetRelay(ChatRelay* relay) {
    m_relay = relay;
    if (m_relay) m_relay->SetListener(this);
}

std::unique_ptr<Session> ChatServer::NewSession() {
    return std::make_unique<ChatClient>();
}

void ChatServer::OnMessage(Session& session, Message& message) {
    auto& c = static_cast<ChatClient&>(session);
    if (!c.SignedIn()) {
        if (auto* hello = std::get_if<ChatHello>(&message)) {
            if (hello->version != kProtocolVersion) {
                Close(c, CloseReason::ProtocolError, "protocol version mismatch");
                return;
            }
            if (SignIn(c, hello->user, hello->ticket)) {
                Send(c, ChatWelcome{c.user});
                // ENet narrows a peer's window of reliable data in flight whenever its round
                // trip grows; a busy channel's fan-out makes every round trip grow at once, and
                // the narrowed windows let the batches fall seconds behind. Chat keeps the full
                // window; the service's own send window bounds what waits.
                if (c.peer)
                    enet_peer_throttle_configure(c.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                 ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
            }
        } else {
            Close(c, CloseReason::AuthenticationFailed, "the first message must be ChatHello");
        }
        return;
    }
    if (auto* m = std::get_if<Publish>(&message)) {
        HandlePublish(c, *m);
        return;
    }
    if (std::holds_alternative<Ping>(message)) return;  // keep-alive only
    // What was published before this request reaches its subscribers before the reply.
    SendAllPending();
    if (auto* m = std::get_if<Subscribe>(&message))
        HandleSubscribe(c, *m);
    else if (auto* m = std::get_if<Unsubscribe>(&message))
        HandleUnsubscribe(c, *m);
    else if (auto* m = std::get_if<SetStatus>(&message)) {
        if (m->message.size() > Config().limits.chatMessageLength) {
            SendError(c, ErrorCode::NameTooLong, "status message too long");
            return;
        }
        c.status = m->status;
        c.statusMessage = m->message;
        if (c.present && Players()) Players()->SetStatus(c.user, c.status, c.statusMessage);
        Send(c, StatusUpdate{c.user, c.status, c.statusMessage});
    } else {
        SendError(c, ErrorCode::BadRequest,
                  std::string(MessageName(message)) + " is not a request of the chat service");
    }
}

ChatServer::Channel* ChatServer::ChannelFor(const std::string& name) {
    auto it = m_channels.find(name);
    if (it != m_channels.end()) return &it->second;
    if (m_channels.size() >= Config().limits.chatMaxChannels) {
        // Make room by forgetting a channel nobody is subscribed to.
        auto idle = std::find_if(m_channels.begin(), m_channels.end(),
                                 [](const auto& kv) { return kv.second.subscribers.empty(); });
        if (idle == m_channels.end()) return nullptr;
        if (m_relay) m_relay->Close(idle->first);
        m_channels.erase(idle);
    }
    Channel& channel = m_channels[name];
    if (m_relay) {
        // The history the other processes kept, when they share it.
        std::vector<std::string> senders, messages;
        m_relay->Open(name, Config().limits.chatHistory, senders, messages);
        for (size_t i = 0; i < senders.size(); ++i)
            channel.history.emplace_back(std::move(senders[i]), std::move(messages[i]));
    }
    return &channel;
}

bool ChatServer::MayAddChannel(const ChatClient& c, const std::string& name) const {
    const ServerLimits& limits = Config().limits;
    auto a = m_addressChannels.find(c.address);
    if (a != m_addressChannels.end() && a->second >= limits.chatChannelsPerAddress) return false;
    auto u = m_userChannels.find(c.user);
    if (u == m_userChannels.end() || u->second.contains(name)) return true;
    return u->second.size() < limits.chatChannelsPerUser;
}

void ChatServer::Join(ChatClient& c, const std::string& name, Channel& channel) {
    channel.subscribers.insert(&c);
    c.channels.insert(name);
    m_userChannels[c.user][name]++;
    m_addressChannels[c.address]++;
}

void ChatServer::Leave(ChatClient& c, const std::string& name) {
    if (!c.channels.erase(name)) return;
    auto it = m_channels.find(name);
    if (it != m_channels.end()) it->second.subscribers.erase(&c);
    CancelStream(c, name);
    if (auto u = m_userChannels.find(c.user); u != m_userChannels.end()) {
        if (auto n = u->second.find(name); n != u->second.end() && --n->second == 0)
            u->second.erase(n);
        if (u->second.empty()) m_userChannels.erase(u);
    }
    if (auto a = m_addressChannels.find(c.address);
        a != m_addressChannels.end() && --a->second == 0)
        m_addressChannels.erase(a);
}

void ChatServer::HandleSubscribe(ChatClient& c, const Subscribe& m) {
    const ServerLimits& limits = Config().limits;
    Subscribed reply;
    std::vector<std::pair<std::string, Channel*>> granted;
    std::set<std::string_view> seen;  // a name given twice is taken once
    for (const auto& name : m.channels) {
        if (!seen.insert(name).second) continue;
        Channel* channel = nullptr;
        if (!name.empty() && name.size() <= limits.maxNameLength &&
            (c.channels.contains(name) || MayAddChannel(c, name)))
            channel = ChannelFor(name);
        reply.channels.push_back(name);
        reply.results.push_back(channel != nullptr);
        if (!channel) continue;
        if (!c.channels.contains(name)) Join(c, name, *channel);
        granted.emplace_back(name, channel);
    }
    Send(c, reply);
    // History, newest last; -1 asks for the service's default.
    const size_t wanted = m.history < 0 ? limits.chatHistory : static_cast<size_t>(m.history);
    for (auto& [name, channel] : granted) SendHistory(c, name, *channel, wanted);
}

void ChatServer::SendHistory(ChatClient& c, const std::string& name, const Channel& channel,
                             size_t wanted) {
    const size_t n = std::min(wanted, channel.history.size());
    // A history still on its way for this channel is not sent twice.
    if (n == 0 || HasStream(c, name)) return;
    const uint64_t end = channel.firstNumber + channel.history.size();
    SendStream(c, name, [this, &c, name, next = end - n, end]() mutable {
        auto it = m_channels.find(name);
        if (it == m_channels.end() || !c.channels.contains(name)) return PacketRef();
        const Channel& ch = it->second;
        next = std::max(next, ch.firstNumber);  // messages dropped meanwhile are gone
        ChatMessages page{name, {}, {}};
        size_t bytes = 0;
        while (next < end && next < ch.firstNumber + ch.history.size()) {
            const auto& [sender, text] = ch.history[next - ch.firstNumber];
            const size_t size = sender.size() + text.size() + 10;
            if (!page.messages.empty() && bytes + size > PartBytes()) break;
            bytes += size;
            page.senders.push_back(sender);
            page.messages.push_back(text);
            ++next;
        }
        if (page.messages.empty()) return PacketRef();
        return MakePacket(Encode(page), kReliableChannel);
    });
}

void ChatServer::HandleUnsubscribe(ChatClient& c, const Unsubscribe& m) {
    Unsubscribed reply;
    for (const auto& name : m.channels) {
        if (!c.channels.contains(name)) continue;
        Leave(c, name);
        reply.channels.push_back(name);
    }
    Send(c, reply);
}

void ChatServer::HandlePublish(ChatClient& c, const Publish& m) {
    if (c.chatBanned) {
        SendError(c, ErrorCode::ChatBanned, "this account is banned from publishing chat");
        return;
    }
    if (m.message.size() > Config().limits.chatMessageLength) {
        SendError(c, ErrorCode::BadRequest,
                  "chat message longer than " + std::to_string(Config().limits.chatMessageLength) +
                      " bytes");
        return;
    }
    auto it = m_channels.find(m.channel);
    if (!c.channels.contains(m.channel) || it == m_channels.end()) {
        SendError(c, ErrorCode::ChannelLimit,
                  "publish to \"" + m.channel + "\" without subscribing");
        return;
    }
    Channel& channel = it->second;
    // The sender is the signed-in user; nothing in the request names it. The message joins the
    // channel's batch, which goes on whole when it would grow past one part or has waited
    // chat_batch_ms (through a relay: at the end of the pass, and the batching happens where
    // the messages come back).
    if (Full(channel.pending, c.user.size() + m.message.size())) SendPending(m.channel, channel);
    Append(channel.pending, m_pendingChannels, m.channel, c.user, m.message);
}

bool ChatServer::Full(const Batch& batch, size_t bytes) const {
    return !batch.Empty() && batch.bytes + bytes + 10 > PartBytes();
}

void ChatServer::Append(Batch& batch, std::vector<std::string>& queue, const std::string& name,
                        std::string sender, std::string text) {
    if (batch.Empty()) {
        batch.messages.channel = name;
        batch.bytes = name.size() + 24;  // the message's keys and headers
        batch.since = Clock::now();
        queue.push_back(name);
    }
    batch.bytes += sender.size() + text.size() + 10;
    batch.messages.senders.push_back(std::move(sender));
    batch.messages.messages.push_back(std::move(text));
}

void ChatServer::SendPending(const std::string& name, Channel& channel) {
    if (channel.pending.Empty()) return;
    ChatMessages batch = std::move(channel.pending.messages);
    channel.pending = {};
    std::erase(m_pendingChannels, name);
    // Through the relay, the batch comes back in the order every process sees (OnRelayed).
    if (m_relay && m_relay->Publish(name, batch.senders, batch.messages)) return;
    // What came back before (this process's own, handed back when Redis went away) first.
    SendRelayed(name, channel);
    Deliver(channel, batch);
}

void ChatServer::SendRelayed(const std::string& name, Channel& channel) {
    if (channel.relayed.Empty()) return;
    ChatMessages batch = std::move(channel.relayed.messages);
    channel.relayed = {};
    std::erase(m_relayedChannels, name);
    Deliver(channel, batch);
}

void ChatServer::Deliver(Channel& channel, const ChatMessages& batch) {
    for (size_t i = 0; i < batch.senders.size(); ++i) {
        channel.history.emplace_back(batch.senders[i], batch.messages[i]);
        if (channel.history.size() > Config().limits.chatHistory) {
            channel.history.pop_front();
            channel.firstNumber++;
        }
    }
    if (channel.subscribers.empty()) return;
    const auto packet = MakePacket(Encode(batch), kReliableChannel);
    // A copy: a receiver over its queue bound is closed, which takes it out of the channel.
    const std::vector<ChatClient*> subscribers(channel.subscribers.begin(),
                                               channel.subscribers.end());
    for (ChatClient* subscriber : subscribers) SendPacket(*subscriber, packet, kReliableChannel);
}

void ChatServer::OnRelayed(const std::string& name, std::vector<std::string> senders,
                           std::vector<std::string> messages) {
    auto it = m_channels.find(name);
    if (it == m_channels.end()) return;
    // Batched as published messages are: a subscriber gets a packet a batch period, however
    // many processes publish.
    Channel& channel = it->second;
    for (size_t i = 0; i < senders.size() && i < messages.size(); ++i) {
        if (Full(channel.relayed, senders[i].size() + messages[i].size()))
            SendRelayed(name, channel);
        Append(channel.relayed, m_relayedChannels, name, std::move(senders[i]),
               std::move(messages[i]));
    }
}

void ChatServer::SendAllPending() {
    for (auto* queue : {&m_pendingChannels, &m_relayedChannels}) {
        while (!queue->empty()) {
            const std::string name = queue->front();
            auto it = m_channels.find(name);
            if (it == m_channels.end() ||
                (queue == &m_pendingChannels ? it->second.pending : it->second.relayed).Empty()) {
                std::erase(*queue, name);
                continue;
            }
            if (queue == &m_pendingChannels)
                SendPending(name, it->second);
            else
                SendRelayed(name, it->second);
        }
    }
}

void ChatServer::SendDue(std::vector<std::string>& queue, Batch Channel::*batch,
                         std::chrono::duration<double> wait) {
    const auto now = Clock::now();
    // Oldest first: the batches of several channels leave in the order they were started.
    while (!queue.empty()) {
        auto it = m_channels.find(queue.front());
        if (it == m_channels.end()) {
            queue.erase(queue.begin());
            continue;
        }
        if ((it->second.*batch).Empty()) {  // a name left by a channel made anew
            queue.erase(queue.begin());
            continue;
        }
        if (now - (it->second.*batch).since < wait) break;
        if (batch == &Channel::pending)
            SendPending(it->first, it->second);
        else
            SendRelayed(it->first, it->second);
    }
}

void ChatServer::AfterService() {
    const std::chrono::duration<double> wait(Config().limits.chatBatchMs / 1000);
    // Shared through the relay, published messages go on at once: they wait where they come back.
    const bool shared = m_relay && m_relay->Sharing();
    SendDue(m_pendingChannels, &Channel::pending, shared ? std::chrono::duration<double>(0) : wait);
    SendDue(m_relayedChannels, &Channel::relayed, wait);
}

void ChatServer::OnSessionEnd(Session& session) {
    auto& c = static_cast<ChatClient&>(session);
    while (!c.channels.empty()) Leave(c, std::string(*c.channels.begin()));
}

}  // namespace spire::rooms
