#pragma once
// A real redis-server for tests: started on a free loopback port in a temporary folder, with no
// persistence, and stopped when the object goes. It can be stopped and started again on the
// same port (a restart that loses everything, as a Redis without persistence does).
#include <memory>
#include <string>

#include "rooms/endpoint.h"
#include "testsupport/process.h"
#include "testsupport/temp_dir.h"

namespace spire::rooms::testing {

class RedisServer {
  public:
    // Throws std::runtime_error when redis-server is missing or does not start.
    RedisServer();
    ~RedisServer();

    HostPort Address() const { return {"127.0.0.1", m_port}; }
    // Kills the server (SIGKILL, as a crash) and starts a fresh one on the same port.
    void Restart();
    void Kill();
    void Start();
    // The value of `key`; empty when it has none or the server cannot be reached.
    std::string Get(const std::string& key) const;
    // Sets `key` to `value` for `ttlMs` milliseconds; false when the server cannot be reached.
    bool Set(const std::string& key, const std::string& value, int64_t ttlMs) const;

  private:
    bool Launch();
    spire::testing::TempDir m_dir{"spire-redis"};
    uint16_t m_port = 0;
    int m_launches = 0;
    std::unique_ptr<spire::testing::ChildProcess> m_process;
};

}  // namespace spire::rooms::testing
