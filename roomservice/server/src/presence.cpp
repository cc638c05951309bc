#include "rooms/server/presence.h"

namespace spire::rooms {

void Presence::Closed(const std::string& user) {
    auto it = m_connections.find(user);
    if (it == m_connections.end()) return;
    if (--it->second > 0) return;
    m_connections.erase(it);
    if (m_lastClosed) m_lastClosed(user);
}

void Presence::Moved(const std::string& user) {
    auto it = m_connections.find(user);
    if (it != m_connections.end() && --it->second <= 0) m_connections.erase(it);
}

int Presence::Connections(const std::string& user) const {
    auto it = m_connections.find(user);
    return it == m_connections.end() ? 0 : it->second;
}

}  // namespace spire::rooms
