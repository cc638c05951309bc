/*
 * Gives the flow scenes one way to reach the current engine's room client. The sign-in and debug
 * helpers fetch it through Rooms() on each call and do nothing when it is null, while
 * JoinRoomOfCurrentField gets the client from its caller. The join reads the region and field from
 * LobbySceneStatics and writes the field back.
 */
#include "net/room_session.h"

#include "engine/core/debug.h"
#include "engine/core/engine.h"
#include "model/cross_scene.h"
#include "net/room_names.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire::net {

rooms::RoomClient* Rooms() {
    rooms::RoomClient* client = rooms::RoomClient::Current();
    if (!client && Engine::HasCurrent()) {
        // Holds the engine last warned about, so repeated calls in one engine stay quiet and a new
        // engine gets its own warning.
        static const Engine* warned = nullptr;
        if (warned != &Engine::Current()) {
            warned = &Engine::Current();
            Debug::LogWarning("no room client is installed");
        }
    }
    return client;
}

std::string RoomTicketOf(const LoginToGame_Return& record) {
    return record.RoomTicket;
}

void SetRoomSignIn(const std::string& user, const std::string& ticket) {
    if (rooms::RoomClient* client = Rooms()) client->SetAuthValues(user, ticket);
}

bool JoinRoomOfCurrentField(rooms::RoomClient& client) {
    client.SetNickName(ServiceWorker::getPrefString(pref_keys::Username));
    rooms::RoomOptions options;
    options.cleanupCacheOnLeave = true;
    // Stored before RoomName runs, so the remembered field and the joined room agree: with region
    // "S1", "Server1" becomes "Town" and the room is "S1Town".
    LobbySceneStatics::Server = FieldToJoin(LobbySceneStatics::Region, LobbySceneStatics::Server);
    return client.JoinOrCreateRoom(RoomName(LobbySceneStatics::Region, LobbySceneStatics::Server),
                                   options, kRoomLobbyName);
}

void DisconnectRooms() {
    if (rooms::RoomClient* client = Rooms()) client->Disconnect();
}

void ReconnectRooms() {
    if (rooms::RoomClient* client = Rooms()) client->Reconnect();
}

void EnableRoomTrafficStats() {
    if (rooms::RoomClient* client = Rooms()) client->SetTrafficStatsEnabled(true);
}

void ResetRoomTrafficStats() {
    if (rooms::RoomClient* client = Rooms()) client->ResetTrafficStats();
}

}  // namespace spire::net
