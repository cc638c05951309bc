#pragma once
// What the flow scenes share about the room service: the room client of the running engine, the
// sign-in values it presents at connect, and the room join of the current field that the lobby
// and the connecting scene both make. Main thread only.
#include <string>

#include "service/service_records.h"

namespace spire::rooms {
class RoomClient;
}

namespace spire::net {

inline constexpr const char* kRoomLobbyName = "Server";

// The room client installed in the current engine, or null (logged once per engine).
rooms::RoomClient* Rooms();

// The room ticket a sign-in reply carries; empty when the record has none.
std::string RoomTicketOf(const LoginToGame_Return& record);
// The user name and ticket the room client presents at its next connect. Not logged.
void SetRoomSignIn(const std::string& user, const std::string& ticket);

// Joins the room of the current field: nickname from the remembered "Username", default room
// options with the clean-up of a leaving player's events, a field without "_" joined as the town
// (LobbySceneController::Server, which is LobbySceneStatics::Server, becomes "Town"), then
// join-or-create in the lobby "Server". False when the request could not be sent.
bool JoinRoomOfCurrentField(rooms::RoomClient& client);

// The debug tools of the lobby and the connecting scene; each does nothing without a room client.
void DisconnectRooms();
void ReconnectRooms();
void EnableRoomTrafficStats();
void ResetRoomTrafficStats();

}  // namespace spire::net
