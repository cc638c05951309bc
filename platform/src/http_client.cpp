/*
 * Issues HTTP GET requests through libcurl, either blocking with the reply returned or in the
 * background with the reply thrown away. Both paths configure their easy handle with
 * SetCommonOptions and count the body through WriteBody. Request runs its transfer to the end on
 * one kept handle and turns the outcome into an HttpResponse with Finish. StartGet hands a
 * separate handle to the multi handle, and that transfer moves forward while Service or
 * WaitForPending is being called. Buffers and header lists given to curl are plain pointers, so
 * they have to outlive the handle's use of them.
 */
#include "platform/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <system_error>
#include <vector>

namespace spire::platform {
namespace {

// Runs curl's process-wide setup once, even when several clients are constructed from different
// threads. It has to come before the first curl_easy_init.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Collects a body up to a limit; a longer one aborts the transfer.
struct BodySink {
    std::string body;
    size_t limit = 0;
    bool keep = true;  // background replies are counted against the limit but not kept
    size_t received = 0;
    bool overflow = false;
};

// Curl may deliver a body in several pieces, so the total is kept in the sink. With a limit of 10,
// pieces of 6 and 6 bytes give 12 on the second call and abort; a body of exactly 10 passes.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    sink->received += bytes;
    if (sink->received > sink->limit) {
        sink->overflow = true;
        return 0;  // makes curl stop with CURLE_WRITE_ERROR
    }
    if (sink->keep) sink->body.append(data, bytes);
    return bytes;
}

// Rounds up so that a tiny positive time-out does not become 0, which curl reads as no time-out:
// 0.0004 s gives 1 ms. Zero, negative and NaN values also give 1, and the top is one day, which
// fits a 32-bit long.
long TimeoutMs(double seconds) {
    if (!(seconds > 0)) return 1;
    return static_cast<long>(std::min(std::ceil(seconds * 1000), 86400000.0));
}

// The sink and errorBuffer are stored by address and must stay in place until the transfer ends or
// the options are cleared. The url is copied by curl, so it may go right after the call.
void SetCommonOptions(CURL* easy, const std::string& url, const HttpOptions& options,
                      BodySink* sink, char* errorBuffer) {
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Limits the handle to web addresses; curl itself also understands others, such as file.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    // Keeps curl from using signals for its time-outs, which would disturb a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, TimeoutMs(options.timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, TimeoutMs(options.timeoutSeconds));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, sink);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
}

// Why a transfer failed, short enough for one log line ("connection refused").
std::string FailureReason(CURL* easy, CURLcode code, const char* errorBuffer) {
    // A refused connection carries the system's own error number, whose message is more exact than
    // curl's; the first letter is lowered to fit inside a log line.
    switch (code) {
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
            if (osError == 0) return "cannot connect";
            std::string reason = std::generic_category().message(static_cast<int>(osError));
            if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(reason[0]));
            return reason;
        }
        case CURLE_COULDNT_RESOLVE_HOST:
            return "host name not found";
        case CURLE_OPERATION_TIMEDOUT:
            return "no answer within the time-out";
        default:
            // Curl fills the buffer for some failures and leaves it empty for others, hence the
            // general text as a fallback.
            return errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    }
}

// The outcome of a finished transfer. The error texts name neither the address nor its query.
HttpResponse Finish(CURL* easy, CURLcode code, BodySink& sink, const char* errorBuffer) {
    HttpResponse response;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response.status);
    // Tested before the curl code, because the abort in WriteBody also arrives as an error and
    // would otherwise be reported as a plain write failure.
    if (sink.overflow) {
        response.error = "reply longer than " + std::to_string(sink.limit) + " bytes";
    } else if (code != CURLE_OK) {
        response.error = FailureReason(easy, code, errorBuffer);
    } else if (response.status < 200 || response.status > 299) {
        // Curl does not follow redirects unless told to, so a 301 ends here as an error like a 404
        // does.
        response.error = "HTTP status " + std::to_string(response.status);
    } else {
        response.ok = true;
        response.body = std::move(sink.body);
    }
    return response;
}

// The header lines as curl's list (null when there are none); freed with curl_slist_free_all.
curl_slist* HeaderList(const HttpHeaders& headers) {
    curl_slist* list = nullptr;
    for (const std::string& line : headers) {
        // Append returns null on failure and leaves the old list intact, so the old head is kept
        // until the result is known and can still be freed.
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            return nullptr;
        }
        list = longer;
    }
    return list;
}

// One background transfer. It sits on the heap so that the addresses of sink and errorBuffer held
// by curl stay valid while the vector grows. The destructor frees the headers but not the easy
// handle, which must be cleaned up first.
struct Background {
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;  // must live as long as the transfer
    BodySink sink;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    ~Background() { curl_slist_free_all(headers); }
};

}  // namespace

struct HttpClient::Impl {
    CURL* blocking = nullptr;  // reused so its connection stays open between requests
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Background>> background;

    // Handles leave the multi handle before they are cleaned up, and the multi handle goes last.
    // The Background objects are destroyed after this body, when curl no longer uses their headers
    // and buffers. Requests still under way are cut off.
    ~Impl() {
        for (auto& b : background) {
            curl_multi_remove_handle(multi, b->easy);
            curl_easy_cleanup(b->easy);
        }
        if (multi) curl_multi_cleanup(multi);
        if (blocking) curl_easy_cleanup(blocking);
    }

    // Drops finished transfers, failed ones included, without looking at their result.
    void ReleaseFinished() {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            // Copied out first, since the message is no longer valid once its handle has been
            // removed.
            CURL* easy = msg->easy_handle;
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            std::erase_if(background, [easy](const auto& b) { return b->easy == easy; });
        }
    }
};

// Either handle may come back null; Request and StartGet test for that before using theirs.
HttpClient::HttpClient(HttpOptions options) : m_options(options), m_impl(std::make_unique<Impl>()) {
    GlobalInit();
    m_impl->blocking = curl_easy_init();
    m_impl->multi = curl_multi_init();
}

HttpClient::~HttpClient() = default;

// Blocks the calling thread for up to the configured time-out. Failures come back in the
// response's error text.
HttpResponse HttpClient::Request(const std::string& url, const HttpHeaders& headers) {
    HttpResponse failed;
    if (!m_impl->blocking) {
        failed.error = "HTTP client could not be created";
        return failed;
    }
    BodySink sink;
    sink.limit = m_options.maxBodyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    SetCommonOptions(m_impl->blocking, url, m_options, &sink, errorBuffer);
    curl_slist* list = HeaderList(headers);
    if (!headers.empty() && !list) {
        failed.error = "out of memory for the request's headers";
        return failed;
    }
    curl_easy_setopt(m_impl->blocking, CURLOPT_HTTPHEADER, list);
    const CURLcode code = curl_easy_perform(m_impl->blocking);
    HttpResponse response = Finish(m_impl->blocking, code, sink, errorBuffer);
    // The handle keeps pointers to this frame's buffers and headers; clear them before they go,
    // so the next request on the kept connection sends only its own.
    curl_easy_setopt(m_impl->blocking, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_impl->blocking, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(m_impl->blocking, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(list);
    return response;
}

// True means the request was handed to curl, not that it succeeded. It returns false when the
// limit of background requests is reached or setup fails; finished requests count towards that
// limit until Service collects them.
bool HttpClient::StartGet(const std::string& url, const HttpHeaders& headers) {
    if (!m_impl->multi || m_impl->background.size() >= m_options.maxBackgroundRequests)
        return false;
    auto request = std::make_unique<Background>();
    request->easy = curl_easy_init();
    if (!request->easy) return false;
    request->sink.limit = m_options.maxBodyBytes;
    request->sink.keep = false;
    SetCommonOptions(request->easy, url, m_options, &request->sink, request->errorBuffer);
    request->headers = HeaderList(headers);
    if (!headers.empty() && !request->headers) {
        // Background does not own its easy handle, so each failure from here on has to release it
        // by hand.
        curl_easy_cleanup(request->easy);
        return false;
    }
    curl_easy_setopt(request->easy, CURLOPT_HTTPHEADER, request->headers);
    if (curl_multi_add_handle(m_impl->multi, request->easy) != CURLM_OK) {
        curl_easy_cleanup(request->easy);
        return false;
    }
    m_impl->background.push_back(std::move(request));
    Service();  // sends what can be sent at once
    return true;
}

// Does what can be done without waiting and returns, so it needs repeated calls for pending
// requests to advance.
void HttpClient::Service() {
    if (m_impl->background.empty()) return;
    int running = 0;
    curl_multi_perform(m_impl->multi, &running);
    m_impl->ReleaseFinished();
}

// Falls when finished transfers are collected, not at the moment they end.
size_t HttpClient::PendingCount() const {
    return m_impl->background.size();
}

// The transfer time-out bounds this loop: a server that stays silent ends as a failed transfer and
// is released like the others.
void HttpClient::WaitForPending() {
    while (!m_impl->background.empty()) {
        int running = 0;
        curl_multi_perform(m_impl->multi, &running);
        m_impl->ReleaseFinished();
        if (m_impl->background.empty()) break;
        // Sleeps until a socket is ready or 100 ms have passed, instead of spinning.
        curl_multi_poll(m_impl->multi, nullptr, 0, 100, nullptr);
    }
}

}  // namespace spire::platform
