/*
 * Runs a redis-server child process for tests and talks to it with short-lived clients. The
 * constructor picks a free port and launches the server, trying further ports when a launch fails.
 * Later launches reuse the port that worked, so the address stays valid across Kill and Start.
 * Whether a process is held in m_process decides if Start has work to do.
 */
#include "redis_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "cluster/redis_client.h"

namespace spire::rooms::testing {
namespace {

const char* kRedisServer = "/usr/bin/redis-server";

// A loopback TCP port nobody listens on now (the kernel's pick for port 0).
uint16_t FreePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    // Closing releases the port for redis-server to bind; the number is already in addr.
    close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace

RedisServer::RedisServer() {
    if (!std::filesystem::exists(kRedisServer))
        throw std::runtime_error("redis-server is not installed (scripts/setup installs it)");
    // Another program may take the port between the pick and the bind: pick again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = FreePort();
        if (Launch()) return;
    }
    // The loop has launched at least once, so m_process is set and names the last attempt's log.
    throw std::runtime_error("redis-server did not start, see " + m_process->LogPath());
}

RedisServer::~RedisServer() {
    Kill();
}

bool RedisServer::Launch() {
    // Each launch gets its own log (redis-1.log, then redis-2.log), so the wait below can't match
    // the ready line of an earlier server.
    const std::string log = m_dir.File("redis-" + std::to_string(++m_launches) + ".log");
    spire::testing::ProcessOptions options;
    options.dieWithTest = true;  // a crashed test leaves no server behind
    // With daemonize off the server stays in this child process, so Kill reaches the server
    // itself.
    m_process = std::make_unique<spire::testing::ChildProcess>(
        std::vector<std::string>{kRedisServer, "--port", std::to_string(m_port), "--bind",
                                 "127.0.0.1", "--dir", m_dir.Path(), "--save", "", "--appendonly",
                                 "no", "--protected-mode", "yes", "--daemonize", "no"},
        log, options);
    return !m_process->WaitForLog("(Ready to accept connections)", 30).empty();
}

void RedisServer::Kill() {
    if (m_process) m_process->Kill();
    m_process.reset();
}

void RedisServer::Start() {
    // Does nothing while a process is held; Restart therefore has to call Kill first.
    if (m_process) return;
    // The port was ours a moment ago; a fresh server binds it again (SO_REUSEADDR).
    if (!Launch())
        throw std::runtime_error("redis-server did not restart, see " + m_process->LogPath());
}

void RedisServer::Restart() {
    Kill();
    Start();
}

}  // namespace spire::rooms::testing

namespace spire::rooms::testing {

std::string RedisServer::Get(const std::string& key) const {
    // A new client per call means no connection is left over from a server that has since been
    // killed.
    cluster::RedisClient client({Address(), 5, 0});
    auto reply = client.Command({"GET", key});
    return reply && reply->type == cluster::RedisReply::Type::String ? reply->text : "";
}

bool RedisServer::Set(const std::string& key, const std::string& value, int64_t ttlMs) const {
    cluster::RedisClient client({Address(), 5, 0});
    // PX takes milliseconds, and Redis answers an expiry of zero or less with an error instead of
    // OK.
    auto reply = client.Command({"SET", key, value, "PX", std::to_string(ttlMs)});
    return reply && reply->IsOk();
}

}  // namespace spire::rooms::testing
