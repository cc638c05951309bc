#include "net/field_move.h"

#include "engine/core/debug.h"
#include "engine/core/scene.h"
#include "model/cross_scene.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire::net {

bool LeaveForField(RecordCopy variant, FieldFrom field) {
    const bool refreshed = RefreshRecord(variant);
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
