// The global chat end to end: headless clients typing into the chat panel against a real game
// service and room and chat service.
#include <gtest/gtest.h>

#include "stack.h"

namespace spire::e2e {

namespace {

// Script lines: into the town from the lobby, with the chat panel open.
std::string EnterTheWorld() {
    return "click LobbySceneController.btnEnterWorld\n"
           "expect-scene Arena 30\n"
           "click PlayerController.ChatToggle\n";
}

// Script lines: waits until the chat has subscribed to the channel, so what is typed next is
// published (a line sent before that would be refused as unsubscribed).
std::string AwaitChat() {
    return "expect-log \"chat: Global subscribed\" 60\n";
}

std::string Say(const std::string& line) {
    return "type ChatGui.MesajYazmaInputu \"" + line +
           "\"\n"
           "click ChatGui.OnClickSend\n"
           "expect-text ChatGui.MesajYazmaInputu \"\" 1\n";
}

std::string ExpectPanel(const std::string& text, double seconds) {
    return "expect-text ChatGui.YazilanYazilarinTexti \"" + text + "\" " + std::to_string(seconds) +
           "\n";
}

// The town of region 3 and the town of region 1 are different rooms; the channel is shared by
// both. The far player is in the channel before the near one publishes, so it sees the line as it
// is published, and the near player sees the answer after its own line.
TEST(Chat, PlayersInDifferentRoomsAndRegionsSeeEachOthersMessages) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    auto far = StartClient(
        stack, "far",
        SignUpAndEnterLobby("faraway", "distant3") +
            "click LobbySceneController.btnSv3\n"
            "expect-log \"Odadan Çıkıldı\" 10\n"
            "expect-text LobbySceneController.connectionState \": Joined\" 30\n" +
            EnterTheWorld() + AwaitChat() + ExpectPanel("nearby: merhaba", kClientSeconds) +
            Say("selam") + ExpectPanel("nearby: merhaba\\nfaraway: selam", 30) +
            "shot chat-far\n"
            "quit 0\n");
    ASSERT_FALSE(far->WaitForLog("chat: Global subscribed", kClientSeconds).empty())
        << ReadFile(far->LogPath());
    auto near = StartClient(stack, "near",
                            SignUpAndEnterLobby("nearby", "closeby4") + EnterTheWorld() +
                                AwaitChat() + Say("merhaba") +
                                ExpectPanel("nearby: merhaba\\nfaraway: selam", kClientSeconds) +
                                "shot chat-near\n"
                                "quit 0\n");
    EXPECT_EQ(far->Wait(kClientSeconds), 0) << ReadFile(far->LogPath());
    EXPECT_EQ(near->Wait(kClientSeconds), 0) << ReadFile(near->LogPath());
    EXPECT_NE(ReadFile(far->LogPath()).find("S3Town"), std::string::npos);
    EXPECT_NE(ReadFile(near->LogPath()).find("S1Town"), std::string::npos);
}

// In one room: a player's "/dcall" is an ordinary chat line that sends nobody to the login; the
// game master's "/notify" shows on both clients for ten seconds and then goes.
TEST(Chat, APlayersDisconnectCommandIsChatAndTheGameMastersNoticeShowsForTenSeconds) {
    GameSettings game;
    game.admins = {"warden"};
    LocalStack stack(game);
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    // The notice is seen for at least nine seconds after it is first seen, and is gone two
    // seconds later.
    const std::string seesTheNotice =
        "expect-text PlayerController.NotifyMessage \"Bakım var\" 60\n"
        "wait 9\n"
        "expect-text PlayerController.NotifyMessage \"Bakım var\" 0\n"
        "expect-text PlayerController.NotifyMessage \"\" 2\n";
    auto master = StartClient(stack, "warden",
                              SignUpAndEnterLobby("warden", "orange5") + EnterTheWorld() +
                                  "expect-field PlayerController.IsAdmin True\n" + AwaitChat() +
                                  "expect-log \"player rover is here\" 90\n" +
                                  ExpectPanel("rover: /dcall", kClientSeconds) + "wait 3\n" +
                                  "expect-scene Arena 0\n" + Say("/notify Bakım var") +
                                  seesTheNotice + ExpectPanel("rover: /dcall", 0) +
                                  "shot chat-warden\n"
                                  "quit 0\n");
    auto rover = StartClient(stack, "rover",
                             SignUpAndEnterLobby("rover", "wander3") + EnterTheWorld() +
                                 "expect-field PlayerController.IsAdmin False\n" + AwaitChat() +
                                 "expect-log \"player warden is here\" 90\n" + Say("/dcall") +
                                 ExpectPanel("rover: /dcall", 30) + seesTheNotice +
                                 "expect-scene Arena 0\n"
                                 "shot chat-rover\n"
                                 "quit 0\n");
    EXPECT_EQ(rover->Wait(kClientSeconds), 0) << ReadFile(rover->LogPath());
    EXPECT_EQ(master->Wait(kClientSeconds), 0) << ReadFile(master->LogPath());
}

// An operator's chat ban, written into the game service's database as no screen writes it.
void BanFromChat(const LocalStack& stack, const std::string& user) {
    const ProcessResult banned =
        RunProcess({"/usr/bin/env", "python3", "-c",
                    "import sqlite3, sys\n"
                    "db = sqlite3.connect(sys.argv[1], timeout=30)\n"
                    "n = db.execute('UPDATE players SET is_chat_banned = 1 WHERE user_name = ?',"
                    " (sys.argv[2],)).rowcount\n"
                    "db.commit()\n"
                    "sys.exit(0 if n == 1 else 1)\n",
                    stack.Dir().Path() + "/service.db", user},
                   30);
    ASSERT_EQ(banned.exitCode, 0) << banned.output;
}

// The login's ticket carries the account's ban to the chat service, which drops the player's line
// and warns it; the player still reads what others publish.
TEST(Chat, AChatBannedPlayerReadsButCannotPublish) {
    LocalStack stack;
    ASSERT_TRUE(stack.Ok()) << stack.Error();
    ASSERT_NE(SpireCall(stack, {"CreateAccount", "muted@example.org", "muted", "quiet55"})
                  .output.find("Successfully created!"),
              std::string::npos);
    ASSERT_NO_FATAL_FAILURE(BanFromChat(stack, "muted"));
    auto talker =
        StartClient(stack, "talker",
                    SignUpAndEnterLobby("talker", "loud66") + EnterTheWorld() + AwaitChat() +
                        Say("merhaba") + ExpectPanel("talker: merhaba", 30) + "quit 0\n");
    auto muted =
        StartClient(stack, "muted",
                    SignInAndEnterLobby("muted", "quiet55") + EnterTheWorld() + AwaitChat() +
                        ExpectPanel("talker: merhaba", kClientSeconds) + Say("spam") +
                        "expect-text PlayerController.WarningMessage "
                        "\"You are banned from the chat.\" 30\n"
                        "shot chat-muted\n" +
                        ExpectPanel("talker: merhaba", 0) +
                        "expect-text PlayerController.WarningMessage \"\" 3\n"
                        "quit 0\n");
    EXPECT_EQ(talker->Wait(kClientSeconds), 0) << ReadFile(talker->LogPath());
    EXPECT_EQ(muted->Wait(kClientSeconds), 0) << ReadFile(muted->LogPath());
}

}  // namespace
}  // namespace spire::e2e
