#pragma once
// Tells the game service that a player has left (the last connection closed), so the account
// reads as offline at once rather than when its heartbeat ages out. Each notice is signed with
// the ticket secret the two services share (docs/tickets.md) and sent from a thread of its own:
// the services never wait on HTTP. A crash of the room service sends nothing; the heartbeat
// still ages out then.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "rooms/server/config.h"
#include "ticket/ticket.h"

namespace spire::rooms {

class GameServiceNotifier {
  public:
    GameServiceNotifier(GameServiceSettings settings, const ticket::Secret& secret);
    // Sends what is still queued while the game service answers, then stops.
    ~GameServiceNotifier();
    GameServiceNotifier(const GameServiceNotifier&) = delete;
    GameServiceNotifier& operator=(const GameServiceNotifier&) = delete;

    // Queues the notice and returns at once. Any thread.
    void ReportOffline(const std::string& user);

  private:
    void Run();
    bool Deliver(const std::string& user);

    GameServiceSettings m_settings;
    ticket::Secret m_secret;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace spire::rooms
