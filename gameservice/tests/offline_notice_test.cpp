// The room service's offline notice: only a notice signed with the shared ticket secret makes
// an account read as offline before its heartbeat ages out; nothing else opens that path.
#include "offline_notice.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <ctime>

#include "gameservice/rules.h"
#include "gameservice/service.h"
#include "test_support.h"
#include "ticket/ticket.h"

namespace spire::gameservice::test {
namespace {

// Signs offline notices by hand and tries them at two levels: first on the verifying function
// alone, then on a whole Service over each database. Notice builds the signed text for both, so a
// case can be wrong in one part while its signature is right. The service tests use a login
// reply's OnlineStatu column as their probe after each request. The secret has to be the one
// TestConfig gives the service, or the notices from Fresh would be refused as forged.
constexpr const char* kSecret = "AAUIAtANDqtOTPzRFC1OWrPPAwXKESOQNOeeKrhjHt1=";  // TestConfig's

// A notice as the room service signs it: the MAC over everything before the last '.'.
std::string Notice(const std::string& userBase64, int64_t expiry, const ticket::Secret& key,
                   const std::string& prefix = "offline1.") {
    // The expiry is written as plain decimal and not checked, which lets a case sign a negative
    // one.
    const std::string body = prefix + userBase64 + "." + std::to_string(expiry);
    unsigned char mac[crypto_auth_BYTES];
    crypto_auth(mac, reinterpret_cast<const unsigned char*>(body.data()), body.size(), key.data());
    // Two hex digits for each byte and one place for the terminating zero, which sodium_bin2hex
    // also writes: 32 bytes need 65 characters.
    char hex[2 * crypto_auth_BYTES + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return body + "." + hex;
}

TEST(OfflineNotice, OnlyASignedUnexpiredNoticeNamesItsUser) {
    // sodium_init returns 1 when the library was already set up, so only a negative result is a
    // failure.
    ASSERT_GE(sodium_init(), 0);
    const ticket::Secret key = *ticket::ParseSecret(kSecret);
    ticket::Secret other = key;
    // A single flipped bit makes another key, so a signature from it must fail though the rest of
    // the notice is right.
    other[3] ^= 1;
    // The vector of docs/tickets.md, which the room service signs alike.
    const std::string vector =
        "offline1.ZGVuaXo.1900000000."
        "6709341ba958fd5c4ec495a7474f3c7c8ecfd470c49add0a737fd57552a2b56c";
    EXPECT_EQ(Notice("ZGVuaXo", 1900000000, key), vector);
    // One second before its expiry the notice still holds; the first refused case shows that at
    // the expiry itself it no longer does.
    EXPECT_EQ(ticket::VerifyOfflineNotice(vector, key, 1899999999), "deniz");

    std::string flipped = vector;
    // The last digit is swapped for another valid hex digit (here c becomes 0), so the notice is
    // refused for a wrong signature and not for its form.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    // Most cases ask at time 0, long before 1900000000, so that expiry cannot be what refuses
    // them. Those signed with the right key show that a good signature does not excuse a bad
    // prefix, user or expiry.
    struct Case {
        const char* what;
        std::string notice;
        int64_t now;
    } refused[] = {
        {"expired", vector, 1900000000},
        {"signature changed", flipped, 0},
        {"another secret", Notice("ZGVuaXo", 1900000000, other), 0},
        {"a room ticket", ticket::Sign({"deniz", false, 1900000000}, key), 0},
        {"signed, wrong prefix", Notice("ZGVuaXo", 1900000000, key, "offline2."), 0},
        {"signed, empty user", Notice("", 1900000000, key), 0},
        {"signed, bad base64", Notice("ZGV*aXo", 1900000000, key), 0},
        {"signed, bad expiry", Notice("ZGVuaXo", -5, key), 0},
        {"no signature", "offline1.ZGVuaXo.1900000000", 0},
        {"empty", "", 0},
    };
    for (const Case& c : refused)
        EXPECT_EQ(ticket::VerifyOfflineNotice(c.notice, key, c.now), std::nullopt) << c.what;
}

class OfflineNoticeService : public ::testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        m_url = DatabaseUrlFor(GetParam(), m_dir);
        if (m_url.empty()) GTEST_SKIP() << "PostgreSQL is not installed";
        m_config = TestConfig(m_url);
        m_service = std::make_unique<Service>(m_config, DefaultRules());
        m_service->SetRequestLog(false);
    }
    // Sends no ticket and adds no credentials: the target's query is all that can speak for the
    // request.
    HttpResponse Get(const std::string& target) {
        return m_service->Handle({"GET", target, "10.0.0.1"});
    }
    HttpResponse Call(const std::string& procedure, const std::vector<std::string>& args) {
        return m_service->Handle(RightfulRequest(m_config, procedure, args));
    }
    // Logging in is not itself a heartbeat, so asking for the status does not change it.
    std::string Status() {
        return Column(Call("sp_PlayerLogin", {"deniz", "pw"}).body, "OnlineStatu");
    }
    // Valid for a minute from now. Two calls within the same second give the very same text, so
    // the repeated notice below may be an exact copy.
    std::string Fresh(const std::string& userBase64) {
        return Notice(userBase64, std::time(nullptr) + 60, *ticket::ParseSecret(kSecret));
    }

    TempDir m_dir;
    std::string m_url;
    ServiceConfig m_config;
    std::unique_ptr<Service> m_service;
};

TEST_P(OfflineNoticeService, APlayerWhoLeftReadsOfflineAtOnceUntilTheNextHeartbeat) {
    ASSERT_EQ(Column(Call("sp_CreateAccount", {"d@example.org", "deniz", "pw"}).body, "Result"),
              "Successfully created!");
    ASSERT_EQ(Call("sp_PlayerSetLastOnlineByName", {"deniz"}).status, 200);
    ASSERT_EQ(Status(), "Online");

    // Refused: the application's credentials, a forged or foreign notice, a stray query.
    const std::string appCredentials = "?UserName=app&Password=app%20pass";
    // 400 is for a query of the wrong shape, 403 for a lone notice that does not verify. The room
    // ticket is signed with the same secret and unexpired, and is still no notice.
    struct Case {
        const char* what;
        std::string target;
        int status;
    } refused[] = {
        {"application credentials", std::string(kOfflinePath) + appCredentials, 400},
        {"credentials and a forged notice",
         std::string(kOfflinePath) + appCredentials + "&notice=offline1.ZGVuaXo.1900000000.00",
         400},
        {"forged notice", std::string(kOfflinePath) + "?notice=offline1.ZGVuaXo.1900000000.00",
         403},
        {"room ticket",
         std::string(kOfflinePath) + "?notice=" +
             ticket::Sign({"deniz", false, std::time(nullptr) + 60}, *ticket::ParseSecret(kSecret)),
         403},
        {"no query", std::string(kOfflinePath), 400},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(Get(c.target).status, c.status) << c.what;
        // Asked after each target, so a refusal that changed the account all the same is pinned to
        // its own case.
        EXPECT_EQ(Status(), "Online") << c.what;
    }

    // Another account's notice, and one for nobody, change nothing here.
    EXPECT_EQ(Get(std::string(kOfflinePath) + "?notice=" + Fresh("YXlzZQ")).status, 200);
    // The test has created only deniz, so the 200 above says that the notice verified, not that an
    // account was found.
    EXPECT_EQ(Status(), "Online");

    EXPECT_EQ(Get(std::string(kOfflinePath) + "?notice=" + Fresh("ZGVuaXo")).status, 200);
    // The last heartbeat is only moments old, so without the notice the account would still read
    // as online.
    EXPECT_EQ(Status(), "Offline");
    // A second notice keeps it so; the next heartbeat makes the account online again.
    EXPECT_EQ(Get(std::string(kOfflinePath) + "?notice=" + Fresh("ZGVuaXo")).status, 200);
    EXPECT_EQ(Status(), "Offline");
    // A notice does not block later heartbeats, even while its own minute is still running.
    ASSERT_EQ(Call("sp_PlayerSetLastOnlineByName", {"deniz"}).status, 200);
    EXPECT_EQ(Status(), "Online");
}

INSTANTIATE_TEST_SUITE_P(Backends, OfflineNoticeService,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return BackendName(info.param); });

}  // namespace
}  // namespace spire::gameservice::test
