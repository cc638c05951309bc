// The services end to end: real spire-service and spire-rooms processes on loopback, reached the
// way an operator reaches them (spire-call) and the way the client does.
#include <gtest/gtest.h>

#include "stack.h"

namespace spire::e2e {
namespace {

constexpr double kCallSeconds = 60;

ProcessResult Call(const LocalStack& stack, std::vector<std::string> operation) {
    std::vector<std::string> argv{SPIRE_CALL_PATH, "--config", stack.ClientConfigPath()};
    argv.insert(argv.end(), operation.begin(), operation.end());
    return RunProcess(argv, kCallSeconds);
}

TEST(Stack, AnAccountCreatedWithSpireCallCanLogIn) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();

    ProcessResult created =
        Call(stack, {"CreateAccount", "ada@example.org", "ada1815", "analytical"});
    ASSERT_EQ(created.exitCode, 0) << created.output;
    EXPECT_NE(created.output.find("Successfully created!"), std::string::npos) << created.output;

    ProcessResult again =
        Call(stack, {"CreateAccount", "other@example.org", "ada1815", "analytical"});
    EXPECT_EQ(again.output.find("Successfully created!"), std::string::npos)
        << "a taken name: " << again.output;

    ProcessResult login = Call(stack, {"LoginToGame", "ada1815", "analytical"});
    ASSERT_EQ(login.exitCode, 0) << login.output;
    EXPECT_NE(login.output.find("OnlineStatu"), std::string::npos)
        << "one character record: " << login.output;
    EXPECT_NE(login.output.find("Town"), std::string::npos)
        << "a new character starts in the town: " << login.output;

    ProcessResult wrong = Call(stack, {"LoginToGame", "ada1815", "wrong-password"});
    EXPECT_EQ(wrong.output.find("OnlineStatu"), std::string::npos)
        << "no record for a wrong password: " << wrong.output;

    // Every later request speaks for the player of its ticket: sent without a login, or with
    // another player's, the service refuses it; after the player's own login it runs.
    const ProcessResult stranger = Call(stack, {"GetAllExpCaps", "ada1815"});
    EXPECT_EQ(stranger.exitCode, 1) << stranger.output;
    ASSERT_NE(Call(stack, {"CreateAccount", "bab@example.org", "babbage", "engine"})
                  .output.find("Successfully created!"),
              std::string::npos);
    EXPECT_EQ(SpireCall(stack, {"GetAllExpCaps", "ada1815"}, {"babbage", "engine"}).exitCode, 1);
    const ProcessResult own =
        SpireCall(stack, {"GetAllExpCaps", "ada1815"}, {"ada1815", "analytical"});
    EXPECT_EQ(own.exitCode, 0) << own.output;
    EXPECT_NE(own.output.find("BaseLevel"), std::string::npos) << own.output;
}

}  // namespace
}  // namespace spire::e2e
