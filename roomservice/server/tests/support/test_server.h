#pragma once
// Test helpers: a spire-rooms loop on a background thread bound to loopback port 0, and a
// protocol-level peer that signs in with a ticket and collects what arrives.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "rooms/endpoint.h"
#include "rooms/server/server_loop.h"

namespace spire::rooms::testing {

// The secret of the tests (bytes 0..31), as the configuration holds it.
constexpr const char* kTestSecretBase64 = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
ticket::Secret TestSecret();
// A ticket valid for an hour.
std::string TestTicket(const std::string& user, bool admin = false, bool chatBanned = false);
ServerConfig TestConfig();

class TestServer {
  public:
    explicit TestServer(ServerConfig config = TestConfig());
    ~TestServer();
    HostPort RoomAddress() const { return {"127.0.0.1", m_roomPort}; }
    HostPort ChatAddress() const { return {"127.0.0.1", m_chatPort}; }
    // Runs `fn` on the server thread between passes and waits for it (inspection of state).
    void Inspect(const std::function<void(ServerLoop&)>& fn);
    // What both services hold for their connections (ServiceHost::OutgoingBytes), read between
    // two passes.
    size_t OutgoingBytes();

  private:
    std::unique_ptr<ServerLoop> m_loop;
    uint16_t m_roomPort = 0, m_chatPort = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::function<void(ServerLoop&)>> m_tasks;
    bool m_stopping = false;
};

// How many service passes a wait may take (10 ms each at most) before the test gives up.
constexpr int kWaitPasses = 1000;

// Waits, with a watchdog, for the server thread to see `done` (a ServerLoop& predicate).
template <class Done>
bool WaitOnServer(TestServer& server, Done done) {
    for (int pass = 0; pass < kWaitPasses; ++pass) {
        bool seen = false;
        server.Inspect([&](ServerLoop& loop) { seen = done(loop); });
        if (seen) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class TestPeer {
  public:
    TestPeer() = default;
    // Connects and waits for Welcome (or for the refusal). True when signed in.
    bool SignIn(const HostPort& address, const std::string& user, bool admin = false);
    bool SignInWith(const HostPort& address, const std::string& user, const std::string& ticket);
    bool Connect(const HostPort& address);

    void Send(const Message& m) {
        m_endpoint.Send(m);
        m_endpoint.Flush();
    }
    ClientEndpoint& Endpoint() { return m_endpoint; }

    // Services until a message of type T satisfying `pred` has arrived (consumed from the inbox,
    // with everything before it kept). Nothing when the watchdog runs out.
    template <class T>
    std::optional<T> WaitFor(const std::function<bool(const T&)>& pred = nullptr) {
        for (int pass = 0; pass < kWaitPasses; ++pass) {
            for (size_t i = m_scan; i < m_inbox.size(); ++i) {
                if (auto* m = std::get_if<T>(&m_inbox[i]); m && (!pred || pred(*m))) {
                    T found = std::move(*m);
                    m_inbox.erase(m_inbox.begin() + static_cast<std::ptrdiff_t>(i));
                    return found;
                }
            }
            if (m_closed) return std::nullopt;
            Pump(10);
        }
        return std::nullopt;
    }
    // Joins `lobby` and then the room, returning the join reply with the players of its parts.
    std::optional<JoinedRoom> Join(const std::string& room, bool cleanup = true,
                                   const std::string& lobby = "Server");
    // Waits for the connection to close; the server's reason.
    std::optional<CloseReason> WaitClosed();
    // Services a few passes and returns every message of type T that arrived, removing them.
    template <class T>
    std::vector<T> Drain(int passes = 20) {
        for (int i = 0; i < passes; ++i) Pump(5);
        std::vector<T> out;
        std::erase_if(m_inbox, [&](Message& m) {
            if (auto* t = std::get_if<T>(&m)) {
                out.push_back(std::move(*t));
                return true;
            }
            return false;
        });
        return out;
    }
    std::vector<Message>& Inbox() { return m_inbox; }
    bool Closed() const { return m_closed; }
    void Pump(uint32_t timeoutMs);

  private:
    ClientEndpoint m_endpoint;
    std::vector<Message> m_inbox;
    size_t m_scan = 0;
    bool m_closed = false;
    std::optional<CloseReason> m_closeReason;
};

}  // namespace spire::rooms::testing
