/*
 * Relays UDP datagrams between one client and a server through two loopback sockets, discarding
 * some at random. The constructor opens both sockets and then starts a thread that does all the
 * relaying. The destructor raises a flag and joins that thread before closing the descriptors it
 * polls. The two counters are atomic because other threads read them while the relay runs.
 */
#include "lossy_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <stdexcept>

namespace spire::rooms::testing {
namespace {
int LoopbackSocket(uint16_t* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) throw std::runtime_error("proxy: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("proxy: bind");
    // The bind asked for port 0, so only getsockname can tell which port the kernel picked.
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (port) *port = ntohs(addr.sin_port);
    return fd;
}
}  // namespace

LossyProxy::LossyProxy(HostPort target, double lossRate, uint32_t seed)
    : m_target(std::move(target)) {
    m_front = LoopbackSocket(&m_port);
    // The server sees this socket's port as the sender, so its replies come back here.
    m_back = LoopbackSocket(nullptr);
    m_thread = std::thread([this, lossRate, seed] { Run(lossRate, seed); });
}

LossyProxy::~LossyProxy() {
    m_stop = true;
    m_thread.join();
    ::close(m_front);
    ::close(m_back);
}

void LossyProxy::Run(double lossRate, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> roll(0, 1);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(m_target.port);
    ::inet_pton(AF_INET, m_target.host.c_str(), &server.sin_addr);
    sockaddr_in client{};
    bool haveClient = false;
    char buffer[65536];
    while (!m_stop) {
        pollfd fds[2] = {{m_front, POLLIN, 0}, {m_back, POLLIN, 0}};
        // The 5 ms limit lets an idle relay notice m_stop soon.
        if (::poll(fds, 2, 5) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            ssize_t n = ::recvfrom(m_front, buffer, sizeof buffer, 0,
                                   reinterpret_cast<sockaddr*>(&from), &len);
            if (n > 0) {
                // The sender is remembered even when its datagram is dropped; replies go to the
                // latest sender.
                client = from;
                haveClient = true;
                // Rolls lie in [0, 1), so a rate of 0 drops nothing and 1 drops everything.
                if (roll(random) < lossRate) {
                    m_dropped++;
                } else {
                    m_forwarded++;
                    ::sendto(m_back, buffer, static_cast<size_t>(n), 0,
                             reinterpret_cast<sockaddr*>(&server), sizeof server);
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            ssize_t n = ::recv(m_back, buffer, sizeof buffer, 0);
            if (n > 0 && haveClient) {
                if (roll(random) < lossRate) {
                    m_dropped++;
                } else {
                    m_forwarded++;
                    ::sendto(m_front, buffer, static_cast<size_t>(n), 0,
                             reinterpret_cast<sockaddr*>(&client), sizeof client);
                }
            }
        }
    }
}

}  // namespace spire::rooms::testing
