#pragma once
// The client of the chat service. The connection lives on a background worker that does all
// sending and receiving; Service, called once per frame on the main thread, hands what arrived
// to the listener there. Every other method may be called from the main thread at any time and
// only queues work for the worker.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rooms/endpoint.h"
#include "rooms/messages.h"

namespace spire::rooms {

enum class ChatState {
    Uninitialized,
    Connecting,
    Authenticating,
    ConnectedToFrontEnd,
    Disconnecting,
    Disconnected
};
const char* ChatStateName(ChatState state);

enum class ChatDebugLevel { Error, Warning, Info };

// Callbacks of the chat client, on the thread that calls Service; each does nothing by default.
class ChatListener {
  public:
    virtual ~ChatListener() = default;
    virtual void OnConnected() {}
    virtual void OnDisconnected() {}
    virtual void OnGetMessages(const std::string& /*channel*/,
                               const std::vector<std::string>& /*senders*/,
                               const std::vector<std::string>& /*messages*/) {}
    virtual void OnSubscribed(const std::vector<std::string>& /*channels*/,
                              const std::vector<bool>& /*results*/) {}
    virtual void OnUnsubscribed(const std::vector<std::string>& /*channels*/) {}
    virtual void OnPrivateMessage(const std::string& /*sender*/, const std::string& /*message*/,
                                  const std::string& /*channel*/) {}
    virtual void OnStatusUpdate(const std::string& /*user*/, int /*status*/, bool /*gotMessage*/,
                                const std::string& /*message*/) {}
    virtual void OnChatStateChange(ChatState /*state*/) {}
    virtual void OnUserSubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
    virtual void OnUserUnsubscribed(const std::string& /*channel*/, const std::string& /*user*/) {}
    virtual void OnErrorInfo(const std::string& /*channel*/, const std::string& /*error*/) {}
    // The service dropped a message this client published because the account is chat-banned
    // (it still receives the channels); OnErrorInfo is called as well.
    virtual void OnPublishRefused(const std::string& /*reason*/) {}
    virtual void DebugReturn(ChatDebugLevel /*level*/, const std::string& /*message*/) {}
};

// A channel as this client holds it: the messages received since subscribing (the history
// first), at most `messageLimit` of them.
struct ChatChannel {
    std::string name;
    std::vector<std::string> senders;
    std::vector<std::string> messages;
    size_t messageLimit = 100;
    size_t MessageCount() const { return messages.size(); }
};

struct ChatAuthValues {
    std::string userId;
    std::string ticket;  // the room ticket of the login reply
};

class ChatClient {
  public:
    // `listener` must outlive the client. `address` is the chat service's "host:port".
    ChatClient(ChatListener& listener, std::string address);
    ~ChatClient();
    ChatClient(const ChatClient&) = delete;
    ChatClient& operator=(const ChatClient&) = delete;

    bool Connect(const std::string& appId, const std::string& appVersion,
                 const ChatAuthValues& auth);
    // Dispatches what arrived to the listener; call once per frame.
    void Service();
    void Disconnect();

    bool Subscribe(const std::vector<std::string>& channels, int historyLength = -1);
    bool Unsubscribe(const std::vector<std::string>& channels);
    bool PublishMessage(const std::string& channel, const std::string& message);
    bool SetOnlineStatus(int status, const std::string& message);

    ChatState State() const { return m_state; }
    bool CanChat() const { return m_state == ChatState::ConnectedToFrontEnd; }
    const std::string& UserId() const { return m_auth.userId; }
    // The channel when this client is subscribed to it, else null.
    const ChatChannel* GetChannel(const std::string& name) const;
    bool TryGetChannel(const std::string& name, const ChatChannel*& channel) const {
        channel = GetChannel(name);
        return channel != nullptr;
    }
    size_t messageLimit = 100;

  private:
    struct Incoming {
        enum Kind { Message, Connected, Disconnected, Failed } kind;
        rooms::Message message;
        std::string text;
    };
    void Queue(Message m);
    void Run();
    void SetState(ChatState state);

    ChatListener& m_listener;
    std::string m_address;
    ChatAuthValues m_auth;
    std::string m_appId, m_appVersion;
    ChatState m_state = ChatState::Uninitialized;
    std::map<std::string, ChatChannel> m_channels;

    // Shared with the worker.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<rooms::Message> m_outgoing;
    std::deque<Incoming> m_incoming;
    bool m_connectRequested = false;
    bool m_disconnectRequested = false;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
};

}  // namespace spire::rooms
