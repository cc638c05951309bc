#include "app/scenes.h"

#include "app/sample_scene.h"
#include "engine/scene.h"

namespace spire::app {

void RegisterScenes() {
    SceneManager::Register(kSampleSceneName, BuildSampleScene);
}

}  // namespace spire::app
