#pragma once
// Who is connected: each user's signed-in connections across the room service and the chat
// service of one process, and a call when a user's last one closes (the player has left).
// With several processes, a shared presence tells whether the user is still connected to
// another one, and the call waits for the last connection of them all.
// Single-threaded, like the services that feed it.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

namespace spire::rooms {

// Who is connected to the other processes of a cluster, and this process's part of it.
class SharedPresence {
  public:
    virtual ~SharedPresence() = default;
    // The user's first connection here opened.
    virtual void Arrived(const std::string& user) = 0;
    // The user's last connection here closed: whether the user is still connected to another
    // live process. False when that cannot be known (the shared store is away).
    virtual bool Departed(const std::string& user) = 0;
    // The user's chat status as set on this process, kept beside its presence.
    virtual void SetStatus(const std::string& user, int32_t status, const std::string& message) = 0;
    // Renews this process's part (its heartbeat), and all of it after the store came back.
    virtual void Poll() = 0;
};

class Presence {
  public:
    using LastClosed = std::function<void(const std::string& user)>;

    // Runs on the services' thread, inside the pass that closed the connection.
    void OnLastClosed(LastClosed callback) { m_lastClosed = std::move(callback); }
    // Not owned; must outlive this.
    void SetShared(SharedPresence* shared) { m_shared = shared; }

    void Opened(const std::string& user);
    void Closed(const std::string& user);
    // A connection closed because it went on to another process of the service: counted off
    // without the call (the player has not left).
    void Moved(const std::string& user);
    int Connections(const std::string& user) const;
    void SetStatus(const std::string& user, int32_t status, const std::string& message);

  private:
    std::unordered_map<std::string, int> m_connections;
    LastClosed m_lastClosed;
    SharedPresence* m_shared = nullptr;
};

}  // namespace spire::rooms
