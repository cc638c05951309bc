#pragma once
// A UDP relay on loopback that drops a share of the datagrams in each direction, for runs that
// need a lossy network without privileges. One client at a time. Stops with its destructor.
#include <atomic>
#include <cstdint>
#include <thread>

#include "rooms/endpoint.h"

namespace spire::rooms::testing {

class LossyProxy {
  public:
    // Drops each datagram with probability `lossRate` (a fixed seed: the same run every time).
    LossyProxy(HostPort target, double lossRate, uint32_t seed = 12345);
    ~LossyProxy();
    HostPort Address() const { return {"127.0.0.1", m_port}; }
    uint64_t Dropped() const { return m_dropped; }
    uint64_t Forwarded() const { return m_forwarded; }

  private:
    void Run(double lossRate, uint32_t seed);
    int m_front = -1;  // faces the client
    int m_back = -1;   // faces the server
    uint16_t m_port = 0;
    HostPort m_target;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_dropped{0}, m_forwarded{0};
    std::thread m_thread;
};

}  // namespace spire::rooms::testing
