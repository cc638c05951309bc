/*
 * Answers scene queries by filtering the engine's object list and passes scene registration and
 * loading on to the current engine. No list of roots is kept: each query walks all objects again,
 * so the result is a snapshot. SceneManager holds no state here; its calls go through
 * Engine::Current().
 */
#include "engine/core/scene.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace spire {

std::vector<GameObject*> Scene::RootObjects() const {
    std::vector<GameObject*> roots;
    for (GameObject* object : Engine::Current().AllObjects())
        if (object->GetScene() == this && !object->GetTransform()->Parent())
            roots.push_back(object);
    return roots;
}

GameObject* Scene::FindRoot(std::string_view name) const {
    // With duplicate names, the first match in the engine's object order wins.
    for (GameObject* object : RootObjects())
        if (object->Name() == name) return object;
    return nullptr;
}

void SceneManager::Register(std::string name, Builder builder) {
    Engine::Current().RegisterScene(std::move(name), std::move(builder));
}
bool SceneManager::IsRegistered(std::string_view name) {
    return Engine::Current().IsSceneRegistered(name);
}
std::vector<std::string> SceneManager::RegisteredNames() {
    return Engine::Current().RegisteredSceneNames();
}
void SceneManager::LoadScene(std::string name) {
    Engine::Current().RequestSceneLoad(std::move(name));
}
Scene& SceneManager::ActiveScene() {
    return Engine::Current().ActiveScene();
}
const std::string& SceneManager::ActiveSceneName() {
    return Engine::Current().ActiveScene().Name();
}

}  // namespace spire
