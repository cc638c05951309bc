/*
 * Keeps a level in view until another camera takes over: AddStandInCamera builds the tagged
 * object, and its component then searches that tag in every LateUpdate and destroys the object
 * once a rival turns up.
 */
#include "world/stand_in_camera.h"

#include "engine/core/game_object.h"
#include "engine/render/camera.h"

namespace spire::world {

void StandInCamera::LateUpdate() {
    for (GameObject* camera : GameObject::FindGameObjectsWithTag("MainCamera"))
        if (camera != GetGameObject() && camera->GetComponent<Camera>()) {
            GameObject::Destroy(GetGameObject());
            return;
        }
}

void AddStandInCamera(Vector2 at, Color background) {
    if (GameObject::FindWithTag("MainCamera")) return;
    GameObject* object = GameObject::Create("StandInCamera");
    object->SetTag("MainCamera");
    object->GetTransform()->SetPosition({at.x, at.y, 0});
    auto* camera = object->AddComponent<Camera>();
    camera->orthographicSize = 6;
    camera->backgroundColor = background;
    object->AddComponent<StandInCamera>();
}

}  // namespace spire::world
