#pragma once
// The index of the game-service operations: for each, its stored procedure, its waiting mode and
// its arguments in order. The operations themselves are ServiceWorker's; tools and diagnostics
// read this table.
#include <string_view>
#include <utility>
#include <vector>

namespace spire {

enum class WaitMode { Blocking, Awaiting, Unawaited };

enum class ArgKind { Text, Int32, Int64 };

struct OperationArg {
    std::string_view name;
    ArgKind kind;
};

struct OperationInfo {
    OperationInfo(std::string_view name, std::string_view procedure, WaitMode mode,
                  std::vector<OperationArg> args, bool takesPlayer = false)
        : name(name),
          procedure(procedure),
          mode(mode),
          args(std::move(args)),
          takesPlayer(takesPlayer) {}

    std::string_view name;       // ServiceWorker's member, "ChangeField"
    std::string_view procedure;  // "sp_PlayerChangeField"
    WaitMode mode;
    std::vector<OperationArg> args;  // the caller's arguments, without the player object
    bool takesPlayer = false;        // also takes the PlayerController that receives the result
};

const std::vector<OperationInfo>& OperationIndex();
// The entry named `name`, or null.
const OperationInfo* FindOperation(std::string_view name);
std::string_view WaitModeName(WaitMode mode);

}  // namespace spire
