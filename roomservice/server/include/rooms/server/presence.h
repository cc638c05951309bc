#pragma once
// Who is connected: each user's signed-in connections across the room service and the chat
// service of one process, and a call when a user's last one closes (the player has left).
// Single-threaded, like the services that feed it.
#include <functional>
#include <string>
#include <unordered_map>

namespace spire::rooms {

class Presence {
  public:
    using LastClosed = std::function<void(const std::string& user)>;

    // Runs on the services' thread, inside the pass that closed the connection.
    void OnLastClosed(LastClosed callback) { m_lastClosed = std::move(callback); }

    void Opened(const std::string& user) { ++m_connections[user]; }
    void Closed(const std::string& user);
    // A connection closed because it went on to another process of the service: counted off
    // without the call (the player has not left).
    void Moved(const std::string& user);
    int Connections(const std::string& user) const;

  private:
    std::unordered_map<std::string, int> m_connections;
    LastClosed m_lastClosed;
};

}  // namespace spire::rooms
