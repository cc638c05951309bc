/*
 * Serves the game service over HTTP/1, with optional TLS, and its metrics on a second listener.
 * Each accepted connection becomes a session on its own strand, so its handlers never run at the
 * same time although several threads run the io_context. A session reads a request, hands it to
 * the service and, when the answer is posted back to the strand, writes it and reads the next. The
 * sessions share one core, whose mutex guards the connection counts and the session table. Stop
 * relies on that table emptying to know that the connections have drained.
 */
#include "gameservice/http_server.h"

#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gameservice/security.h"

namespace spire::gameservice {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace {

// Lets the server's table hold TLS and plain sessions, which are different template instances,
// under one type.
class SessionBase {
  public:
    virtual ~SessionBase() = default;
    // Closes the connection if it is waiting for a request; a request in flight is answered
    // first and its connection closed after. Callable from any thread.
    virtual void CloseWhenIdle() = 0;
};

// What a listener serves: the game service, or /metrics only.
enum class Listener { Public, Metrics };

// Open connections of one listener, in total and per remote address.
struct ConnectionCounts {
    size_t total = 0;
    // Holds no entry for trusted proxies, and an entry is erased when its count reaches zero, so
    // past addresses do not pile up.
    std::unordered_map<std::string, int> perAddress;
};

// State of one server, shared by its sessions.
struct ServerCore {
    ServerCore(Service& s, const ServiceConfig& c) : service(s), config(c) {}

    // Both references are kept, not copied, so the service and the configuration must outlive the
    // server.
    Service& service;
    const ServiceConfig& config;
    // Declared before the io_context: sessions destroyed with it still unregister here, and TLS
    // streams use the context.
    std::mutex mutex;
    std::condition_variable drained;
    // Weak pointers, so the table does not keep a session alive. The raw pointer is the key
    // because a session removes itself from its destructor, when its weak pointer can no longer be
    // locked.
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::optional<ssl::context> tls;
    net::io_context ioc;
    // Keeps run() from returning while no operation is pending, for instance when the acceptors
    // are closed and the last answer is still being prepared.
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    tcp::acceptor acceptor{ioc};
    tcp::acceptor metricsAcceptor{ioc};
    uint16_t metricsPort = 0;
    ConnectionCounts counts[2];  // by Listener
    std::vector<std::thread> threads;
    // Set by Stop and read by the network threads without the mutex, hence atomic; started and
    // stopped are plain and belong to the caller of Start and Stop.
    std::atomic<bool> stopping{false};
    bool started = false;
    bool stopped = false;

    void DoAccept(tcp::acceptor& from, Listener listener);
    void Register(const std::shared_ptr<SessionBase>& session) {
        std::lock_guard lock(mutex);
        sessions.emplace(session.get(), session);
    }
    // Takes a slot for a new connection from `remote`; false when the listener is full or the
    // address holds all it may. Trusted proxies carry many clients: only the total binds them.
    bool Admit(Listener listener, const std::string& remote) {
        // Check and increment happen under one lock, so two accepts cannot both take the last
        // slot. With a limit of 2 per address, the third connection finds mine at 2 and is refused
        // before either count changes.
        std::lock_guard lock(mutex);
        ConnectionCounts& c = counts[static_cast<int>(listener)];
        if (c.total >= static_cast<size_t>(config.limits.maxConnections)) return false;
        if (!IsTrustedProxy(remote, config.trustedProxies)) {
            int& mine = c.perAddress[remote];
            if (mine >= config.limits.maxConnectionsPerAddress) return false;
            ++mine;
        }
        ++c.total;
        return true;
    }
    void Unregister(SessionBase* session, Listener listener, const std::string& remote) {
        std::lock_guard lock(mutex);
        ConnectionCounts& c = counts[static_cast<int>(listener)];
        --c.total;
        // Looks the address up with find, since operator[] would create an entry for a trusted
        // proxy, which was counted in the total only.
        if (const auto it = c.perAddress.find(remote);
            it != c.perAddress.end() && --it->second == 0)
            c.perAddress.erase(it);
        sessions.erase(session);
        // The last session to leave wakes Stop, which waits for the empty table under the same
        // mutex.
        if (sessions.empty()) drained.notify_all();
    }
};

// A session's entry in its server's table, removed when the session is gone. A session holds it
// as its first member, so it goes last: once the table is empty no session is still tearing down
// its stream, and Stop may destroy the io_context the streams use.
// Made once Admit gave the connection its slot, which it gives back.
struct SessionRegistration {
    ServerCore& server;
    SessionBase* session;
    Listener listener;
    std::string remote;
    ~SessionRegistration() { server.Unregister(session, listener, remote); }
};

// One connection, from handshake to close. The object is owned by the shared_ptr captured in
// whichever operation is pending; when a handler returns without starting another, the session is
// destroyed and its slot freed. Its mutable members are touched only on the stream's strand, so
// they need no lock.
template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    // The trailing arguments build the stream: the socket, plus the TLS context for an encrypted
    // one. The registration takes a copy of remote before the last initializer moves it away, so
    // the member order matters here.
    template <class... Args>
    Session(ServerCore& server, Listener listener, std::string remote, Args&&... args)
        : m_registration{server, this, listener, remote},
          m_server(server),
          m_stream(std::forward<Args>(args)...),
          m_listener(listener),
          m_remote(std::move(remote)) {}

    // Separate from the constructor because shared_from_this needs an owning shared_ptr to exist
    // already. The accept handler does not run on the session's strand, so the first step is
    // dispatched there.
    void Start() {
        net::dispatch(m_stream.get_executor(),
                      [self = this->shared_from_this()] { self->Begin(); });
    }

    void CloseWhenIdle() override {
        // Posting to the strand makes the look at m_busy safe from another thread. Closing the
        // socket ends a pending read with an error, which leads OnRead to Shutdown.
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            if (!self->m_busy) beast::get_lowest_layer(self->m_stream).close();
        });
    }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    std::chrono::seconds IdleTimeout() const {
        return std::chrono::seconds(m_server.config.limits.idleTimeoutSeconds);
    }
    // A connection that has not yet sent a whole request gets the shorter time.
    std::chrono::seconds ReadTimeout() const {
        // The handshake and the first read each start this time afresh: with a first-request limit
        // of 10 seconds, a TLS client has up to 10 for the handshake and another 10 for its
        // request.
        return m_answered ? IdleTimeout()
                          : std::chrono::seconds(m_server.config.limits.firstRequestTimeoutSeconds);
    }

    void Begin() {
        if constexpr (kTls) {
            beast::get_lowest_layer(m_stream).expires_after(ReadTimeout());
            m_stream.async_handshake(ssl::stream_base::server,
                                     [self = this->shared_from_this()](beast::error_code ec) {
                                         if (ec) return;  // dropped: the session ends
                                         self->DoRead();
                                     });
        } else {
            DoRead();
        }
    }

    void DoRead() {
        // Catches a session that was set up too late for Stop to find it in the table.
        if (m_server.stopping) return Shutdown();
        // A parser handles a single message, so each request gets a new one. m_buffer is kept, as
        // it may already hold the start of the next request.
        m_parser.emplace();
        m_parser->header_limit(static_cast<uint32_t>(m_server.config.limits.maxRequestBytes));
        m_parser->body_limit(0);
        // Set once for the whole read, so a client sending a byte at a time does not extend it.
        beast::get_lowest_layer(m_stream).expires_after(ReadTimeout());
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
        // The peer left, the time ran out or the socket was closed here: nobody is waiting for an
        // answer. end_of_stream must be caught here, because it shares its category with the parse
        // errors that get a 400 below.
        if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
            ec == net::error::operation_aborted || ec == net::error::eof ||
            ec == net::error::connection_reset || ec == net::error::bad_descriptor ||
            ec == ssl::error::stream_truncated) {
            return Shutdown();
        }
        if (ec == http::error::header_limit) {
            return Refuse(431, "request_too_large", "request too large");
        }
        if (ec == http::error::unexpected_body || ec == http::error::body_limit) {
            return Refuse(413, "request_body", "a request has no body");
        }
        if (ec) {
            // Compares categories to tell HTTP parse errors, which can still be answered, from
            // socket and TLS errors, which cannot.
            if (ec.category() == beast::error_code(http::error::end_of_stream).category()) {
                return Refuse(400, "malformed_http", "malformed request");
            }
            return Shutdown();
        }

        const auto& request = m_parser->get();
        m_answered = true;
        m_keepAlive = request.keep_alive();
        m_version = request.version();
        m_busy = true;
        // The read's deadline must not run on while the service works; Write sets a new one.
        beast::get_lowest_layer(m_stream).expires_never();
        if (m_listener == Listener::Metrics) return ServeMetrics(request);

        std::string forwardedFor;
        // Repeated headers are joined in order into one list: "a" followed by "b, c" becomes "a,b,
        // c".
        for (auto [it, end] = request.equal_range("X-Forwarded-For"); it != end; ++it) {
            if (!forwardedFor.empty()) forwardedFor += ',';
            forwardedFor += std::string_view(it->value().data(), it->value().size());
        }
        std::optional<std::string> client =
            ClientAddress(m_remote, forwardedFor, m_server.config.trustedProxies);
        if (!client) return Refuse(400, "bad_forwarded_for", "malformed X-Forwarded-For");
        // The player's ticket. Several Authorization headers join into one value that no
        // ticket matches, so none of them is picked.
        std::string authorization;
        for (auto [it, end] = request.equal_range(http::field::authorization); it != end; ++it) {
            if (!authorization.empty()) authorization += ',';
            authorization += std::string_view(it->value().data(), it->value().size());
        }
        HttpRequest forward{std::string(request.method_string()), std::string(request.target()),
                            std::move(*client), std::move(authorization)};
        // No stream operation is pending while the service has the request, so the callback's copy
        // of self is what keeps the session alive. The callback only posts to the strand, and so
        // may be called from another thread.
        auto self = this->shared_from_this();
        const bool queued =
            m_server.service.Submit(std::move(forward), [self](HttpResponse response) {
                net::post(self->m_stream.get_executor(),
                          [self, response = std::move(response)]() mutable {
                              self->Write(std::move(response), self->m_keepAlive);
                          });
            });
        if (!queued) Refuse(503, "busy", "busy");
    }

    // The metrics listener answers here, on the network thread: the figures are in memory.
    void ServeMetrics(const http::request<http::empty_body>& request) {
        const std::string_view target(request.target().data(), request.target().size());
        const std::string& token = m_server.config.metricsToken;
        // The query is ignored: "/metrics?x=1" compares as "/metrics", and without a '?' find
        // returns npos and substr keeps the whole target.
        if (target.substr(0, target.find('?')) != "/metrics")
            return Refuse(404, "not_found", "not found");
        if (request.method() != http::verb::get) return Refuse(405, "method", "only GET is served");
        if (!token.empty() &&
            !SecretsEqual(std::string(request[http::field::authorization]), "Bearer " + token)) {
            return Refuse(401, "metrics_token", "a bearer token is needed");
        }
        Write({200, "text/plain; version=0.0.4; charset=utf-8",
               m_server.service.GetMetrics().Render()},
              m_keepAlive);
    }

    // Counts the error with the service and closes the connection after the answer. After a failed
    // parse, the place where the next request would begin is unknown.
    void Refuse(int status, const char* kind, const char* reason) {
        m_server.service.RecordTransportError(status, kind);
        Write({status, "text/plain; charset=utf-8", std::string(reason) + "\n"}, false);
    }

    void Write(HttpResponse response, bool keepAlive) {
        m_busy = true;
        // The response is a member because async_write uses it until OnWrite; resetting it drops
        // the headers of the previous answer. The version is set before keep_alive, whose header
        // depends on it, and the body before prepare_payload, which derives the length from it.
        m_response = {};
        m_response.version(m_version);
        m_response.result(static_cast<unsigned>(response.status));
        m_response.set(http::field::server, "spire-service");
        m_response.set(http::field::content_type, response.contentType);
        m_response.body() = std::move(response.body);
        m_response.keep_alive(keepAlive && !m_server.stopping);
        m_response.prepare_payload();
        beast::get_lowest_layer(m_stream).expires_after(IdleTimeout());
        http::async_write(
            m_stream, m_response,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnWrite(ec); });
    }

    void OnWrite(beast::error_code ec) {
        m_busy = false;
        // Asks the response rather than m_keepAlive, since Write may have announced a close
        // because of a refusal or a stop.
        if (ec || !m_response.keep_alive()) return Shutdown();
        DoRead();
    }

    // TLS says goodbye first, with 5 seconds for the peer to reply before the socket is closed; a
    // plain connection closes at once.
    void Shutdown() {
        m_busy = false;
        if constexpr (kTls) {
            beast::get_lowest_layer(m_stream).expires_after(std::chrono::seconds(5));
            m_stream.async_shutdown([self = this->shared_from_this()](beast::error_code) {
                beast::get_lowest_layer(self->m_stream).close();
            });
        } else {
            beast::error_code ignored;
            m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            m_stream.close();
        }
    }

    SessionRegistration m_registration;
    ServerCore& m_server;
    Stream m_stream;
    Listener m_listener;
    std::string m_remote;     // the peer's address (canonical text)
    bool m_answered = false;  // a whole request has arrived on this connection
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    http::response<http::string_body> m_response;
    bool m_keepAlive = false;
    // Beast's notation for HTTP/1.1, used to answer when the first request could not be parsed.
    unsigned m_version = 11;
    bool m_busy = false;
};

void ServerCore::DoAccept(tcp::acceptor& from, Listener listener) {
    from.async_accept(
        net::make_strand(ioc), [this, &from, listener](beast::error_code ec, tcp::socket socket) {
            if (ec) {
                // A failed accept, such as one out of descriptors, does not end the loop; a closed
                // acceptor or a stop does.
                if (from.is_open() && !stopping) DoAccept(from, listener);
                return;
            }
            beast::error_code ignored;
            const tcp::endpoint peer = socket.remote_endpoint(ignored);
            std::string remote = NormalAddress(peer.address().to_string()).value_or("-");
            // Admit comes last, so a slot is taken only when a session will be made to give it
            // back. A refused connection is closed without an answer.
            if (ignored || stopping || !Admit(listener, remote)) {
                socket.close(ignored);
            } else if (tls && listener == Listener::Public) {
                auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, listener, std::move(remote), std::move(socket), *tls);
                Register(s);
                s->Start();
            } else {
                auto s = std::make_shared<Session<beast::tcp_stream>>(
                    *this, listener, std::move(remote), std::move(socket));
                Register(s);
                s->Start();
            }
            DoAccept(from, listener);
        });
}

}  // namespace

struct HttpServer::Impl : ServerCore {
    using ServerCore::ServerCore;
};

HttpServer::HttpServer(Service& service, const ServiceConfig& config)
    : m_impl(std::make_unique<Impl>(service, config)) {}

HttpServer::~HttpServer() {
    Stop();
}

// Sets up TLS and the listening sockets before any thread starts, so a bad file or a port in use
// throws with nothing running. Returns the public port. started stays true after Stop, so a server
// runs once.
uint16_t HttpServer::Start() {
    Impl& s = *m_impl;
    if (s.started) throw std::runtime_error("the HTTP server is already started");
    try {
        if (!s.config.tlsCertificate.empty()) {
            s.tls.emplace(ssl::context::tls_server);
            s.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                               ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                               ssl::context::no_tlsv1_1);
            s.tls->use_certificate_chain_file(s.config.tlsCertificate);
            s.tls->use_private_key_file(s.config.tlsPrivateKey, ssl::context::pem);
        }
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("cannot use the TLS files: ") + error.what());
    }
    const auto listen = [](tcp::acceptor& acceptor, const std::string& host, uint16_t port) {
        try {
            const tcp::endpoint endpoint(net::ip::make_address(host), port);
            acceptor.open(endpoint.protocol());
            acceptor.set_option(net::socket_base::reuse_address(true));
            acceptor.bind(endpoint);
            acceptor.listen(net::socket_base::max_listen_connections);
        } catch (const std::exception& error) {
            throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) +
                                     ": " + error.what());
        }
        // Read back from the socket, because with a configured port of 0 the system chooses one.
        return acceptor.local_endpoint().port();
    };
    const uint16_t port = listen(s.acceptor, s.config.listenHost, s.config.listenPort);
    if (s.config.metricsEnabled)
        s.metricsPort = listen(s.metricsAcceptor, s.config.metricsHost, s.config.metricsPort);
    s.guard.emplace(s.ioc.get_executor());
    s.DoAccept(s.acceptor, Listener::Public);
    if (s.config.metricsEnabled) s.DoAccept(s.metricsAcceptor, Listener::Metrics);
    for (int i = 0; i < s.config.httpThreads; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    s.started = true;
    return port;
}

// Must not be called from a network thread, since it joins them. Calls before a successful Start,
// or after the first Stop, return at once.
void HttpServer::Stop() {
    Impl& s = *m_impl;
    if (!s.started || s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    net::post(s.ioc, [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
        s.metricsAcceptor.close(ignored);
    });
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        // Strong references are gathered under the lock but released after it: releasing the last
        // one runs Unregister, which takes the same mutex.
        std::lock_guard lock(s.mutex);
        for (auto& [raw, weak] : s.sessions) {
            if (auto session = weak.lock()) open.push_back(std::move(session));
        }
    }
    for (auto& session : open) session->CloseWhenIdle();
    // References left here would keep the sessions in the table, and the wait below would run to
    // its full time.
    open.clear();
    {
        // Requests in flight finish and answer; bounded so a stuck peer cannot hold us forever.
        std::unique_lock lock(s.mutex);
        s.drained.wait_for(lock, std::chrono::seconds(s.config.limits.idleTimeoutSeconds),
                           [&s] { return s.sessions.empty(); });
    }
    // A request still with the workers holds its session and will post its answer here: the
    // io_context must outlive it.
    while (s.service.InFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    s.guard.reset();
    // Makes run() return even if connections outlasted the wait, so that the joins can finish.
    s.ioc.stop();
    for (std::thread& thread : s.threads) thread.join();
    s.threads.clear();
    // The posted close may not have run before the stop; no thread runs the context now.
    beast::error_code ignored;
    s.acceptor.close(ignored);
    s.metricsAcceptor.close(ignored);
}

// Zero until Start has opened the metrics listener, and for good when metrics are disabled.
uint16_t HttpServer::MetricsPort() const {
    return m_impl->metricsPort;
}

}  // namespace spire::gameservice
