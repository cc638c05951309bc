/*
 * Runs one accepting thread and one thread per connection, each reading a request, recording it,
 * asking the handler for a reply and sending it. The lists, counters, handler and stop flag are
 * shared under m_mutex, and m_changed is signalled when requests, releases, replies or a stop
 * change them. Stopping wakes threads blocked in poll, recv or a held reply, then joins them
 * before the descriptors they use are closed.
 */
#include "testsupport/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace spire::testing {
namespace {

// send may take only part of the data, so the loop continues from `done`. MSG_NOSIGNAL turns a
// write to a closed connection into an error return; otherwise SIGPIPE could end the whole test
// process.
bool SendAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Reads one request head from `fd` into `head`; what follows it stays in `buffer`. GET requests
// carry no body. False when the client closed the connection.
bool ReadHead(int fd, std::string& buffer, std::string& head) {
    char chunk[4096];
    size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(n));
        // Not HTTP (a TLS hello, say): hang up at once rather than wait for a head.
        if (buffer[0] < 'A' || buffer[0] > 'Z') return false;
    }
    head = buffer.substr(0, end);
    // Drops the head and its four-byte blank-line ending. A second request that arrived in the
    // same chunk stays in the buffer and is found by the next call without another recv.
    buffer.erase(0, end + 4);
    return true;
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    // Set before the acceptor starts, so a connection thread never finds an empty handler to call.
    m_handler = [](const std::string&) { return CannedReply{}; };
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // With port 0 the system picks one at bind, and getsockname writes it back into `address`.
    // Listening starts before the constructor returns, so a client may connect at once and wait in
    // the backlog.
    if (m_listenFd < 0 || bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(m_listenFd, 64) != 0 ||
        getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe2(m_wakePipe, O_CLOEXEC) != 0)
        throw std::runtime_error("loopback server: cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { AcceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
    close(m_listenFd);
    close(m_wakePipe[0]);
    close(m_wakePipe[1]);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + path;
}

void LoopbackHttpServer::Stop() {
    // The thread is no longer joinable after the first stop, which makes the destructor's call
    // harmless after an explicit one.
    if (!m_acceptor.joinable()) return;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // shutdown wakes a thread blocked in recv but leaves the descriptor open; its Serve thread
        // still owns it and closes it.
        for (int fd : m_connections) shutdown(fd, SHUT_RDWR);
    }
    m_changed.notify_all();
    const char wake = 1;
    (void)!write(m_wakePipe[1], &wake, 1);
    // The acceptor is the one thread that adds to m_servers, so once it is joined the list can be
    // walked without the lock. Holding the lock here would deadlock, as Serve takes it on its way
    // out.
    m_acceptor.join();
    for (std::thread& t : m_servers) t.join();
}

void LoopbackHttpServer::SetHandler(Handler handler) {
    std::lock_guard lock(m_mutex);
    m_handler = std::move(handler);
}

void LoopbackHttpServer::ReplyWith(std::string body) {
    SetHandler([body = std::move(body)](const std::string&) {
        CannedReply reply;
        reply.body = body;
        return reply;
    });
}

std::vector<std::string> LoopbackHttpServer::Targets() const {
    std::lock_guard lock(m_mutex);
    return m_targets;
}

std::vector<std::string> LoopbackHttpServer::Authorizations() const {
    std::lock_guard lock(m_mutex);
    return m_authorizations;
}

size_t LoopbackHttpServer::RequestCount() const {
    std::lock_guard lock(m_mutex);
    return m_targets.size();
}

size_t LoopbackHttpServer::RepliesSent() const {
    std::lock_guard lock(m_mutex);
    return m_repliesSent;
}

size_t LoopbackHttpServer::ConnectionCount() const {
    std::lock_guard lock(m_mutex);
    return m_connectionCount;
}

// Counts releases instead of setting a flag: a request that arrived at count 2 waits for 3, while
// one arriving after this call records 3 and waits for 4.
void LoopbackHttpServer::ReleaseHeld() {
    {
        std::lock_guard lock(m_mutex);
        ++m_releases;
    }
    m_changed.notify_all();
}

bool LoopbackHttpServer::WaitForRequests(size_t count, double watchdogSeconds) const {
    std::unique_lock lock(m_mutex);
    // The condition is tested before waiting, so requests already recorded return true at once; on
    // timeout the result is the condition's last value.
    return m_changed.wait_for(lock, std::chrono::duration<double>(watchdogSeconds),
                              [&] { return m_targets.size() >= count; });
}

void LoopbackHttpServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before accepting, so a stop wins over a connection still waiting in the backlog.
        if (fds[1].revents) return;
        const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        // Closes the gap between accept and Stop: a connection is either listed in time for Stop
        // to shut it down, or sees the flag here and is closed.
        if (m_stopping) {
            close(fd);
            return;
        }
        m_connections.push_back(fd);
        ++m_connectionCount;
        m_servers.emplace_back([this, fd] { Serve(fd); });
    }
}

void LoopbackHttpServer::Serve(int fd) {
    std::string buffer, head;
    while (ReadHead(fd, buffer, head)) {
        const size_t firstSpace = head.find(' ');
        const size_t secondSpace = head.find(' ', firstSpace + 1);
        // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so 6 characters from position 4
        // give "/a?b=1".
        const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
        // The header's value, its name in any case.
        std::string authorization;
        for (size_t line = head.find("\r\n"); line != std::string::npos;
             line = head.find("\r\n", line + 2)) {
            // The head has lost its final line break, so for the last header this is npos; the
            // huge length computed from it is cut by substr to the end of the head.
            const size_t end = head.find("\r\n", line + 2);
            const std::string field = head.substr(line + 2, end - line - 2);
            constexpr std::string_view kName = "authorization:";
            if (field.size() < kName.size()) continue;
            bool match = true;
            for (size_t i = 0; i < kName.size(); ++i)
                match = match && std::tolower(static_cast<unsigned char>(field[i])) == kName[i];
            if (!match) continue;
            const size_t value = field.find_first_not_of(' ', kName.size());
            authorization = value == std::string::npos ? "" : field.substr(value);
        }

        Handler handler;
        size_t releases;
        {
            std::lock_guard lock(m_mutex);
            m_targets.push_back(target);
            m_authorizations.push_back(authorization);
            // Copied so that it runs without the lock: it may call the server's own methods, and a
            // slow one does not hold up other connections. Connections can run it at the same
            // time, so state it changes needs its own protection.
            handler = m_handler;
            // Read under the same lock that records the request. A test that waits for the request
            // and then releases therefore frees it, even if the handler is still running at that
            // moment.
            releases = m_releases;
        }
        m_changed.notify_all();
        const CannedReply reply = handler(target);
        {
            std::unique_lock lock(m_mutex);
            if (reply.delivery == CannedReply::Delivery::Held)
                m_changed.wait(lock, [&] { return m_releases > releases || m_stopping; });
            if (reply.delivery == CannedReply::Delivery::Never)
                m_changed.wait(lock, [&] { return m_stopping; });
            if (m_stopping) break;
        }
        const std::string response =
            "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
            "\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
            std::to_string(reply.body.size()) + "\r\n\r\n" + reply.body;
        // Counted before sending, so a client that has its reply always sees it counted.
        {
            std::lock_guard lock(m_mutex);
            ++m_repliesSent;
        }
        m_changed.notify_all();
        if (!SendAll(fd, response)) break;
    }
    std::lock_guard lock(m_mutex);
    // Removed and closed under one lock, so Stop never shuts down a descriptor number the system
    // has since given to something else.
    std::erase(m_connections, fd);
    close(fd);
}

}  // namespace spire::testing
