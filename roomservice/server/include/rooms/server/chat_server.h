#pragma once
// The chat service: channels with a bounded history, subscribe with history, publish (the
// sender is always the signed-in user), online status with a message. Single-threaded.
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "rooms/server/service_host.h"

namespace spire::rooms {

class ChatServer : public ServiceHost {
  public:
    explicit ChatServer(const ServerConfig& config);
    ~ChatServer() override;

    size_t ChannelCount() const { return m_channels.size(); }

  private:
    struct ChatClient;
    struct Channel {
        std::deque<std::pair<std::string, std::string>> history;  // sender, message
        std::set<ChatClient*> subscribers;
    };

    std::unique_ptr<Session> NewSession() override;
    void OnMessage(Session& session, Message& message) override;
    void OnSessionEnd(Session& session) override;

    void HandleSubscribe(ChatClient& c, const Subscribe& m);
    void HandleUnsubscribe(ChatClient& c, const Unsubscribe& m);
    void HandlePublish(ChatClient& c, const Publish& m);
    Channel* ChannelFor(const std::string& name);

    std::map<std::string, Channel> m_channels;
};

}  // namespace spire::rooms
