/*
 * Queues HTTP requests and answers them from a pool of worker threads that run database
 * procedures. Submit puts a request and its callback on a bounded queue; a worker takes it, turns
 * it into an Outcome, records metrics and a log line, then calls the callback or hands a delayed
 * answer to the holder thread. With SQLite one more thread checkpoints the write-ahead log. One
 * mutex guards the queue, the held answers and the stop flags. Stop ends the workers first, then
 * the holder, then the checkpointer, because each later step relies on the earlier threads being
 * gone.
 */
#include "gameservice/service.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "authorization.h"
#include "gameservice/procedures.h"
#include "gameservice/reply.h"
#include "gameservice/request.h"
#include "offline_notice.h"
#include "procedure_call.h"
#include "sodium_init.h"

namespace spire::gameservice {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Client text in a log line: printable ASCII only, bounded.
std::string LogSafe(std::string_view text) {
    std::string out;
    for (const char c : text.substr(0, 64)) {
        // A space becomes '?' too, so the text cannot split into two fields of the log line: `a
        // b"` comes out as `a?b?`. Bytes from 0x80 up fail one of the two comparisons whether char
        // is signed or not.
        out.push_back(c > 0x20 && c < 0x7F && c != '"' ? c : '?');
    }
    return out;
}

std::string UtcNow() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // The reentrant form, since several threads log at once and gmtime shares one static buffer.
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

// A server-side message in a log line: one line, bounded, no '"' to end its quoted field.
std::string LogText(std::string_view text) {
    std::string out(text.substr(0, 300));
    for (char& c : out) {
        // Without the cast, a signed char would make UTF-8 bytes negative and blank them as if
        // they were control characters.
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
        if (c == '"') c = '\'';
    }
    return out;
}

// Writes one whole line to standard error in one write, so lines of concurrent requests never
// interleave.
void WriteLogLine(const std::string& line) {
    size_t done = 0;
    while (done < line.size()) {
        // A short write goes on from the byte where it stopped, and a signal before any byte was
        // written just repeats the call.
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to log to: the request goes on
        done += static_cast<size_t>(n);
    }
}

HttpResponse TextResponse(int status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text) + "\n"};
}

// What one request came to, for the response, the log and the metrics.
struct Outcome {
    HttpResponse response;
    std::string procedure = "-";  // allow-listed name or a fixed label
    // Goes to the log line; the metrics get errorKind instead.
    std::string outcome;
    std::string errorKind;               // empty on success
    std::chrono::milliseconds delay{0};  // the answer is held back this long
};

Outcome Refuse(int status, std::string errorKind, std::string reason, std::string procedure = "-") {
    Outcome o;
    o.response = TextResponse(status, reason);
    o.procedure = std::move(procedure);
    // Copied before the next statement moves errorKind away.
    o.outcome = errorKind;
    o.errorKind = std::move(errorKind);
    return o;
}

}  // namespace

// An empty path means the built-in rules. A path that cannot be read throws instead of falling
// back to them, so a mistyped name does not go unnoticed.
GameRules LoadRulesFor(const ServiceConfig& config) {
    if (config.rulesFile.empty()) return DefaultRules();
    std::ifstream in(config.rulesFile);
    if (!in) throw std::runtime_error("cannot read the rules file " + config.rulesFile);
    std::stringstream text;
    text << in.rdbuf();
    return ParseRules(text.str(), config.rulesFile);
}

// State shared by the threads. They hold a plain pointer to it, so it must outlive them; the
// destructor of Service joins them through Stop before it goes.
struct Service::Impl {
    struct Task {
        HttpRequest request;
        std::function<void(HttpResponse)> done;
    };

    // Members are initialised in the order they are declared, so config must stay declared before
    // url and state, which read the member and not the moved-from parameter.
    Impl(ServiceConfig c, GameRules rules)
        : config(std::move(c)),
          url(DatabaseUrl::Parse(config.databaseUrl)),
          state(config, std::move(rules)) {}

    ServiceConfig config;
    DatabaseUrl url;
    ServiceState state;
    Metrics metrics;
    std::atomic<bool> requestLog{true};
    // Raised in Submit and lowered once the callback has run and been released, so it covers
    // queued, running and held requests.
    std::atomic<size_t> inFlight{0};

    // Guards queue, stopping, held, holdDone and workersDone. It is not held while a request is
    // processed or a callback runs.
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> queue;
    bool stopping = false;
    std::vector<std::thread> workers;
    std::thread checkpointer;
    std::condition_variable checkpointWake;  // its own: a notify_one of `wake` must reach a worker
    bool workersDone = false;

    // Answers held back (a slowed login): due time, callback and response. Their requests stay
    // in flight until answered; at stop every one is answered at once.
    struct Held {
        std::function<void(HttpResponse)> done;
        HttpResponse response;
    };
    // Ordered by due time, so begin() is the next answer to send; a multimap because two answers
    // may fall due at the same instant.
    std::multimap<SteadyClock::time_point, Held> held;
    std::condition_variable heldWake;
    bool holdDone = false;
    std::thread holder;

    void CheckpointLoop();
    void HoldLoop();

    void WorkerLoop();
    // db is the calling worker's own connection: opened on first need, kept for later requests,
    // and reset to null when it has to be reopened.
    Outcome Process(const HttpRequest& request, std::unique_ptr<DbSession>& db);
    Outcome RunProcedure(const HttpRequest& request, std::string_view query,
                         std::unique_ptr<DbSession>& db);
    void LogLine(const HttpRequest& request, const Outcome& outcome, double seconds);
    Outcome ReportOffline(std::string_view query, std::unique_ptr<DbSession>& db);
};

void Service::Impl::WorkerLoop() {
    // Used by this thread alone, so it needs no lock, and it starts null so that a failed connect
    // fails one request and not the worker.
    std::unique_ptr<DbSession> db;
    while (true) {
        Task task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return stopping || !queue.empty(); });
            // The queue is tested rather than stopping, so requests accepted before the stop are
            // still answered.
            if (queue.empty()) return;  // stopping and drained
            task = std::move(queue.front());
            queue.pop_front();
        }
        // Time spent waiting in the queue is not measured, nor is a delay added below.
        const auto start = SteadyClock::now();
        Outcome outcome;
        try {
            outcome = Process(task.request, db);
        } catch (const std::exception& error) {
            // Nothing a request holds may take a worker down.
            WriteLogLine(UtcNow() + " spire-service error what=\"" + LogText(error.what()) +
                         "\"\n");
            outcome = Refuse(500, "internal", "internal error");
        }
        const double seconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        // Recorded before the answer goes out, so a caller that has its response already finds it
        // counted.
        metrics.Record(outcome.procedure, outcome.response.status, outcome.errorKind, seconds);
        LogLine(task.request, outcome, seconds);
        if (outcome.delay.count() > 0) {
            {
                // A delayed answer is parked for the holder thread, so this worker can take the
                // next task at once. inFlight stays raised until HoldLoop has sent it.
                std::lock_guard lock(mutex);
                held.emplace(SteadyClock::now() + outcome.delay,
                             Held{std::move(task.done), std::move(outcome.response)});
            }
            heldWake.notify_one();
            continue;
        }
        task.done(std::move(outcome.response));
        // The callback may hold its caller's objects (an HTTP session): they go before the count
        // says the request is done, so a caller waiting for it may tear down what they use.
        task.done = nullptr;
        --inFlight;
    }
}

// Sends held answers in order of due time. Every wake-up goes back to the top and looks at the map
// again, so spurious wake-ups do no harm.
void Service::Impl::HoldLoop() {
    std::unique_lock lock(mutex);
    while (true) {
        if (held.empty()) {
            // Stop sets holdDone only after joining the workers, so nothing can be added once the
            // map is found empty here.
            if (holdDone) return;
            heldWake.wait(lock);
            continue;
        }
        const auto due = held.begin()->first;
        if (!holdDone && SteadyClock::now() < due) {
            // A new answer also ends this wait. If the first is due in 5 s and one due in 2 s
            // arrives, the next turn finds the new one in front and waits for that.
            heldWake.wait_until(lock, due);
            continue;
        }
        Held answer = std::move(held.begin()->second);
        held.erase(held.begin());
        // The callback runs unlocked: it may be slow, and one that called Submit would deadlock on
        // this mutex.
        lock.unlock();
        answer.done(std::move(answer.response));
        answer.done = nullptr;  // as in WorkerLoop: the caller's objects go before the count
        --inFlight;
        lock.lock();
    }
}

// SQLite only: copies the write-ahead log back into the database file every second without
// blocking writers (PASSIVE), and truncates it at stop.
void Service::Impl::CheckpointLoop() {
    std::unique_ptr<DbSession> db;
    std::unique_lock lock(mutex);
    while (true) {
        // True as soon as workersDone is set, false after a second without it. The stop pass
        // therefore runs at once, without waiting out the second.
        const bool stop =
            checkpointWake.wait_for(lock, std::chrono::seconds(1), [&] { return workersDone; });
        // Released during the database work, which would otherwise block Submit and the workers.
        lock.unlock();
        try {
            // Opened inside the try, so a failed connect is logged and tried again on the next
            // pass.
            if (!db) db = std::make_unique<DbSession>(url);
            db->Sql() << (stop ? "PRAGMA wal_checkpoint(TRUNCATE)"
                               : "PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const std::exception& error) {
            WriteLogLine(UtcNow() + " spire-service checkpoint failed: " + LogText(error.what()) +
                         "\n");
        }
        if (stop) return;
        lock.lock();
    }
}

void Service::Impl::LogLine(const HttpRequest& request, const Outcome& o, double seconds) {
    // Silences only these request lines; error lines are written regardless.
    if (!requestLog) return;
    std::ostringstream line;
    line << UtcNow() << " spire-service request remote=" << LogSafe(request.remoteAddress)
         << " procedure=" << o.procedure << " status=" << o.response.status
         << " outcome=" << o.outcome << " ms=" << seconds * 1000.0 << "\n";
    WriteLogLine(line.str());
}

Outcome Service::Impl::Process(const HttpRequest& request, std::unique_ptr<DbSession>& db) {
    const std::string_view target = request.target;
    const size_t question = target.find('?');
    // Without a '?' the position is npos and substr takes the whole target. "/health?x=1" splits
    // into "/health" and "x=1". Both views point into request, which outlives them.
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? "" : target.substr(question + 1);

    // Tested before the path, so a POST to an unknown path gets 405, not 404.
    if (request.method != "GET") return Refuse(405, "method", "only GET is served");

    if (path == kOfflinePath) return ReportOffline(query, db);
    if (path == "/health") {
        try {
            if (!db) db = std::make_unique<DbSession>(url);
            int one = 0;
            db->Sql() << "SELECT 1", soci::into(one);
            Outcome o;
            o.response = TextResponse(200, "ok");
            o.procedure = "health";
            o.outcome = "ok";
            return o;
        } catch (const std::exception&) {
            if (db) db->Recover();
            // On PostgreSQL any failed probe drops the connection, so the next use opens a new
            // one; a SQLite session is kept.
            if (db && db->GetBackend() == Backend::Postgres) db.reset();
            return Refuse(503, "database", "database unavailable", "health");
        }
    }
    // 11 is the length of "Service_GET". With a base path of "/x/" only the 14 characters
    // "/x/Service_GET" match. The length test comes first, so the later substr calls stay within
    // the path.
    if (path.size() == config.basePath.size() + 11 &&
        path.substr(0, config.basePath.size()) == config.basePath &&
        path.substr(config.basePath.size()) == "Service_GET") {
        return RunProcedure(request, query, db);
    }
    return Refuse(404, "not_found", "not found");
}

// Checks run from cheap to costly and end at the first refusal: query syntax, credentials,
// parameter names, procedure, parameter list, then the player's authorization. The database is
// first touched after all of them pass.
Outcome Service::Impl::RunProcedure(const HttpRequest& request, std::string_view query,
                                    std::unique_ptr<DbSession>& db) {
    std::string reason;
    const auto pairs = ParseQuery(query, reason);
    if (!pairs) return Refuse(400, "bad_request", reason);
    const auto get = [&](const char* key) -> const std::string* {
        const auto it = pairs->find(key);
        return it == pairs->end() ? nullptr : &it->second;
    };

    // The application's credentials: a wrong pair learns nothing else.
    const std::string* user = get("UserName");
    const std::string* password = get("Password");
    const bool userOk = user && SecretsEqual(*user, config.appUserName);
    const bool passwordOk =
        password && SecretsEqual(UndoDoubleEscape(*password), config.appPassword);
    // One answer for a missing or wrong name or password, so it does not tell which of them
    // failed.
    if (!userOk || !passwordOk) return Refuse(401, "unauthorized", "wrong application credentials");

    for (const auto& [key, value] : *pairs) {
        if (key != "UserName" && key != "Password" && key != "name" && key != "parametreler") {
            return Refuse(400, "bad_request", "unknown query parameter");
        }
    }
    const std::string* name = get("name");
    if (!name) return Refuse(400, "bad_request", "no procedure named");
    const ProcedureEntry* entry = FindProcedure(*name);
    if (!entry) return Refuse(404, "unknown_procedure", "unknown procedure");
    const std::string procedure(entry->name);
    if (!entry->handler)
        return Refuse(501, "not_implemented", "procedure not implemented yet", procedure);

    const std::string* raw = get("parametreler");
    if (!raw) return Refuse(400, "bad_request", "no parameter list", procedure);
    // Measures the text before UndoDoubleEscape, so an overlong list is turned away before it is
    // unescaped and parsed.
    if (raw->size() > config.limits.maxParameterBytes) {
        return Refuse(400, "bad_request", "parameter list too long", procedure);
    }
    ParsedParams params = ParseParameterList(UndoDoubleEscape(*raw), entry->params);
    if (!params.Ok()) return Refuse(400, "bad_request", params.error, procedure);

    // The player the request speaks for, by the procedure's rule; a refusal touches nothing.
    const int64_t now = std::time(nullptr);
    const Authorization session =
        Authorize(*entry, params.values, request.authorization, state.ticketSecret, config, now);
    if (!session.allowed) return Refuse(403, session.outcome, session.reason, procedure);

    try {
        if (!db) db = std::make_unique<DbSession>(url);
        ProcedureCall call{params.values, *db, state, request.remoteAddress, session.player, now};
        ProcedureResult result = entry->handler(call);
        Outcome o;
        o.procedure = procedure;
        o.outcome = result.outcome;
        // Read after the handler has run, because the handler is given the call and can set the
        // delay on it.
        o.delay = call.answerDelay;
        if (result.status == 200) {
            o.response = {200, "text/xml; charset=utf-8", RenderReply(result.rows)};
            // Refusals that still answer 200 with no row (the client's form) count as errors.
            if (result.outcome.rfind("rate_limited", 0) == 0) o.errorKind = result.outcome;
        } else {
            // Only a 200 carries rows as XML; another status sends the reason as plain text.
            o.response = TextResponse(result.status, result.reason);
            o.errorKind = result.outcome;
        }
        return o;
    } catch (const std::exception& error) {
        if (db) db->Recover();
        // A lost PostgreSQL connection is dropped so that the next request on this worker
        // reconnects; one still connected is kept after Recover. db is null here when the connect
        // itself failed.
        if (db && db->GetBackend() == Backend::Postgres && !db->Sql().is_connected()) db.reset();
        // Only the first line: PostgreSQL's detail lines can quote whole rows.
        const std::string_view what = error.what();
        WriteLogLine(UtcNow() + " spire-service error procedure=" + procedure + " what=\"" +
                     LogText(what.substr(0, what.find('\n'))) + "\"\n");
        return Refuse(500, "database", "database error", procedure);
    }
}

// The room service's word that a player has left (offline_notice.h).
Outcome Service::Impl::ReportOffline(std::string_view query, std::unique_ptr<DbSession>& db) {
    std::string reason;
    const auto pairs = ParseQuery(query, reason);
    // Exactly one parameter, named notice, is accepted, which is also what lets at() below
    // succeed.
    if (!pairs || pairs->size() != 1 || !pairs->contains("notice"))
        return Refuse(400, "bad_request", "expected the query notice=NOTICE", "offline");
    const int64_t now = std::time(nullptr);
    // This path asks for no application credentials; the notice is verified against ticketSecret
    // and the current time, and yields the user to mark offline.
    const auto user = ticket::VerifyOfflineNotice(pairs->at("notice"), state.ticketSecret, now);
    if (!user) return Refuse(403, "forbidden", "not a valid offline notice", "offline");
    try {
        if (!db) db = std::make_unique<DbSession>(url);
        Outcome o;
        o.outcome = MarkOffline(*db, state, *user, now).outcome;
        o.response = TextResponse(200, "ok");
        o.procedure = "offline";
        return o;
    } catch (const std::exception& error) {
        if (db) db->Recover();
        if (db && db->GetBackend() == Backend::Postgres && !db->Sql().is_connected()) db.reset();
        const std::string_view what = error.what();
        WriteLogLine(UtcNow() + " spire-service error procedure=offline what=\"" +
                     LogText(std::string(what.substr(0, what.find('\n')))) + "\"\n");
        return Refuse(500, "database", "database error", "offline");
    }
}

// The order matters: libsodium is ready before the state is built, and the migration finishes on
// its own short-lived connection before a worker can query the tables. If it throws, no thread has
// been started yet.
Service::Service(ServiceConfig config, GameRules rules) {
    EnsureSodium();
    m_impl = std::make_unique<Impl>(std::move(config), std::move(rules));
    {
        DbSession db(m_impl->url);
        Migrate(db);
    }
    // At least one worker is needed, as nothing else takes tasks off the queue.
    for (int i = 0; i < m_impl->config.databaseWorkers; ++i) {
        m_impl->workers.emplace_back([impl = m_impl.get()] { impl->WorkerLoop(); });
    }
    m_impl->holder = std::thread([impl = m_impl.get()] { impl->HoldLoop(); });
    if (m_impl->url.backend == Backend::Sqlite) {
        m_impl->checkpointer = std::thread([impl = m_impl.get()] { impl->CheckpointLoop(); });
    }
}

Service::~Service() {
    Stop();
}

// False means the request was not taken and done will not be called. Once it returns true, done is
// called later on a worker or the holder thread.
bool Service::Submit(HttpRequest request, std::function<void(HttpResponse)> done) {
    {
        std::lock_guard lock(m_impl->mutex);
        // The limit counts only waiting requests, not those being processed or held back.
        if (m_impl->stopping || m_impl->queue.size() >= m_impl->config.limits.maxPending)
            return false;
        m_impl->queue.push_back({std::move(request), std::move(done)});
        // Counted under the lock, before a worker can take the task; otherwise a quick worker
        // could lower the count first and wrap it below zero.
        ++m_impl->inFlight;
    }
    m_impl->wake.notify_one();
    return true;
}

// Blocks until the answer is sent, including a held-back delay. Calling it from a done callback
// ties up the thread that may have to produce the answer.
HttpResponse Service::Handle(HttpRequest request) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<HttpResponse>>();
    auto future = promise->get_future();
    if (!Submit(std::move(request),
                [promise](HttpResponse r) { promise->set_value(std::move(r)); })) {
        return TextResponse(503, "busy");
    }
    return future.get();
}

// May be called again, as the destructor does: the worker list is then empty and the other threads
// are no longer joinable. It must not be called from a done callback, which runs on a thread that
// is joined here.
void Service::Stop() {
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    m_impl->wake.notify_all();
    for (std::thread& worker : m_impl->workers) {
        if (worker.joinable()) worker.join();
    }
    m_impl->workers.clear();
    // Held answers go out now: nothing is left waiting for them.
    {
        std::lock_guard lock(m_impl->mutex);
        // Set under the mutex so the holder cannot miss it between testing the flag and starting
        // to wait.
        m_impl->holdDone = true;
    }
    m_impl->heldWake.notify_all();
    if (m_impl->holder.joinable()) m_impl->holder.join();
    // After the workers: the checkpointer's last pass sees every committed write.
    {
        std::lock_guard lock(m_impl->mutex);
        m_impl->workersDone = true;
    }
    m_impl->checkpointWake.notify_all();
    if (m_impl->checkpointer.joinable()) m_impl->checkpointer.join();
}

void Service::RecordTransportError(int status, const std::string& kind) {
    // Counted under "-", the label an Outcome has by default, since no procedure was reached.
    m_impl->metrics.Record("-", status, kind, 0.0);
}

size_t Service::InFlight() const {
    // Zero means that the accepted requests have been answered and their callbacks released.
    return m_impl->inFlight;
}
const Metrics& Service::GetMetrics() const {
    return m_impl->metrics;
}
const ServiceConfig& Service::Config() const {
    return m_impl->config;
}
void Service::SetRequestLog(bool on) {
    m_impl->requestLog = on;
}

}  // namespace spire::gameservice
