/*
 * Exercises password hashing, secret comparison, rate limiting, finding the client's address
 * behind proxies, and the delay after failed logins. The limiter tests pass their own time points,
 * so windows begin and end without any waiting; these limiters keep their counts in the process.
 * The other tests call plain functions with fixed input.
 */
#include "gameservice/security.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace spire::gameservice {
namespace {

TEST(PasswordTest, HashesAreArgon2idAndVerifyOnlyTheirPassword) {
    // A low cost keeps the test quick. Verifying takes no cost, because an Argon2 hash text
    // carries its own parameters and salt.
    const PasswordCost cheap{1, 8192};
    const std::string hash = HashPassword("pass word'", cheap);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("pass word"), std::string::npos);
    EXPECT_NE(hash, HashPassword("pass word'", cheap)) << "salted";
    EXPECT_TRUE(VerifyPassword("pass word'", hash));
    EXPECT_FALSE(VerifyPassword("pass word", hash));
    EXPECT_FALSE(VerifyPassword("", hash));
    // A text that is not a hash counts as a wrong password and raises no error.
    EXPECT_FALSE(VerifyPassword("pass word'", "not a hash"));
    EXPECT_FALSE(VerifyPassword("pass word'", ""));
}

TEST(SecretsEqualTest, ComparesWholeTexts) {
    EXPECT_TRUE(SecretsEqual("app pass", "app pass"));
    EXPECT_TRUE(SecretsEqual("", ""));
    EXPECT_FALSE(SecretsEqual("app pass", "app pas"));
    EXPECT_FALSE(SecretsEqual("app pass", "app pass "));
    EXPECT_FALSE(SecretsEqual("", "x"));
}

// A window starts with a key's first count and is not extended by later ones: started at t0, it
// still refuses at t0 + 59s and is over at exactly t0 + 60s.
TEST(RateLimiterTest, CountsPerKeyWithinAWindow) {
    using namespace std::chrono_literals;
    RateLimiter limiter(2, 60s, 100);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("a", t0 + 1s));
    EXPECT_FALSE(limiter.Allow("a", t0 + 59s));
    EXPECT_TRUE(limiter.Allow("b", t0 + 59s)) << "keys are counted apart";
    EXPECT_TRUE(limiter.Allow("a", t0 + 60s)) << "a new window";

    // Blocked only asks and Count only records, while Allow does both in one call.
    EXPECT_FALSE(limiter.Blocked("c", t0));
    limiter.Count("c", t0);
    limiter.Count("c", t0);
    EXPECT_TRUE(limiter.Blocked("c", t0 + 30s));
    EXPECT_FALSE(limiter.Blocked("c", t0 + 60s));
}

TEST(RateLimiterTest, AFullTableForgetsTheOldestWindowAndRefusesNoStranger) {
    using namespace std::chrono_literals;
    // The table has room for two keys, so the third one has to push a key out.
    RateLimiter limiter(2, 60s, 2);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    limiter.Count("a", t0);
    limiter.Count("a", t0);
    limiter.Count("b", t0 + 1s);
    EXPECT_TRUE(limiter.Blocked("a", t0 + 2s));
    EXPECT_FALSE(limiter.Blocked("c", t0 + 2s)) << "a key the full table does not hold is let in";
    EXPECT_TRUE(limiter.Allow("c", t0 + 2s)) << "and counted, in place of the oldest window";
    EXPECT_EQ(limiter.Counted("c", t0 + 2s), 1);
    EXPECT_EQ(limiter.Counted("a", t0 + 2s), 0) << "a, the oldest, was forgotten";
    EXPECT_EQ(limiter.Counted("b", t0 + 2s), 1);
    // A window that starts again moves to the back of the order.
    limiter.Count("b", t0 + 70s);
    limiter.Count("c", t0 + 71s);
    limiter.Count("d", t0 + 72s);
    EXPECT_EQ(limiter.Counted("b", t0 + 72s), 0) << "b's restarted window was now the oldest";
    EXPECT_EQ(limiter.Counted("c", t0 + 72s), 1);
    EXPECT_EQ(limiter.Counted("d", t0 + 72s), 1);
}

TEST(ClientAddressTest, ATrustedProxyNamesTheClientAndNobodyElseDoes) {
    const std::vector<std::string> proxies = {"10.0.0.2", "10.0.0.3"};
    struct Case {
        const char* peer;
        const char* forwarded;
        std::optional<std::string> client;
    } cases[] = {
        {"198.51.100.7", "203.0.113.5", "198.51.100.7"},  // not a proxy: the header is ignored
        {"198.51.100.7", "garbage", "198.51.100.7"},
        {"10.0.0.2", "", "10.0.0.2"},  // a proxy's own request
        {"10.0.0.2", "203.0.113.5", "203.0.113.5"},
        {"10.0.0.2", " 203.0.113.5 ", "203.0.113.5"},
        {"10.0.0.2", "1.1.1.1, 203.0.113.5", "203.0.113.5"},  // the client's own claims stay left
        {"10.0.0.2", "garbage,203.0.113.5", "203.0.113.5"},
        {"10.0.0.2", "203.0.113.5, 10.0.0.3", "203.0.113.5"},  // a chain of trusted proxies
        {"10.0.0.2", "10.0.0.3", "10.0.0.3"},
        {"10.0.0.2", "::ffff:203.0.113.5", "203.0.113.5"},
        {"10.0.0.2", "2001:DB8::1", "2001:db8::1"},
        {"10.0.0.2", "203.0.113.5, garbage", std::nullopt},
        {"10.0.0.2", "203.0.113.5:4000", std::nullopt},
        {"10.0.0.2", "203.0.113.5,", std::nullopt},
        {"10.0.0.2", ",10.0.0.3", std::nullopt},
        {"10.0.0.2", "unknown", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClientAddress(c.peer, c.forwarded, proxies), c.client)
            << c.peer << " / " << c.forwarded;
    }
    // Octets padded with zeros are refused, not normalised.
    EXPECT_EQ(NormalAddress("127.000.0.1"), std::nullopt);
    EXPECT_EQ(NormalAddress("::1"), "::1");
}

// The threshold itself already costs one step: 12 failures with a threshold of 10 give (12 - 10 +
// 1) * 500 = 1500 ms.
TEST(LoginDelayTest, GrowsPerFailurePastTheThresholdUpToItsMaximum) {
    using std::chrono::milliseconds;
    EXPECT_EQ(LoginDelay(0, 10, 500, 4000), milliseconds(0));
    EXPECT_EQ(LoginDelay(9, 10, 500, 4000), milliseconds(0));
    EXPECT_EQ(LoginDelay(10, 10, 500, 4000), milliseconds(500));
    EXPECT_EQ(LoginDelay(12, 10, 500, 4000), milliseconds(1500));
    EXPECT_EQ(LoginDelay(1000000, 10, 500, 4000), milliseconds(4000));
}

}  // namespace
}  // namespace spire::gameservice
