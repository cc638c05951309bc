/*
 * Drives the HTTP client against a server on the loopback interface, whose handler picks a canned
 * reply by request target. Blocking requests return their result directly. Background ones are
 * started, advance as the client is serviced, and are followed through the pending count and the
 * server's own counters. Held replies let a test fix the moment a background request can finish,
 * so the checks made before that do not depend on timing.
 */
#include "platform/http_client.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testsupport/loopback_http_server.h"

namespace spire::platform {
namespace {

using spire::testing::CannedReply;
using spire::testing::LoopbackHttpServer;

// A loopback port nobody listens on: bound, then closed.
uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // sin_port is still zero from the initialiser, so the system picks a free port; getsockname
    // then reads back which one.
    bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Services background requests once per "frame" until `done`, with a watchdog.
template <class Done>
void ServiceUntil(HttpClient& http, Done done) {
    // Gives up after 20000 frames of at least 1 ms, so 20 seconds or more. Nothing tells the
    // caller which way the loop ended, so a test that relies on the condition has to check it
    // afterwards.
    for (int frame = 0; frame < 20000 && !done(); ++frame) {
        http.Service();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST(HttpClient, BlockingRequestsShareOneKeptAliveConnection) {
    LoopbackHttpServer server;
    server.SetHandler([](const std::string& target) {
        CannedReply reply;
        reply.body = "reply to " + target;
        return reply;
    });
    HttpClient http;
    EXPECT_EQ(http.Get(server.Url("a?x=1")), "reply to /a?x=1");
    EXPECT_EQ(http.Get(server.Url("b")), "reply to /b");
    EXPECT_EQ(http.Get(server.Url("c")), "reply to /c");
    // Three requests over one connection: the client must keep it open between calls instead of
    // connecting afresh.
    EXPECT_EQ(server.ConnectionCount(), 1u);
}

// Header lines go with their own request only, blocking or in the background: the kept-alive
// handle sends none of an earlier request's.
TEST(HttpClient, HeadersGoWithTheirOwnRequestOnly) {
    LoopbackHttpServer server;
    HttpClient http;
    EXPECT_TRUE(http.Request(server.Url("a"), {"Authorization: Bearer one"}).ok);
    EXPECT_TRUE(http.Request(server.Url("b")).ok);
    ASSERT_TRUE(http.StartGet(server.Url("c"), {"Authorization: Bearer two"}));
    // Finishing each background request before the next starts keeps the server's record in the
    // order a, b, c, d.
    http.WaitForPending();
    ASSERT_TRUE(http.StartGet(server.Url("d")));
    http.WaitForPending();
    EXPECT_EQ(server.Authorizations(),
              (std::vector<std::string>{"Bearer one", "", "Bearer two", ""}));
}

TEST(HttpClient, FailuresReadAsTheEmptyBody) {
    LoopbackHttpServer server;
    server.SetHandler([](const std::string& target) {
        CannedReply reply;
        // Error replies carry this body too, so the empty body expected below shows that the
        // client discards it. At 23 bytes it fits the 1000-byte limit, while the 2000 bytes of
        // "/huge" do not.
        reply.body = "<Table><x>1</x></Table>";
        if (target == "/missing") reply.status = 404;
        if (target == "/broken") reply.status = 500;
        if (target == "/huge") reply.body.assign(2000, 'x');
        return reply;
    });
    HttpOptions options;
    options.maxBodyBytes = 1000;
    HttpClient http(options);
    struct Case {
        std::string url;
        // Stays 0 when no HTTP reply arrived. The oversized reply keeps its 200, since the status
        // line comes before the body that breaks the limit.
        long status;
        std::string error;  // the whole reason, when it is one of ours
    } cases[] = {
        {server.Url("missing"), 404, "HTTP status 404"},
        {server.Url("broken"), 500, "HTTP status 500"},
        {server.Url("huge"), 200, "reply longer than 1000 bytes"},
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/", 0, "connection refused"},
        {"file:///etc/passwd", 0, ""},
        {"https://127.0.0.1:" + std::to_string(server.Port()) + "/plain", 0, ""},  // no TLS there
        {"not an address", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const HttpResponse response = http.Request(c.url);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, "");
        EXPECT_FALSE(response.error.empty());
        // An empty expectation means the wording is left open; that there is some reason was
        // checked just above.
        if (!c.error.empty()) {
            EXPECT_EQ(response.error, c.error);
        }
        // The reason for refusing the file address must not repeat its path.
        EXPECT_EQ(response.error.find("etc/passwd"), std::string::npos);
    }
    // The client is still good for the next request.
    EXPECT_EQ(http.Get(server.Url("fine")), "<Table><x>1</x></Table>");
}

TEST(HttpClient, TimeOutEndsABlockingRequestThatGetsNoReply) {
    LoopbackHttpServer server;
    server.SetHandler([](const std::string& target) {
        CannedReply reply;
        reply.body = "late";
        // Only "/slow" is left without a reply. "/next" gets the same body at once, which shows
        // that the client works again after the timeout.
        if (target == "/slow") reply.delivery = CannedReply::Delivery::Never;
        return reply;
    });
    HttpOptions options;
    options.timeoutSeconds = 0.3;
    HttpClient http(options);
    const HttpResponse response = http.Request(server.Url("slow"));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.body, "");
    EXPECT_EQ(server.RepliesSent(), 0u);
    EXPECT_EQ(http.Get(server.Url("next")), "late");
}

TEST(HttpClient, BackgroundRequestReturnsAtOnceAndFinishesWhenServiced) {
    LoopbackHttpServer server;
    server.SetHandler([](const std::string&) {
        CannedReply reply;
        reply.body = "done";
        reply.delivery = CannedReply::Delivery::Held;
        return reply;
    });
    HttpClient http;
    ASSERT_TRUE(http.StartGet(server.Url("later?q=1")));
    EXPECT_EQ(http.PendingCount(), 1u);
    EXPECT_EQ(server.RepliesSent(), 0u);

    // Frames go by, each servicing the request once, while the service holds its reply.
    ServiceUntil(http, [&] { return server.RequestCount() == 1; });
    // Repeats the loop's condition, because the loop also ends when its watchdog runs out.
    ASSERT_EQ(server.RequestCount(), 1u);
    // The server has the request but holds the reply, so one more service call must leave it
    // pending.
    http.Service();
    EXPECT_EQ(http.PendingCount(), 1u);
    // Has to come before the wait, which otherwise would have no reply to finish on.
    server.ReleaseHeld();
    http.WaitForPending();
    EXPECT_EQ(http.PendingCount(), 0u);
    EXPECT_EQ(server.Targets(), std::vector<std::string>{"/later?q=1"});
    EXPECT_EQ(server.RepliesSent(), 1u);
}

TEST(HttpClient, BackgroundRequestsBeyondTheLimitAreRefused) {
    LoopbackHttpServer server;
    server.SetHandler([](const std::string& target) {
        CannedReply reply;
        // "/4" is answered at once, because held replies are released only before it is requested.
        if (target != "/4") reply.delivery = CannedReply::Delivery::Held;
        return reply;
    });
    HttpOptions options;
    options.maxBackgroundRequests = 2;
    HttpClient http(options);
    EXPECT_TRUE(http.StartGet(server.Url("1")));
    EXPECT_TRUE(http.StartGet(server.Url("2")));
    // Both places are taken, so this start is refused and leaves the pending count at 2.
    EXPECT_FALSE(http.StartGet(server.Url("3")));
    EXPECT_EQ(http.PendingCount(), 2u);
    ServiceUntil(http, [&] { return server.RequestCount() == 2; });
    server.ReleaseHeld();
    http.WaitForPending();
    EXPECT_TRUE(http.StartGet(server.Url("4")));
    http.WaitForPending();
    // Requests 1, 2 and 4: the refused one never reached the server, not even after places became
    // free.
    EXPECT_EQ(server.RequestCount(), 3u);
}

TEST(HttpClient, BackgroundRequestToAClosedPortFinishesQuietly) {
    HttpClient http;
    // True only means that the request was accepted. The refused connection shows up while it is
    // being serviced, and must still remove it from the pending count.
    ASSERT_TRUE(http.StartGet("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"));
    http.WaitForPending();
    EXPECT_EQ(http.PendingCount(), 0u);
}

}  // namespace
}  // namespace spire::platform
