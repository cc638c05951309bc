#pragma once
// The four-direction character rig as the game drives it: a facing, an animation state by
// number, a one-shot attack, animation triggers and a short "playing an action" mark, and named
// sprite collections for the armour, the one-handed melee weapon and the bow.
//
// Rig4D is an interface; a component implements it (DrawnRig draws generated pixel art). Find
// it with Rig4D::On or GetComponent<Rig4D>. Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace spire {

class GameObject;

enum class RigFacing { Down, Up, Left, Right };

// The rig's own numbering, which also travels over the network.
enum class RigState { Idle = 0, Ready = 1, Walk = 2, Run = 3, Death = 9 };

enum class RigSlot { Armour, MeleeWeapon, Bow };

// The facing a direction asks for: the larger axis decides, the horizontal one on a tie;
// (0, 0) (and anything not finite) keeps `previous`.
RigFacing FacingFromVector(Vector2 direction, RigFacing previous);
// The state with that number, or nothing for numbers the rig does not know.
std::optional<RigState> RigStateFromNumber(int number);
const char* RigFacingName(RigFacing facing);
const char* RigSlotName(RigSlot slot);

class Rig4D {
  public:
    virtual ~Rig4D() = default;

    // The rig on `object` or, failing that, the first one among its descendants (inactive ones
    // included). nullptr when there is none or `object` is null.
    static Rig4D* On(const GameObject* object);

    virtual void SetFacing(Vector2 direction) = 0;
    virtual RigFacing Facing() const = 0;

    // Unknown numbers are logged and ignored (false).
    virtual bool SetState(int number) = 0;
    virtual RigState State() const = 0;

    // Plays the attack once; the state is unchanged and shows again when the attack ends.
    virtual void PlayAttack() = 0;
    virtual bool IsAttacking() const = 0;

    // Fires the trigger on the object's Animator (the rig reacts to the ones it knows).
    virtual void FireTrigger(std::string_view trigger) = 0;
    // Marks a short action (a hit taken, a pickup); IsPlayingAction holds until it ends.
    virtual void MarkAction() = 0;
    virtual bool IsPlayingAction() const = 0;

    // Entry names of a collection, in order.
    virtual std::vector<std::string> EntryNames(RigSlot slot) const = 0;
    // Equips the first entry whose name is exactly `name`; false, and nothing changes, when
    // the collection has none.
    virtual bool Equip(RigSlot slot, std::string_view name) = 0;
    // The equipped entry's name, or "" when the slot is empty.
    virtual std::string Equipped(RigSlot slot) const = 0;
};

}  // namespace spire
