#pragma once
// HTTP GET over libcurl, in two kinds: a blocking request on one kept-alive connection, and
// background requests on a multi handle that Service() moves on once per frame without waiting.
// Either way a failure (no connection, an error status, the time-out, a body over the limit)
// reads as the empty body. http and https only. Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace spire::platform {

// Extra request header lines, "Name: value" each. Sent as given; never written to an error text.
using HttpHeaders = std::vector<std::string>;

struct HttpOptions {
    double timeoutSeconds = 10;              // bounds every request, connecting included
    size_t maxBodyBytes = 16 * 1024 * 1024;  // a longer body counts as a failure
    size_t maxBackgroundRequests = 256;      // in flight at once; more are refused
};

struct HttpResponse {
    bool ok = false;    // completed with a 2xx status and a body within the limit
    long status = 0;    // HTTP status, 0 when no response came
    std::string body;   // empty unless ok
    std::string error;  // why it failed; never holds the address (it may carry credentials)
};

class HttpClient {
  public:
    explicit HttpClient(HttpOptions options = {});
    ~HttpClient();  // background requests still in flight are abandoned
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Returns when the request has completed or failed; at most the time-out.
    HttpResponse Request(const std::string& url, const HttpHeaders& headers = {});
    // The body of Request, or the empty text on any failure.
    std::string Get(const std::string& url) { return Request(url).body; }

    // Starts a GET in the background and returns at once; its reply is never read. False when
    // the request could not be started (the address is refused or too many are in flight).
    bool StartGet(const std::string& url, const HttpHeaders& headers = {});
    // Moves background requests on without waiting and releases the finished ones.
    void Service();
    size_t PendingCount() const;
    // Services background requests until none is left; each is bounded by the time-out.
    void WaitForPending();

    const HttpOptions& Options() const { return m_options; }

  private:
    struct Impl;
    HttpOptions m_options;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace spire::platform
