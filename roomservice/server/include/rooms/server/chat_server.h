#pragma once
// The chat service: channels with a bounded history, subscribe with history, publish (the
// sender is always the signed-in user), online status with a message. Single-threaded.
#include <chrono>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "rooms/server/chat_relay.h"
#include "rooms/server/service_host.h"

namespace spire::rooms {

class ChatServer : public ServiceHost, private ChatRelay::Listener {
  public:
    explicit ChatServer(const ServerConfig& config);
    ~ChatServer() override;

    // Shares the channels with other processes through `relay` (not owned; it must outlive the
    // service). Set before Start; without one, channels live in this process alone.
    void SetRelay(ChatRelay* relay);

    size_t ChannelCount() const { return m_channels.size(); }

  private:
    struct ChatClient;
    // Messages of one channel that go out together: one ChatMessages for every subscriber,
    // encoded once.
    struct Batch {
        ChatMessages messages;
        size_t bytes = 0;
        Clock::time_point since;
        bool Empty() const { return messages.messages.empty(); }
    };
    struct Channel {
        std::deque<std::pair<std::string, std::string>> history;  // sender, message
        uint64_t firstNumber = 0;  // of history.front(), counting every message ever kept
        std::set<ChatClient*> subscribers;
        // Published here and not yet sent on (to the subscribers, or to the relay).
        Batch pending;
        // Come back through the relay and not yet sent to the subscribers.
        Batch relayed;
    };

    std::unique_ptr<Session> NewSession() override;
    void OnMessage(Session& session, Message& message) override;
    void OnSessionEnd(Session& session) override;
    // Sends the batches that have waited chat_batch_ms.
    void AfterService() override;

    void HandleSubscribe(ChatClient& c, const Subscribe& m);
    void HandleUnsubscribe(ChatClient& c, const Unsubscribe& m);
    void HandlePublish(ChatClient& c, const Publish& m);
    Channel* ChannelFor(const std::string& name);
    // Whether the user and the address may hold one more channel.
    bool MayAddChannel(const ChatClient& c, const std::string& name) const;
    void Join(ChatClient& c, const std::string& name, Channel& channel);
    void Leave(ChatClient& c, const std::string& name);
    // The last `wanted` messages of a channel, in pages, as the connection reads them.
    void SendHistory(ChatClient& c, const std::string& name, const Channel& channel, size_t wanted);
    // Whether one more message of `bytes` would grow the batch past one part.
    bool Full(const Batch& batch, size_t bytes) const;
    void Append(Batch& batch, std::vector<std::string>& queue, const std::string& name,
                std::string sender, std::string text);
    // A channel's published messages on now: to the relay when it shares the channels, else to
    // the subscribers. Without a relay, every request but a publish sends them all first, so a
    // reply (or a history, or the end of a subscription) never overtakes what was published
    // before the request.
    void SendPending(const std::string& name, Channel& channel);
    // What came back through the relay, to the subscribers now.
    void SendRelayed(const std::string& name, Channel& channel);
    void SendAllPending();
    // The batches of `queue` that have waited `wait`, oldest first.
    void SendDue(std::vector<std::string>& queue, Batch Channel::*batch,
                 std::chrono::duration<double> wait);
    // Adds a delivered batch to the channel's history and sends it to its subscribers.
    void Deliver(Channel& channel, const ChatMessages& batch);
    void OnRelayed(const std::string& channel, std::vector<std::string> senders,
                   std::vector<std::string> messages) override;

    ChatRelay* m_relay = nullptr;
    std::map<std::string, Channel> m_channels;
    std::vector<std::string> m_pendingChannels;  // with messages waiting, first published first
    std::vector<std::string> m_relayedChannels;  // likewise, for what came through the relay
    // Channels held by each user (with how many of its connections hold each) and the number
    // of subscriptions of each address, for the limits per user and per address.
    std::unordered_map<std::string, std::map<std::string, int>> m_userChannels;
    std::unordered_map<uint32_t, size_t> m_addressChannels;
};

}  // namespace spire::rooms
