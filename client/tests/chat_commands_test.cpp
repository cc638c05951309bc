// The chat line's commands: which line is which command for whom, with the caps and the cut.
#include "chat/chat_commands.h"

#include <gtest/gtest.h>

namespace spire::chat {
namespace {

using Kind = ChatCommandLine::Kind;

// Runs ReadChatLine over a table of lines, each with the typist's admin flag and the expected
// result. A command the typist may not use, or one with missing or malformed words, is expected to
// come back as Publish with its text unchanged.
TEST(ChatCommandsTest, EachLineIsTheCommandItIsForWhoTypedIt) {
    struct Case {
        std::string line;
        bool admin;
        Kind kind;
        std::string text, figure;
        // The amount after capping: 70000 melee becomes 50000 and 200000000 gold becomes
        // 100000000, while -3 passes as it is.
        int32_t amount;
    } cases[] = {
        {"", false, Kind::Ignore, "", "", 0},
        {"    ", true, Kind::Ignore, "", "", 0},
        {"selam", false, Kind::Publish, "selam", "", 0},
        {"/melee 70000", true, Kind::Grant, "", "Melee", 50000},
        {"/gold 5", true, Kind::Grant, "", "Gold", 5},
        {"/gold 200000000", true, Kind::Grant, "", "Gold", 100000000},
        {"/def -3", true, Kind::Grant, "", "Def", -3},
        {"/melee lots", true, Kind::Publish, "/melee lots", "", 0},
        {"/melee", true, Kind::Publish, "/melee", "", 0},
        {"/melee 5", false, Kind::Publish, "/melee 5", "", 0},
        {"/base  5", true, Kind::Publish, "/base  5", "", 0},  // two spaces: word 2 is empty
        {"/ogog arena_7", false, Kind::PrivateRoom, "arena_7", "", 0},
        {"/ogog", false, Kind::Publish, "/ogog", "", 0},
        {"/town", false, Kind::Town, "/town", "", 0},
        {"/town now", false, Kind::Publish, "/town now", "", 0},
        {"/notify Bakım 5 dakika sonra", true, Kind::Notify, "Bakım 5 dakika sonra", "", 0},
        {"/notify hello", false, Kind::Publish, "/notify hello", "", 0},
        {"/dcall", true, Kind::DisconnectAll, "/dcall", "", 0},
        {"/dcall", false, Kind::Publish, "/dcall", "", 0},
        {"/spawn kubby", true, Kind::Spawn, "kubby", "", 0},
        {"/spawn dragon", true, Kind::Spawn, "dragon", "", 0},  // ends the line, spawns nothing
        {"/spawn kubby", false, Kind::Publish, "/spawn kubby", "", 0},
    };
    for (const Case& c : cases) {
        const ChatCommandLine got = ReadChatLine(c.line, c.admin);
        EXPECT_EQ(got.kind, c.kind) << c.line;
        // The text is left open for Ignore and Grant, so the empty strings in those rows are not
        // checked. Figure and amount are checked in every row, so the other kinds must leave them
        // empty and 0.
        if (c.kind != Kind::Ignore && c.kind != Kind::Grant) {
            EXPECT_EQ(got.text, c.text) << c.line;
        }
        EXPECT_EQ(got.figure, c.figure) << c.line;
        EXPECT_EQ(got.amount, c.amount) << c.line;
    }
}

TEST(ChatCommandsTest, ALongLineIsCutToItsFirstHundredLetters) {
    const std::string ascii(150, 'a');
    EXPECT_EQ(ReadChatLine(ascii, false).text, std::string(100, 'a'));
    std::string turkish;
    for (int i = 0; i < 120; ++i) turkish += "ş";  // two bytes each
    // 120 letters take 240 bytes, and the first 100 of them take 200. A cut that counted bytes
    // would leave 100.
    EXPECT_EQ(CutLine(turkish).size(), 200u) << "letters are counted, not bytes";
    // The line has 107 letters. The cut drops seven of the trailing spaces, and the 93 that remain
    // must not stop it from being read as a grant.
    EXPECT_EQ(ReadChatLine("/gold 5" + std::string(100, ' '), true).kind, Kind::Grant)
        << "the cut comes before the command is read";
}

}  // namespace
}  // namespace spire::chat
