#pragma once
// The object template "Player4D": the networked player object with its rig, colliders, camera,
// canvases and the named children other code addresses by path ("Body", "Body/Sword1",
// "MainCamera", "MainCamera/CanvasDead/ReviveLoadBar/Bar", "MainCamera/CanvasDead/ReviveHere/Bar",
// "MainCamera/CanvasPriv/Menu", "Canvas/Targetting"). A child collider tagged "Player" stands for
// the object in clicks and triggers. Main thread only.
#include "engine/core/component.h"
#include "engine/core/math.h"

namespace spire {

class GameObject;

inline constexpr const char* kPlayerPrefabName = "Player4D";

// Builds a new player object in the active scene. The camera starts inactive; the owner's copy
// switches it on.
GameObject* BuildPlayer4D();
// Registers "Player4D" with Resources, and the skill pictures its buttons load.
void RegisterPlayerPrefab();

}  // namespace spire
