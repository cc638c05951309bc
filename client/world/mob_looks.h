#pragma once
// The monsters' looks: the character rig in the template's outfit and tint, or a body drawn in
// code (slime, beast, crawler, golem, wisp, winged) in the template's colours. Either way the
// look is the object's Rig4D, so the monster's calls drive it alike. Main thread only.
namespace spire {
class GameObject;
}

namespace spire::world {

struct MobTemplate;

// Adds the look of `t` to `mob`.
void AddMobLook(GameObject* mob, const MobTemplate& t);

}  // namespace spire::world
