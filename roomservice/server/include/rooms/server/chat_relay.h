#pragma once
// Where the chat service shares its channels with the chat services of other processes. Without
// a relay (the default) a channel lives in this process alone. With one, a published batch goes
// through the relay and comes back to this process's subscribers with everyone else's, in one
// order for every process; while the relay is down the chat service delivers on its own.
// Single-threaded: the service loop calls every member.
#include <string>
#include <vector>

namespace spire::rooms {

class ChatRelay {
  public:
    // Told what to add to a channel's history and send to its subscribers, oldest first.
    class Listener {
      public:
        virtual ~Listener() = default;
        virtual void OnRelayed(const std::string& channel, std::vector<std::string> senders,
                               std::vector<std::string> messages) = 0;
    };

    virtual ~ChatRelay() = default;
    // Not owned; must outlive the relay's calls to it (Poll and Publish call it).
    void SetListener(Listener* listener) { m_listener = listener; }

    // A channel this process now keeps (its first subscriber): returns its shared history,
    // oldest first, at most `limit` messages (nothing while the relay is down). Messages for the
    // channel are relayed from now on.
    virtual void Open(const std::string& channel, size_t limit, std::vector<std::string>& senders,
                      std::vector<std::string>& messages) = 0;
    // The channel is forgotten here; nothing more is relayed for it.
    virtual void Close(const std::string& channel) = 0;
    // Hands a published batch over. True: it comes back through OnRelayed, once. False: the
    // relay is down and nothing went; the caller delivers the batch itself.
    virtual bool Publish(const std::string& channel, const std::vector<std::string>& senders,
                         const std::vector<std::string>& messages) = 0;
    // Reads what has arrived and hands it to the listener; keeps the connections (reconnects,
    // and on a loss hands this process's own messages still on their way back to the listener).
    virtual void Poll() = 0;
    // Whether batches travel through the relay now (false while it is down or coming back).
    virtual bool Sharing() const = 0;
    // A descriptor to wait on beside the services' sockets; -1 when there is none now.
    virtual int WaitDescriptor() const = 0;

  protected:
    Listener* m_listener = nullptr;
};

}  // namespace spire::rooms
