// Travel between fields and regions (always by leaving the room for the connecting scene, with the
// character record signed in again first), the channelled return to a field's safe point, and
// the tower menu. The teleporters of a field call the moves through world::Traveller. Every move
// is heard once, as it is made: a jump inside the field, or a field or region change that goes
// ahead (its sound plays on while the connecting scene loads).
#include <string>

#include "engine/core/game_object.h"
#include "model/cross_scene.h"
#include "net/field_move.h"
#include "net/room_names.h"
#include "player/ok_popup_controller.h"
#include "player/player_controller.h"
#include "rooms/client/network_identity.h"
#include "rooms/client/room_client.h"
#include "service/pref_keys.h"
#include "service/service_worker.h"
#include "ui/game_sounds.h"

namespace spire {
namespace {

std::string RoomNow() {
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    const rooms::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
    return room ? room->name : std::string();
}

// Where TeleportToSafe leads in a room, and how long it channels.
struct SafePoint {
    float x, y, seconds;
};

SafePoint SafePointOf(const std::string& room) {
    if (room == LobbySceneStatics::Region + net::kTownField) return {61, 35, 5};
    if (room.find("Tower_Floor") != std::string::npos) return {0, 0, 5};
    return {0, 0, 30};
}

// Leaves for the field (and region) the caller has set; the teleport is heard when the leave
// goes ahead and `heard` holds.
void Leave(RecordCopy variant, bool heard, net::FieldFrom field = net::FieldFrom::Move) {
    if (net::LeaveForField(variant, field) && heard) kit::PlayGameSound(kit::GameSound::Teleport);
}

}  // namespace

void PlayerController::MoveStoringFigures(std::string field, Vector3 at, RecordCopy variant) {
    LobbySceneStatics::Server = field;
    ServiceWorker::SyncronizeStats(ServiceWorker::getPrefString(pref_keys::Username), field,
                                   PlayerBaseHealth(), PlayerBaseMana, MeleeExp, DistanceExp,
                                   MagicExp, DefenseExp, static_cast<int64_t>(at.x),
                                   static_cast<int64_t>(at.y), static_cast<int64_t>(at.z));
    // The dead return to the town by reviving, which has its own sound.
    Leave(variant, !isDead);
}

void PlayerController::Town() {
    isTeleporting = true;
    MoveStoringFigures(net::kTownField, {61, 35, 0}, RecordCopy::FieldRefresh);
}

void PlayerController::GoTower(int32_t Level) {
    isTeleporting = true;
    MoveStoringFigures(net::TowerField(Level), {0, 0, 0}, RecordCopy::FieldRefresh);
}

void PlayerController::ChangeFloor(std::string newFloor) {
    MoveStoringFigures(std::move(newFloor), {0, 0, 0}, RecordCopy::FloorRefresh);
}

void PlayerController::Server1() {
    ServerGo(1);
}

void PlayerController::ServerGo(int32_t svv) {
    LobbySceneStatics::Region = "S" + std::to_string(svv);
    Leave(RecordCopy::RegionRefresh, true, net::FieldFrom::Record);
}

void PlayerController::GoDungeon(std::string dungeonField) {
    LobbySceneStatics::Server = std::move(dungeonField);
    Leave(RecordCopy::DungeonRefresh, true);
}

void PlayerController::TeleportToSafe() {
    if (focusing) {
        StartRoutine(Warning("You're already channeling on to something else!"));
        return;
    }
    const SafePoint safe = SafePointOf(RoomNow());
    const int seconds = static_cast<int>(safe.seconds);
    StartRoutine(
        Warning("You started to channeling for " + std::to_string(seconds) + " seconds..."));
    StartRoutine(FocusingOn([this, safe] { PlaceInField(safe.x, safe.y); }, safe.seconds));
}

void PlayerController::CloseTowerMenu() {
    if (TowerMenu) TowerMenu->SetActive(false);
    OKPopupController::Clear();
}

bool PlayerController::IsLocalTraveller() const {
    return Owned();
}

void PlayerController::PlaceInField(float x, float y) {
    Transform* t = GetGameObject()->GetTransform();
    t->SetPosition({x, y, t->Position().z});
    moving = false;
    kit::PlayGameSound(kit::GameSound::Teleport);
}

}  // namespace spire
