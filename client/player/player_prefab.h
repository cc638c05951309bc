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
// Registers "Player4D" with Resources.
void RegisterPlayerPrefab();

// Until the full frame loop arrives: the owner walks to the world point of each tap that is not
// on the UI, and every copy faces and animates by how its object moves. Starts after the
// PlayerController, which has placed the object by then.
class PlayerWalker : public Component {
  public:
    SPIRE_COMPONENT(PlayerWalker)

    float speed = 4;  // world units per second

    void Start() override;
    void Update() override;

    // Whether the owner's copy is walking.
    bool Walking() const { return m_walking; }
    // The point the owner walks to.
    Vector2 Target() const { return m_target; }

  private:
    void UpdateOwner();
    void UpdateCopy();

    Vector2 m_target;
    bool m_walking = false;
    bool m_owner = false;
    Vector2 m_lastPosition;
    int m_stillFrames = 0;
};

}  // namespace spire
