#include "net/field_move.h"

#include "engine/core/debug.h"
#include "engine/core/scene.h"
#include "model/cross_scene.h"
#include "net/room_session.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire::net {

namespace {

// Signs the character in again and copies the record in `variant`. The reply's room ticket
// replaces the one the room client (and so the chat) presents, so a player who plays past a
// ticket's lifetime is not refused at the next connect.
bool SignInAgain(RecordCopy variant) {
    const std::string user = ServiceWorker::getPrefString(pref_keys::Username);
    const auto records =
        ServiceWorker::LoginToGame(user, ServiceWorker::getPrefString(pref_keys::Password));
    if (records.empty()) return false;
    CopyRecord(records.front(), variant);
    if (const std::string ticket = RoomTicketOf(records.front()); !ticket.empty())
        SetRoomSignIn(user, ticket);
    return true;
}

}  // namespace

bool LeaveForField(RecordCopy variant, FieldFrom field) {
    const bool refreshed = SignInAgain(variant);
    if (refreshed && field == FieldFrom::Record)
        LobbySceneStatics::Server = ServiceWorker::getPrefString(pref_keys::LastField);
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->LeaveRoom();
    if (!refreshed) {
        Debug::LogWarning("the character record could not be reloaded; back to the login");
        SceneManager::LoadScene(kLoginScene);
        return false;
    }
    SceneManager::LoadScene(kConnectingScene);
    return true;
}

}  // namespace spire::net
