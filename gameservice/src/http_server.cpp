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

namespace spire::gameservice {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = net::ip::tcp;

namespace {

class SessionBase {
  public:
    virtual ~SessionBase() = default;
    // Closes the connection if it is waiting for a request; a request in flight is answered
    // first and its connection closed after. Callable from any thread.
    virtual void CloseWhenIdle() = 0;
};

// State of one server, shared by its sessions.
struct ServerCore {
    ServerCore(Service& s, const ServiceConfig& c) : service(s), config(c) {}

    Service& service;
    const ServiceConfig& config;
    // Declared before the io_context: sessions destroyed with it still unregister here, and TLS
    // streams use the context.
    std::mutex mutex;
    std::condition_variable drained;
    std::unordered_map<SessionBase*, std::weak_ptr<SessionBase>> sessions;
    std::optional<ssl::context> tls;
    net::io_context ioc;
    std::optional<net::executor_work_guard<net::io_context::executor_type>> guard;
    tcp::acceptor acceptor{ioc};
    std::vector<std::thread> threads;
    std::atomic<bool> stopping{false};
    bool started = false;
    bool stopped = false;

    void DoAccept();
    void Register(const std::shared_ptr<SessionBase>& session) {
        std::lock_guard lock(mutex);
        sessions.emplace(session.get(), session);
    }
    void Unregister(SessionBase* session) {
        std::lock_guard lock(mutex);
        sessions.erase(session);
        if (sessions.empty()) drained.notify_all();
    }
    size_t SessionCount() {
        std::lock_guard lock(mutex);
        return sessions.size();
    }
};

// A session's entry in its server's table, removed when the session is gone. A session holds it
// as its first member, so it goes last: once the table is empty no session is still tearing down
// its stream, and Stop may destroy the io_context the streams use.
struct SessionRegistration {
    ServerCore& server;
    SessionBase* session;
    ~SessionRegistration() { server.Unregister(session); }
};

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
  public:
    template <class... Args>
    Session(ServerCore& server, std::string remote, Args&&... args)
        : m_registration{server, this}, m_server(server), m_stream(std::forward<Args>(args)...),
          m_remote(std::move(remote)) {}

    void Start() {
        net::dispatch(m_stream.get_executor(),
                      [self = this->shared_from_this()] { self->Begin(); });
    }

    void CloseWhenIdle() override {
        net::post(m_stream.get_executor(), [self = this->shared_from_this()] {
            if (!self->m_busy) beast::get_lowest_layer(self->m_stream).close();
        });
    }

  private:
    static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

    std::chrono::seconds IdleTimeout() const {
        return std::chrono::seconds(m_server.config.limits.idleTimeoutSeconds);
    }

    void Begin() {
        if constexpr (kTls) {
            beast::get_lowest_layer(m_stream).expires_after(IdleTimeout());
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
        if (m_server.stopping) return Shutdown();
        m_parser.emplace();
        m_parser->header_limit(static_cast<uint32_t>(m_server.config.limits.maxRequestBytes));
        m_parser->body_limit(0);
        beast::get_lowest_layer(m_stream).expires_after(IdleTimeout());
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = this->shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(beast::error_code ec) {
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
            if (ec.category() == beast::error_code(http::error::end_of_stream).category()) {
                return Refuse(400, "malformed_http", "malformed request");
            }
            return Shutdown();
        }

        const auto& request = m_parser->get();
        m_keepAlive = request.keep_alive();
        m_version = request.version();
        m_busy = true;
        beast::get_lowest_layer(m_stream).expires_never();
        HttpRequest forward{std::string(request.method_string()), std::string(request.target()),
                            m_remote};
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

    void Refuse(int status, const char* kind, const char* reason) {
        m_server.service.RecordTransportError(status, kind);
        Write({status, "text/plain; charset=utf-8", std::string(reason) + "\n"}, false);
    }

    void Write(HttpResponse response, bool keepAlive) {
        m_busy = true;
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
        if (ec || !m_response.keep_alive()) return Shutdown();
        DoRead();
    }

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
    std::string m_remote;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::empty_body>> m_parser;
    http::response<http::string_body> m_response;
    bool m_keepAlive = false;
    unsigned m_version = 11;
    bool m_busy = false;
};

void ServerCore::DoAccept() {
    acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            if (acceptor.is_open() && !stopping) DoAccept();
            return;
        }
        if (stopping || SessionCount() >= static_cast<size_t>(config.limits.maxConnections)) {
            beast::error_code ignored;
            socket.close(ignored);
        } else {
            beast::error_code ignored;
            std::string remote = socket.remote_endpoint(ignored).address().to_string();
            std::shared_ptr<SessionBase> session;
            if (tls) {
                auto s = std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                    *this, std::move(remote), std::move(socket), *tls);
                Register(s);
                s->Start();
            } else {
                auto s = std::make_shared<Session<beast::tcp_stream>>(*this, std::move(remote),
                                                                      std::move(socket));
                Register(s);
                s->Start();
            }
        }
        DoAccept();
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
        const tcp::endpoint endpoint(net::ip::make_address(s.config.listenHost),
                                     s.config.listenPort);
        s.acceptor.open(endpoint.protocol());
        s.acceptor.set_option(net::socket_base::reuse_address(true));
        s.acceptor.bind(endpoint);
        s.acceptor.listen(net::socket_base::max_listen_connections);
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot listen on " + s.config.listenHost + ":" +
                                 std::to_string(s.config.listenPort) + ": " + error.what());
    }
    const uint16_t port = s.acceptor.local_endpoint().port();
    s.guard.emplace(s.ioc.get_executor());
    s.DoAccept();
    for (int i = 0; i < s.config.httpThreads; ++i) s.threads.emplace_back([&s] { s.ioc.run(); });
    s.started = true;
    return port;
}

void HttpServer::Stop() {
    Impl& s = *m_impl;
    if (!s.started || s.stopped) return;
    s.stopped = true;
    s.stopping = true;
    net::post(s.ioc, [&s] {
        beast::error_code ignored;
        s.acceptor.close(ignored);
    });
    std::vector<std::shared_ptr<SessionBase>> open;
    {
        std::lock_guard lock(s.mutex);
        for (auto& [raw, weak] : s.sessions) {
            if (auto session = weak.lock()) open.push_back(std::move(session));
        }
    }
    for (auto& session : open) session->CloseWhenIdle();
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
    s.ioc.stop();
    for (std::thread& thread : s.threads) thread.join();
    s.threads.clear();
    // The posted close may not have run before the stop; no thread runs the context now.
    beast::error_code ignored;
    s.acceptor.close(ignored);
}

}  // namespace spire::gameservice
