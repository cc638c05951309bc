#pragma once
// The HTTP front of the game service: Boost.Beast on asio, keep-alive, event driven (idle
// connections cost no thread), with the database work handed to the Service's workers. TLS when
// the configuration names a certificate and key. /metrics is served only on its own listener
// (config.metricsHost/Port, plain HTTP), never on the public one.
#include <cstdint>
#include <memory>

#include "gameservice/config.h"
#include "gameservice/service.h"

namespace spire::gameservice {

class HttpServer {
  public:
    // `service` must outlive the server.
    HttpServer(Service& service, const ServiceConfig& config);
    ~HttpServer();  // Stop()

    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds the configured address (port 0 picks a free one) and starts serving on
    // config.httpThreads threads. Returns the bound port. Throws std::runtime_error on failure.
    uint16_t Start();

    // The metrics listener's bound port after Start (0 when it is switched off).
    uint16_t MetricsPort() const;

    // Stops accepting, closes idle connections, lets requests in flight finish and answer (their
    // connections then close) and returns when all are done. Idempotent.
    void Stop();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::gameservice
