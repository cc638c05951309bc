#pragma once
// The game service without its transport: takes a request (method, target, client address),
// runs it on a database worker and gives back the HTTP response. The HTTP server (http_server.h)
// feeds it; tests may call it directly.
#include <functional>
#include <memory>
#include <string>

#include "gameservice/config.h"
#include "gameservice/metrics.h"
#include "gameservice/rules.h"

namespace spire::gameservice {

struct HttpRequest {
    std::string method;
    std::string target;              // path and query, as received
    std::string remoteAddress;       // the client's address, for rate limits and the log
    std::string authorization = {};  // the Authorization header's value ("" when none was sent)
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
};

class Service {
  public:
    // Opens the database, brings its schema up to date and starts config.databaseWorkers
    // workers, each with its own connection. Throws std::runtime_error on failure.
    Service(ServiceConfig config, GameRules rules);
    ~Service();  // Stop()

    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Queues the request. `done` runs on a worker thread, exactly once. Returns false (and does
    // not call done) when the queue is full or the service is stopping: answer 503 then.
    bool Submit(HttpRequest request, std::function<void(HttpResponse)> done);

    // Submit and wait. A full queue gives a 503 response.
    HttpResponse Handle(HttpRequest request);

    // Finishes every queued request, then stops the workers. Idempotent.
    void Stop();

    // Counts a request the transport refused before it reached the service (metrics only).
    void RecordTransportError(int status, const std::string& kind);

    // Requests queued or running now.
    size_t InFlight() const;

    const Metrics& GetMetrics() const;
    const ServiceConfig& Config() const;

    // One log line per request goes to standard error unless switched off.
    void SetRequestLog(bool on);

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Loads the rules file named by the configuration, or the built-in rules.
GameRules LoadRulesFor(const ServiceConfig& config);

}  // namespace spire::gameservice
