#include "rooms/server/chat_server.h"

#include <algorithm>

namespace spire::rooms {

struct ChatServer::ChatClient : Session {
    std::set<std::string> channels;
    int32_t status = 0;
    std::string statusMessage;
};

ChatServer::ChatServer(const ServerConfig& config)
    : ServiceHost(config, config.chatListen, "chat") {}
ChatServer::~ChatServer() = default;

std::unique_ptr<Session> ChatServer::NewSession() {
    return std::make_unique<ChatClient>();
}

void ChatServer::OnMessage(Session& session, Message& message) {
    auto& c = static_cast<ChatClient&>(session);
    if (!c.signedIn) {
        if (auto* hello = std::get_if<ChatHello>(&message)) {
            if (hello->version != kProtocolVersion) {
                Close(c, CloseReason::ProtocolError, "protocol version mismatch");
                return;
            }
            if (SignIn(c, hello->user, hello->ticket)) Send(c, ChatWelcome{c.user});
        } else {
            Close(c, CloseReason::AuthenticationFailed, "the first message must be ChatHello");
        }
        return;
    }
    if (auto* m = std::get_if<Subscribe>(&message))
        HandleSubscribe(c, *m);
    else if (auto* m = std::get_if<Unsubscribe>(&message))
        HandleUnsubscribe(c, *m);
    else if (auto* m = std::get_if<Publish>(&message))
        HandlePublish(c, *m);
    else if (auto* m = std::get_if<SetStatus>(&message)) {
        if (m->message.size() > Config().limits.chatMessageLength) {
            SendError(c, ErrorCode::NameTooLong, "status message too long");
            return;
        }
        c.status = m->status;
        c.statusMessage = m->message;
        Send(c, StatusUpdate{c.user, c.status, c.statusMessage});
    } else if (std::holds_alternative<Ping>(message)) {
        // keep-alive only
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
        m_channels.erase(idle);
    }
    return &m_channels[name];
}

void ChatServer::HandleSubscribe(ChatClient& c, const Subscribe& m) {
    const ServerLimits& limits = Config().limits;
    Subscribed reply;
    std::vector<std::pair<std::string, Channel*>> granted;
    for (const auto& name : m.channels) {
        Channel* channel = nullptr;
        if (!name.empty() && name.size() <= limits.maxNameLength &&
            (c.channels.contains(name) || c.channels.size() < limits.chatChannelsPerUser))
            channel = ChannelFor(name);
        reply.channels.push_back(name);
        reply.results.push_back(channel != nullptr);
        if (!channel) continue;
        channel->subscribers.insert(&c);
        c.channels.insert(name);
        granted.emplace_back(name, channel);
    }
    Send(c, reply);
    // History, newest last; -1 asks for the service's default.
    const size_t wanted = m.history < 0 ? limits.chatHistory : static_cast<size_t>(m.history);
    for (auto& [name, channel] : granted) {
        const size_t n = std::min(wanted, channel->history.size());
        if (n == 0) continue;
        ChatMessages history{name, {}, {}};
        for (size_t i = channel->history.size() - n; i < channel->history.size(); ++i) {
            history.senders.push_back(channel->history[i].first);
            history.messages.push_back(channel->history[i].second);
        }
        Send(c, history);
    }
}

void ChatServer::HandleUnsubscribe(ChatClient& c, const Unsubscribe& m) {
    Unsubscribed reply;
    for (const auto& name : m.channels) {
        if (!c.channels.erase(name)) continue;
        auto it = m_channels.find(name);
        if (it != m_channels.end()) it->second.subscribers.erase(&c);
        reply.channels.push_back(name);
    }
    Send(c, reply);
}

void ChatServer::HandlePublish(ChatClient& c, const Publish& m) {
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
    channel.history.emplace_back(c.user, m.message);
    while (channel.history.size() > Config().limits.chatHistory) channel.history.pop_front();
    // The sender is the signed-in user; nothing in the request names it.
    const auto bytes = Encode(ChatMessages{m.channel, {c.user}, {m.message}});
    auto* packet = MakePacket(bytes, kReliableChannel);
    for (ChatClient* subscriber : channel.subscribers)
        SendPacket(*subscriber, packet, kReliableChannel);
    ReleaseIfUnused(packet);
}

void ChatServer::OnSessionEnd(Session& session) {
    auto& c = static_cast<ChatClient&>(session);
    for (const auto& name : c.channels) {
        auto it = m_channels.find(name);
        if (it != m_channels.end()) it->second.subscribers.erase(&c);
    }
    c.channels.clear();
}

}  // namespace spire::rooms
