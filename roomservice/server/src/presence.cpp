#include "rooms/server/presence.h"

namespace spire::rooms {

void Presence::Opened(const std::string& user) {
    if (++m_connections[user] == 1 && m_shared) m_shared->Arrived(user);
}

void Presence::Closed(const std::string& user) {
    auto it = m_connections.find(user);
    if (it == m_connections.end()) return;
    if (--it->second > 0) return;
    m_connections.erase(it);
    // Still connected to another process: the player has not left.
    if (m_shared && m_shared->Departed(user)) return;
    if (m_lastClosed) m_lastClosed(user);
}

void Presence::Moved(const std::string& user) {
    auto it = m_connections.find(user);
    if (it == m_connections.end() || --it->second > 0) return;
    m_connections.erase(it);
    // Gone from here: the process it moved to holds it now.
    if (m_shared) m_shared->Departed(user);
}

int Presence::Connections(const std::string& user) const {
    auto it = m_connections.find(user);
    return it == m_connections.end() ? 0 : it->second;
}

void Presence::SetStatus(const std::string& user, int32_t status, const std::string& message) {
    if (m_shared && m_connections.contains(user)) m_shared->SetStatus(user, status, message);
}

}  // namespace spire::rooms
