#include "gameservice/security.h"

#include <gtest/gtest.h>

namespace spire::gameservice {
namespace {

TEST(PasswordTest, HashesAreArgon2idAndVerifyOnlyTheirPassword) {
    const PasswordCost cheap{1, 8192};
    const std::string hash = HashPassword("pass word'", cheap);
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("pass word"), std::string::npos);
    EXPECT_NE(hash, HashPassword("pass word'", cheap)) << "salted";
    EXPECT_TRUE(VerifyPassword("pass word'", hash));
    EXPECT_FALSE(VerifyPassword("pass word", hash));
    EXPECT_FALSE(VerifyPassword("", hash));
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

TEST(RateLimiterTest, CountsPerKeyWithinAWindow) {
    using namespace std::chrono_literals;
    RateLimiter limiter(2, 60s, 100);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("a", t0 + 1s));
    EXPECT_FALSE(limiter.Allow("a", t0 + 59s));
    EXPECT_TRUE(limiter.Allow("b", t0 + 59s)) << "keys are counted apart";
    EXPECT_TRUE(limiter.Allow("a", t0 + 60s)) << "a new window";

    EXPECT_FALSE(limiter.Blocked("c", t0));
    limiter.Count("c", t0);
    limiter.Count("c", t0);
    EXPECT_TRUE(limiter.Blocked("c", t0 + 30s));
    EXPECT_FALSE(limiter.Blocked("c", t0 + 60s));
}

TEST(RateLimiterTest, StaysBoundedAndRefusesWhenFull) {
    using namespace std::chrono_literals;
    RateLimiter limiter(5, 60s, 2);
    const auto t0 = RateLimiter::Clock::time_point{} + 1000s;
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("b", t0));
    EXPECT_FALSE(limiter.Allow("c", t0)) << "no room for a third key";
    EXPECT_TRUE(limiter.Blocked("c", t0)) << "an uncountable key is not let through";
    EXPECT_TRUE(limiter.Allow("c", t0 + 60s)) << "expired windows make room";
}

}  // namespace
}  // namespace spire::gameservice
