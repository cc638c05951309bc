#pragma once
// The client's scene registry: every scene the game can load, by name, and the prefabs the
// scenes and the room service create by resource name.
namespace spire::app {

inline constexpr const char* kFirstSceneName = "LoginScene";

void RegisterScenes();

}  // namespace spire::app
