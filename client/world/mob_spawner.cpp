/*
 * Tops up one kind of monster on a timer, asking the room for a new one when the scene holds too
 * few.
 */
#include "world/mob_spawner.h"

#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/time.h"
#include "rooms/client/room_client.h"

namespace spire::world {

void MobSpawner::Start() {
    spawnPoint = GetTransform()->Position();
}

void MobSpawner::Update() {
    checkTimer -= Time::DeltaTime();
    if (checkTimer >= 0) return;
    // At most one monster is requested per check, so an empty field with spawnCount 5 needs at
    // least five checks to fill.
    if (spawnCount > static_cast<float>(CountOf(MobName))) {
        const Vector3 at = GetTransform()->Position();
        const float a = Random::Range(-spawnRange, spawnRange);
        const float b = Random::Range(-spawnRange, spawnRange);
        // Refused (nothing made) anywhere but on the master client.
        if (rooms::RoomClient* client = rooms::RoomClient::Current())
            client->InstantiateRoomObject(MobName, {at.x + a, at.y + b, at.z}, 0);
    }
    // Restarts even when nothing was created, so a refused request waits a full period before the
    // next try.
    checkTimer = checkTimerCap;
}

size_t MobSpawner::CountOf(const std::string& tag) {
    return GameObject::FindGameObjectsWithTag(tag).size();
}

}  // namespace spire::world
