/*
 * Tells the game service over HTTP that a user went offline, without making the caller wait for
 * the answer. ReportOffline only appends to a bounded queue; one worker thread, started by the
 * constructor, takes users off in order and sends a signed notice for each. The mutex guards the
 * queue and the stop flag, and is not held during a request. A notice that fails is logged and not
 * tried again.
 */
#include "rooms/server/game_service_notifier.h"

#include <curl/curl.h>
#include <sodium.h>

#include <cmath>
#include <cstdio>
#include <ctime>

namespace spire::rooms {
namespace {

// Runs on the caller's thread as well as the worker, hence gmtime_r with a local tm instead of the
// static one gmtime shares.
void Log(const std::string& line) {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    std::fprintf(stderr, "%s game service: %s\n", stamp, line.c_str());
}

// curl treats any other return value as a write error and fails the transfer; with no callback set
// it would print the body to standard output.
size_t IgnoreBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

GameServiceNotifier::GameServiceNotifier(GameServiceSettings settings, const ticket::Secret& secret)
    : m_settings(std::move(settings)), m_secret(secret) {
    while (m_settings.address.ends_with('/')) m_settings.address.pop_back();
    // Comes before the thread starts, since global initialisation may not be thread-safe; the
    // thread comes last because Run uses the settings trimmed above.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    m_thread = std::thread([this] { Run(); });
}

GameServiceNotifier::~GameServiceNotifier() {
    {
        // Setting the flag under the lock keeps the worker from missing the wake-up between
        // testing its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // Only after the join, as Deliver signs with the secret until the worker ends.
    sodium_memzero(m_secret.data(), m_secret.size());
}

void GameServiceNotifier::ReportOffline(const std::string& user) {
    {
        std::lock_guard lock(m_mutex);
        // The newest notice is the one dropped. The one being delivered has left the queue already
        // and does not count.
        if (m_queue.size() >= m_settings.maxQueuedNotices) {
            Log("offline notice for \"" + user + "\" dropped: " + std::to_string(m_queue.size()) +
                " are waiting already");
            return;
        }
        m_queue.push_back(user);
    }
    m_wake.notify_one();
}

void GameServiceNotifier::Run() {
    while (true) {
        std::string user;
        bool stopping = false;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_queue.empty(); });
            // Woken with nothing queued means stopping; while notices remain, a stop still tries
            // to send them.
            if (m_queue.empty()) return;
            user = std::move(m_queue.front());
            m_queue.pop_front();
            // Taken before the delivery, so a stop that arrives during a failing request allows
            // one more attempt: the destructor can wait for two timeouts.
            stopping = m_stopping;
        }
        // At shutdown a game service that does not answer would hold the stop for every player.
        if (!Deliver(user) && stopping) {
            std::lock_guard lock(m_mutex);
            if (!m_queue.empty())
                Log(std::to_string(m_queue.size()) + " offline notices not sent at shutdown");
            m_queue.clear();
            return;
        }
    }
}

bool GameServiceNotifier::Deliver(const std::string& user) {
    const int64_t expiry =
        static_cast<int64_t>(std::time(nullptr)) + m_settings.noticeLifetimeSeconds;
    const std::string url = m_settings.address + "/internal/offline?notice=" +
                            ticket::SignOfflineNotice(user, expiry, m_secret);
    CURL* easy = curl_easy_init();
    if (!easy) {
        Log("offline notice for \"" + user + "\" not sent: no HTTP handle");
        return false;
    }
    // Rounded up to whole milliseconds (2.5005 s gives 2501); the cast matters because
    // curl_easy_setopt is variadic and reads a long.
    const long timeoutMs = static_cast<long>(std::ceil(m_settings.timeoutSeconds * 1000));
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps curl from using signals for timeouts, which is unsuitable in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, IgnoreBody);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    const CURLcode code = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
    // Only 200 counts: a 204 is a failure, and so is a redirect, which curl does not follow by
    // default.
    if (code == CURLE_OK && status == 200) {
        Log("\"" + user + "\" left; the account reads as offline");
        return true;
    }
    Log("offline notice for \"" + user + "\" not taken at " + m_settings.address + ": " +
        (code != CURLE_OK ? std::string(error[0] ? error : curl_easy_strerror(code))
                          : "HTTP status " + std::to_string(status)));
    return false;
}

}  // namespace spire::rooms
