/*
 * Checks a bounded memory of passed password checks, which lets a repeated login be recognised for
 * a limited time. Each test builds its own memory from a lifetime and a maximum number of entries,
 * records checks with Remember and then asks Recalls. Both calls are given the time as an
 * argument, so expiry is tested with offsets from one fixed start and without waiting.
 */
#include "login_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace spire::gameservice {
namespace {

using namespace std::chrono_literals;

// Lies 1000 seconds after the clock's epoch, so it differs from a default time point.
const auto t0 = LoginMemory::Clock::time_point{} + 1000s;

TEST(LoginMemoryTest, RecallsOnlyTheSamePasswordAgainstTheSameHashWithinTheLifetime) {
    LoginMemory memory(600s, 100);
    memory.Remember("deniz", "$argon2id$hash-1", "pw", t0);
    // All rows ask the same single entry. The lifetime excludes its end: 599 s is recalled, 600 s
    // is not. In the joined row, hash-1p and w run together to the same text as hash-1 and pw, so
    // the parts must be kept apart.
    struct Case {
        const char* what;
        const char* account;
        const char* storedHash;
        const char* password;
        LoginMemory::Clock::duration later;
        bool recalled;
    } cases[] = {
        {"the same login again", "deniz", "$argon2id$hash-1", "pw", 1s, true},
        {"just before the end of its life", "deniz", "$argon2id$hash-1", "pw", 599s, true},
        {"a wrong password", "deniz", "$argon2id$hash-1", "pw ", 1s, false},
        {"an empty password", "deniz", "$argon2id$hash-1", "", 1s, false},
        {"a changed stored hash", "deniz", "$argon2id$hash-2", "pw", 1s, false},
        {"another account", "ayla", "$argon2id$hash-1", "pw", 1s, false},
        {"parts that join to the same text", "deniz", "$argon2id$hash-1p", "w", 1s, false},
        {"expired", "deniz", "$argon2id$hash-1", "pw", 600s, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(memory.Recalls(c.account, c.storedHash, c.password, t0 + c.later), c.recalled)
            << c.what;
    }
}

TEST(LoginMemoryTest, ALoginFromMemoryDoesNotExtendItsLife) {
    LoginMemory memory(600s, 100);
    memory.Remember("deniz", "h", "pw", t0);
    ASSERT_TRUE(memory.Recalls("deniz", "h", "pw", t0 + 500s));
    EXPECT_FALSE(memory.Recalls("deniz", "h", "pw", t0 + 600s))
        << "a full check is due every lifetime, however often the player signs in";
    memory.Remember("deniz", "h", "pw", t0 + 600s);
    // 1100 s is 500 s after the second check but well past the end of the first.
    EXPECT_TRUE(memory.Recalls("deniz", "h", "pw", t0 + 1100s)) << "a new check starts anew";
}

TEST(LoginMemoryTest, ForgetsAnAccountAndANewerCheckReplacesAnOlderOne) {
    LoginMemory memory(600s, 100);
    memory.Remember("deniz", "h1", "old", t0);
    memory.Remember("ayla", "h9", "pw", t0);
    memory.Remember("deniz", "h2", "new", t0 + 1s);
    // Three checks but two accounts: an account has one entry.
    EXPECT_EQ(memory.Size(), 2u);
    EXPECT_FALSE(memory.Recalls("deniz", "h1", "old", t0 + 2s));
    EXPECT_TRUE(memory.Recalls("deniz", "h2", "new", t0 + 2s));
    memory.Forget("deniz");
    // Forgetting an unknown account has no effect.
    memory.Forget("nobody");
    EXPECT_FALSE(memory.Recalls("deniz", "h2", "new", t0 + 2s));
    EXPECT_TRUE(memory.Recalls("ayla", "h9", "pw", t0 + 2s)) << "others stay";
    EXPECT_EQ(memory.Size(), 1u);
}

TEST(LoginMemoryTest, HoldsAtMostItsBoundAndTheOldestCheckLeavesFirst) {
    LoginMemory memory(600s, 2);
    memory.Remember("a", "h", "pw", t0);
    memory.Remember("b", "h", "pw", t0 + 1s);
    memory.Remember("a", "h", "pw", t0 + 2s);  // checked again: now the newest
    memory.Remember("c", "h", "pw", t0 + 3s);
    EXPECT_EQ(memory.Size(), 2u);
    EXPECT_TRUE(memory.Recalls("a", "h", "pw", t0 + 4s));
    EXPECT_FALSE(memory.Recalls("b", "h", "pw", t0 + 4s)) << "b had the oldest check";
    EXPECT_TRUE(memory.Recalls("c", "h", "pw", t0 + 4s));
    // Expired entries leave when the next one comes, before anything live is pushed out.
    memory.Remember("d", "h", "pw", t0 + 603s);
    // At 603 s the check of a is 601 s old and that of c exactly 600 s, so both have expired and
    // only d remains.
    EXPECT_EQ(memory.Size(), 1u);
    EXPECT_TRUE(memory.Recalls("d", "h", "pw", t0 + 604s));
}

TEST(LoginMemoryTest, ALifetimeOrBoundOfZeroRemembersNothing) {
    // Either zero alone is enough to switch the memory off, so each is paired with an ordinary
    // value of the other.
    for (const auto& [lifetime, entries] :
         {std::pair{0s, size_t{100}}, std::pair{600s, size_t{0}}}) {
        LoginMemory memory(lifetime, entries);
        EXPECT_FALSE(memory.Enabled());
        memory.Remember("deniz", "h", "pw", t0);
        EXPECT_FALSE(memory.Recalls("deniz", "h", "pw", t0));
        EXPECT_EQ(memory.Size(), 0u);
    }
}

}  // namespace
}  // namespace spire::gameservice
