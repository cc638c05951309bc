/*
 * Turns a typed line into a command record in one pass: blank lines drop out, the rest is cut to
 * length, split into words and held against each command in turn. The first match returns. A line
 * that matches nothing, or lacks the rights or argument, falls through to the end and is
 * published.
 */
#include "chat/chat_commands.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/core/numbers.h"

namespace spire::chat {
namespace {

// Words split at single spaces: two spaces in a row give an empty word.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t start = 0;
    for (;;) {
        const size_t space = line.find(' ', start);
        // At the last word `space` is npos, and substr clamps the huge count to the rest of the
        // line. At least one word is always pushed, so words[0] exists.
        words.push_back(line.substr(start, space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return words;
}

bool Blank(std::string_view line) {
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' '; });
}

}  // namespace

std::string CutLine(std::string_view line) {
    size_t count = 0, at = 0;
    while (at < line.size() && count < kMaxLineLength) {
        const auto lead = static_cast<unsigned char>(line[at]);
        // The lead byte tells the length of the sequence. A sequence broken off at the end can
        // carry `at` past the line, hence the min below.
        at += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        ++count;
    }
    return std::string(line.substr(0, std::min(at, line.size())));
}

ChatCommandLine ReadChatLine(std::string_view inputLine, bool isAdmin) {
    ChatCommandLine out;
    if (Blank(inputLine)) {
        out.kind = ChatCommandLine::Kind::Ignore;
        return out;
    }
    const std::string line = CutLine(inputLine);
    out.text = line;
    const std::vector<std::string> words = Words(line);
    const std::string& first = words[0];
    const std::optional<int32_t> number =
        words.size() > 1 ? TryParseInt(words[1]) : std::optional<int32_t>();

    struct Grant {
        const char* command;
        const char* figure;
        int32_t cap;
    };
    static const Grant grants[] = {
        {"/melee", "Melee", kMaxTrackGrant}, {"/base", "Base", kMaxTrackGrant},
        {"/dist", "Dist", kMaxTrackGrant},   {"/mage", "Mage", kMaxTrackGrant},
        {"/def", "Def", kMaxTrackGrant},     {"/gold", "Gold", kMaxGoldGrant}};
    for (const Grant& g : grants) {
        if (first == g.command && isAdmin && number) {
            out.kind = ChatCommandLine::Kind::Grant;
            out.figure = g.figure;
            // Limited from above: "/melee 60000" gives 50000.
            out.amount = std::min(*number, g.cap);
            return out;
        }
    }
    if (first == "/ogog" && words.size() > 1 && !words[1].empty()) {
        out.kind = ChatCommandLine::Kind::PrivateRoom;
        out.text = words[1];
        return out;
    }
    // The whole line is compared, so "/town now" is chat.
    if (line == "/town") {
        out.kind = ChatCommandLine::Kind::Town;
        return out;
    }
    if (first == "/notify" && isAdmin && words.size() > 1) {
        out.kind = ChatCommandLine::Kind::Notify;
        // Taken from the line and not from the words, so the notice keeps its spaces: "/notify Hi
        // all" gives "Hi  all".
        out.text = line.substr(std::string("/notify ").size());
        return out;
    }
    if (line == "/dcall" && isAdmin) {
        out.kind = ChatCommandLine::Kind::DisconnectAll;
        return out;
    }
    if (first == "/spawn" && isAdmin && words.size() > 1) {
        out.kind = ChatCommandLine::Kind::Spawn;
        out.text = words[1];
        return out;
    }
    return out;  // published as typed, after the cut
}

}  // namespace spire::chat
