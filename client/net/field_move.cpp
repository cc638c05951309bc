#include "net/field_move.h"

#include <chrono>
#include <utility>

#include "engine/core/debug.h"
#include "engine/core/scene.h"
#include "model/cross_scene.h"
#include "net/room_session.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"

namespace spire::net {

namespace {

using Clock = std::chrono::steady_clock;

// When the move under way left its room, and when it asked for the character record first.
std::optional<Clock::time_point>& LeftAt() {
    static std::optional<Clock::time_point> at;
    return at;
}
Clock::time_point& RefreshedFrom() {
    static Clock::time_point at;
    return at;
}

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
    RefreshedFrom() = Clock::now();
    const bool refreshed = SignInAgain(variant);
    if (refreshed && field == FieldFrom::Record)
        LobbySceneStatics::Server = ServiceWorker::getPrefString(pref_keys::LastField);
    if (rooms::RoomClient* client = rooms::RoomClient::Current()) client->LeaveRoom();
    LeftAt() = Clock::now();
    if (!refreshed) {
        LeftAt().reset();
        Debug::LogWarning("the character record could not be reloaded; back to the login");
        SceneManager::LoadScene(kLoginScene);
        return false;
    }
    SceneManager::LoadScene(kConnectingScene);
    return true;
}

std::optional<FieldChangeTimes> TakeFieldChangeSeconds() {
    const std::optional<Clock::time_point> at = std::exchange(LeftAt(), std::nullopt);
    if (!at) return std::nullopt;
    const Clock::time_point now = Clock::now();
    return FieldChangeTimes{std::chrono::duration<double>(now - *at).count(),
                            std::chrono::duration<double>(now - RefreshedFrom()).count()};
}

}  // namespace spire::net
