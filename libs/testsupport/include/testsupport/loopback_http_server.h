#pragma once
// An HTTP/1.1 server for tests, on 127.0.0.1 and a port the system picks. It records the target
// of every request and answers each with the reply its handler chooses; keep-alive connections
// are served until the client closes them. Replies can be held back until released, or never
// sent. Stops and joins its threads when destroyed.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace spire::testing {

struct CannedReply {
    enum class Delivery { Now, Held, Never };
    int status = 200;
    std::string body;
    Delivery delivery = Delivery::Now;  // Held: sent after ReleaseHeld(); Never: not at all
};

class LoopbackHttpServer {
  public:
    using Handler = std::function<CannedReply(const std::string& target)>;

    LoopbackHttpServer();   // replies 200 with an empty body until a handler is set
    ~LoopbackHttpServer();  // stops, as Stop does
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    uint16_t Port() const { return m_port; }
    // "http://127.0.0.1:<port>/" followed by `path`.
    std::string Url(const std::string& path = "") const;

    void SetHandler(Handler handler);
    // Closes every connection and waits until no handler runs any more, so a fixture can stop
    // its stand-in before the state its handler reads is gone. Later calls do nothing.
    void Stop();
    // Every request gets this body with status 200.
    void ReplyWith(std::string body);

    // Request targets in arrival order (path and query, as sent).
    std::vector<std::string> Targets() const;
    // The Authorization header of every request in the same order ("" when it had none).
    std::vector<std::string> Authorizations() const;
    size_t RequestCount() const;
    size_t RepliesSent() const;  // counted as each reply starts on its way
    size_t ConnectionCount() const;

    // Lets the replies held so far go; later requests are held again.
    void ReleaseHeld();
    // Waits until `count` requests have arrived; false after `watchdogSeconds` (a hung test).
    bool WaitForRequests(size_t count, double watchdogSeconds = 20) const;

  private:
    void AcceptLoop();
    void Serve(int fd);

    int m_listenFd = -1;
    int m_wakePipe[2] = {-1, -1};
    uint16_t m_port = 0;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    Handler m_handler;
    std::vector<std::string> m_targets;
    std::vector<std::string> m_authorizations;
    std::vector<int> m_connections;
    size_t m_connectionCount = 0;
    size_t m_repliesSent = 0;
    size_t m_releases = 0;
    bool m_stopping = false;
    std::thread m_acceptor;
    std::vector<std::thread> m_servers;
};

}  // namespace spire::testing
