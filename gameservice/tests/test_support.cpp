/*
 * Gives the service tests their surroundings: databases, a configuration, signed requests and
 * simple HTTP clients. A PostgreSQL cluster is started on first use, shared by the whole test
 * process, and hands out a new database for each request. The request helpers build what the game
 * client would send, from quoted parameters through URL escaping to the full target, and add a
 * ticket for a player entitled to the call. Replies are then read by plain text search, either
 * straight from the service or through the HTTP and TLS clients.
 */
#include "test_support.h"

#include <pwd.h>
#include <unistd.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "db.h"
#include "gameservice/procedures.h"
#include "gameservice/request.h"
#include "ticket/ticket.h"

namespace spire::gameservice::test {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

const char* kPgBin = "/usr/lib/postgresql/15/bin";

// Returns the shell's status, where 0 means success; the command goes through the shell, so
// redirections work.
int Run(const std::string& command) {
    return std::system(command.c_str());
}

// The end of a log file, for an error message (the file goes with its temporary folder).
std::string Tail(const std::string& path) {
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Keeps the last 2000 bytes, where the reason for a failure usually stands. A file that cannot
    // be opened gives an empty text.
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Binding to port 0 lets the system choose. The acceptor closes on return, so the port is known
// but no longer held.
uint16_t FreePort() {
    net::io_context ioc;
    tcp::acceptor acceptor(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    return acceptor.local_endpoint().port();
}

}  // namespace

// The static is initialised once, even when several threads ask together. A missing installation
// is remembered as null, whereas an exception leaves it unset, so the next call tries the whole
// start again.
PostgresCluster* PostgresCluster::Get() {
    // Destroyed (the cluster stopped and deleted) when the test process exits.
    static std::unique_ptr<PostgresCluster> cluster = []() -> std::unique_ptr<PostgresCluster> {
        if (!std::filesystem::exists(std::string(kPgBin) + "/initdb")) return nullptr;
        std::unique_ptr<PostgresCluster> c(new PostgresCluster());
        c->m_dir = std::make_unique<TempDir>();
        const std::string dir = c->m_dir->Path();
        if (geteuid() == 0) {
            // PostgreSQL refuses to run as root: the Debian package's `postgres` user runs it.
            const passwd* pg = getpwnam("postgres");
            if (!pg) throw std::runtime_error("running as root and there is no postgres user");
            // initdb and the server run as that user and must be able to write into this folder,
            // so it changes owner before either is started.
            if (chown(dir.c_str(), pg->pw_uid, pg->pw_gid) != 0)
                throw std::runtime_error("chown failed");
            c->m_runAs = "runuser -u postgres -- ";
        }
        const std::string bin = kPgBin;
        // Trust authentication is why the URLs below carry no password. Skipping the sync saves
        // time on data that is thrown away anyway.
        if (Run(c->m_runAs + bin + "/initdb -D " + dir +
                "/data -U postgres -A trust -E UTF8 --no-sync >" + dir + "/initdb.log 2>&1") != 0) {
            throw std::runtime_error("initdb failed: " + Tail(dir + "/initdb.log"));
        }
        // The port is free when picked, but another process may bind it before the server does
        // (initdb takes a while): then a new one is picked. Any other failure ends the start.
        for (int attempt = 1;; ++attempt) {
            c->m_port = FreePort();
            const std::string log = dir + "/server-" + std::to_string(attempt) + ".log";
            // The socket goes into the test's own folder, not the system's, and fsync is off
            // because nothing has to survive a crash. The higher connection limit leaves room for
            // several services, each with its own connections.
            const std::string options = "-c listen_addresses=127.0.0.1 -p " +
                                        std::to_string(c->m_port) + " -k " + dir +
                                        " -c fsync=off -c max_connections=200";
            // With -w the command returns only once the server is ready or has failed, so callers
            // can connect at once.
            if (Run(c->m_runAs + bin + "/pg_ctl -D " + dir + "/data -l " + log + " -w -o '" +
                    options + "' start >/dev/null 2>&1") == 0)
                break;
            // Each attempt writes its own log, so a message from an earlier try cannot cause
            // another one.
            const std::string said = Tail(log);
            if (attempt == 3 || said.find("Address already in use") == std::string::npos)
                throw std::runtime_error("pg_ctl start failed: " + said);
        }
        return c;
    }();
    return cluster.get();
}

PostgresCluster::~PostgresCluster() {
    // An immediate stop is enough for data that will be deleted. This body runs before the members
    // are destroyed, and -w waits, so the server is down before its folder goes.
    Run(m_runAs + kPgBin + "/pg_ctl -D " + m_dir->Path() +
        "/data -m immediate -w stop >/dev/null 2>&1");
}

// The counter gives each caller a database of its own, such as spire_test_1 and then spire_test_2.
// The command is sent to "postgres", which exists in every new cluster.
std::string PostgresCluster::NewDatabaseUrl() {
    const std::string name = "spire_test_" + std::to_string(++m_databases);
    const std::string admin =
        "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/postgres";
    ExecuteSql(admin, "CREATE DATABASE " + name);
    return "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/" + name;
}

std::string BackendName(Backend backend) {
    return backend == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// For SQLite the file lies in the given folder, so that folder must outlive every use of the URL.
// For PostgreSQL each call makes another database, and an empty text means the server is not
// installed.
std::string DatabaseUrlFor(Backend backend, const TempDir& dir) {
    if (backend == Backend::Sqlite) return "sqlite:" + dir.Path() + "/service.db";
    PostgresCluster* cluster = PostgresCluster::Get();
    if (!cluster) return {};
    return cluster->NewDatabaseUrl();
}

GameRules RulesWithoutStarterWeapons() {
    GameRules rules = DefaultRules();
    rules.start.weapons = {0, 0, 0};
    return rules;
}

ServiceConfig TestConfig(const std::string& databaseUrl) {
    ServiceConfig config;
    config.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free one, so tests running side by side do not collide.
    config.listenPort = 0;
    config.appUserName = "app";
    // The space matters: it sends every request built from this configuration through the doubled
    // escaping.
    config.appPassword = "app pass";
    config.databaseUrl = databaseUrl;
    config.databaseWorkers = 3;
    config.admins = {"admin1"};
    config.ticketSecret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";
    // The lowest costs keep hashing quick, as many tests create accounts and log in.
    config.passwordOpsLimit = 1;
    config.passwordMemLimitKiB = 8;
    // Generous per-address limits: every request of a test comes from one address. The tests of
    // the limits set their own.
    config.limits.signupPerAddress = 1000;
    config.limits.loginPerAddress = 1000;
    return config;
}

// Escapes one character per pass, in table order, and that order is the point. The first five come
// before "%", so the percent sign they add is escaped again: "a b" becomes "a%20b" and then
// "a%2520b". Characters after "%" are escaped once, so a quote ends as "%27". Sorting the table or
// doing it all in one pass would lose the doubling.
std::string UrlFixer(const std::string& text) {
    static const std::pair<char, const char*> kEscapes[] = {
        {' ', "%20"}, {'!', "%21"},  {'"', "%22"}, {'#', "%23"}, {'$', "%24"}, {'%', "%25"},
        {'&', "%26"}, {'\'', "%27"}, {'(', "%28"}, {')', "%29"}, {'*', "%2A"}, {'+', "%2B"},
        {',', "%2C"}, {'-', "%2D"},  {'.', "%2E"}, {'/', "%2F"}, {':', "%3A"}, {';', "%3B"},
        {'<', "%3C"}, {'=', "%3D"},  {'>', "%3E"}, {'?', "%3F"}, {'@', "%40"}};
    std::string out = text;
    for (const auto& [c, escape] : kEscapes) {
        // Built apart from the text being read, so the "%" pass does not meet the "%25" it has
        // just written.
        std::string next;
        for (const char ch : out) {
            if (ch == c) {
                next += escape;
            } else {
                next.push_back(ch);
            }
        }
        out = next;
    }
    return out;
}

// Each argument is quoted and its own quotes are doubled: O'Neil and 5 become 'O''Neil','5'. No
// arguments give the empty literal, which ParseParameterList reads as no parameters when none are
// expected.
std::string ParameterList(const std::vector<std::string>& args) {
    if (args.empty()) return "''";
    std::string out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += ",";
        out += "'";
        for (const char c : args[i]) {
            out += c;
            if (c == '\'') out += '\'';
        }
        out += "'";
    }
    return out;
}

// Only the password and the parameter list are escaped, so the user name and the procedure must
// consist of characters that are plain in a URL.
std::string ProcedureTarget(const ServiceConfig& config, const std::string& procedure,
                            const std::vector<std::string>& args) {
    return config.basePath + "Service_GET?UserName=" + config.appUserName +
           "&Password=" + UrlFixer(config.appPassword) + "&name=" + procedure +
           "&parametreler=" + UrlFixer(ParameterList(args));
}

// The lifetime is added to the current time, so a negative one gives a ticket that has already
// expired. The configured secret must parse, since the result is used without a check.
std::string TicketFor(const ServiceConfig& config, const std::string& user,
                      int64_t lifetimeSeconds) {
    const int64_t now = std::time(nullptr);
    return ticket::Sign({user, config.IsAdmin(user), now + lifetimeSeconds, false},
                        *ticket::ParseSecret(config.ticketSecret));
}

std::string BearerFor(const ServiceConfig& config, const std::string& user) {
    return "Bearer " + TicketFor(config, user);
}

// Finds whose ticket the procedure would accept, going by the subject in its table entry. An empty
// result means no ticket is needed or none can be named; "reader" stands in where any player will
// do or no holder is found.
std::string RightfulPlayer(const ServiceConfig& config, const std::string& procedure,
                           const std::vector<std::string>& args) {
    const ProcedureEntry* entry = FindProcedure(procedure);
    if (!entry) return "reader";
    const auto holderOf = [&](const std::string& code) {
        // Codes that are no valid number are passed on to the service by tests too, so they must
        // not fail here.
        const auto number = ParseWhole(code, 0, std::numeric_limits<int32_t>::max());
        if (!number) return std::string("reader");
        const long long itemCode = *number;
        // Asks the database on each call, because the holder can change between two requests of a
        // test.
        DbSession db(DatabaseUrl::Parse(config.databaseUrl));
        std::string holder;
        soci::indicator null = soci::i_ok;
        db.Sql() << "SELECT p.user_name FROM items i JOIN players p ON p.id = i.owner_id "
                    "WHERE i.code = :c",
            soci::use(itemCode), soci::into(holder, null);
        return db.Sql().got_data() && null == soci::i_ok ? holder : std::string("reader");
    };
    switch (entry->subject) {
        case Subject::BeforeLogin:
            return "";
        case Subject::AnyPlayer:
            return "reader";
        case Subject::HeldItem:
            return args.empty() ? "reader" : holderOf(args[0]);
        case Subject::TakeOrThrow:
            // With "OnTheFloor" as the first argument the item is being thrown, so its present
            // holder must act. Otherwise the first argument names the player, as in the cases
            // below.
            if (args.size() == 2 && args[0] == "OnTheFloor") return holderOf(args[1]);
            [[fallthrough]];
        case Subject::NamedPlayer:
        case Subject::Administrator:
            return args.empty() ? "" : args[0];
    }
    return "";
}

// Stays empty for a call made before login, so that no header is sent rather than one without a
// ticket.
std::string RightfulAuthorization(const ServiceConfig& config, const std::string& procedure,
                                  const std::vector<std::string>& args) {
    const std::string player = RightfulPlayer(config, procedure, args);
    return player.empty() ? std::string() : BearerFor(config, player);
}

HttpRequest RightfulRequest(const ServiceConfig& config, const std::string& procedure,
                            const std::vector<std::string>& args, const std::string& address) {
    return {"GET", ProcedureTarget(config, procedure, args), address,
            RightfulAuthorization(config, procedure, args)};
}

std::vector<std::pair<std::string, std::string>> RightfulHeaders(
    const ServiceConfig& config, const std::string& procedure,
    const std::vector<std::string>& args) {
    const std::string value = RightfulAuthorization(config, procedure, args);
    if (value.empty()) return {};
    return {{"Authorization", value}};
}

// Returns the first match in the whole reply, still escaped. A missing column and an empty one
// written as "<Name />" both give an empty text.
std::string Column(const std::string& reply, const std::string& name) {
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    const size_t a = reply.find(open);
    if (a == std::string::npos) return {};
    const size_t e = reply.find(close, a);
    if (e == std::string::npos) return {};
    return reply.substr(a + open.size(), e - a - open.size());
}

// Counts closing tags, so a reply that holds only the root element has 0 rows.
int RowCount(const std::string& reply) {
    int count = 0;
    for (size_t at = reply.find("</Table"); at != std::string::npos;
         at = reply.find("</Table", at + 3))
        ++count;
    return count;
}

void ExecuteSql(const std::string& databaseUrl, const std::string& statement) {
    DbSession db(DatabaseUrl::Parse(databaseUrl));
    db.Sql() << statement;
}

struct HttpClient::Impl {
    // Declared before the stream that uses it, so it is also destroyed after it.
    net::io_context ioc;
    beast::tcp_stream stream{ioc};
    // Kept for the life of the connection, because a read may take in bytes of the next response
    // as well, and a buffer made anew for each read would lose them.
    beast::flat_buffer buffer;

    Response Read() {
        Response response;
        http::response<http::string_body> message;
        beast::error_code ec;
        http::read(stream, buffer, message, ec);
        // A connection closed or broken while reading gives a default Response instead of an
        // exception, so tests can check for that.
        if (ec) return response;
        response.status = static_cast<int>(message.result_int());
        response.body = message.body();
        response.keepAlive = message.keep_alive();
        return response;
    }
};

HttpClient::HttpClient(uint16_t port) : m_impl(std::make_unique<Impl>()) {
    m_impl->stream.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
}

HttpClient::HttpClient(uint16_t port, const std::string& fromAddress)
    : m_impl(std::make_unique<Impl>()) {
    tcp::socket& socket = m_impl->stream.socket();
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(net::ip::make_address(fromAddress), 0));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
HttpClient::~HttpClient() = default;

HttpClient::Response HttpClient::Get(const std::string& target) {
    return Get(target, {});
}

HttpClient::Response HttpClient::Get(
    const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers) {
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "127.0.0.1");
    // Inserting, unlike setting, keeps an earlier header of the same name, so a test can send one
    // twice.
    for (const auto& [name, value] : headers) request.insert(name, value);
    // The connection stays open on this side, so several requests can follow each other on one
    // client.
    request.keep_alive(true);
    http::write(m_impl->stream, request);
    return m_impl->Read();
}

// Sends the bytes unchanged, which allows requests the HTTP library would not build, and then
// reads one response.
HttpClient::Response HttpClient::Raw(const std::string& bytes) {
    net::write(m_impl->stream.socket(), net::buffer(bytes));
    return m_impl->Read();
}

// Waits until the server closes or sends something. A byte that does arrive is consumed and gives
// false, so call this only when no further response is wanted.
bool HttpClient::ServerClosed() {
    char byte = 0;
    beast::error_code ec;
    m_impl->stream.socket().read_some(net::buffer(&byte, 1), ec);
    return ec == net::error::eof || ec == net::error::connection_reset;
}

HttpClient::Response TlsGet(uint16_t port, const std::string& trustedCertificate,
                            const std::string& target) {
    namespace ssl = net::ssl;
    net::io_context ioc;
    ssl::context context(ssl::context::tls_client);
    // The given certificate file is what the server's certificate is checked against, so the
    // handshake throws when they do not match.
    context.load_verify_file(trustedCertificate);
    context.set_verify_mode(ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(ioc, context);
    // The TCP connection belongs to the lowest layer and must stand before the TLS handshake can
    // run over it.
    beast::get_lowest_layer(stream).connect(
        tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    stream.handshake(ssl::stream_base::client);
    http::request<http::empty_body> request{http::verb::get, target, 11};
    request.set(http::field::host, "localhost");
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> message;
    // Errors throw here, unlike in HttpClient, where a failed read gives a default Response.
    http::read(stream, buffer, message);
    HttpClient::Response response;
    response.status = static_cast<int>(message.result_int());
    response.body = message.body();
    response.keepAlive = message.keep_alive();
    return response;
}

}  // namespace spire::gameservice::test
