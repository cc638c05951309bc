#pragma once
// The slash commands of the chat line: which command a line is, with its argument. A line that is
// no command (or a command typed by someone it is not for) is published as chat. Pure; no I/O.
#include <cstdint>
#include <string>
#include <string_view>

namespace spire::chat {

inline constexpr size_t kMaxLineLength = 100;
inline constexpr int32_t kMaxTrackGrant = 50000;
inline constexpr int32_t kMaxGoldGrant = 100000000;

struct ChatCommandLine {
    enum class Kind {
        Publish,        // not a command: publish `text`
        Ignore,         // an empty or blank line
        Grant,          // ChatCommand with `figure` and `amount`
        PrivateRoom,    // GoPrivateServer with `text`
        Town,           // the local player's Town()
        Notify,         // notifyAll to everyone with `text`
        DisconnectAll,  // forceToDC to everyone
        Spawn,          // "/spawn" by an administrator: a "Kubby" for word 2 "kubby", else nothing
    };
    Kind kind = Kind::Publish;
    std::string text;    // what is published, the private room, the notice, or word 2 of /spawn
    std::string figure;  // "Melee", "Base", "Dist", "Mage", "Def" or "Gold"
    int32_t amount = 0;
};

// The line cut to its first 100 characters (code points, so a cut never splits a letter).
std::string CutLine(std::string_view line);

// What `inputLine` asks for, tried in the table's order; `isAdmin` unlocks the administrator
// commands. A command whose number or argument is missing or not a whole number is no command.
ChatCommandLine ReadChatLine(std::string_view inputLine, bool isAdmin);

}  // namespace spire::chat
