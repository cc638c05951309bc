#pragma once
// The end of every move between fields and regions: the character record is signed in again and
// copied into the preference store in the caller's variant, the room is left, and the connecting
// scene joins the room of the lobby's region and field. The caller has already set the field
// (and region) in LobbySceneStatics and stored whatever the move stores. Main thread only.
#include <optional>

#include "service/record_copy.h"

namespace spire::net {

inline constexpr const char* kConnectingScene = "ConnectingScene";
inline constexpr const char* kLoginScene = "LoginScene";

// Where the field of a region change comes from: the move names it, or it is the field the
// service last recorded for the character ("LastField" of the fresh record).
enum class FieldFrom { Move, Record };

// False when the service returned no record: the room is left and the login scene loaded.
bool LeaveForField(RecordCopy variant, FieldFrom field = FieldFrom::Move);

// Real time of the last move, once: the level's bootstrap takes it when the new field's level
// has loaded and logs it. Nothing when no move is under way.
struct FieldChangeTimes {
    double sinceLeave;    // seconds since the old room was left
    double sinceRefresh;  // the same with the record refresh before the leave
};
std::optional<FieldChangeTimes> TakeFieldChangeSeconds();

}  // namespace spire::net
