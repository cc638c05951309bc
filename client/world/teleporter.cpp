/*
 * Turns a player's touch into a move. The collision handler finds the Traveller and the current
 * room's name, then Travel picks one of the Traveller's moves from the flags. Start fills in the
 * caption and binds tower and dungeon teleporters for automation.
 */
#include "world/teleporter.h"

#include "engine/automation/bindings.h"
#include "engine/core/game_object.h"
#include "engine/core/numbers.h"
#include "engine/physics/collider2d.h"
#include "model/cross_scene.h"
#include "net/field_move.h"
#include "net/room_names.h"
#include "rooms/client/room_client.h"

namespace spire::world {

std::string Teleporter::Caption() const {
    if (DungeonTeleporter) return "Dungeon Exit";
    if (FloorTeleporter) return Upstairs ? "Upper Floor" : "Town";
    return {};
}

void Teleporter::Start() {
    if (teext) teext->text = Caption();
    // For the scripted driver: "Teleporter.Up", "Teleporter.Town", "Teleporter.Exit".
    if (DungeonTeleporter)
        Bind("Teleporter.Exit", GetGameObject());
    else if (FloorTeleporter)
        Bind(Upstairs ? "Teleporter.Up" : "Teleporter.Town", GetGameObject());
}

void Teleporter::OnCollisionEnter2D(const Collision2D& collision) {
    if (!collision.gameObject) return;
    // The collider hit may sit on a child of the player, so the search goes up through the
    // parents.
    auto* traveller = collision.gameObject->GetComponentInParent<Traveller>();
    if (!traveller || !traveller->IsLocalTraveller()) return;
    const rooms::RoomClient* client = rooms::RoomClient::Current();
    const rooms::RoomInfo* room = client ? client->CurrentRoom() : nullptr;
    // Only the upstairs move reads the room name, so the other moves still work when there is no
    // client or room.
    Travel(*traveller, room ? room->name : std::string());
}

void Teleporter::Travel(Traveller& traveller, const std::string& roomName) {
    if (FloorTeleporter && Upstairs) {
        const std::vector<std::string> parts = net::RoomNameParts(roomName);
        // The floor is the third part of the room name, read only if that part exists: a 4 there
        // leads to TowerField(5).
        const std::optional<int32_t> floor =
            parts.size() > 2 ? TryParseInt(parts[2]) : std::optional<int32_t>();
        if (!floor) return;  // not a tower floor: nowhere to go up to
        traveller.ChangeFloor(net::TowerField(*floor + 1));
    } else if (FloorTeleporter) {
        traveller.Town();
    } else if (DungeonTeleporter) {
        traveller.Server1();
    } else if (TeleportPrice == 0) {
        // A price other than 0 or a missing child leaves the player where it is.
        if (GameObject* destination = GetGameObject()->FindChild("DestinationPosition")) {
            const Vector3 at = destination->GetTransform()->Position();
            traveller.PlaceInField(at.x, at.y);
        }
    }
}

void Teleporter::ChangeFloor(std::string newFloor) {
    // Sets the shared destination before leaving, without going through a Traveller as Travel
    // does.
    LobbySceneStatics::Server = std::move(newFloor);
    net::LeaveForField(RecordCopy::FloorRefresh);
}

}  // namespace spire::world
