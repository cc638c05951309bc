/*
 * Runs a server loop on its own thread and drives client connections against it. Once the thread
 * runs, tests reach the loop through Inspect, which queues a task and blocks until the thread has
 * run it between two passes. A TestPeer has no thread: its waits call Pump, which moves arrived
 * messages to the inbox and records a disconnect.
 */
#include "test_server.h"

#include <ctime>
#include <future>

namespace spire::rooms::testing {

ticket::Secret TestSecret() {
    return *ticket::ParseSecret(kTestSecretBase64);
}

std::string TestTicket(const std::string& user, bool admin, bool chatBanned) {
    // The expiry is in seconds, one hour from now; the signing secret is the one TestConfig gives
    // the server.
    return ticket::Sign({user, admin, static_cast<int64_t>(std::time(nullptr)) + 3600, chatBanned},
                        TestSecret());
}

ServerConfig TestConfig() {
    ServerConfig config;
    config.listen = {"127.0.0.1", 0};
    config.chatListen = {"127.0.0.1", 0};
    config.secret = TestSecret();
    return config;
}

TestServer::TestServer(ServerConfig config) : m_loop(std::make_unique<ServerLoop>(config)) {
    m_loop->Start();
    // The configuration may ask for port 0, so the real ports are read after Start.
    m_roomPort = m_loop->Rooms().Port();
    m_chatPort = m_loop->Chat().Port();
    // Started in the body because m_mutex, m_tasks and m_stopping are declared after m_thread and
    // must exist before the thread uses them.
    m_thread = std::thread([this] {
        while (true) {
            std::vector<std::function<void(ServerLoop&)>> tasks;
            {
                std::lock_guard lock(m_mutex);
                // Swapping the queue out lets tasks run without the lock, so other threads can
                // queue more meanwhile.
                tasks.swap(m_tasks);
            }
            for (auto& t : tasks) t(*m_loop);
            m_loop->RunOnce(2);
            std::lock_guard lock(m_mutex);
            // Leaves only with an empty queue, so no Inspect caller is left waiting.
            if (m_stopping && m_tasks.empty()) break;
        }
        m_loop->Rooms().Shutdown();
        m_loop->Chat().Shutdown();
    });
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_thread.join();
}

void TestServer::Inspect(const std::function<void(ServerLoop&)>& fn) {
    std::promise<void> done;
    {
        std::lock_guard lock(m_mutex);
        // Capturing by reference works because the caller stays blocked until set_value. Calling
        // Inspect from inside fn would wait forever, as the server thread would be waiting for
        // itself.
        m_tasks.push_back([&](ServerLoop& loop) {
            fn(loop);
            done.set_value();
        });
    }
    done.get_future().wait();
}

size_t TestServer::OutgoingBytes() {
    size_t bytes = 0;
    Inspect([&](ServerLoop& loop) {
        bytes = loop.Rooms().OutgoingBytes() + loop.Chat().OutgoingBytes();
    });
    return bytes;
}

bool TestPeer::Connect(const HostPort& address) {
    if (!m_endpoint.Connect(address)) return false;
    // At most 1000 passes of 10 ms, about 10 seconds; a disconnect ends the wait early.
    for (int pass = 0; pass < kWaitPasses && !m_endpoint.IsConnected() && !m_closed; ++pass)
        Pump(10);
    return m_endpoint.IsConnected();
}

bool TestPeer::SignInWith(const HostPort& address, const std::string& user,
                          const std::string& ticket) {
    if (!Connect(address)) return false;
    Send(Hello{user, ticket});
    return WaitFor<Welcome>().has_value();
}

bool TestPeer::SignIn(const HostPort& address, const std::string& user, bool admin) {
    return SignInWith(address, user, TestTicket(user, admin));
}

std::optional<JoinedRoom> TestPeer::Join(const std::string& room, bool cleanup,
                                         const std::string& lobby) {
    Send(JoinLobby{lobby});
    if (!WaitFor<JoinedLobby>()) return std::nullopt;
    Send(JoinOrCreateRoom{room, lobby, cleanup, 0});
    auto joined = WaitFor<JoinedRoom>();
    while (joined && joined->morePlayers > 0) {
        auto part = WaitFor<RoomPlayers>();
        // An empty part would never bring morePlayers down, so it ends the join. With 250
        // outstanding, parts of 100, 100 and 50 leave 150, 50 and 0.
        if (!part || part->players.empty()) return std::nullopt;
        joined->morePlayers -= static_cast<int32_t>(part->players.size());
        for (auto& p : part->players) joined->players.push_back(std::move(p));
    }
    return joined;
}

std::optional<CloseReason> TestPeer::WaitClosed() {
    for (int pass = 0; pass < kWaitPasses && !m_closed; ++pass) Pump(10);
    // Empty when the passes ran out with the connection still open.
    return m_closeReason;
}

void TestPeer::Pump(uint32_t timeoutMs) {
    for (auto& event : m_endpoint.Service(timeoutMs)) {
        if (auto* r = std::get_if<ClientEndpoint::Received>(&event)) {
            m_inbox.push_back(std::move(r->message));
        } else if (auto* d = std::get_if<ClientEndpoint::Disconnected>(&event)) {
            m_closed = true;
            m_closeReason = static_cast<CloseReason>(d->data);
        }
    }
}

}  // namespace spire::rooms::testing
