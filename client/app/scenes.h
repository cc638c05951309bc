#pragma once
// The client's scene registry: every scene the game can load, by name.
namespace spire::app {

void RegisterScenes();

}  // namespace spire::app
